/*
 * Turns a controller's position reply into its two three-digit numbers, read at fixed places after
 * one optional leading CR.
 */
#include "PositionReply.h"

std::optional<std::array<int, 2>> ParsePositionReply(QByteArrayView read)
{
    if (read.size() < PositionReplyMinimum)
        return std::nullopt;
    // skip moves every index on by one after a CR; 16 bytes still cover the last place read, index
    // 14.
    const auto at = [&, skip = read[0] == '\r' ? 1 : 0](int i) { return int(uchar(read[i + skip])); };
    if (at(0) != 'A' || at(1) != 'Z')
        return std::nullopt;
    const auto places = [&](int first) {
        return 100 * (at(first) - '0') + 10 * (at(first + 1) - '0') + (at(first + 2) - '0');
    };
    return std::array<int, 2>{places(3), places(11)};
}
