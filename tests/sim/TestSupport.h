#pragma once
// Helpers for talking to the simulator the way a program does: through the slave side
// of its pseudo-terminal with plain termios.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

class TestPort {
public:
    explicit TestPort(const std::string &path, int baud = 9600); // throws on failure
    ~TestPort();
    TestPort(const TestPort &) = delete;
    TestPort &operator=(const TestPort &) = delete;

    void setBaud(int baud);
    void write(const Bytes &bytes);
    void write(const std::string &text);
    // Reads until n bytes are in or the time-out passes; returns what came.
    Bytes read(size_t n, std::chrono::milliseconds timeout = 1000ms);
    // Reads everything that arrives until the line stays quiet for `quiet`.
    Bytes readQuiet(std::chrono::milliseconds quiet = 150ms);
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Polls cond every few milliseconds until it holds or the time-out passes.
bool waitUntil(const std::function<bool()> &cond, std::chrono::milliseconds timeout = 2000ms);

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Full path of a program found in PATH, or empty.
std::string findInPath(const std::string &name);

struct ProcessResult {
    int exitCode = -1; // -1 when it had to be killed
    std::string output;
};
// Runs a program with arguments, collecting its stdout, killing it after the time-out.
ProcessResult runProcess(const std::vector<std::string> &argv, std::chrono::milliseconds timeout);

Bytes bytesOf(const std::string &text);
std::string hex(const Bytes &bytes);

} // namespace simtest
