/*
 * Gives each service frame's length from its first byte and answers a complete frame against the
 * ControllerRecord. The parser collects frameLengthFor(first) bytes and, when the last one is CR,
 * passes the frame to answerServiceFrame, which reads or writes the record and fills an 8-byte
 * reply. isBaudChange lets the parser recognise a baud change while the line and the controller
 * are at different rates. A false return means the frame was not understood, and out is then left
 * as it was.
 */
#include "ServiceFrames.h"

namespace sim {

size_t frameLengthFor(uint8_t b)
{
    switch (b) {
    case 'I': return 3;
    case 'Q': return 6;
    case 'Y': return 8;
    case 'V': return 7;
    default: return 0;
    }
}

bool isBaudChange(const std::vector<uint8_t> &f)
{
    // Bytes 3 and 4 carry the new rate high byte first, so 9600 arrives as 0x25, 0x80.
    return f.size() == BaudChangeLength && f[0] == 'Q' && f[1] == 1 && f[2] == 3 && f[5] == CR
           && ControllerRecord::isValidRate(word(f[3], f[4]));
}

bool answerServiceFrame(ControllerRecord &record, const std::vector<uint8_t> &f,
                        const FrameContext &context, std::vector<uint8_t> &out)
{
    using R = ControllerRecord;
    auto answer = [&out](uint8_t b0, uint8_t b1, uint8_t b2, int w34, int w56) {
        // Every reply is a letter, two echo bytes, two 16-bit words high byte first, then CR:
        // eight bytes in all.
        out = {b0, b1, b2, hi(w34), lo(w34), hi(w56), lo(w56), CR};
    };
    switch (f[0]) {
    case 'I':
        switch (f[1]) {
        case 0: // test request
            answer('I', 0, 0, 0, 0);
            return true;
        case 1: // default request
            record.resetToFactory();
            answer('I', 1, 0, 0, 0);
            return true;
        case 2: // version request
            answer('I', 2, 0, context.firmware, 0);
            return true;
        default:
            return false;
        }
    case 'Q': {
        const int k = f[1], op = f[2], value = word(f[3], f[4]);
        if (op == 3) {
            // Baud change: acknowledged at the old rate, then the switch.
            if (k != 1 || !R::isValidRate(value))
                return false;
            answer('Q', 1, 3, value, 0);
            record.setRate(value);
            return true;
        }
        // Operation 0 only reads; operations 1 and 2 both write before the value is read back;
        // anything above 2 is refused.
        if (op > 2)
            return false;
        int v = 0;
        if (k < R::ParameterCount) {
            // The baud rate changes only by a baud change.
            if (op != 0 && k != 1)
                record.setParameter(k, value);
            v = record.parameter(k);
        }
        answer('Q', uint8_t(k), uint8_t(op), v, 0);
        return true;
    }
    case 'Y': {
        const int i = f[1], op = f[2];
        if (op > 2)
            return false;
        if (i < R::CalibrationValueCount) {
            if (op != 0)
                record.setCalibrationValue(i, word(f[3], f[4]));
            answer('Y', uint8_t(i), uint8_t(op), record.calibrationValue(i), 0);
        } else if (i <= R::LastTable) {
            const int e = word(f[3], f[4]);
            int v = 0;
            if (e >= 1 && e <= R::TableEntries) {
                if (op != 0)
                    record.setTableEntry(i, e, word(f[5], f[6]));
                v = record.tableEntry(i, e);
            }
            answer('Y', uint8_t(i), uint8_t(op), e, v);
        } else {
            answer('Y', uint8_t(i), uint8_t(op), 0, 0);
        }
        return true;
    }
    case 'V': {
        const int s = f[1], e = f[3], bearing = word(f[4], f[5]);
        if (s > 5)
            return false;
        // Sensors 0 to 2 read the first axis and 3 to 5 the second: s / 3 picks the index.
        const int reading = context.sensor[s / 3];
        record.capture(s, e, bearing, reading);
        answer('V', uint8_t(s), 0, e, reading);
        return true;
    }
    default:
        return false;
    }
}

} // namespace sim
