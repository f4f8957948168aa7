// GS232B text commands: position replies, go-to, stop and manual rotation.
#include "SimFixture.h"

#include <cctype>
#include <thread>

namespace simtest {
namespace {

using Gs232b = SimFixture;

// A test name from a command text: letters and digits, blanks as underscores.
std::string commandName(const char *command)
{
    // Each character becomes itself or an underscore, so "W005 090" names its case W005_090; gtest
    // parameter names allow only letters, digits and underscores.
    std::string name;
    for (const char *p = command; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

TEST_F(Gs232b, PositionRepliesAreZeroPaddedAndEndWithCrLf)
{
    sim.setPosition(45, 9);
    port->write("C\r");
    EXPECT_EQ(port->read(8), bytesOf("AZ=045\r\n"));
    port->write("C2\r");
    const Bytes two = port->read(16);
    EXPECT_EQ(two, bytesOf("AZ=045  EL=009\r\n"));
    EXPECT_EQ(two.size(), 16u);

    // 449.6 rounds up to 450 and 179.4 down to 179, so the reply rounds rather than truncates.
    sim.setPosition(449.6, 179.4); // whole degrees, rounded
    port->write("C2\r");
    EXPECT_EQ(port->read(16), bytesOf("AZ=450  EL=179\r\n"));
    // Nothing further arrives within 100 ms: each poll gets exactly one reply.
    EXPECT_TRUE(port->readQuiet(100ms).empty());
}

TEST_F(Gs232b, LfAfterCrLoneCrAndUnknownCommandsGetNoReply)
{
    sim.setPosition(7, 0);
    // Hamlib-style: command, CR, and a stray LF and lone CR around it.
    port->write("C\r\n\rX\rMZ1\rC\r");
    // The stream splits into C, X, MZ1 and C. The LF after a CR and the lone CR form no entry, so
    // four are logged and only the two C commands are answered.
    EXPECT_EQ(port->readQuiet(), bytesOf("AZ=007\r\nAZ=007\r\n"));

    const auto log = sim.received();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].understood);
    EXPECT_EQ(log[1].bytes, bytesOf("X"));
    EXPECT_FALSE(log[1].understood);
    EXPECT_FALSE(log[2].understood);
    EXPECT_TRUE(log[3].understood);
    // lineRate records the rate an entry was heard at, here the fixture's 9600.
    EXPECT_EQ(log[3].lineRate, 9600);
}

struct GoTo {
    const char *command;
    // The untouched axis keeps its start value: M moves only azimuth, MB only elevation, W both.
    double az, el;          // expected end positions from (10, 20)
};

class Gs232bGoTo : public SimFixture, public ::testing::WithParamInterface<GoTo> {};

TEST_P(Gs232bGoTo, TurnsTheAxesToTheTarget)
{
    const GoTo c = GetParam();
    sim.setPosition(10, 20);
    port->write(std::string(c.command) + "\r");
    // Requiring both axes stopped and the one command logged avoids reading a position before the
    // command was heard.
    ASSERT_TRUE(waitUntil([&] { return !sim.moving(1) && !sim.moving(2) && sim.receivedCount() == 1; }));
    EXPECT_DOUBLE_EQ(sim.azimuth(), c.az);
    EXPECT_DOUBLE_EQ(sim.elevation(), c.el);
    // The poll then reports the new position.
    port->write("C2\r");
    char expect[32];
    // int() truncates, which matches the rounded reply only because every expected end is a whole
    // degree.
    std::snprintf(expect, sizeof expect, "AZ=%03d  EL=%03d\r\n", int(c.az), int(c.el));
    EXPECT_EQ(port->read(16), bytesOf(expect));
}

// Targets past the end of travel, even digit strings too long for an int, stop at 450 azimuth or
// 180 elevation; MB270 ends at 180.
INSTANTIATE_TEST_SUITE_P(Commands, Gs232bGoTo,
                         ::testing::Values(GoTo{"M359", 359, 20}, GoTo{"M005", 5, 20},
                                           GoTo{"MB090", 10, 90}, GoTo{"MB000", 10, 0},
                                           GoTo{"W005 090", 5, 90}, GoTo{"W450 180", 450, 180},
                                           GoTo{"M999", 450, 20},  // beyond the range: to its end
                                           GoTo{"M99999999999999999999", 450, 20}, // beyond any int
                                           GoTo{"W99999999999999999999 0", 450, 0},
                                           GoTo{"MB270", 10, 180}),
                         [](const auto &p) { return commandName(p.param.command); });

struct Stop {
    const char *command;
    bool stopsAxis1, stopsAxis2;
};

class Gs232bStop : public SimFixture, public ::testing::WithParamInterface<Stop> {};

TEST_P(Gs232bStop, StopsOnlyItsAxes)
{
    const Stop c = GetParam();
    // Slow speeds keep the move toward (450, 180) running long enough for the stop command to land
    // mid-turn.
    sim.setSpeed(30, 15);
    sim.setPosition(0, 0);
    port->write("W450 180\r");
    // Both axes must have left zero first, so an axis that was stopped is told apart from one that
    // never moved.
    ASSERT_TRUE(waitUntil([&] { return sim.azimuth() > 1 && sim.elevation() > 0.5; }));
    port->write(std::string(c.command) + "\r");
    ASSERT_TRUE(sim.waitForReceived(2, 1000ms));
    EXPECT_TRUE(sim.received()[1].understood);
    // S stops both axes, A only azimuth, E only elevation; moving() must be the opposite of
    // stopsAxis for each.
    EXPECT_NE(sim.moving(1), c.stopsAxis1);
    EXPECT_NE(sim.moving(2), c.stopsAxis2);
    const double az = sim.azimuth(), el = sim.elevation();
    // A stopped axis stays put while time passes; a poll heard after that shows the
    // simulator has stepped its axes since. An axis still turning moves on.
    std::this_thread::sleep_for(60ms);
    port->write("C2\r");
    ASSERT_TRUE(sim.waitForReceived(3, 1000ms));
    if (!c.stopsAxis1) {
        EXPECT_TRUE(waitUntil([&] { return sim.azimuth() != az; }));
    }
    if (!c.stopsAxis2) {
        EXPECT_TRUE(waitUntil([&] { return sim.elevation() != el; }));
    }
    // A stopped axis must read exactly the value taken before the sleep.
    EXPECT_EQ(sim.azimuth() == az, c.stopsAxis1);
    EXPECT_EQ(sim.elevation() == el, c.stopsAxis2);
}

INSTANTIATE_TEST_SUITE_P(Commands, Gs232bStop,
                         ::testing::Values(Stop{"S", true, true}, Stop{"A", true, false},
                                           Stop{"E", false, true}),
                         [](const auto &p) { return commandName(p.param.command); });

struct Manual {
    const char *command;
    int axis;
    int direction;
};

class Gs232bManual : public SimFixture, public ::testing::WithParamInterface<Manual> {};

TEST_P(Gs232bManual, TurnsUntilStoppedOrAtTheEndOfTravel)
{
    const Manual c = GetParam();
    auto pos = [&] { return c.axis == 1 ? sim.azimuth() : sim.elevation(); };
    // The end of travel manual rotation runs to: 450 for azimuth, 180 for elevation.
    const double range = c.axis == 1 ? 450.0 : 180.0;

    sim.setSpeed(40, 40);
    sim.setPosition(90, 90);
    port->write(std::string(c.command) + "\r");
    // Moving more than 2 degrees from 90 shows the turn has begun and gives its direction.
    ASSERT_TRUE(waitUntil([&] { return std::abs(pos() - 90) > 2; }));
    EXPECT_EQ(pos() > 90 ? 1 : -1, c.direction);
    // 3 - axis is the other axis (1 gives 2, 2 gives 1), which must stay at 90.
    EXPECT_FALSE(sim.moving(3 - c.axis));
    EXPECT_DOUBLE_EQ((c.axis == 1 ? sim.elevation() : sim.azimuth()), 90);
    port->write(c.axis == 1 ? "A\r" : "E\r");
    ASSERT_TRUE(waitUntil([&] { return !sim.moving(c.axis); }));
    const double stopped = pos();
    // It stays put while time passes, up to a poll the simulator has heard after that.
    std::this_thread::sleep_for(50ms);
    const size_t polled = sim.receivedCount();
    port->write("C2\r");
    ASSERT_TRUE(sim.waitForReceived(polled + 1, 1000ms));
    EXPECT_EQ(pos(), stopped);

    // Unstopped, it runs to the end of travel and stops there.
    sim.setSpeed(3000, 3000);
    const size_t heard = sim.receivedCount();
    port->write(std::string(c.command) + "\r");
    // The count check keeps an axis still stopped from before the command from passing as already
    // at its end.
    ASSERT_TRUE(waitUntil([&] { return sim.receivedCount() > heard && !sim.moving(c.axis); }));
    EXPECT_DOUBLE_EQ(pos(), c.direction > 0 ? range : 0.0);
}

INSTANTIATE_TEST_SUITE_P(Commands, Gs232bManual,
                         ::testing::Values(Manual{"L", 1, -1}, Manual{"R", 1, +1},
                                           Manual{"D", 2, -1}, Manual{"U", 2, +1}),
                         [](const auto &p) { return commandName(p.param.command); });

// A go-to heard during manual rotation replaces it: azimuth ends exactly at 50 instead of running
// on to the right.
TEST_F(Gs232b, GoToOverridesManualRotation)
{
    sim.setSpeed(50, 50);
    sim.setPosition(100, 0);
    port->write("R\r");
    // Past 101 proves the R rotation is under way before M050 arrives.
    ASSERT_TRUE(waitUntil([&] { return sim.azimuth() > 101; }));
    sim.setSpeed(3000, 3000);
    port->write("M050\r");
    ASSERT_TRUE(waitUntil([&] { return sim.receivedCount() == 2 && !sim.moving(1); }));
    EXPECT_DOUBLE_EQ(sim.azimuth(), 50);
}

} // namespace
} // namespace simtest
