#pragma once
// One entry of the simulator's log of what it received.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// One command or frame the controller received.
struct LogEntry {
    enum class Kind {
        Gs232b,    // a GS232B text command (bytes without the closing CR)
        Service,   // a complete service-protocol frame
        Garbled,   // bytes received while the line rate differed from the controller's
        BadFrame,  // a frame whose last byte was not CR
        Extension, // bytes taken by a protocol extension
    };
    Kind kind = Kind::Gs232b;
    std::vector<uint8_t> bytes;
    int lineRate = 0;        // the program's rate when the bytes arrived
    int controllerRate = 0;  // the controller's own rate at that moment
    bool understood = false; // recognised and acted on (a muted controller acts on nothing)
    std::chrono::steady_clock::time_point time;

    // One printable line: rate, "ok" or "--", kind and the bytes (text or hex).
    std::string toString() const;
};

} // namespace sim
