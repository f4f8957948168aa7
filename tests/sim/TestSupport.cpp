/*
 * Gives tests a serial-style port and small process, timing and temporary-directory helpers, all
 * on plain POSIX calls. TestPort opens a terminal path raw and nonblocking at a chosen baud. Its
 * write loops until every byte is taken, and read and readQuiet wait with poll against a
 * steady-clock deadline. waitUntil, read and runProcess share one pattern: fix a deadline once,
 * recompute the time left on each pass, and stop once it reaches zero. TempDir and TestPort tie
 * their directory or descriptor to the object's lifetime.
 */
#include "TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace simtest {

namespace {

// Only the eight listed rates are accepted: 300 or 230400 throws invalid_argument before tcsetattr
// runs, so the port keeps its old settings.
speed_t speedCode(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: throw std::invalid_argument("unsupported baud rate");
    }
}

} // namespace

TestPort::TestPort(const std::string &path, int baud)
{
    // O_NONBLOCK stops the open from waiting on a carrier and makes read and write give EAGAIN
    // instead of blocking, so the helpers below do their waiting with poll. O_NOCTTY keeps the
    // terminal from becoming this process's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "open " + path);
    setBaud(baud);
    ::tcflush(fd_, TCIFLUSH); // stale input only: an output flush would drop what an earlier port sent
}

TestPort::~TestPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TestPort::setBaud(int baud)
{
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        throw std::system_error(errno, std::generic_category(), "tcgetattr");
    ::cfmakeraw(&t);
    // cfmakeraw turns off echo, line editing and byte translation. CLOCAL ignores the modem lines
    // and CREAD enables the receiver, so reads work without a carrier.
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed(&t, speedCode(baud));
    if (::tcsetattr(fd_, TCSANOW, &t) != 0)
        throw std::system_error(errno, std::generic_category(), "tcsetattr");
}

void TestPort::write(const Bytes &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the buffer: with 10 bytes and 6 taken, done becomes 6 and
        // the next pass offers the last 4.
        ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            // A full output queue or an interrupted call is waited out with a poll of up to 100 ms
            // for writability, and the write is then retried whatever poll reported.
            if (errno == EAGAIN || errno == EINTR) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "write");
        }
        done += size_t(w);
    }
}

void TestPort::write(const std::string &text) { write(bytesOf(text)); }

Bytes TestPort::read(size_t n, std::chrono::milliseconds timeout)
{
    Bytes out;
    // The deadline covers the whole call, not each poll: the time left is recomputed on every
    // pass, so several partial reads within 1000 ms still end at 1000 ms.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // A remainder under one millisecond truncates to 0 and ends the loop.
        if (left.count() <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            break;
        // POLLHUP or POLLERR without POLLIN ends the read with whatever has come.
        if (!(p.revents & POLLIN))
            break;
        uint8_t buf[256];
        // Reads no more than the 256-byte buffer or the count still missing, so the result never
        // exceeds n bytes.
        ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
        // End of file or an error stops the loop, and the partial data is still returned.
        if (r <= 0)
            break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

// Each read call spans one quiet window. The loop ends only when a whole call gets nothing, which
// means the line was silent for a full window. With 150 ms, bytes arriving 100 ms apart are all
// gathered, and the call returns between 150 and 300 ms after the last byte.
Bytes TestPort::readQuiet(std::chrono::milliseconds quiet)
{
    Bytes out;
    for (;;) {
        Bytes more = read(4096, quiet);
        if (more.empty())
            return out;
        out.insert(out.end(), more.begin(), more.end());
    }
}

// Checks cond every 2 ms. On time-out cond is evaluated once more, so a condition that turned true
// during the last sleep still counts.
bool waitUntil(const std::function<bool()> &cond, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory, which is why tmpl's
    // own buffer is passed.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ixosim-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, and a failed removal is ignored.
    std::filesystem::remove_all(path_, ec);
}

// Returns the first candidate in PATH order that access reports executable. Empty entries, as in
// "/bin::/usr/bin" or a trailing ':', are skipped by the end > start test. With PATH unset,
// /usr/bin and /bin are searched.
std::string findInPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= test lets the last entry after the final ':' be visited; start then becomes size()+1,
    // which ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

ProcessResult runProcess(const std::vector<std::string> &argv, std::chrono::milliseconds timeout)
{
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program. dup2 gives fd 1 without that
    // flag, so only stdout carries the pipe across exec.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    // In the child only stdout is redirected; stdin becomes /dev/null and stderr stays the test's
    // own. execv takes argv[0] as a path with no PATH search, so pass a full path such as
    // findInPath returns. Exit code 127 means exec failed.
    if (pid == 0) {
        ::dup2(out[1], 1);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ProcessResult result;
    // With the parent's write end closed, read returns 0 once every holder of the child's stdout
    // has closed it. One deadline spans the whole run.
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool killed = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // At the deadline the child gets SIGKILL, and the output read so far is kept.
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buf[512];
        ssize_t r = ::read(out[0], buf, sizeof buf);
        if (r <= 0)
            break;
        result.output.append(buf, size_t(r));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // exitCode stays -1 when the child was killed or ended by a signal; a program calling exit(3)
    // gives 3.
    if (!killed && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

Bytes bytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }

// Bytes become upper-case hex pairs joined by single spaces, so {0x0A, 0xFF} gives "0A FF" and an
// empty input gives "". buf holds two digits and the terminator.
std::string hex(const Bytes &bytes)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i)
            s += ' ';
        s += buf;
    }
    return s;
}

} // namespace simtest
