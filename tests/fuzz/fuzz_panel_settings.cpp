// The panel's settings reader, "QV_M.ini", as the window runs it: nine lines, each number
// converted and put into its control. The dial pictures are not there, so a settings file
// read to its end stops at the first picture's file error.
#include "ControlPanelWindow.h"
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
    fuzz::WriteInput(QStringLiteral("QV_M.ini"), data, size);
    try {
        form->LoadSettings();
    } catch (const vcl::Exception &) {
    }
    return 0;
}
