#pragma once
// The one way an outside file is opened for reading. What is not a regular file (a named
// pipe, a device, a folder, a socket) is refused without waiting on it, and a file larger
// than its kind can be is refused before any of it is read. Plain C++ and POSIX, so that
// the bootloader kit can use it too.
#include <cstdint>
#include <string>

namespace inputfile {

enum class Refusal {
    None,
    Missing,    // no such file (or a folder on the way is missing)
    NotRegular, // a pipe, a device, a folder, a socket
    TooLarge,   // more bytes than the reader's kind of file can hold
    Unreadable, // refused by the system (permissions, an I/O error)
};

struct Contents {
    Refusal refusal = Refusal::None;
    std::string bytes; // the whole file when refusal is None
};

// Reads the whole file `path`, which may hold at most maxSize bytes. A link is followed;
// what it leads to must be a regular file.
Contents Read(const std::string &path, std::uint64_t maxSize);

// A few words of English for a refusal: "not a regular file", "larger than 4096 bytes".
std::string Reason(Refusal refusal, std::uint64_t maxSize);

} // namespace inputfile
