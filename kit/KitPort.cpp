/*
 * Opens a named serial device through POSIX and offers it as a reference-counted IKitPort. OpenCOM
 * builds a PosixPort, whose constructor maps the name with devicePathForPort, opens the device
 * non-blocking and exclusive, sets it to raw 8N1 and drops pending input. A failed open is only
 * logged through the callbacks; the object still exists and IsOpen reports 0. Read and Write wait
 * with poll up to their timeouts, return 0 when nothing moved in time and -1 once the descriptor
 * is missing or the line fails. SetLineSettings can later change speed and framing on the open
 * port.
 */
#include "KitPort.h"
#include "KitText.h"
#include "RefCounted.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kit {

namespace {

// Only characters of s are upper-cased, and only ASCII a–z, so prefix must already be upper case:
// "com3" matches "COM", but nothing matches a lower-case prefix.
bool startsWithNoCase(std::u16string_view s, std::u16string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = s[i], b = prefix[i];
        if (a >= u'a' && a <= u'z')
            a = char16_t(a - u'a' + u'A');
        if (a != b)
            return false;
    }
    return true;
}

// Only the exact listed rates map to a termios constant; any other value, such as 250000, gives
// B0, which SetLineSettings takes as unsupported.
speed_t speedFor(int32_t baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return B0;
    }
}

// Owns the file descriptor and one reference on the callbacks; both are given back in the private
// destructor, so the object ends only through Release.
class PosixPort final : public RefCounted<IKitPort> {
public:
    // The reference on the callbacks is taken before open so that open can log; a failed open
    // leaves m_fd at -1 instead of throwing.
    PosixPort(std::u16string_view name, BootloaderCallbacks *callbacks) : m_callbacks(callbacks)
    {
        if (m_callbacks)
            m_callbacks->AddRef();
        open(name);
    }

    // Loops until every byte is written or the deadline passes and returns the count written so
    // far, which is less than count on timeout. A hard error returns -1 even after part was
    // written. With timeoutMs 0 there is one write attempt, then left is 0 and the loop ends.
    int32_t Write(const uint8_t *data, uint32_t count, uint32_t timeoutMs) override
    {
        if (m_fd < 0)
            return -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        uint32_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(m_fd, data + done, count - done);
            if (n > 0) {
                done += uint32_t(n);
                continue;
            }
            // EAGAIN from the full non-blocking buffer, EINTR and a zero-byte write all fall
            // through to waiting for room.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return -1;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            // The poll result is not checked: the loop simply retries the write and recomputes
            // what is left of the deadline.
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, int(left));
        }
        return int32_t(done);
    }

    // Waits once, up to timeoutMs, and then reads once, so it may return fewer bytes than
    // capacity; a timeout or an interruption gives 0.
    int32_t Read(uint8_t *buffer, uint32_t capacity, uint32_t timeoutMs) override
    {
        if (m_fd < 0)
            return -1;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(timeoutMs));
        if (ready < 0)
            return errno == EINTR ? 0 : -1;
        if (ready == 0)
            return 0;
        if (!(p.revents & POLLIN))
            return -1; // hang-up or error without data: the other end is gone
        const ssize_t n = ::read(m_fd, buffer, capacity);
        if (n < 0)
            return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
        return int32_t(n);
    }

    // Drops what came in and was not read. What was sent stays: on a pseudo-terminal an
    // output flush also throws away what the other end has not read yet.
    void Purge() override
    {
        if (m_fd >= 0)
            ::tcflush(m_fd, TCIFLUSH);
    }

    // Builds on the current attributes. An unsupported rate logs and changes nothing. Parity 1 is
    // odd, 2 even, anything else none; dataBits other than 5 to 7 become 8; any nonzero stopBits
    // gives two; flowControl 1 turns on RTS/CTS.
    void SetLineSettings(int32_t baudRate, int32_t parity, int32_t dataBits, int32_t stopBits,
                         int32_t flowControl) override
    {
        if (m_fd < 0)
            return;
        termios t{};
        if (::tcgetattr(m_fd, &t) != 0)
            return;
        const speed_t speed = speedFor(baudRate);
        if (speed == B0) {
            log("Baud rate " + std::to_string(baudRate) + " is not supported");
            return;
        }
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        // All framing bits are cleared first, so a setting from an earlier call, such as odd
        // parity, cannot remain.
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        switch (dataBits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        default: t.c_cflag |= CS8; break;
        }
        if (parity == 1)
            t.c_cflag |= PARENB | PARODD;
        else if (parity == 2)
            t.c_cflag |= PARENB;
        if (stopBits != 0)
            t.c_cflag |= CSTOPB;
        if (flowControl == 1)
            t.c_cflag |= CRTSCTS;
        // m_baud changes only when the device accepts the settings, so GetBaudRate reports the
        // last rate applied, or 0 before any.
        if (::tcsetattr(m_fd, TCSANOW, &t) == 0)
            m_baud = baudRate;
    }

    int32_t IsOpen() override { return m_fd >= 0 ? 1 : 0; }
    int32_t GetBaudRate() override { return m_baud; }

private:
    const GUID &ownIid() const override { return IID_IKitPort; }

    ~PosixPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_callbacks)
            m_callbacks->Release();
    }

    void log(const std::string &text)
    {
        if (m_callbacks)
            m_callbacks->AppendLogLine(toUtf16(text).c_str(), 0);
    }

    // Every failure path logs and returns with m_fd still -1.
    void open(std::u16string_view name)
    {
        const std::string path = devicePathForPort(name);
        const std::string shown = toUtf8(name) + " (" + path + ")";
        // O_NONBLOCK keeps the open from waiting on the modem lines and makes Read and Write do
        // their waiting in poll; O_NOCTTY keeps the device from becoming the controlling terminal.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            log("Cannot open " + shown + ": " + std::strerror(errno));
            return;
        }
        termios t{};
        // tcgetattr fails on anything that is not a terminal, which tells a plain file apart from
        // a serial port.
        if (::tcgetattr(fd, &t) != 0) {
            log("Cannot open " + shown + ": not a serial port");
            ::close(fd);
            return;
        }
        // One user at a time, like the programs' own port.
        ::ioctl(fd, TIOCEXCL);
        ::cfmakeraw(&t);
        // Raw 8N1 with CLOCAL to ignore modem lines and CREAD to enable the receiver.
        t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        // Without software flow control, the data bytes 0x11 and 0x13 pass through as data.
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        // VMIN and VTIME at 0 make read return at once with what is there; all waiting is done by
        // poll in Read.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &t);
        ::tcflush(fd, TCIFLUSH); // as Purge: what the last user sent still goes out
        // Stored only after configuring, so IsOpen reports 1 only for a port set up this way.
        m_fd = fd;
    }

    BootloaderCallbacks *m_callbacks = nullptr;
    int m_fd = -1;
    int32_t m_baud = 0;
};

} // namespace

// "\\.\COM3" gives "/dev/ttyS2"; "com12" with COM_PORT_DIR set to /tmp/p gives "/tmp/p/COM12".
// "COM0", "COMx" and "COM1234" come back unchanged, as UTF-8.
std::string devicePathForPort(std::u16string_view name)
{
    if (startsWithNoCase(name, u"\\\\.\\"))
        name.remove_prefix(4);
    // Lengths 4 to 6 allow one to three digits after "COM".
    if (startsWithNoCase(name, u"COM") && name.size() > 3 && name.size() <= 6) {
        int n = 0;
        bool digits = true;
        for (char16_t c : name.substr(3)) {
            if (c < u'0' || c > u'9') {
                digits = false;
                break;
            }
            n = n * 10 + (c - u'0');
        }
        if (digits && n >= 1) {
            if (const char *dir = std::getenv("COM_PORT_DIR"); dir && *dir)
                return std::string(dir) + "/COM" + std::to_string(n);
            return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    return toUtf8(name);
}

} // namespace kit

// A null portName becomes an empty name, whose open fails and is logged; that port is still
// returned, with IsOpen 0. Any exception gives nullptr. The caller holds the one reference.
extern "C" KIT_API IKitPort *OpenCOM(const char16_t *portName, BootloaderCallbacks *callbacks)
{
    try {
        std::u16string name;
        if (portName)
            name = portName;
        return new kit::PosixPort(name, callbacks);
    } catch (...) {
        return nullptr;
    }
}
