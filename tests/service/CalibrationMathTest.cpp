// The arithmetic of the calibration wizard and the extended calibration, without the
// windows: the azimuth range rule, the point list and the foldings of a bearing.
#include "BearingWalks.h"
#include "CalibrationMath.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace {

using bearings::joined;
using bearings::range;

TEST(CalibrationMath, AzimuthRangeRule)
{
    struct Case {
        int min, max;
        std::optional<int> sent;
    };
    const Case cases[] = {
        {0, 90, 450},      // d 90: +360
        {0, 180, 540},     // d 180 is not above 180; 540 is not above 540
        {0, 181, {}},      // wide enough as entered: no corrected bearing
        {350, 10, 730},    // d -340: +720
        {200, 100, 460},   // d -100: 820 is 620 above the minimum, so 460
        {100, 100, 460},   // d 0
        {0, 359, {}},
        {359, 0, 720},     // d -359: 720, 361 above the minimum
        {10, -170, 550},   // d -180: 550 is exactly 540 above the minimum
    };
    for (const Case &c : cases)
        EXPECT_EQ(CorrectedBearingMax(c.min, c.max), c.sent) << c.min << " .. " << c.max;
}

TEST(CalibrationMath, PointList)
{
    struct Case {
        int type, min, max;
        std::vector<int> points;
    };
    const Case cases[] = {
        {0, 0, 450, range(0, 450, 30)},                       // 16 points, 450 reached by the walk
        {0, 350, 730, joined(joined({350}, range(360, 720, 30)), {730})}, // 15 points
        {1, 0, 90, range(0, 90, 5)},                          // 19 points
        {1, 0, 3, {0, 3}},
        {1, -10, 20, {-10, 5, 10, 15, 20}},                   // the walk starts at the step
        {0, 100, 100, {100}},
        {0, 200, 100, {200}},
        {1, 20, 20, {20}},
        // Longer than the tables: the first 35 points, then the maximum.
        {1, 0, 180, joined(range(0, 170, 5), {180})},
        {0, 0, 1200, joined(range(0, 1020, 30), {1200})},
        {0, 0, 1050, range(0, 1050, 30)},                     // exactly 36
    };
    for (const Case &c : cases) {
        const std::optional<int> step = EcStepFor(c.type);
        ASSERT_TRUE(step);
        const std::vector<int> got = EcPointWalk(*step, c.min, c.max);
        EXPECT_EQ(got, c.points) << "type " << c.type << ", " << c.min << " .. " << c.max;
        EXPECT_LE(got.size(), size_t(EcMaxPoints));
    }
    EXPECT_FALSE(EcStepFor(2));
    EXPECT_FALSE(EcStepFor(-1));
}

TEST(CalibrationMath, Foldings)
{
    // The window after an OK folds at 360 and at 720 ...
    const std::pair<int, int> window[] = {{350, 350}, {360, 0}, {390, 30}, {720, 360},
                                          {730, 10},  {899, 179}, {-10, -10}};
    for (const auto &[bearing, shown] : window)
        EXPECT_EQ(FoldForWindow(bearing), shown) << bearing;
    // ... the table listing folds what lies above 720 and then above 360.
    const std::pair<int, int> listing[] = {{350, 350}, {360, 360}, {361, 1}, {720, 360},
                                           {730, 10},  {1090, 10}, {-5, -5}};
    for (const auto &[bearing, shown] : listing)
        EXPECT_EQ(FoldForTableListing(bearing), shown) << bearing;
}

} // namespace
