// The text-file reader and the integer conversion, as every settings and configuration
// line goes through them: checked and unchecked files, each line converted.
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "SysUtils.h"
#include "TextFile.h"

namespace {
// The configuration file's limits, the largest of the settings and configuration readers.
constexpr vcl::TextLimits kLimits{64 * 1024, 64};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::WriteInput(QStringLiteral("input.txt"), data, size);
    for (auto checking : {vcl::TextFile::Checking::Checked, vcl::TextFile::Checking::Unchecked}) {
        vcl::TextFile file(checking);
        try {
            file.AssignFile(path, kLimits);
            file.Reset();
            // A file of n bytes holds at most n + 1 lines; past its end ReadLn gives empty ones.
            for (size_t line = 0; line <= size + 1 && !file.Eof(); ++line) {
                const QString text = file.ReadLn();
                if (text.size() > kLimits.maxLine + 1)
                    __builtin_trap(); // a line comes cut one character past the limit
                int value = 0;
                const bool ok = vcl::TryStrToInt(text, value);
                try {
                    if (vcl::StrToInt(text) != value || !ok)
                        __builtin_trap(); // the two conversions disagree
                } catch (const vcl::EConvertError &) {
                    if (ok)
                        __builtin_trap();
                }
            }
            file.CloseFile();
        } catch (const vcl::Exception &) {
        }
    }
    return 0;
}
