#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inputfile {

namespace {
Refusal refusalOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return Refusal::Missing;
    case ENXIO: // a socket, or a pipe with nobody at its other end
    case EISDIR: return Refusal::NotRegular;
    default: return Refusal::Unreadable;
    }
}

// What stands under the name: a regular file, or the reason it is refused.
Refusal checkName(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return refusalOf(errno);
    return S_ISREG(st.st_mode) ? Refusal::None : Refusal::NotRegular;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};
} // namespace

Contents Read(const std::string &path, std::uint64_t maxSize)
{
    // Checked by name first, so that a pipe or a device is not even opened; the open
    // does not wait, and what was opened is checked again, in case the name changed.
    if (const Refusal r = checkName(path); r != Refusal::None)
        return {r, {}};
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return {refusalOf(errno), {}};
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return {Refusal::Unreadable, {}};
    if (!S_ISREG(st.st_mode))
        return {Refusal::NotRegular, {}};
    if (st.st_size < 0 || std::uint64_t(st.st_size) > maxSize)
        return {Refusal::TooLarge, {}};

    // The size may change while it is read: never more than maxSize + 1 bytes are taken.
    Contents c;
    c.bytes.resize(std::size_t(st.st_size));
    std::size_t have = 0;
    for (;;) {
        if (have == c.bytes.size()) {
            if (have > maxSize)
                return {Refusal::TooLarge, {}};
            c.bytes.resize(std::size_t(std::min<std::uint64_t>(maxSize + 1, have + 4096)));
        }
        const ssize_t n = ::read(fd.get(), c.bytes.data() + have, c.bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {Refusal::Unreadable, {}};
        }
        if (n == 0)
            break;
        have += std::size_t(n);
    }
    if (have > maxSize)
        return {Refusal::TooLarge, {}};
    c.bytes.resize(have);
    return c;
}

std::string Reason(Refusal refusal, std::uint64_t maxSize)
{
    switch (refusal) {
    case Refusal::None: return {};
    case Refusal::Missing: return "no such file";
    case Refusal::NotRegular: return "not a regular file";
    case Refusal::TooLarge: return "larger than " + std::to_string(maxSize) + " bytes";
    case Refusal::Unreadable: return "cannot be read";
    }
    return {};
}

} // namespace inputfile
