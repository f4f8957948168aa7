/*
 * Creates a pseudo-terminal pair and keeps both ends open for the object's lifetime, so a port
 * under test can open and close the slave path repeatedly against one terminal. The constructor
 * gives up quietly on failure, leaving ok() false instead of throwing. The test's own I/O goes
 * through the master end, while waitingForPort reads the slave's queue.
 */
#include "Pty.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testsupport {

Pty::Pty()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // grantpt and unlockpt must succeed before the slave can be opened. On failure m_slave stays
    // -1, so ok() is false.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return;
    const char *name = ::ptsname(m_master);
    if (!name)
        return;
    m_slavePath = name;
    // Holding this descriptor keeps the terminal alive while the port under test has the slave
    // closed.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_slave >= 0 && ::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
}

Pty::~Pty()
{
    if (m_slave >= 0)
        ::close(m_slave);
    closeMaster();
}

bool Pty::send(const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_master, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A full terminal is waited on for up to 2 s and the write then retried; if poll times
        // out, send fails.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_master, POLLOUT, 0};
            if (::poll(&p, 1, 2000) > 0)
                continue;
        }
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool Pty::waitReadable(int timeoutMs) const
{
    pollfd p{m_master, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

long Pty::readSome(void *buffer, size_t size)
{
    return long(::read(m_master, buffer, size));
}

int Pty::waitingForPort() const
{
    int n = 0;
    // FIONREAD on the slave counts bytes queued toward the port and not yet read, or gives -1 if
    // the query fails.
    return ::ioctl(m_slave, FIONREAD, &n) == 0 ? n : -1;
}

speed_t Pty::outputSpeed() const
{
    termios tio{};
    if (::tcgetattr(m_master, &tio) != 0)
        return B0;
    return ::cfgetospeed(&tio);
}

int Pty::lineRate() const
{
    termios tio{};
    if (::tcgetattr(m_master, &tio) != 0)
        return 0;
    // Any speed outside this set, such as B0 or B2400, gives -1; 0 comes only from a failed
    // tcgetattr.
    switch (::cfgetospeed(&tio)) {
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return -1;
    }
}

void Pty::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Reset to -1 so that the destructor's call does not close it again.
    m_master = -1;
}

bool LinkComPort(const std::string &dir, int comNumber, const std::string &target)
{
    const std::string link = dir + "/COM" + std::to_string(comNumber);
    // An existing COM<n> is removed first because symlink fails on a name that exists; dir /tmp/x
    // and number 3 give /tmp/x/COM3.
    std::remove(link.c_str());
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

} // namespace testsupport
