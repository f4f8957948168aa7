// The reader of configuration files "*.ixo", line by line through the service program's
// unchecked text file, with every value it hands over checked against its bounds.
#include "ConfigFile.h"
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::WriteInput(QStringLiteral("input.ixo"), data, size);
    vcl::TextFile file(vcl::TextFile::Checking::Unchecked);
    file.AssignFile(path);
    file.Reset();
    configfile::LoadTarget target;
    target.parameter = [](int parameter, int) {
        if (parameter < 0 || parameter > 21)
            __builtin_trap();
    };
    target.calibration = [](int value, const QString &) {
        if (value < 0 || value > 13)
            __builtin_trap();
    };
    target.tableEntry = [](int table, int point, int) {
        if (table < 14 || table > 17 || point < 1 || point > configfile::MaxPoint)
            __builtin_trap();
    };
    try {
        configfile::ReadFile([&file] { return file.ReadLn(); }, target);
    } catch (const vcl::Exception &) {
    }
    file.CloseFile();
    return 0;
}
