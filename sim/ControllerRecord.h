#pragma once
// The controller's configuration record: 22 parameters, 14 calibration values and four
// tables of 36 entries, each a 16-bit word, with the factory values they start from.
// Parameter 1 is the controller's line rate. A plain value: whoever shares one between
// threads guards it.
#include <array>
#include <cstdint>

namespace sim {

class ControllerRecord {
public:
    static constexpr int ParameterCount = 22;
    static constexpr int CalibrationValueCount = 14;
    static constexpr int FirstTable = 14;
    static constexpr int LastTable = 17;
    static constexpr int TableEntries = 36;

    static const std::array<uint16_t, ParameterCount> factoryParameters;
    static const std::array<uint16_t, CalibrationValueCount> factoryCalibration;

    // The rates the controller has: 4800, 9600, 19200 and 38400.
    static bool isValidRate(int rate);

    // Factory values at the given rate; throws std::invalid_argument for another rate.
    explicit ControllerRecord(int rate);

    // Parameter 1. setRate throws std::invalid_argument for a rate the controller lacks.
    int rate() const { return params_[1]; }
    void setRate(int rate);

    // Parameters 7, 8, 9, 17, 18 and 19 read signed, everything else unsigned 0..65535;
    // setters store the low 16 bits. Indexes outside the record throw std::out_of_range.
    // Setting parameter 1 is setRate().
    static bool isSignedParameter(int k);
    int parameter(int k) const;
    void setParameter(int k, int value);
    int calibrationValue(int i) const; // 0..13
    void setCalibrationValue(int i, int value);
    int tableEntry(int table, int entry) const; // table 14..17, entry 1..36
    void setTableEntry(int table, int entry, int value);

    // Factory values for everything but the rate.
    void resetToFactory();

    // A calibration capture: the sensor reading of axis 1 (selector 0..2) or axis 2
    // (3..5) stored as the counter-clockwise end (selector 0 and 3), the clockwise end
    // (1 and 4), or extended point entry 1..36 at bearing (2 and 5; other entries store
    // nothing), the axis's point count growing to cover it. Other selectors throw
    // std::out_of_range.
    void capture(int selector, int entry, int bearing, int reading);

private:
    std::array<uint16_t, ParameterCount> params_{};
    std::array<uint16_t, CalibrationValueCount> cal_{};
    std::array<std::array<uint16_t, TableEntries + 1>, 4> tables_{}; // entry 0 unused
};

} // namespace sim
