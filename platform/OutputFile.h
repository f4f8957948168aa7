#pragma once
// The one way a file is written: whole or not at all. The new content goes into a file
// of its own beside the target, is flushed to the disk and checked, and only then takes
// the target's name. A failure, or an end of the program before that, leaves the earlier
// file as it was, byte for byte. Plain C++ and POSIX, like the reading side.
#include <cstddef>
#include <functional>
#include <string>

namespace outputfile {

class Writer {
public:
    // Where a write failed: the new file could not be made, written, or put in place.
    enum class Stage { None, Create, Write, Replace };

    Writer() = default;
    ~Writer(); // what was not committed is thrown away
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Starts the new content of path. A link is followed: the file it leads to is the one
    // replaced. An existing name that is no regular file, or a file that may not be
    // written, is refused, and so is a folder where no file can be made.
    bool Begin(const std::string &path);
    // Appends; after a failure nothing more is written and the result stays false.
    bool Write(const char *data, std::size_t size);
    bool Write(const std::string &bytes) { return Write(bytes.data(), bytes.size()); }
    // Flushes and syncs the new file, checks it, and puts it in place of the target (with
    // the target's permissions). False: the target is as it was before Begin.
    bool Commit();
    void Discard();

    bool IsOpen() const { return m_fd >= 0; }
    Stage FailedAt() const { return m_stage; }
    int Error() const { return m_error; } // the system's error code of the first failure
    std::string Reason() const;           // the system's words for it
    const std::string &Target() const { return m_target; }

private:
    bool fail(Stage stage, int error, const char *reason = nullptr);

    int m_fd = -1;
    std::string m_target;
    std::string m_temp;
    Stage m_stage = Stage::None;
    int m_error = 0;
    std::string m_reason;
};

// bytes as the whole file path; false with the reason and the stage that failed.
bool WriteWhole(const std::string &path, const std::string &bytes, std::string &reason,
                Writer::Stage *failedAt = nullptr);

namespace testing {
// Runs when a finished file is about to take its target's name (a test ends the program
// there); none by default.
void SetBeforeReplace(std::function<void()> hook);
} // namespace testing

} // namespace outputfile
