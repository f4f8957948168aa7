/*
 * Gives tests a pseudo-terminal in place of a serial line: the constructor opens and unlocks the
 * master, opens the slave by its name and makes the slave raw. The test writes into the master
 * with send and collects what the port wrote with receive, while its own slave descriptor keeps
 * the terminal alive as the port closes and reopens. ComPortDir points COM_PORT_DIR at a temporary
 * folder of COMn links for its lifetime.
 */
#include "PtyPair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    // Each failed step returns early and leaves m_slave at -1, so ok() is false; a master opened
    // before the failure is still closed by the destructor.
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return;
    const char *name = ptsname(m_master);
    if (!name)
        return;
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return;
    // Raw from the start, so that bytes sent before the port opens are neither echoed
    // nor held back by line editing.
    termios tio{};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
}

// FIONREAD on the slave counts bytes queued for the port's side and not yet read; -1 means the
// ioctl failed, so a wait for a count such as 5 cannot match then.
int PtyPair::waitingForPort() const
{
    int n = 0;
    return ioctl(m_slave, FIONREAD, &n) == 0 ? n : -1;
}

PtyPair::~PtyPair()
{
    if (m_slave >= 0)
        ::close(m_slave);
    closeMaster();
}

// write may take only part of the data, so the loop goes on until every byte is out; EINTR
// retries, while an error or a zero-byte write gives false with some bytes possibly sent.
bool PtyPair::send(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Ends at count bytes or at the deadline; one read takes up to 256 bytes, so the result may hold
// more than count.
QByteArray PtyPair::receive(int count, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count) {
        // With timeoutMs 2000 and 1500 ms gone, poll waits at most 500 ms; a poll timeout loops
        // back here and breaks once left reaches zero.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            break;
    }
    return got;
}

speed_t PtyPair::outputSpeed() const
{
    termios tio{};
    // B0 is returned when the attributes cannot be read, for instance after closeMaster.
    if (tcgetattr(m_master, &tio) != 0)
        return B0;
    return cfgetospeed(&tio);
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Resetting to -1 lets the destructor call this again without closing the same descriptor
    // number twice.
    m_master = -1;
}

ComPortDir::ComPortDir() { qputenv("COM_PORT_DIR", m_dir.path().toLocal8Bit()); }

// The variable is removed, not restored to any value it had before.
ComPortDir::~ComPortDir() { qunsetenv("COM_PORT_DIR"); }

bool ComPortDir::link(int comNumber, const QString &target)
{
    // Makes a symbolic link COMn to target; QFile::link fails when a file of that name already
    // exists.
    return QFile::link(target, QDir(m_dir.path()).filePath(QStringLiteral("COM%1").arg(comNumber)));
}
