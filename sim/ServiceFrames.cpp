#include "ServiceFrames.h"

#include <algorithm>
#include <stdexcept>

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
    return f.size() == BaudChangeLength && f[0] == 'Q' && f[1] == 1 && f[2] == 3 && f[5] == CR
           && IxoSimulator::isValidRate(word(f[3], f[4]));
}

const std::array<uint16_t, IxoSimulator::ParameterCount> factoryParameters = {
    1,    // protocol: GS232B
    9600, // baud rate (kept at the controller's rate)
    0,    // AUX1 function: none
    100,  // AUX1 delay, ms
    500,  // axis 1 move delay, ms
    10,   // AUX1 high-speed angle
    0,    // reserved
    0,    // axis 1 antenna offset
    5,    // axis 1 end stop CW/UP
    5,    // axis 1 end stop CCW/DWN
    2,    // axis 1 tolerance
    1,    // axis 1 overshoot
    0,    // AUX2 function: none
    100,  // AUX2 delay, ms
    500,  // axis 2 move delay, ms
    10,   // AUX2 high-speed angle
    0,    // reserved
    0,    // axis 2 antenna offset
    5,    // axis 2 end stop CW/UP
    5,    // axis 2 end stop CCW/DWN
    2,    // axis 2 tolerance
    1,    // axis 2 overshoot
};

// Per axis: antenna type, ADC channel, ADC min, ADC max, bearing min, bearing max, EC count.
const std::array<uint16_t, IxoSimulator::CalibrationValueCount> factoryCalibration = {
    0, 0, 0, 1023, 0, 450, 0, // axis 1: azimuth
    1, 1, 0, 1023, 0, 180, 0, // axis 2: elevation
};

// ---------------------------------------------------------------------------------
// Frames

void IxoSimulator::handleFrame(const std::vector<uint8_t> &frame, int rate, Clock::time_point now)
{
    if (muted_) {
        addLog(LogEntry::Kind::Service, frame, rate, false, now);
        return;
    }
    std::vector<uint8_t> out;
    const int rateBefore = controllerRate_; // a baud change logs the rate it came at
    bool ok = serviceFrame(frame, out);
    addLog(LogEntry::Kind::Service, frame, rate, ok, now, rateBefore);
    if (out.empty())
        return;
    if (ok && isBaudChange(frame))
        acknowledgeBaudChange(std::move(out), rateBefore, now);
    else
        reply(std::move(out), now);
}

bool IxoSimulator::serviceFrame(const std::vector<uint8_t> &f, std::vector<uint8_t> &out)
{
    auto answer = [&out](uint8_t b0, uint8_t b1, uint8_t b2, int w34, int w56) {
        out = {b0, b1, b2, hi(w34), lo(w34), hi(w56), lo(w56), CR};
    };
    switch (f[0]) {
    case 'I':
        switch (f[1]) {
        case 0: // test request
            answer('I', 0, 0, 0, 0);
            return true;
        case 1: // default request
            resetLocked();
            answer('I', 1, 0, 0, 0);
            return true;
        case 2: // version request
            answer('I', 2, 0, firmware_, 0);
            return true;
        default:
            return false;
        }
    case 'Q': {
        const int k = f[1], op = f[2], value = word(f[3], f[4]);
        if (op == 3) {
            // Baud change: acknowledged at the old rate, then the switch.
            if (k != 1 || !isValidRate(value))
                return false;
            answer('Q', 1, 3, value, 0);
            setRateLocked(value);
            return true;
        }
        if (op > 2)
            return false;
        int v = 0;
        if (k < ParameterCount) {
            // The baud rate changes only by a baud change.
            if (op != 0 && k != 1)
                params_[size_t(k)] = uint16_t(value);
            v = params_[size_t(k)];
        }
        answer('Q', uint8_t(k), uint8_t(op), v, 0);
        return true;
    }
    case 'Y': {
        const int i = f[1], op = f[2];
        if (op > 2)
            return false;
        if (i < CalibrationValueCount) {
            if (op != 0)
                cal_[size_t(i)] = uint16_t(word(f[3], f[4]));
            answer('Y', uint8_t(i), uint8_t(op), cal_[size_t(i)], 0);
        } else if (i <= LastTable) {
            const int e = word(f[3], f[4]);
            int v = 0;
            if (e >= 1 && e <= TableEntries) {
                auto &table = tables_[size_t(i - FirstTable)];
                if (op != 0)
                    table[size_t(e)] = uint16_t(word(f[5], f[6]));
                v = table[size_t(e)];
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
        int reading = 0;
        capture(s, e, bearing, reading);
        answer('V', uint8_t(s), 0, e, reading);
        return true;
    }
    default:
        return false;
    }
}

void IxoSimulator::capture(int selector, int entry, int bearing, int &reading)
{
    const size_t a = size_t(selector / 3);
    reading = adcReading(axes_[a]);
    const size_t base = 7 * a;
    switch (selector % 3) {
    case 0: // counter-clockwise end
        cal_[base + 2] = uint16_t(reading);
        break;
    case 1: // clockwise end
        cal_[base + 3] = uint16_t(reading);
        break;
    default: // extended point
        if (entry >= 1 && entry <= TableEntries) {
            tables_[2 * a][size_t(entry)] = uint16_t(reading);
            tables_[2 * a + 1][size_t(entry)] = uint16_t(bearing);
            cal_[base + 6] = std::max<uint16_t>(cal_[base + 6], uint16_t(entry));
        }
        break;
    }
}

// ---------------------------------------------------------------------------------
// The configuration record

bool IxoSimulator::isSignedParameter(int k)
{
    return k == 7 || k == 8 || k == 9 || k == 17 || k == 18 || k == 19;
}

int IxoSimulator::parameter(int k) const
{
    if (k < 0 || k >= ParameterCount)
        throw std::out_of_range("parameter number");
    std::lock_guard lock(m_);
    uint16_t v = params_[size_t(k)];
    return isSignedParameter(k) ? int(int16_t(v)) : int(v);
}

void IxoSimulator::setParameter(int k, int value)
{
    if (k < 0 || k >= ParameterCount)
        throw std::out_of_range("parameter number");
    if (k == 1) {
        setControllerRate(value);
        return;
    }
    std::lock_guard lock(m_);
    params_[size_t(k)] = uint16_t(value & 0xFFFF);
}

int IxoSimulator::calibrationValue(int i) const
{
    if (i < 0 || i >= CalibrationValueCount)
        throw std::out_of_range("calibration value index");
    std::lock_guard lock(m_);
    return cal_[size_t(i)];
}

void IxoSimulator::setCalibrationValue(int i, int value)
{
    if (i < 0 || i >= CalibrationValueCount)
        throw std::out_of_range("calibration value index");
    std::lock_guard lock(m_);
    cal_[size_t(i)] = uint16_t(value & 0xFFFF);
}

int IxoSimulator::tableEntry(int table, int entry) const
{
    if (table < FirstTable || table > LastTable || entry < 1 || entry > TableEntries)
        throw std::out_of_range("table or entry number");
    std::lock_guard lock(m_);
    return tables_[size_t(table - FirstTable)][size_t(entry)];
}

void IxoSimulator::setTableEntry(int table, int entry, int value)
{
    if (table < FirstTable || table > LastTable || entry < 1 || entry > TableEntries)
        throw std::out_of_range("table or entry number");
    std::lock_guard lock(m_);
    tables_[size_t(table - FirstTable)][size_t(entry)] = uint16_t(value & 0xFFFF);
}

void IxoSimulator::resetToFactory()
{
    std::lock_guard lock(m_);
    resetLocked();
}

void IxoSimulator::resetLocked()
{
    params_ = factoryParameters;
    params_[1] = uint16_t(controllerRate_);
    cal_ = factoryCalibration;
    for (auto &t : tables_)
        t.fill(0);
}

} // namespace sim
