// Program block of the rotator control panel.
#include "ControlPanelWindow.h"
#include "DisplayOptions.h"

#include "Application.h"
#include "TerminationSignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ChooseDisplayOptions();
    vcl::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("QV_M_V17"));
    vcl::Application::LoadQtTranslations();
    app.setQuitOnLastWindowClosed(false); // the main window's close ends the program
    auto *form1 = new TForm1;
    // The desktop ending the program closes the window as its close box does.
    vcl::Application::CloseOnTerminationSignals([form1] { return form1->close(); });
    form1->Create();
    if (!form1->isVisible())
        form1->show();
    if (!vcl::Application::Terminated())
        app.exec();
    form1->Destroy();
    delete form1;
    return 0;
}
