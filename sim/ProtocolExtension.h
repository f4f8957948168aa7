#pragma once
// A second protocol that the simulated controller can speak besides GS232B and the
// service protocol (for instance its bootloader). The simulator offers every chunk of
// received bytes to its extensions first, in the simulator thread.
#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

class ProtocolExtension {
public:
    virtual ~ProtocolExtension() = default;

    // input: bytes received and not yet consumed (the extension erases what it takes).
    // lineRate: the baud rate the program has set on the line right now.
    // reply: bytes to send back (written at once, whatever the controller's own rate).
    // Returns true while the extension owns the line: the simulator then parses nothing
    // itself; false hands the remaining input to the simulator's own parsers.
    virtual bool take(std::deque<uint8_t> &input, int lineRate, std::vector<uint8_t> &reply) = 0;

    // Called about every 10 ms from the simulator thread, for time-outs.
    virtual void tick() {}
};

} // namespace sim
