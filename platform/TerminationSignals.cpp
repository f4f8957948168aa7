#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vcl::Application {

namespace {
// The handler only writes a byte into this pipe; its read end wakes the message loop.
int g_pipe[2] = {-1, -1};
// Set from the first signal until a close was refused; a signal meanwhile ends at once.
std::atomic<int> g_closing{0};
std::function<bool()> g_close;

void onSignal(int signal)
{
    if (g_closing.exchange(1) != 0)
        ::_exit(128 + signal);
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void takeSignals()
{
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    const bool closed = g_close && g_close();
    if (!closed)
        g_closing = 0;
}
} // namespace

void CloseOnTerminationSignals(std::function<bool()> closeMainWindow)
{
    g_close = std::move(closeMainWindow);
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default: the program ends at once
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { takeSignals(); });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

} // namespace vcl::Application
