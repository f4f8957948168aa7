/*
 * Writes a file whole or not at all. Begin makes a uniquely named hidden file beside the resolved
 * target, Write appends to it, and Commit syncs and closes it, renames it over the target and
 * syncs the folder. The first failure is recorded with its stage and errno, and every later step
 * then returns false. Discard closes and unlinks the new file, and the destructor calls it, so a
 * write never committed leaves the target untouched; a test hook runs just before the rename.
 */
#include "OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace outputfile {

namespace {
std::function<void()> g_beforeReplace;

// "a/b.txt" gives "a", "/x" gives "/", "x" gives ".".
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name the new content is written under: hidden, beside the target, unique.
std::string tempNameFor(const std::string &target, unsigned long long serial)
{
    // Short enough for any file system's name limit, whatever the target's name.
    std::string base = baseOf(target).substr(0, 200);
    std::string dir = folderOf(target);
    if (dir != "/")
        dir += '/';
    char tail[32];
    std::snprintf(tail, sizeof tail, ".%llx.new", serial);
    return dir + '.' + base + tail;
}
} // namespace

Writer::~Writer() { Discard(); }

bool Writer::fail(Stage stage, int error, const char *reason)
{
    // Only the first failure is kept; later ones return false without overwriting it.
    if (m_stage == Stage::None) {
        m_stage = stage;
        m_error = error;
        m_reason = reason ? reason : "";
    }
    return false;
}

std::string Writer::Reason() const
{
    if (!m_reason.empty())
        return m_reason;
    return m_error ? std::strerror(m_error) : std::string();
}

bool Writer::Begin(const std::string &path)
{
    // A Writer can be reused: an earlier uncommitted file is dropped and the failure state reset.
    Discard();
    m_stage = Stage::None;
    m_error = 0;
    m_reason.clear();
    m_target = path;

    // A link stays a link: the file it leads to gets the new content.
    if (char *real = ::realpath(path.c_str(), nullptr)) {
        // When realpath fails, as for a file not yet there, the path is used as given.
        m_target = real;
        std::free(real);
    }
    struct stat st;
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return fail(Stage::Create, EINVAL, "not a regular file");
    if (exists && ::access(m_target.c_str(), W_OK) != 0)
        return fail(Stage::Create, errno);

    std::random_device random;
    // O_EXCL turns a name already taken into a collision; only EEXIST tries a fresh random serial,
    // up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long long serial = (static_cast<unsigned long long>(random()) << 32) ^ random();
        m_temp = tempNameFor(m_target, serial);
        // Made with the permissions a new file gets (the umask applies).
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            break;
        if (errno != EEXIST) {
            const int error = errno;
            m_temp.clear();
            return fail(Stage::Create, error);
        }
    }
    if (m_fd < 0) {
        m_temp.clear();
        return fail(Stage::Create, EEXIST);
    }
    // A failure here is ignored, and the new file then keeps the permissions the umask gives it.
    if (exists)
        (void)::fchmod(m_fd, st.st_mode & 07777); // the replaced file's permissions stay
    return true;
}

bool Writer::Write(const char *data, std::size_t size)
{
    if (m_stage != Stage::None)
        return false;
    if (m_fd < 0)
        return fail(Stage::Write, EBADF);
    while (size > 0) {
        // A short write goes on from where it stopped; EINTR retries the same call.
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(Stage::Write, errno);
        }
        if (n == 0)
            return fail(Stage::Write, ENOSPC);
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool Writer::Commit()
{
    // Each check runs only while no failure is recorded, but an open descriptor is closed in every
    // case before a failure discards the new file.
    if (m_fd < 0 && m_stage == Stage::None)
        fail(Stage::Write, EBADF);
    if (m_stage == Stage::None && ::fsync(m_fd) != 0)
        fail(Stage::Write, errno);
    if (m_fd >= 0) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && m_stage == Stage::None)
            fail(Stage::Write, errno);
    }
    if (m_stage != Stage::None) {
        Discard();
        return false;
    }
    if (g_beforeReplace)
        g_beforeReplace();
    // rename replaces the target in one step, so readers see either the old file or the new one.
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        fail(Stage::Replace, errno);
        Discard();
        return false;
    }
    // Cleared so that Discard, from the destructor or a later Begin, unlinks nothing under the
    // name now in use.
    m_temp.clear();
    // The new name itself reaches the disk with its folder.
    const int dir = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

void Writer::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

bool WriteWhole(const std::string &path, const std::string &bytes, std::string &reason, Writer::Stage *failedAt)
{
    Writer writer;
    // Each step runs only if the one before succeeded; the Writer's destructor discards a partial
    // file.
    const bool ok = writer.Begin(path) && writer.Write(bytes) && writer.Commit();
    reason = ok ? std::string() : writer.Reason();
    if (failedAt)
        *failedAt = writer.FailedAt();
    return ok;
}

namespace testing {
void SetBeforeReplace(std::function<void()> hook) { g_beforeReplace = std::move(hook); }
} // namespace testing

} // namespace outputfile
