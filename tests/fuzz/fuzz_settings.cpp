// The service program's settings reader as its window runs it (SETTINGS_WINDOW is the
// window's header, SETTINGS_FILE the file's name): "IXO-M.ini", four lines. Each number is
// converted and put into its control.
#include SETTINGS_WINDOW
#include "Exceptions.h"
#include "FuzzSupport.h"

namespace {
TForm1 *form;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::StartApplication();
    form = new TForm1; // kept for the whole run
    StartDirectory = fuzz::WorkFolder(); // after the window, which sets up the unit's state
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteInput(QStringLiteral(SETTINGS_FILE), data, size);
    try {
        form->LoadSettings();
    } catch (const vcl::Exception &) {
    }
    return 0;
}
