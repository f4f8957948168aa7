#include "ControllerRecord.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

const std::array<uint16_t, ControllerRecord::ParameterCount> ControllerRecord::factoryParameters = {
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
const std::array<uint16_t, ControllerRecord::CalibrationValueCount> ControllerRecord::factoryCalibration = {
    0, 0, 0, 1023, 0, 450, 0, // axis 1: azimuth
    1, 1, 0, 1023, 0, 180, 0, // axis 2: elevation
};

bool ControllerRecord::isValidRate(int rate)
{
    return rate == 4800 || rate == 9600 || rate == 19200 || rate == 38400;
}

ControllerRecord::ControllerRecord(int rate)
    : params_(factoryParameters), cal_(factoryCalibration)
{
    setRate(rate);
}

void ControllerRecord::setRate(int rate)
{
    if (!isValidRate(rate))
        throw std::invalid_argument("controller rate must be 4800, 9600, 19200 or 38400");
    params_[1] = uint16_t(rate);
}

bool ControllerRecord::isSignedParameter(int k)
{
    return k == 7 || k == 8 || k == 9 || k == 17 || k == 18 || k == 19;
}

int ControllerRecord::parameter(int k) const
{
    if (k < 0 || k >= ParameterCount)
        throw std::out_of_range("parameter number");
    const uint16_t v = params_[size_t(k)];
    return isSignedParameter(k) ? int(int16_t(v)) : int(v);
}

void ControllerRecord::setParameter(int k, int value)
{
    if (k < 0 || k >= ParameterCount)
        throw std::out_of_range("parameter number");
    if (k == 1)
        setRate(value);
    else
        params_[size_t(k)] = uint16_t(value & 0xFFFF);
}

int ControllerRecord::calibrationValue(int i) const
{
    if (i < 0 || i >= CalibrationValueCount)
        throw std::out_of_range("calibration value index");
    return cal_[size_t(i)];
}

void ControllerRecord::setCalibrationValue(int i, int value)
{
    if (i < 0 || i >= CalibrationValueCount)
        throw std::out_of_range("calibration value index");
    cal_[size_t(i)] = uint16_t(value & 0xFFFF);
}

int ControllerRecord::tableEntry(int table, int entry) const
{
    if (table < FirstTable || table > LastTable || entry < 1 || entry > TableEntries)
        throw std::out_of_range("table or entry number");
    return tables_[size_t(table - FirstTable)][size_t(entry)];
}

void ControllerRecord::setTableEntry(int table, int entry, int value)
{
    if (table < FirstTable || table > LastTable || entry < 1 || entry > TableEntries)
        throw std::out_of_range("table or entry number");
    tables_[size_t(table - FirstTable)][size_t(entry)] = uint16_t(value & 0xFFFF);
}

void ControllerRecord::resetToFactory()
{
    const uint16_t rate = params_[1];
    params_ = factoryParameters;
    params_[1] = rate;
    cal_ = factoryCalibration;
    for (auto &t : tables_)
        t.fill(0);
}

void ControllerRecord::capture(int selector, int entry, int bearing, int reading)
{
    if (selector < 0 || selector > 5)
        throw std::out_of_range("capture selector");
    const size_t a = size_t(selector / 3);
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

} // namespace sim
