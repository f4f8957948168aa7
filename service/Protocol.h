#pragma once
// Wire form of the service protocol: 16-bit values, high byte first, two's complement
// when negative; frames are filled into TxFrame whole.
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

// Writes the given bytes into TxFrame from entry 0 on; entries behind them stay.
void FillFrame(std::initializer_list<int> bytes);
