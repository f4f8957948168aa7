// The controller's configuration record on its own, without a line: its factory values,
// how its words are read and stored, and what each service frame does to it.
#include "ControllerRecord.h"
#include "ServiceFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sim::ControllerRecord;
using Bytes = std::vector<uint8_t>;

// A fresh record is checked against the literal arrays: every parameter, every calibration value,
// and every entry of each table from FirstTable to LastTable, which must all be zero. The table
// loop uses ASSERT_EQ, so the first nonzero entry ends the test rather than reporting each entry.
TEST(ControllerRecord, FactoryValues)
{
    // Parameter 1 is the rate the record was made at; the rest as the controller ships.
    const int parameters[ControllerRecord::ParameterCount] = {
        1, 19200, 0, 100, 500, 10, 0, 0, 5, 5, 2, 1, 0, 100, 500, 10, 0, 0, 5, 5, 2, 1,
    };
    // Sizing the arrays by the record's counts makes a literal with too many values fail to
    // compile; one with too few would zero-fill the rest.
    const int calibration[ControllerRecord::CalibrationValueCount] = {
        0, 0, 0, 1023, 0, 450, 0, 1, 1, 0, 1023, 0, 180, 0,
    };
    // The rate passed here is expected back as parameter 1, which is why the array's second value
    // is 19200.
    const ControllerRecord record(19200);
    for (int k = 0; k < ControllerRecord::ParameterCount; ++k)
        EXPECT_EQ(record.parameter(k), parameters[k]) << "parameter " << k;
    for (int i = 0; i < ControllerRecord::CalibrationValueCount; ++i)
        EXPECT_EQ(record.calibrationValue(i), calibration[i]) << "calibration value " << i;
    for (int t = ControllerRecord::FirstTable; t <= ControllerRecord::LastTable; ++t)
        for (int e = 1; e <= ControllerRecord::TableEntries; ++e)
            ASSERT_EQ(record.tableEntry(t, e), 0) << "table " << t << " entry " << e;
}

// A value set, and what reads back: the low 16 bits, signed for parameters 7, 8, 9, 17,
// 18 and 19 only.
struct StoreCase {
    // Chooses the setter and getter the loop uses; any text other than "parameter" or
    // "calibration" is taken as a table.
    const char *what; // "parameter", "calibration" or "table"
    // Parameter number, calibration index or table number; for tables the entry written is always
    // 36.
    int index;
    int value;
    // The expected read-back. For example, 70000 keeps its low 16 bits, 70000 − 65536 = 4464.
    // 0xFFFF in signed parameter 7 reads −1, while −1 in unsigned parameter 6 reads 65535.
    int reads;
};

const StoreCase storeCases[] = {
    {"parameter", 7, 0xFFFF, -1},        {"parameter", 8, -32768, -32768},
    {"parameter", 9, 32768, -32768},     {"parameter", 17, 70000, 4464},
    {"parameter", 19, -1, -1},           {"parameter", 18, 32767, 32767},
    {"parameter", 6, -1, 65535},         {"parameter", 10, 70000, 4464},
    {"parameter", 16, 0x8000, 0x8000},   {"parameter", 20, 0x1FFFF, 0xFFFF},
    {"calibration", 0, -5, 0xFFFB},      {"calibration", 13, 0x10001, 1},
    {"calibration", 5, 0xFFFF, 0xFFFF},  {"table", 14, -1, 0xFFFF},
    {"table", 17, 0x12345, 0x2345},      {"table", 15, 0x8000, 0x8000},
};

TEST(ControllerRecord, StoresTheLow16BitsAndReadsSignedOnlyWhereTheParameterIs)
{
    for (const StoreCase &c : storeCases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.index) + " set to "
                     + std::to_string(c.value));
        // Each case gets a new record, so one case's write cannot show up in the next.
        ControllerRecord record(9600);
        const std::string what = c.what;
        if (what == "parameter") {
            record.setParameter(c.index, c.value);
            EXPECT_EQ(record.parameter(c.index), c.reads);
        } else if (what == "calibration") {
            record.setCalibrationValue(c.index, c.value);
            EXPECT_EQ(record.calibrationValue(c.index), c.reads);
        } else {
            // Entry 36 is the highest entry the record accepts (37 is refused below). Entry 35
            // checks that the write does not spill into its neighbour.
            record.setTableEntry(c.index, 36, c.value);
            EXPECT_EQ(record.tableEntry(c.index, 36), c.reads);
            EXPECT_EQ(record.tableEntry(c.index, 35), 0); // its neighbour untouched
        }
        // No case touches parameter 1, so no store may move the rate.
        EXPECT_EQ(record.rate(), 9600);
    }
}

// The rate and parameter 1 are one value: setParameter(1, …) and setRate both change it, and only
// rates the controller has are accepted.
TEST(ControllerRecord, TheRateIsParameterOneAndOnlyARateTheControllerHas)
{
    ControllerRecord record(4800);
    EXPECT_EQ(record.parameter(1), 4800);
    record.setParameter(1, 38400);
    EXPECT_EQ(record.rate(), 38400);
    // 9601 lies between accepted rates yet is refused, so the check is against exact rates, not a
    // range.
    for (int rate : {0, 1200, 57600, 9601}) {
        SCOPED_TRACE(rate);
        EXPECT_THROW(ControllerRecord{rate}, std::invalid_argument);
        EXPECT_THROW(record.setRate(rate), std::invalid_argument);
        EXPECT_THROW(record.setParameter(1, rate), std::invalid_argument);
    }
    // Every refused call left 38400 in place, so each throw comes before anything is stored.
    EXPECT_EQ(record.rate(), 38400);
}

// Each index just past either end is refused: parameters 0..21, calibration values 0..13, tables
// 14..17 and entries 1..36, and a capture whose first argument is 6.
TEST(ControllerRecord, IndexesOutsideTheRecordAreRefused)
{
    ControllerRecord record(9600);
    EXPECT_THROW(record.parameter(-1), std::out_of_range);
    EXPECT_THROW(record.setParameter(22, 0), std::out_of_range);
    EXPECT_THROW(record.calibrationValue(-1), std::out_of_range);
    EXPECT_THROW(record.setCalibrationValue(14, 0), std::out_of_range);
    EXPECT_THROW(record.tableEntry(13, 1), std::out_of_range);
    EXPECT_THROW(record.setTableEntry(18, 1, 0), std::out_of_range);
    EXPECT_THROW(record.tableEntry(14, 0), std::out_of_range);
    EXPECT_THROW(record.setTableEntry(17, 37, 0), std::out_of_range);
    EXPECT_THROW(record.capture(6, 1, 0, 0), std::out_of_range);
    // Parameter 0 still reading its factory 1 shows the refused calls stored nothing.
    EXPECT_EQ(record.parameter(0), 1); // nothing stored on the way
}

// A record made at 9600, moved to 38400 and overwritten must, after resetToFactory, match a fresh
// record made at 38400. Everything returns to factory values except the rate setRate chose.
TEST(ControllerRecord, ResetRestoresEverythingButTheRate)
{
    ControllerRecord record(9600);
    const ControllerRecord factory(38400);
    record.setRate(38400);
    for (int k = 0; k < ControllerRecord::ParameterCount; ++k)
        if (k != 1)
            record.setParameter(k, 1234);
    for (int i = 0; i < ControllerRecord::CalibrationValueCount; ++i)
        record.setCalibrationValue(i, 4321);
    record.setTableEntry(14, 1, 7);
    record.setTableEntry(17, 36, 7);
    record.resetToFactory();
    for (int k = 0; k < ControllerRecord::ParameterCount; ++k)
        EXPECT_EQ(record.parameter(k), factory.parameter(k)) << k;
    for (int i = 0; i < ControllerRecord::CalibrationValueCount; ++i)
        EXPECT_EQ(record.calibrationValue(i), factory.calibrationValue(i)) << i;
    EXPECT_EQ(record.tableEntry(14, 1), 0);
    EXPECT_EQ(record.tableEntry(17, 36), 0);
}

// Frames the controller does not know get no reply and leave the record as it was.
TEST(ServiceFramesOnTheRecord, UnknownFramesGetNoReplyAndChangeNothing)
{
    const Bytes frames[] = {
        {'I', 3, sim::CR},                      // no such request
        {'I', 0xFF, sim::CR},
        {'Q', 7, 4, 0x00, 0x05, sim::CR},       // no operation 4
        {'Q', 2, 3, 0x25, 0x80, sim::CR},       // a baud change is parameter 1's only
        {'Q', 1, 3, 0x04, 0xB0, sim::CR},       // to 1200, a rate the controller lacks
        {'Y', 3, 3, 0x00, 0x05, 0, 0, sim::CR}, // no operation 3
        {'V', 6, 0, 1, 0x00, 0x0A, sim::CR},    // no selector 6
        {'X', 0, sim::CR},
    };
    const sim::FrameContext context{330, {500, 600}};
    for (const Bytes &frame : frames) {
        SCOPED_TRACE(testing::PrintToString(frame));
        ControllerRecord record(9600);
        // 99 differs from the factory 1023, so a frame that reset the record, as the default
        // request does, would be caught here.
        record.setCalibrationValue(3, 99);
        // The reply is prefilled so the test can see that a false return leaves it untouched
        // rather than cleared.
        Bytes reply = {1, 2, 3};
        EXPECT_FALSE(sim::answerServiceFrame(record, frame, context, reply));
        EXPECT_EQ(reply, (Bytes{1, 2, 3}));
        EXPECT_EQ(record.rate(), 9600);
        EXPECT_EQ(record.parameter(7), 0);
        EXPECT_EQ(record.calibrationValue(3), 99);
        EXPECT_EQ(record.calibrationValue(2), 0);
        EXPECT_EQ(record.tableEntry(14, 1), 0);
    }
}

TEST(ServiceFramesOnTheRecord, RepliesComeFromTheContextAndTheRecord)
{
    // One record carries through all the frames below, so each step sees the state the previous
    // one left.
    ControllerRecord record(9600);
    Bytes reply;
    const sim::FrameContext context{331, {300, 700}};
    ASSERT_TRUE(sim::answerServiceFrame(record, {'I', 2, sim::CR}, context, reply));
    // The context's first number, 331 = 0x014B, goes big-endian into the fourth and fifth bytes.
    // The reply is then padded to 8 bytes with two zeros and CR.
    EXPECT_EQ(reply, (Bytes{'I', 2, 0, 0x01, 0x4B, 0, 0, sim::CR})); // 331

    // A baud change sets the record's rate and acknowledges the new one.
    ASSERT_TRUE(sim::answerServiceFrame(record, {'Q', 1, 3, 0x96, 0x00, sim::CR}, context, reply));
    // 0x9600 is 38400 big-endian. The acknowledgement echoes the request's five bytes, then adds
    // two zeros and CR.
    EXPECT_EQ(reply, (Bytes{'Q', 1, 3, 0x96, 0x00, 0, 0, sim::CR}));
    EXPECT_EQ(record.rate(), 38400);

    // Captures read the sensor of the selector's axis: 0..2 axis 1, 3..5 axis 2.
    ASSERT_TRUE(sim::answerServiceFrame(record, {'V', 5, 0, 4, 0x00, 0x2D, sim::CR}, context, reply));
    // Selector 5 is on axis 2, so the second sensor value 700 (0x02BC) is answered and stored in
    // table 16 at entry 4. The frame's 0x2D = 45 goes to table 17 at entry 4, and calibration
    // value 13 reads 4.
    EXPECT_EQ(reply, (Bytes{'V', 5, 0, 0, 4, 0x02, 0xBC, sim::CR})); // 700
    EXPECT_EQ(record.tableEntry(16, 4), 700);
    EXPECT_EQ(record.tableEntry(17, 4), 45);
    EXPECT_EQ(record.calibrationValue(13), 4);
    // Selector 1 is on axis 1, so the first sensor value 300 (0x012C) is answered and kept as
    // calibration value 3.
    ASSERT_TRUE(sim::answerServiceFrame(record, {'V', 1, 0, 0, 0, 0, sim::CR}, context, reply));
    EXPECT_EQ(reply, (Bytes{'V', 1, 0, 0, 0, 0x01, 0x2C, sim::CR})); // 300
    EXPECT_EQ(record.calibrationValue(3), 300);

    // The default request keeps the rate the baud change set.
    ASSERT_TRUE(sim::answerServiceFrame(record, {'I', 1, sim::CR}, context, reply));
    EXPECT_EQ(record.rate(), 38400);
    EXPECT_EQ(record.calibrationValue(3), 1023);
    EXPECT_EQ(record.tableEntry(16, 4), 0);
}

} // namespace
