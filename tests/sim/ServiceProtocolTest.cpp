// Service protocol: identification, baud change, the configuration record and captures.
#include "LineRate.h"
#include "SimFixture.h"

#include <thread>

namespace simtest {
namespace {

using Service = SimFixture;

const Bytes VersionRequest = {0x49, 0x02, 0x0D};

Bytes parameterFrame(int k, int op, int value)
{
    return {0x51, uint8_t(k), uint8_t(op), uint8_t((value >> 8) & 0xFF), uint8_t(value & 0xFF), 0x0D};
}

Bytes calibrationFrame(int i, int op, int w34, int w56 = 0)
{
    return {0x59, uint8_t(i), uint8_t(op), uint8_t((w34 >> 8) & 0xFF), uint8_t(w34 & 0xFF),
            uint8_t((w56 >> 8) & 0xFF), uint8_t(w56 & 0xFF), 0x0D};
}

Bytes captureFrame(int s, int e, int bearing)
{
    return {0x56, uint8_t(s), 0x00, uint8_t(e), uint8_t((bearing >> 8) & 0xFF), uint8_t(bearing & 0xFF), 0x0D};
}

// The 8-byte reply with a letter, index, operation and two 16-bit words.
Bytes reply(char letter, int index, int op, int w34, int w56 = 0)
{
    Bytes r = calibrationFrame(index, op, w34, w56);
    r[0] = uint8_t(letter);
    return r;
}

TEST_F(Service, VersionRequestIsAnsweredWithTheFirmwareVersion)
{
    EXPECT_EQ(transact(VersionRequest), (Bytes{0x49, 0x02, 0x00, 0x01, 0x4A, 0x00, 0x00, 0x0D})); // 330
    sim.setFirmwareVersion(331);
    EXPECT_EQ(transact(VersionRequest), (Bytes{0x49, 0x02, 0x00, 0x01, 0x4B, 0x00, 0x00, 0x0D}));
    EXPECT_EQ(transact({0x49, 0x00, 0x0D}), reply('I', 0, 0, 0)); // test request
}

TEST_F(Service, OnlyTheControllersRateGetsAnAnswer)
{
    sim.setControllerRate(19200);
    for (int rate : {4800, 9600, 19200, 38400}) {
        SCOPED_TRACE(rate);
        sim.clearLog();
        port->setBaud(rate);
        port->write(VersionRequest);
        ASSERT_TRUE(sim.waitForReceived(1, 1000ms));
        const Bytes got = port->read(8, rate == 19200 ? 1000ms : 200ms);
        const auto entry = sim.received().at(0);
        EXPECT_EQ(entry.lineRate, rate);
        if (rate == 19200) {
            EXPECT_EQ(got, reply('I', 2, 0, 330));
            EXPECT_EQ(entry.kind, sim::LogEntry::Kind::Service);
            EXPECT_TRUE(entry.understood);
        } else {
            EXPECT_TRUE(got.empty()) << hex(got);
            EXPECT_EQ(entry.kind, sim::LogEntry::Kind::Garbled);
            EXPECT_FALSE(entry.understood);
        }
    }
}

TEST_F(Service, BaudChangeMovesTheControllersRate)
{
    int from = 9600;
    for (int rate : {38400, 4800, 19200, 9600}) {
        SCOPED_TRACE(rate);
        port->write(parameterFrame(1, 3, rate)); // 38400 goes out as 96 00
        ASSERT_TRUE(waitUntil([&] { return sim.controllerRate() == rate; }));
        // Acknowledged at the old rate, at which the port still listens here.
        EXPECT_EQ(port->readQuiet(100ms), reply('Q', 1, 3, rate));
        EXPECT_EQ(sim.parameter(1), rate);
        // The old rate is no longer understood; the new one is, and parameter 1 says so.
        if (from != rate) {
            EXPECT_TRUE(transact(VersionRequest, 150ms).empty());
        }
        port->setBaud(rate);
        EXPECT_EQ(transact(parameterFrame(1, 0, 0)), reply('Q', 1, 0, rate));
        from = rate;
    }
    // Rates the controller does not have, and op 3 on another parameter, change nothing.
    sim.clearLog();
    port->write(parameterFrame(1, 3, 1200));
    port->write(parameterFrame(2, 3, 19200));
    ASSERT_TRUE(sim.waitForReceived(2, 1000ms));
    EXPECT_FALSE(sim.received()[0].understood);
    EXPECT_FALSE(sim.received()[1].understood);
    EXPECT_EQ(sim.controllerRate(), 9600);
    EXPECT_TRUE(port->readQuiet(100ms).empty());
}

// What reaches a port that switched right after sending the baud change.
struct AckCase {
    sim::BaudAck form;
    int from, to;
    bool viaAdapter;
};

class BaudChangeAck : public SimFixture, public ::testing::WithParamInterface<AckCase> {};

TEST_P(BaudChangeAck, ReachesTheSwitchedPortInItsForm)
{
    const AckCase c = GetParam();
    sim.setBaudAck(c.form);
    sim.setControllerRate(c.from);
    port->setBaud(c.from);
    ASSERT_EQ(transact(VersionRequest), reply('I', 2, 0, 330)); // the port seen at the old rate
    if (c.viaAdapter)
        sim.setAdapterDelivery(sim::AdapterOptions{16ms, 3, {}});
    sim.setReplyDelay(20ms); // the port has switched when it comes
    port->write(parameterFrame(1, 3, c.to));
    port->setBaud(c.to);
    ASSERT_TRUE(waitUntil([&] { return sim.controllerRate() == c.to; }));
    const Bytes got = port->readQuiet(150ms);
    switch (c.form) {
    case sim::BaudAck::Whole:
        EXPECT_EQ(got, reply('Q', 1, 3, c.to));
        break;
    case sim::BaudAck::Noise:
        EXPECT_EQ(got, sim::heardAt(reply('Q', 1, 3, c.to), c.from, c.to));
        EXPECT_FALSE(got.empty());
        EXPECT_NE(got, reply('Q', 1, 3, c.to));
        break;
    case sim::BaudAck::None:
        EXPECT_TRUE(got.empty()) << hex(got);
        break;
    }
    // Then the controller talks at the new rate.
    EXPECT_EQ(transact(VersionRequest), reply('I', 2, 0, 330));
}

INSTANTIATE_TEST_SUITE_P(Forms, BaudChangeAck,
                         ::testing::Values(AckCase{sim::BaudAck::Whole, 9600, 38400, false},
                                           AckCase{sim::BaudAck::Whole, 38400, 4800, true},
                                           AckCase{sim::BaudAck::Noise, 9600, 38400, false},
                                           AckCase{sim::BaudAck::Noise, 38400, 9600, false},
                                           AckCase{sim::BaudAck::Noise, 4800, 19200, true},
                                           AckCase{sim::BaudAck::None, 9600, 19200, false},
                                           AckCase{sim::BaudAck::None, 19200, 4800, true}));

TEST_F(Service, AVersionReplyMayComeInTwoPieces)
{
    sim.setVersionReplySplit(sim::ReplySplit{5, 300ms});
    const auto sent = std::chrono::steady_clock::now();
    port->write(VersionRequest);
    const Bytes head = port->read(8, 150ms);
    const Bytes whole = reply('I', 2, 0, 330);
    EXPECT_EQ(head, Bytes(whole.begin(), whole.begin() + 5));
    // The tail comes later, also when the port has left the rate meanwhile.
    port->setBaud(19200);
    const Bytes tail = port->read(3, 1000ms);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
    EXPECT_EQ(tail, Bytes(whole.begin() + 5, whole.end()));
    // Other replies come whole.
    port->setBaud(9600);
    EXPECT_EQ(transact(parameterFrame(3, 0, 0)).size(), 8u);
}

TEST_F(Service, TheProgramMaySwitchItsPortRightAfterTheBaudChange)
{
    sim.setBaudAck(sim::BaudAck::None); // the acknowledgement has a test of its own
    // A request answered: the simulator has seen the port at 9600.
    ASSERT_EQ(transact(VersionRequest), reply('I', 2, 0, 330));
    int from = 9600;
    for (int rate : {19200, 4800, 38400, 9600, 38400}) {
        SCOPED_TRACE(rate);
        const size_t heard = sim.receivedCount();
        port->write(parameterFrame(1, 3, rate));
        port->setBaud(rate); // at once, before the simulator reads the frame
        ASSERT_TRUE(sim.waitForReceived(heard + 1, 1000ms));
        const auto entry = sim.received().back();
        EXPECT_TRUE(entry.understood);
        EXPECT_EQ(entry.lineRate, from);
        EXPECT_EQ(sim.controllerRate(), rate);
        EXPECT_EQ(transact(VersionRequest), reply('I', 2, 0, 330));
        from = rate;
    }
    // Not so when the line was not at the controller's rate before.
    port->setBaud(4800);
    // A request heard as noise: the simulator has seen the line at 4800.
    const size_t heard = sim.receivedCount();
    port->write(VersionRequest);
    ASSERT_TRUE(waitUntil([&] {
        return sim.receivedCount() > heard && sim.received().back().kind == sim::LogEntry::Kind::Garbled;
    }));
    const size_t noise = sim.receivedCount();
    port->write(parameterFrame(1, 3, 19200));
    port->setBaud(19200);
    ASSERT_TRUE(waitUntil([&] {
        return sim.receivedCount() > noise && sim.received().back().kind == sim::LogEntry::Kind::Garbled;
    }));
    EXPECT_EQ(sim.controllerRate(), 38400);
}

TEST_F(Service, ABaudChangeMayBeCutByTheSwitchOfThePort)
{
    // The frame's head arrives at the controller's rate, its tail after the program has
    // switched its port: the frame still went out at the old rate.
    sim.setBaudAck(sim::BaudAck::None);
    ASSERT_EQ(transact(VersionRequest), reply('I', 2, 0, 330)); // the port seen at 9600
    sim.clearLog();
    const Bytes change = parameterFrame(1, 3, 19200);
    ASSERT_TRUE(sendRead(Bytes(change.begin(), change.begin() + 3)));
    port->setBaud(19200);
    std::this_thread::sleep_for(20ms); // the simulator's thread comes round to the switch
    port->write(Bytes(change.begin() + 3, change.end()));
    ASSERT_TRUE(sim.waitForReceived(1, 1000ms));
    EXPECT_EQ(sim.received().back().kind, sim::LogEntry::Kind::Service);
    EXPECT_TRUE(sim.received().back().understood);
    EXPECT_EQ(sim.controllerRate(), 19200);
    EXPECT_EQ(transact(VersionRequest), reply('I', 2, 0, 330));

    // Any other frame cut that way is noise.
    sim.clearLog();
    const Bytes read = parameterFrame(3, 0, 0);
    ASSERT_TRUE(sendRead(Bytes(read.begin(), read.begin() + 3)));
    port->setBaud(9600);
    std::this_thread::sleep_for(20ms);
    port->write(Bytes(read.begin() + 3, read.end()));
    ASSERT_TRUE(waitUntil([&] { return sim.receivedCount() >= 2; }));
    EXPECT_EQ(sim.received()[0].kind, sim::LogEntry::Kind::BadFrame);
    EXPECT_EQ(sim.received()[1].kind, sim::LogEntry::Kind::Garbled);
    EXPECT_EQ(sim.controllerRate(), 19200);
}

TEST_F(Service, ABaudChangeHoldsWhenThePortSwitchesTwiceAndWritesOnBeforeItIsRead)
{
    // After a firmware update the program tells the controller its former rate, switches
    // its port to it, then at once to the first rate of the identification and asks there:
    // a busy simulator thread may read all of that after both switches.
    sim.setBaudAck(sim::BaudAck::None);
    port->write(parameterFrame(1, 3, 38400));
    ASSERT_TRUE(waitUntil([&] { return sim.controllerRate() == 38400; }));
    port->setBaud(38400);
    ASSERT_EQ(transact(VersionRequest), reply('I', 2, 0, 330)); // the port seen at 38400
    sim.clearLog();
    port->write(parameterFrame(1, 3, 19200));
    port->setBaud(19200);
    port->setBaud(4800);
    port->write(VersionRequest);
    ASSERT_TRUE(waitUntil([&] { return sim.receivedCount() >= 2; }));
    EXPECT_EQ(sim.received()[0].kind, sim::LogEntry::Kind::Service);
    EXPECT_TRUE(sim.received()[0].understood);
    EXPECT_EQ(sim.received()[1].kind, sim::LogEntry::Kind::Garbled); // 4800 against 19200
    EXPECT_EQ(sim.controllerRate(), 19200);
    EXPECT_TRUE(port->readQuiet(100ms).empty());
}

TEST(ServiceFeed, ABaudChangeReadTogetherWithWhatCameAfterTheSwitch)
{
    // All of it in one read, the line already at the later rate: the head is the change at
    // the controller's rate, the rest comes at the line's.
    struct Case {
        int lineRate;
        sim::LogEntry::Kind second;
        bool understood;
    };
    for (const Case c : {Case{4800, sim::LogEntry::Kind::Garbled, false},
                         Case{19200, sim::LogEntry::Kind::Service, true}}) {
        SCOPED_TRACE(c.lineRate);
        sim::IxoSimulator sim{38400};
        Bytes bytes = parameterFrame(1, 3, 19200);
        bytes.insert(bytes.end(), VersionRequest.begin(), VersionRequest.end());
        sim.feed(bytes, c.lineRate, 38400);
        EXPECT_EQ(sim.controllerRate(), 19200);
        const auto log = sim.received();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_TRUE(log[0].understood);
        EXPECT_EQ(log[0].lineRate, 38400);
        EXPECT_EQ(log[1].kind, c.second);
        EXPECT_EQ(log[1].understood, c.understood);
    }
    // Not when the line was at another rate before.
    sim::IxoSimulator sim{38400};
    sim.feed(parameterFrame(1, 3, 19200), 19200, 9600);
    EXPECT_EQ(sim.controllerRate(), 38400);
}

struct ParameterCase {
    int k;
    int value;  // as the service program means it
    int wire;   // the 16-bit word on the wire
};

class ServiceParameters : public SimFixture, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ServiceParameters, WriteSetAndReadRoundTrip)
{
    const auto c = GetParam();
    EXPECT_EQ(transact(parameterFrame(c.k, 1, c.value)), reply('Q', c.k, 1, c.wire));
    EXPECT_EQ(sim.parameter(c.k), c.value);
    EXPECT_EQ(transact(parameterFrame(c.k, 0, 0)), reply('Q', c.k, 0, c.wire));

    sim.setParameter(c.k, 0);
    EXPECT_EQ(transact(parameterFrame(c.k, 2, c.value)), reply('Q', c.k, 2, c.wire));
    EXPECT_EQ(sim.parameter(c.k), c.value);

    sim.setParameter(c.k, c.value + 1); // and a value set from the test is read over the wire
    EXPECT_EQ(transact(parameterFrame(c.k, 0, 0)), reply('Q', c.k, 0, (c.wire + 1) & 0xFFFF));
}

INSTANTIATE_TEST_SUITE_P(Values, ServiceParameters,
                         ::testing::Values(ParameterCase{7, -180, 0xFF4C}, ParameterCase{8, -1, 0xFFFF},
                                           ParameterCase{9, 179, 0x00B3}, ParameterCase{17, -300, 0xFED4},
                                           ParameterCase{19, -2, 0xFFFE}, ParameterCase{3, 5000, 0x1388},
                                           ParameterCase{13, 65356, 0xFF4C}, ParameterCase{21, 10, 0x000A},
                                           ParameterCase{0, 3, 0x0003}),
                         [](const auto &p) {
                             return "P" + std::to_string(p.param.k) + "_" +
                                    (p.param.value < 0 ? "minus" + std::to_string(-p.param.value)
                                                       : std::to_string(p.param.value));
                         });

TEST_F(Service, ParameterNumbersOutsideTheRecordReadZeroAndStoreNothing)
{
    std::vector<int> before;
    for (int k = 0; k < 22; ++k)
        before.push_back(sim.parameter(k));
    for (int k : {22, 23, 100, 255}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(transact(parameterFrame(k, 1, 0x1234)), reply('Q', k, 1, 0));
        EXPECT_EQ(transact(parameterFrame(k, 2, 0x1234)), reply('Q', k, 2, 0));
        EXPECT_EQ(transact(parameterFrame(k, 0, 0)), reply('Q', k, 0, 0));
    }
    // Parameter 1 is the rate itself: written only by a baud change.
    EXPECT_EQ(transact(parameterFrame(1, 1, 19200)), reply('Q', 1, 1, 9600));
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ(sim.parameter(k), before[size_t(k)]) << k;
    EXPECT_EQ(sim.controllerRate(), 9600);
}

TEST_F(Service, CalibrationValuesRoundTripUnsigned)
{
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        const int v = (i * 977 + 0xF000) & 0xFFFF; // high values stay unsigned
        EXPECT_EQ(transact(calibrationFrame(i, 1, v)), reply('Y', i, 1, v));
        EXPECT_EQ(sim.calibrationValue(i), v);
        EXPECT_EQ(transact(calibrationFrame(i, 0, 0)), reply('Y', i, 0, v));
        EXPECT_EQ(transact(calibrationFrame(i, 2, 0xFFFB)), reply('Y', i, 2, 0xFFFB)); // -5
        EXPECT_EQ(sim.calibrationValue(i), 0xFFFB);
    }
}

TEST_F(Service, TableEntriesRoundTripAndStayInsideTheirTables)
{
    for (int t = 14; t <= 17; ++t) {
        for (int e : {1, 2, 36}) {
            SCOPED_TRACE(testing::Message() << "table " << t << " entry " << e);
            const int v = (t * 1000 + e * 7) | (e == 36 ? 0x8000 : 0);
            EXPECT_EQ(transact(calibrationFrame(t, 1, e, v)), reply('Y', t, 1, e, v));
            EXPECT_EQ(sim.tableEntry(t, e), v);
            // The read request carries the entry in byte 4 with byte 3 zero.
            EXPECT_EQ(transact({0x59, uint8_t(t), 0x00, 0x00, uint8_t(e), 0x00, 0x00, 0x0D}),
                      reply('Y', t, 0, e, v));
        }
    }
    auto snapshot = [&] {
        std::vector<int> all;
        for (int t = 14; t <= 17; ++t)
            for (int e = 1; e <= 36; ++e)
                all.push_back(sim.tableEntry(t, e));
        for (int i = 0; i < 14; ++i)
            all.push_back(sim.calibrationValue(i));
        return all;
    };
    const auto before = snapshot();
    for (int e : {0, 37, 256, 65535}) {
        SCOPED_TRACE(e);
        EXPECT_EQ(transact(calibrationFrame(14, 1, e, 0x1111)), reply('Y', 14, 1, e, 0));
        EXPECT_EQ(transact(calibrationFrame(17, 0, e, 0)), reply('Y', 17, 0, e, 0));
    }
    EXPECT_EQ(transact(calibrationFrame(18, 1, 1, 0x2222)), reply('Y', 18, 1, 0, 0));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Service, DefaultRequestRestoresFactoryValuesButKeepsTheRate)
{
    sim.setControllerRate(19200);
    port->setBaud(19200);
    const int factoryP7 = sim.parameter(7), factoryC3 = sim.calibrationValue(3);
    sim.setParameter(7, -90);
    sim.setCalibrationValue(3, 777);
    sim.setTableEntry(16, 5, 4242);
    EXPECT_EQ(transact({0x49, 0x01, 0x0D}), reply('I', 1, 0, 0));
    EXPECT_EQ(sim.parameter(7), factoryP7);
    EXPECT_EQ(sim.calibrationValue(3), factoryC3);
    EXPECT_EQ(sim.tableEntry(16, 5), 0);
    EXPECT_EQ(sim.controllerRate(), 19200);
    EXPECT_EQ(sim.parameter(1), 19200);
    EXPECT_EQ(sim.parameter(0), 1); // GS232B
}

TEST_F(Service, CaptureRequestsRecordTheSensorAtThePresentPosition)
{
    sim.setPosition(100, 30); // ADC 227 (100 * 1023 / 450) and 171 (30 * 1023 / 180)
    EXPECT_EQ(transact(captureFrame(0, 0, 0)), reply('V', 0, 0, 0, 227));
    EXPECT_EQ(sim.calibrationValue(2), 227);
    EXPECT_EQ(transact(captureFrame(4, 0, 0)), reply('V', 4, 0, 0, 171));
    EXPECT_EQ(sim.calibrationValue(10), 171);

    // Turn the rotator with GS232B; the next capture reads the new position.
    const size_t heard = sim.receivedCount();
    port->write("W400 090\r");
    ASSERT_TRUE(waitUntil([&] { return sim.receivedCount() > heard && !sim.moving(1) && !sim.moving(2); }));
    EXPECT_EQ(transact(captureFrame(1, 0, 0)), reply('V', 1, 0, 0, 909));
    EXPECT_EQ(sim.calibrationValue(3), 909);
    EXPECT_EQ(transact(captureFrame(3, 0, 0)), reply('V', 3, 0, 0, 512));
    EXPECT_EQ(sim.calibrationValue(9), 512);
    EXPECT_EQ(sim.calibrationValue(2), 227); // the other end kept

    // Extended points: ADC and bearing tables, the count grows to the highest point.
    EXPECT_EQ(transact(captureFrame(2, 3, 390)), reply('V', 2, 0, 3, 909));
    EXPECT_EQ(sim.tableEntry(14, 3), 909);
    EXPECT_EQ(sim.tableEntry(15, 3), 390);
    EXPECT_EQ(sim.calibrationValue(6), 3);
    sim.setPosition(0, 180);
    EXPECT_EQ(transact(captureFrame(2, 1, 0)), reply('V', 2, 0, 1, 0));
    EXPECT_EQ(sim.tableEntry(14, 1), 0);
    EXPECT_EQ(sim.calibrationValue(6), 3);
    EXPECT_EQ(transact(captureFrame(5, 36, 0xFFF6)), reply('V', 5, 0, 36, 1023)); // bearing -10
    EXPECT_EQ(sim.tableEntry(16, 36), 1023);
    EXPECT_EQ(sim.tableEntry(17, 36), 0xFFF6);
    EXPECT_EQ(sim.calibrationValue(13), 36);
    EXPECT_EQ(sim.tableEntry(14, 3), 909); // axis 1 untouched

    // Points outside 1..36 record nothing; selectors above 5 are not understood.
    EXPECT_EQ(transact(captureFrame(2, 0, 10)), reply('V', 2, 0, 0, 0));
    EXPECT_EQ(transact(captureFrame(2, 37, 10)), reply('V', 2, 0, 37, 0));
    EXPECT_EQ(sim.calibrationValue(6), 3);
    EXPECT_TRUE(transact(captureFrame(6, 1, 10), 150ms).empty());
}

} // namespace
} // namespace simtest
