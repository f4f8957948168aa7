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
    if (Settings.LanguageCode == QLatin1String("EN"))
        ComboBox2->setItemIndex(0);
    else if (Settings.LanguageCode == QLatin1String("DE"))
        ComboBox2->setItemIndex(1);
    else if (Settings.LanguageCode == QLatin1String("FR"))
        ComboBox2->setItemIndex(2);
    else
        ComboBox2->setItemIndex(-1);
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
