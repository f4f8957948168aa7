#include "LineRate.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

struct RateCode {
    int rate;
    speed_t code;
};
constexpr RateCode rateCodes[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},       {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

} // namespace

int rateOf(speed_t code)
{
    for (const auto &rc : rateCodes)
        if (rc.code == code)
            return rc.rate;
    return 0;
}

speed_t codeOf(int rate)
{
    for (const auto &rc : rateCodes)
        if (rc.rate == rate)
            return rc.code;
    return B9600;
}

std::chrono::steady_clock::duration byteTime(int rate)
{
    if (rate <= 0)
        return {};
    return std::chrono::nanoseconds(10'000'000'000LL / rate);
}

LinePacing::Clock::time_point LinePacing::send(Clock::time_point ready, int rate, size_t count)
{
    free_ = std::max(ready, free_) + byteTime(rate) * count;
    return free_;
}

std::vector<uint8_t> heardAt(const std::vector<uint8_t> &sent, int sentRate, int heardRate)
{
    if (sentRate <= 0 || heardRate <= 0 || sentRate == heardRate)
        return sent;
    // Time in the sender's bit times; the receiver's bit lasts rb of them.
    const double rb = double(sentRate) / double(heardRate);
    const long bits = long(sent.size()) * 10;
    const auto level = [&](double t) -> int {
        if (t < 0 || t >= double(bits))
            return 1; // idle
        const long cell = long(t);
        const long bit = cell % 10;
        if (bit == 0)
            return 0;
        if (bit == 9)
            return 1;
        return (sent[size_t(cell / 10)] >> (bit - 1)) & 1;
    };
    std::vector<uint8_t> heard;
    double t = 0;
    for (;;) {
        // The next falling edge at or after t; edges lie on the sender's bit boundaries.
        long b = long(std::ceil(t));
        while (b < bits && !(level(double(b) - 0.5) == 1 && level(double(b) + 0.5) == 0))
            ++b;
        if (b >= bits)
            break;
        const double start = double(b);
        if (level(start + 0.5 * rb) != 0) { // a glitch, no start bit
            t = start + 0.5 * rb;
            continue;
        }
        int value = 0;
        for (int k = 0; k < 8; ++k)
            value |= level(start + (1.5 + k) * rb) << k;
        const bool stopBit = level(start + 9.5 * rb) == 1;
        heard.push_back(stopBit ? uint8_t(value) : uint8_t(0));
        t = start + 9.5 * rb;
    }
    return heard;
}

void RateWatch::look(int rate, Clock::time_point now)
{
    if (rate == seen_)
        return;
    // Of several switches with nothing heard between, the first one counts: the bytes
    // still unread may have gone out before any of them.
    if (heardSinceSwitch_)
        before_ = seen_;
    seen_ = rate;
    switchSeen_ = now;
    heardSinceSwitch_ = false;
}

int RateWatch::heard(int lineRate, Clock::time_point now)
{
    const int rate = !heardSinceSwitch_ && now - switchSeen_ < SwitchGrace ? before_ : lineRate;
    heardSinceSwitch_ = true;
    return rate;
}

} // namespace sim
