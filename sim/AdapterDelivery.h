#pragma once
// How a USB serial adapter hands on to the host what the controller sent: it gathers the
// bytes, and when its latency timer runs out (the timer starts with the first byte
// gathered) it passes on a piece; what it still holds goes a tick later. So bytes that
// left back to back arrive in pieces of any size, split wherever a tick fell.
//
// Without fixed pieces, the first tick of a burst passes on a piece of random size (1 up
// to all it holds), and the next tick the rest: a burst split once at a random point, as
// a timer that fell into it splits it. The random choice comes from a seed, so that a
// run can be repeated. With fixed pieces, each burst is cut into those sizes in turn (a
// size larger than what is held passes on all of it), and after the last one whole.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

struct AdapterOptions {
    std::chrono::milliseconds latency{16};
    uint32_t seed = 1;
    std::vector<size_t> pieces; // empty: a random split per burst
};

class AdapterDelivery {
public:
    using Clock = std::chrono::steady_clock;

    explicit AdapterDelivery(AdapterOptions options);

    // Bytes the controller sent, in the adapter now.
    void gather(const uint8_t *bytes, size_t count, Clock::time_point now);
    // When the next piece is due; Clock::time_point::max() while the adapter holds nothing.
    Clock::time_point due() const;
    // The piece due at now, taken from what the adapter holds; empty if none is due.
    std::vector<uint8_t> take(Clock::time_point now);
    size_t held() const { return held_.size(); }
    const AdapterOptions &options() const { return options_; }

private:
    AdapterOptions options_;
    std::mt19937 random_;
    std::vector<uint8_t> held_;
    Clock::time_point due_ = Clock::time_point::max();
    size_t tick_ = 0; // ticks of the present burst so far
};

} // namespace sim
