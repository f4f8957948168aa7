// Program block of the service program.
#include "Application.h"
#include "Program.h"
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    vcl::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("BK_M_V33"));
    vcl::Application::LoadQtTranslations();
    app.setQuitOnLastWindowClosed(false); // the main window's close ends the program
    CreateForms();
    if (!vcl::Application::Terminated()) {
        Form1->show();
        app.exec();
    }
    DestroyForms();
    return 0;
}
