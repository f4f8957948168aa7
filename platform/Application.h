#pragma once
// The application object's share of the class library: the default exception handler,
// message pumping, ending the program, Qt's own translations, and the beep.
#include <QApplication>
#include <exception>
#include <utility>

class QLocale;

namespace vcl {

// The default handler: shows the failure's message in an error box; the program goes on.
void HandleException(const std::exception &error);
// The same for a failure that is no std::exception.
void HandleUnknownException();

// Runs an event handler the way the class library dispatches events: a failure that
// leaves the handler ends it and reaches the default handler.
template <class F> void Guarded(F &&handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception &error) {
        HandleException(error);
    } catch (...) {
        HandleUnknownException();
    }
}

// The application object. An exception that leaves any event handler, also one that no
// handler of the program guards, ends that event and reaches the default handler: none
// goes on into Qt's event loop, which would end the program.
class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};

namespace Application {
// Lets every waiting message run, then returns.
void ProcessMessages();
// Ends the program at once: the message loop stops; windows are destroyed afterwards.
void Terminate();
bool Terminated();
void ResetTerminated(); // for tests that run several programs in one process
// Qt's own texts (the file dialogs, the buttons of the boxes Qt draws) in the desktop's
// language, as the platform's own dialogs follow the system's; the program's own texts
// come from its language file. False where no translation is installed for it.
bool LoadQtTranslations(const QLocale &locale);
bool LoadQtTranslations();                      // the desktop's language
} // namespace Application

void Beep();
int BeepCount(); // how often Beep was called, for tests

} // namespace vcl
