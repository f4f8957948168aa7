// The language-file reader both programs use, for each language code, through a checked
// file (the panel) and an unchecked one (the service program).
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "LanguageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::WriteInput(QStringLiteral("language.csv"), data, size);
    for (const char *code : {"EN", "DE", "FR"}) {
        for (auto checking : {vcl::TextFile::Checking::Checked, vcl::TextFile::Checking::Unchecked}) {
            vcl::TextFile file(checking);
            LanguageTextTable texts;
            try {
                ReadLanguageFile(file, path, QString::fromLatin1(code), texts);
            } catch (const vcl::Exception &) {
            }
            if (file.IsOpen())
                __builtin_trap(); // the file is closed on every way out
        }
    }
    return 0;
}
