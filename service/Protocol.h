#pragma once
// Wire form of the service protocol: 16-bit values, high byte first, two's complement
// when negative; frames are filled into TxFrame whole.
#include <QByteArrayView>
#include <QString>
#include <initializer_list>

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

// Writes the given bytes into TxFrame from entry 0 on; entries behind them stay.
void FillFrame(std::initializer_list<int> bytes);
