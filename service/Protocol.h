#pragma once
// Wire form of the service protocol: 16-bit values, high byte first, two's complement
// when negative (the frames themselves: Frames.h); the controller's line rates; the reply
// intake. Plain functions, no windows: the main window sends and takes replies with them
// (SendAndReceive.cpp).
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>
#include <span>

// The rates the controller runs at, lowest first: the baud hunt tries them in this order,
// the baud list offers exactly these.
inline constexpr std::array<int, 4> ControllerRates{4800, 9600, 19200, 38400};
inline bool IsControllerRate(int baud)
{
    return std::find(ControllerRates.begin(), ControllerRates.end(), baud) != ControllerRates.end();
}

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
// The same for each of the values, in one string.
QString HexByteText(std::span<const int> values);

// What the receive handler takes of the bytes waiting, in order of arrival. The bytes
// decide, not their count alone, since a USB adapter hands replies on in pieces of any
// size: a run led by a reply letter ("I", "Q", "Y", "V") begins with that reply, and what
// follows it is looked at as a run of its own. A run led by any other byte shows noise:
// 8 bytes are still one reply (of an unknown letter), 10 or 11 are 2 or 3 bytes of noise,
// dropped unlogged, and one reply; anything else is left waiting.
struct ReplyIntake {
    int dropped = 0; // leading bytes dropped
    int replies = 0; // 8-byte replies taken after them
    bool operator==(const ReplyIntake &) const = default;
};
bool IsReplyLetter(int byte);
ReplyIntake TakeReplies(QByteArrayView waiting);

// The bytes still missing of a reply that has begun to arrive: after what TakeReplies
// takes, the rest of the waiting bytes is led by a reply letter and is short of a whole
// reply. 0 when no such rest waits (nothing, or bytes not led by a reply letter).
int MissingReplyBytes(QByteArrayView waiting);
// How long a reply's missing bytes may still take at baud: their time on the wire, and
// the longest latency tick (255 ms) a USB adapter may hold a reply's tail back for.
inline constexpr int AdapterLatencyMaxMs = 255;
int ReplyRestMs(int missing, int baud);
