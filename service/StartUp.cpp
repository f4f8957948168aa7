// Start-up and closing of the main window: the window's first steps, "Exit", and what
// closing the window does.
#include "MainWindow.h"

#include "Application.h"
#include "LanguageFile.h"

#include <QDir>

void TForm1::FormCreate()
{
    for (QWidget *w : std::initializer_list<QWidget *>{Button11, Memo2, Button16, Button17})
        w->setVisible(DebugMode);
    if (DebugMode)
        setColorRed();
    AutoSize();
    Timer1->setEnabled(false);
    Timer2->setEnabled(false);
    BindLoader();
    StartDirectory = QDir::currentPath();
    LoadSettings();
    LoadLanguage();
    QDir::setCurrent(StartDirectory);
    ComboBox1->setItemIndex(Settings.ComPort >= 1 && Settings.ComPort <= 32 ? Settings.ComPort - 1 : -1);
    ComboBox2->setItemIndex(LanguageCodeIndex(Settings.LanguageCode)); // another code: no item
    ConnectController();
}

void TForm1::Button7Click() { vcl::Application::Terminate(); }

void TForm1::FormCloseQuery(bool &canClose)
{
    if (!Loader)
        return; // no kit object: nothing can be running
    canClose = Loader->GetMode() == 0;
    if (!canClose)
        Loader->Disconnect();
}

void TForm1::FormClose() { SaveSettings(); }

void TForm1::FormDestroy() { SaveSettings(); }
