/*
 * Holds each burst of bytes and hands it on in timed pieces. gather() adds bytes and starts the
 * latency timer on a burst's first byte, due() tells the caller when to call take(), and take()
 * cuts off one piece and restarts the timer for the rest.
 */
#include "AdapterDelivery.h"

#include <algorithm>

namespace sim {

AdapterDelivery::AdapterDelivery(AdapterOptions options)
    : options_(std::move(options)), random_(options_.seed)
{
    // A zero or negative latency becomes 1 ms, so each piece falls due strictly after the byte or
    // piece before it.
    options_.latency = std::max(options_.latency, std::chrono::milliseconds(1));
}

void AdapterDelivery::gather(const uint8_t *bytes, size_t count, Clock::time_point now)
{
    if (count == 0)
        return;
    if (held_.empty()) {
        // A new burst: the latency timer starts with its first byte.
        due_ = now + options_.latency;
        tick_ = 0;
    }
    held_.insert(held_.end(), bytes, bytes + count);
}

AdapterDelivery::Clock::time_point AdapterDelivery::due() const
{
    return held_.empty() ? Clock::time_point::max() : due_;
}

std::vector<uint8_t> AdapterDelivery::take(Clock::time_point now)
{
    if (held_.empty() || now < due_)
        return {};
    size_t n = held_.size();
    // Example: pieces {3, 5} with 10 bytes held pass on 3, then 5, then the last 2 together.
    if (tick_ < options_.pieces.size())
        n = std::clamp<size_t>(options_.pieces[tick_], 1, held_.size());
    else if (options_.pieces.empty() && tick_ == 0)
        n = std::uniform_int_distribution<size_t>(1, held_.size())(random_);
    ++tick_;
    std::vector<uint8_t> piece(held_.begin(), held_.begin() + std::ptrdiff_t(n));
    held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(n));
    due_ = now + options_.latency;
    return piece;
}

} // namespace sim
