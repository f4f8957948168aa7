#pragma once
// Wire form of the service protocol: 16-bit values, high byte first, two's complement
// when negative (the frames themselves: Frames.h).
#include <QString>

inline int HighByte(int value) { return (value >> 8) & 0xFF; }
inline int LowByte(int value) { return value & 0xFF; }
// A reply's value, 0 to 65535.
inline int WireValue(int high, int low) { return high * 256 + low; }
// The same, 32768 and above taken as negative (offset and end-stop parameters).
inline int SignedWireValue(int high, int low)
{
    const int v = WireValue(high, low);
    return v >= 0x8000 ? v - 0x10000 : v;
}
// Two upper-case hexadecimal digits and a blank, as the log shows bytes.
QString HexByte(int value);

// What the receive handler takes of the bytes waiting: 8 bytes are one reply; 10 or 11
// are leading noise of 2 or 3 bytes, dropped unlogged, and one reply; any other multiple
// of 8 is that many replies that came together, taken in order. Any other count is left
// waiting: a reply still arriving in pieces completes it.
struct ReplyIntake {
    int dropped = 0; // leading bytes dropped
    int replies = 0; // 8-byte replies taken after them
    bool operator==(const ReplyIntake &) const = default;
};
ReplyIntake TakeReplies(int waiting);
