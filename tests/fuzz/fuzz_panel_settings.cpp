// The panel's settings file "QV_M.ini": its nine lines read through the checked text file,
// as the window reads them, into the plain settings.
#include "SettingsFile.h"

#include "Exceptions.h"
#include "FuzzSupport.h"
#include "TextFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::WriteInput(QStringLiteral("QV_M.ini"), data, size);
    vcl::TextFile file(vcl::TextFile::Checking::Checked);
    try {
        file.AssignFile(path);
        file.Reset();
        PanelSettings settings;
        const SettingsRead read = ReadSettingsLines([&] { return file.ReadLn(); }, settings);
        if (read.stored < 0 || read.stored > 9 || (read.stored < 9 && !read.error))
            std::abort();
        file.CloseFile();
    } catch (const vcl::Exception &) {
    }
    return 0;
}
