// Program block of the service program.
#include "Application.h"
#include "Program.h"
#include "MainWindow.h"
#include "TerminationSignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    vcl::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("BK_M_V33"));
    vcl::Application::LoadQtTranslations();
    app.setQuitOnLastWindowClosed(false); // the main window's close ends the program
    // The desktop ending the program closes the main window as its close box does.
    vcl::Application::CloseOnTerminationSignals([] { return Form1 && Form1->close(); });
    CreateForms();
    if (!vcl::Application::Terminated()) {
        Form1->show();
        app.exec();
    }
    DestroyForms();
    return 0;
}
