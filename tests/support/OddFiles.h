#pragma once
// Files that are not what their names claim, for the tests of every reader: a named pipe,
// a link to /dev/zero and a sparse file of 1 GByte, each put in place of what the name
// held. Plain POSIX, so that the kit's tests can use it as well as the windows' tests.
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace oddfiles {

enum class Kind { Fifo, LinkToDevZero, Sparse1G };
inline constexpr Kind All[] = {Kind::Fifo, Kind::LinkToDevZero, Kind::Sparse1G};

inline const char *Name(Kind kind)
{
    switch (kind) {
    case Kind::Fifo: return "named pipe";
    case Kind::LinkToDevZero: return "link to /dev/zero";
    case Kind::Sparse1G: return "sparse file of 1 GByte";
    }
    return "";
}

inline bool Make(const std::string &path, Kind kind)
{
    ::unlink(path.c_str());
    switch (kind) {
    case Kind::Fifo: return ::mkfifo(path.c_str(), 0600) == 0;
    case Kind::LinkToDevZero: return ::symlink("/dev/zero", path.c_str()) == 0;
    case Kind::Sparse1G: {
        std::ofstream{path}; // created empty, then stretched without writing a byte
        return ::truncate(path.c_str(), off_t(1) << 30) == 0;
    }
    }
    return false;
}

// The most memory this process has held so far, in kByte (VmHWM).
inline long PeakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    return 0;
}

} // namespace oddfiles
