#pragma once
// The frames the service program sends, one builder per kind: each gives the whole frame
// with its kind's length, values in wire form (16 bits, high byte first). The main window
// sends a frame with SendFrame (MainWindow.h).
#include <array>

struct ServiceFrame {
    std::array<int, 8> bytes{}; // 0..255; only the first `length` go on the wire
    int length = 0;
    bool operator==(const ServiceFrame &) const = default;
};

namespace frames {
ServiceFrame VersionRequest();                           // 49 02 0D
ServiceFrame DefaultRequest();                           // 49 01 0D
ServiceFrame TestRequest();                              // 49 00 0D
ServiceFrame ParameterRead(int k);                       // 51 k 00 00 00 0D
ServiceFrame ParameterWrite(int k, int value);           // 51 k 01 hi lo 0D, within a sequence
ServiceFrame ParameterSet(int k, int value);             // 51 k 02 hi lo 0D, a single write
ServiceFrame BaudChange(int baud);                       // 51 01 03 hi lo 0D, the rate itself
ServiceFrame CalibrationRead(int i);                     // 59 i 00 00 00 00 00 0D
ServiceFrame CalibrationReadEntry(int t, int e);         // 59 t 00 e-hi e-lo 00 00 0D
ServiceFrame CalibrationWrite(int i, int value);         // 59 i 01 hi lo 00 00 0D
ServiceFrame CalibrationWriteEntry(int t, int e, int v); // 59 t 01 e-hi e-lo v-hi v-lo 0D
ServiceFrame CalibrationSet(int k, int value);           // 59 k 02 hi lo 00 00 0D, a single write
ServiceFrame CaptureRequest(int s, int e, int value);    // 56 s 00 e hi lo 0D
} // namespace frames
