// The reader of configuration files "*.ixo" as Load runs it: the file read whole through
// the service program's unchecked text file within its limits, the check of lines and
// values that refuses a file before anything is taken, and then the line-by-line read.
// Every value handed over from a file the check let through must fit its place.
#include "ConfigFile.h"
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "SysUtils.h"
#include "TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::WriteInput(QStringLiteral("input.ixo"), data, size);
    vcl::TextFile file(vcl::TextFile::Checking::Unchecked);
    file.AssignFile(path, configfile::Limits);
    QStringList lines;
    try {
        file.Reset();
        while (!file.Eof()) {
            lines << file.ReadLn();
            if (lines.last().size() > configfile::Limits.maxLine + 1)
                __builtin_trap(); // a line comes cut one character past the limit
        }
    } catch (const vcl::EInOutError &) {
        if (qint64(size) <= configfile::Limits.maxSize)
            __builtin_trap(); // only a file beyond the size limit is refused unread
        return 0;
    }
    file.CloseFile();
    const bool refused = configfile::FirstRefusedLine(lines).has_value();

    const auto fits = [&](configfile::Range range, int value) {
        if (!refused && !range.holds(value))
            __builtin_trap(); // the check let a value through that would go out as another
    };
    configfile::LoadTarget target;
    target.parameter = [&](int parameter, int value) {
        if (parameter < 0 || parameter > 21)
            __builtin_trap();
        fits(configfile::ParameterRange(parameter), value);
    };
    target.calibration = [&](int value, const QString &text) {
        if (value < 0 || value > 13)
            __builtin_trap();
        int number = 0;
        if (vcl::TryStrToInt(text, number))
            fits(configfile::CalibrationRange, number);
        else if (!refused && configfile::IsNumberBeyondInt(text))
            __builtin_trap(); // a number past 32 bits taken as a label text
    };
    target.tableEntry = [&](int table, int point, int value) {
        if (table < 14 || table > 17 || point < 1 || point > configfile::MaxPoint)
            __builtin_trap();
        fits(configfile::TableEntryRange(table), value);
    };
    qsizetype next = 0;
    try {
        configfile::ReadFile([&] { return next < lines.size() ? lines[next++] : QString(); }, target);
    } catch (const vcl::Exception &) {
        // A number past 32 bits ends the read only where the check let no number through:
        // on the rate list's line, which fails its conversion before the switch.
        if (!refused && next >= 1 && next - 1 != 1 && next <= lines.size()
            && configfile::IsNumberBeyondInt(lines[next - 1]))
            __builtin_trap();
    }
    return 0;
}
