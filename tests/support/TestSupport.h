#pragma once
// What the window tests share: a Qt application around GoogleTest, waiting with the
// message loop running, a temporary start directory with the delivered files, a folder
// of COMn links, and a raw pseudo-terminal peer.
#include "Pty.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <iosfwd>

class QWidget;

// GoogleTest prints these as text (QString) and as hex bytes (QByteArray) in a failure,
// not as the bytes of the object.
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);

namespace testsupport {

// How much longer than on a plain build waits may take: 1, or more under the sanitizers.
int TimeScale();
// A deadline of ms milliseconds on a plain build, scaled as the build needs.
int Deadline(int ms);

// Runs until pred() holds or the deadline (timeoutMs, scaled by TimeScale) passed, with
// events processed; gives pred(). The deadline only bounds a failing wait.
bool WaitUntil(const std::function<bool()> &pred, int timeoutMs = 10000);
// Processes events for ms milliseconds.
void Pump(int ms);
// Runs step from the message loop, as an event does, and waits until it has returned or
// timeoutMs passed; gives whether it returned.
bool RunFromLoop(const std::function<void()> &step, int timeoutMs);

// A left click where a person clicks: on the control's window, at the control's centre
// (or at the given point of the control), so that focus and events go as with a mouse.
void ClickOn(QWidget *control, QPoint at = {});

QByteArray ReadBytes(const QString &path);
QStringList ReadLines(const QString &path); // split at CR LF; no trailing empty line
void WriteBytes(const QString &path, const QByteArray &bytes);
// Lines joined with CR LF after each.
QByteArray CrLf(const QStringList &lines);

// A temporary folder that is the current directory while it lives.
class StartDir {
public:
    StartDir();
    ~StartDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const;
    // Copies a delivered file (or folder) from data/ into this directory.
    void copyData(const QString &name);
    void write(const QString &name, const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The folder named by COM_PORT_DIR for its lifetime.
class ComPortDir {
public:
    ComPortDir();
    ~ComPortDir();
    bool ok() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    std::string stdPath() const { return m_dir.path().toStdString(); }
    bool link(int comNumber, const QString &target);

private:
    QTemporaryDir m_dir;
};

// What this process writes to standard error while it lives goes to a file instead.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    QString text() const; // written so far

private:
    QTemporaryDir m_dir;
    int m_saved = -1;
};

// A pseudo-terminal whose master end the test writes and reads itself; the master end
// does not block.
class PtyPeer {
public:
    PtyPeer();
    bool ok() const { return m_pty.ok(); }
    QString slavePath() const { return QString::fromLocal8Bit(m_pty.slavePath().c_str()); }
    bool send(const QByteArray &bytes);
    // Everything the program has sent so far (non-blocking).
    QByteArray take();
    // Waits with events processed until at least count bytes have come (more may come with them).
    QByteArray receive(int count, int timeoutMs = 2000);
    // Waits on the terminal alone, with no events processed (for a thread of its own), up to
    // timeoutMs for count bytes; gives what came.
    QByteArray read(int count, int timeoutMs = 2000);
    int lineRate() const { return m_pty.lineRate(); }
    speed_t outputSpeed() const { return m_pty.outputSpeed(); }
    int waitingForPort() const { return m_pty.waitingForPort(); }
    void closeMaster() { m_pty.closeMaster(); }

private:
    Pty m_pty;
};

} // namespace testsupport
