#pragma once
// Line rates: the baud rate the program sets on its port is read on the master side
// of the terminal; bytes take 10 bits at the rate they travel at, one after another.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <termios.h>

namespace sim {

// The rate for a termios speed code, 0 for one not known; and back (9600 for others).
int rateOf(speed_t code);
speed_t codeOf(int rate);

// The time one byte (start, 8 data, stop bit) takes on the line; zero for no rate.
std::chrono::steady_clock::duration byteTime(int rate);

// One direction of a line that carries one thing at a time: each batch of bytes starts
// when it is ready or when the batch before it has crossed, whichever is later.
class LinePacing {
public:
    using Clock = std::chrono::steady_clock;
    // Count bytes at rate, ready at ready: the moment their last byte has crossed.
    Clock::time_point send(Clock::time_point ready, int rate, size_t count);

private:
    Clock::time_point free_{};
};

// What a UART receiving at heardRate delivers of bytes sent back to back at sentRate
// (start bit, 8 data bits, stop bit; the line idle before and after): each start edge
// begins a character sampled in the middle of its bits, and one whose stop bit reads 0
// arrives as 00, as Linux's default termios delivers a framing error. Equal rates give
// the bytes themselves.
std::vector<uint8_t> heardAt(const std::vector<uint8_t> &sent, int sentRate, int heardRate);

// Follows the program's line rate as the simulator thread sees it change. A program may
// switch its port right after writing a frame, sooner than the thread reads it, and even
// switch again and write on: the first bytes heard shortly after a switch may still have
// gone out at the rate the line had when bytes were heard last.
class RateWatch {
public:
    using Clock = std::chrono::steady_clock;
    // Bytes first heard this soon after a switch of the line rate may have left before it.
    static constexpr auto SwitchGrace = std::chrono::milliseconds(200);

    explicit RateWatch(int rate) : seen_(rate), before_(rate) {}
    // The line rate sampled now.
    void look(int rate, Clock::time_point now);
    // Bytes were heard at lineRate now: the rate their head may have gone out at.
    int heard(int lineRate, Clock::time_point now);

private:
    int seen_;
    int before_;
    Clock::time_point switchSeen_{};
    bool heardSinceSwitch_ = true;
};

} // namespace sim
