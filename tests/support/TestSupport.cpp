/*
 * Support code for the window tests. It prints Qt strings and byte arrays readably in GoogleTest
 * failures, and waits or pumps events with deadlines stretched on sanitizer builds. It reads and
 * writes Latin-1 files with CR LF lines. Scoped guards change process-wide state for their
 * lifetime and undo it in their destructors: StartDir the current directory, ComPortDir the
 * COM_PORT_DIR variable, and StderrCapture descriptor 2. PtyPeer reads a non-blocking
 * pseudo-terminal master until it is drained.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <memory>
#include <stdlib.h>
#include <unistd.h>

#ifndef IXO_DATA_DIR
#error "IXO_DATA_DIR must name the delivered data folder"
#endif

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toHex(' ').toUpper().toStdString() << '"';
}

#if defined(__SANITIZE_ADDRESS__)
#define IXO_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IXO_SLOW_BUILD 1
#endif
#endif

namespace testsupport {

int TimeScale()
{
#ifdef IXO_SLOW_BUILD
    // Address-sanitizer builds run slower, so every scaled wait gets four times as long; a 10000
    // ms WaitUntil there may take 40000 ms.
    return 4;
#else
    return 1;
#endif
}

int Deadline(int ms) { return ms * TimeScale(); }

bool WaitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    const qint64 deadline = qint64(timeoutMs) * TimeScale();
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > deadline)
            return pred();
        // Events are handled for up to 5 ms per pass, and the 1 ms sleep keeps the loop from
        // spinning a core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void Pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Unlike WaitUntil, this is not scaled by TimeScale.
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

bool RunFromLoop(const std::function<void()> &step, int timeoutMs)
{
    // The flag is shared, so a step that runs only after the wait timed out and this frame
    // returned still writes to a live bool.
    auto done = std::make_shared<bool>(false);
    QTimer::singleShot(0, [step, done] {
        step();
        *done = true;
    });
    return WaitUntil([done] { return *done; }, timeoutMs);
}

void ClickOn(QWidget *control, QPoint at)
{
    QWidget *window = control->window();
    // The control's (0,0) counts as "no point" and is clicked at the centre, so its exact top-left
    // corner cannot be requested.
    const QPoint local = at.isNull() ? control->rect().center() : at;
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, control->mapTo(window, local));
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList ReadLines(const QString &path)
{
    // Latin-1 maps each byte to one character, the reverse of the toLatin1 in CrLf.
    QString text = QString::fromLatin1(ReadBytes(path));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // "a\r\nb\r\n" splits into a, b and an empty string, and the last is dropped; an empty or
    // missing file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray CrLf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += l.toLatin1() + "\r\n";
    return out;
}

StartDir::StartDir() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

StartDir::~StartDir() { QDir::setCurrent(m_previous); }

QString StartDir::file(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

static void copyRecursively(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    if (info.isDir()) {
        QDir().mkpath(to);
        for (const QString &entry : QDir(from).entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
            copyRecursively(QDir(from).filePath(entry), QDir(to).filePath(entry));
    } else {
        // QFile::copy does not overwrite an existing file, so the old copy goes first.
        QFile::remove(to);
        QFile::copy(from, to);
        // Owner read and write are set, so a test can change a copy of a read-only data file.
        QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

void StartDir::copyData(const QString &name)
{
    copyRecursively(QDir(QStringLiteral(IXO_DATA_DIR)).filePath(name), file(name));
}

void StartDir::write(const QString &name, const QByteArray &bytes) { WriteBytes(file(name), bytes); }

ComPortDir::ComPortDir() { qputenv("COM_PORT_DIR", m_dir.path().toLocal8Bit()); }

// The variable is unset, not restored to any value it had before.
ComPortDir::~ComPortDir() { qunsetenv("COM_PORT_DIR"); }

bool ComPortDir::link(int comNumber, const QString &target)
{
    return LinkComPort(QFile::encodeName(m_dir.path()).toStdString(), comNumber,
                       QFile::encodeName(target).toStdString());
}

StderrCapture::StderrCapture()
{
    // Output buffered before redirection is flushed first, so it goes to the old stderr and not
    // into the capture.
    std::fflush(stderr);
    const QByteArray path = QFile::encodeName(QDir(m_dir.path()).filePath(QStringLiteral("stderr")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // If open fails, m_saved stays -1, nothing is redirected, and the destructor does nothing.
    if (fd < 0)
        return;
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StderrCapture::~StderrCapture()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
}

QString StderrCapture::text() const
{
    // Buffered output is flushed so that the file holds everything written so far.
    std::fflush(stderr);
    return QString::fromLocal8Bit(ReadBytes(QDir(m_dir.path()).filePath(QStringLiteral("stderr"))));
}

PtyPeer::PtyPeer()
{
    // Without O_NONBLOCK, readSome would block once the line is empty, and take would never
    // return.
    if (m_pty.master() >= 0)
        fcntl(m_pty.master(), F_SETFL, fcntl(m_pty.master(), F_GETFL) | O_NONBLOCK);
}

bool PtyPeer::send(const QByteArray &bytes) { return m_pty.send(bytes.constData(), size_t(bytes.size())); }

QByteArray PtyPeer::take()
{
    QByteArray out;
    char buf[4096];
    for (;;) {
        const long n = m_pty.readSome(buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

QByteArray PtyPeer::receive(int count, int timeoutMs)
{
    QByteArray out;
    // The wait's result is ignored; after a timeout, fewer than count bytes come back.
    WaitUntil([&] {
        out += take();
        return out.size() >= count;
    }, timeoutMs);
    return out;
}

QByteArray PtyPeer::read(int count, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count) {
        // This deadline is not scaled by TimeScale.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        // If waitReadable returns false, the loop goes round again and stops once no time is left.
        if (!m_pty.waitReadable(int(left)))
            continue;
        const QByteArray more = take();
        if (more.isEmpty())
            break; // the line hung up
        got += more;
    }
    return got;
}

} // namespace testsupport
