/*
 * Interprets one GS232B command against the two axes. Exact commands answer position polls, stop
 * axes or start manual rotation. Commands followed by digits set a target through goTo(). Polls
 * format each position as three zero-padded digits. Any other text is refused with false.
 */
#include "Gs232bCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

bool allDigits(const std::string &s)
{
    // An empty string is rejected, so "M" alone or "W 45", whose first field is empty, falls
    // through to false.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int threeDigits(double position)
{
    // Positions round to the nearest degree, so 359.6 reads 360. A negative position reads 000,
    // and anything above 999 reads 999.
    long v = std::lround(position);
    return int(std::clamp(v, 0L, 999L));
}

// Digits as a number; a long run of them stops growing (any bearing above the range is
// clamped to it alike).
double number(const std::string &digits)
{
    double v = 0.0;
    for (char c : digits)
        v = std::min(v * 10 + (c - '0'), 1e6);
    return v;
}

} // namespace

bool runGs232b(const std::string &cmd, Axis (&axes)[2], std::string &reply)
{
    reply.clear();
    if (cmd == "C") {
        char buf[16];
        std::snprintf(buf, sizeof buf, "AZ=%03d\r\n", threeDigits(axes[0].position));
        reply = buf;
    } else if (cmd == "C2") {
        char buf[24];
        std::snprintf(buf, sizeof buf, "AZ=%03d  EL=%03d\r\n", threeDigits(axes[0].position),
                      threeDigits(axes[1].position));
        reply = buf;
    } else if (cmd.size() > 2 && cmd.compare(0, 2, "MB") == 0 && allDigits(cmd.substr(2))) {
        goTo(axes[1], number(cmd.substr(2)));
    } else if (cmd.size() > 1 && cmd[0] == 'M' && allDigits(cmd.substr(1))) {
        goTo(axes[0], number(cmd.substr(1)));
    } else if (cmd.size() > 1 && cmd[0] == 'W' && cmd.find(' ') != std::string::npos &&
               allDigits(cmd.substr(1, cmd.find(' ') - 1)) && allDigits(cmd.substr(cmd.find(' ') + 1))) {
        // "W120 045" sends axis 1 to 120 and axis 2 to 45. A second space leaves a non-digit in
        // the elevation field, so that command is refused.
        const size_t sp = cmd.find(' ');
        goTo(axes[0], number(cmd.substr(1, sp - 1)));
        goTo(axes[1], number(cmd.substr(sp + 1)));
    } else if (cmd == "S") {
        halt(axes[0]);
        halt(axes[1]);
    } else if (cmd == "A") {
        halt(axes[0]);
    } else if (cmd == "E") {
        halt(axes[1]);
    } else if (cmd == "L") {
        turn(axes[0], -1);
    } else if (cmd == "R") {
        turn(axes[0], +1);
    } else if (cmd == "D") {
        turn(axes[1], -1);
    } else if (cmd == "U") {
        turn(axes[1], +1);
    } else {
        // The reply stays empty from its clear above, and neither axis is touched.
        return false;
    }
    return true;
}

} // namespace sim
