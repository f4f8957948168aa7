// The service program's settings reader, "IXO-M.ini", as the window runs it: four lines,
// the numbers converted and applied to the window.
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "MainWindow.h"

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
    fuzz::WriteInput(QStringLiteral("IXO-M.ini"), data, size);
    try {
        form->LoadSettings();
    } catch (const vcl::Exception &) {
    }
    return 0;
}
