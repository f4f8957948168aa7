// The frame catalogue of the service protocol.
#include "Frames.h"

#include "Protocol.h"

#include <initializer_list>

namespace {
// The first four values lead each frame and say its kind; every builder below ends its frame with
// CR.
constexpr int I = 0x49, Q = 0x51, V = 0x56, Y = 0x59, CR = 0x0D;
// Operation codes. They go in the third byte of parameter and calibration frames; Baud is only
// used with parameter 1, in BaudChange.
constexpr int Read = 0, Write = 1, Set = 2, Baud = 3;

// Appends each value masked to its low 8 bits and counts it into length. Callers pass at most
// eight values; tableEntry's eight are the longest.
ServiceFrame frame(std::initializer_list<int> bytes)
{
    ServiceFrame f;
    for (int b : bytes)
        f.bytes[size_t(f.length++)] = b & 0xFF;
    return f;
}

ServiceFrame identification(int kind) { return frame({I, kind, CR}); }
ServiceFrame parameter(int k, int operation, int value)
{
    // Six bytes. The 16-bit value goes out high byte first, so 300 becomes 01 2C.
    return frame({Q, k, operation, HighByte(value), LowByte(value), CR});
}
ServiceFrame calibrationValue(int i, int operation, int value)
{
    // Two zero bytes pad a single calibration value to the eight bytes of a table-entry frame.
    return frame({Y, i, operation, HighByte(value), LowByte(value), 0, 0, CR});
}
ServiceFrame tableEntry(int t, int operation, int e, int value)
{
    return frame({Y, t, operation, HighByte(e), LowByte(e), HighByte(value), LowByte(value), CR});
}
} // namespace

namespace frames {
ServiceFrame VersionRequest() { return identification(2); }
ServiceFrame DefaultRequest() { return identification(1); }
ServiceFrame TestRequest() { return identification(0); }
ServiceFrame ParameterRead(int k) { return parameter(k, Read, 0); }
ServiceFrame ParameterWrite(int k, int value) { return parameter(k, Write, value); }
ServiceFrame ParameterSet(int k, int value) { return parameter(k, Set, value); }
ServiceFrame BaudChange(int baud) { return parameter(1, Baud, baud); }
ServiceFrame CalibrationRead(int i) { return calibrationValue(i, Read, 0); }
ServiceFrame CalibrationReadEntry(int t, int e) { return tableEntry(t, Read, e, 0); }
ServiceFrame CalibrationWrite(int i, int value) { return calibrationValue(i, Write, value); }
ServiceFrame CalibrationWriteEntry(int t, int e, int v) { return tableEntry(t, Write, e, v); }
ServiceFrame CalibrationSet(int k, int value) { return calibrationValue(k, Set, value); }
ServiceFrame CaptureRequest(int s, int e, int value)
{
    // Seven bytes. e takes one byte, masked to 8 bits, while value takes two.
    return frame({V, s, 0, e, HighByte(value), LowByte(value), CR});
}
} // namespace frames
