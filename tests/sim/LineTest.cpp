// The line: rates, framing, reply options, extensions, links and hang-up.
#include "LineRate.h"
#include "SimFixture.h"

#include <atomic>
#include <filesystem>
#include <poll.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace simtest {
namespace {

using Line = SimFixture;
const Bytes VersionRequest = {0x49, 0x02, 0x0D};
const Bytes VersionReply = {0x49, 0x02, 0x00, 0x01, 0x4A, 0x00, 0x00, 0x0D};

TEST(RateWatch, BytesHeardSoonAfterSwitchesMayHaveLeftAtTheRateHeardLast)
{
    using namespace std::chrono_literals;
    const sim::RateWatch::Clock::time_point t0{};
    struct Case {
        const char *what;
        std::vector<int> looks; // rates sampled, 1 ms apart, after bytes heard at 38400
        int heardAt;            // ms after the start
        int expected;
    };
    const Case cases[] = {
        {"no switch", {38400}, 5, 38400},
        {"one switch", {38400, 19200}, 5, 38400},
        {"two switches before the read", {38400, 19200, 4800}, 5, 38400},
        {"switched away and back", {38400, 19200, 38400}, 5, 38400},
        {"heard long after the switch", {38400, 19200}, 1000, 19200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim::RateWatch w(38400);
        EXPECT_EQ(w.heard(38400, t0), 38400);
        for (size_t i = 0; i < c.looks.size(); ++i)
            w.look(c.looks[i], t0 + std::chrono::milliseconds(i));
        const int line = c.looks.back();
        EXPECT_EQ(w.heard(line, t0 + std::chrono::milliseconds(c.heardAt)), c.expected);
        // Only the first bytes after the switch: the next are at the line's rate.
        EXPECT_EQ(w.heard(line, t0 + std::chrono::milliseconds(c.heardAt + 1)), line);
    }
}

TEST(UartNoise, BytesHeardAtAnotherRate)
{
    const Bytes ack = {0x51, 0x01, 0x03, 0x96, 0x00, 0x00, 0x00, 0x0D};
    EXPECT_EQ(sim::heardAt(ack, 9600, 9600), ack);
    EXPECT_TRUE(sim::heardAt({}, 9600, 38400).empty());
    // A byte of 0x00 sent at a quarter of the rate: a character of nine zero bits with a
    // zero stop bit (a framing error, read as 00), then an idle line.
    EXPECT_EQ(sim::heardAt({0x00}, 9600, 38400), (Bytes{0x00}));
    // 0xFF is only its start bit: heard at twice the rate, a low half-bit and then ones.
    EXPECT_EQ(sim::heardAt({0xFF}, 9600, 19200), (Bytes{0xFE}));
    struct Case {
        int from, to;
        size_t least, most;
    } cases[] = {
        {9600, 38400, 8, 16}, {4800, 38400, 8, 20}, {4800, 9600, 8, 16}, // going up: more bytes
        {38400, 9600, 2, 3},  {38400, 4800, 1, 2},  {19200, 9600, 3, 5},  // going down: fewer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        const Bytes noise = sim::heardAt(ack, c.from, c.to);
        EXPECT_GE(noise.size(), c.least) << hex(noise);
        EXPECT_LE(noise.size(), c.most) << hex(noise);
        EXPECT_NE(noise, ack);
    }
}

TEST_F(Line, TheProgramsRateIsSeenOnTheMaster)
{
    EXPECT_EQ(sim.lineRate(), 9600);
    port->setBaud(38400);
    EXPECT_EQ(sim.lineRate(), 38400);
    port->setBaud(4800);
    EXPECT_EQ(sim.lineRate(), 4800);
}

TEST_F(Line, AFrameWithoutItsCrIsDroppedAndTheLineResynchronises)
{
    // "I" 02 41: not a frame. Its tail and the CR form an unknown text command.
    port->write(Bytes{0x49, 0x02, 0x41, 0x0D});
    port->write(VersionRequest);
    EXPECT_EQ(port->readQuiet(), VersionReply);
    const auto log = sim.received();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kind, sim::LogEntry::Kind::BadFrame);
    EXPECT_FALSE(log[1].understood);
    EXPECT_EQ(log[2].kind, sim::LogEntry::Kind::Service);

    // A "Q" frame whose tail hides two requests: both are found from its second byte on.
    port->write(Bytes{0x51, 0x49, 0x02, 0x0D, 0x49, 0x02});
    port->write(Bytes{0x0D});
    Bytes twice = VersionReply;
    twice.insert(twice.end(), VersionReply.begin(), VersionReply.end());
    EXPECT_EQ(port->readQuiet(), twice);
}

TEST_F(Line, APartialFrameIsDroppedOnARateChangeAndWhenItGoesStale)
{
    // Half a parameter read at 9600, bytes at 4800, then the other half at 9600:
    // no frame is pieced together across the wrong rate.
    ASSERT_TRUE(sendRead(Bytes{0x51, 0x00}));
    port->setBaud(4800);
    port->write(Bytes{0x55});
    ASSERT_TRUE(waitUntil([&] { return sim.receivedCount() >= 2; }));
    port->setBaud(9600);
    port->write(Bytes{0x00, 0x00, 0x00, 0x0D});
    port->write(VersionRequest);
    EXPECT_EQ(port->readQuiet(), VersionReply);
    for (const auto &e : sim.received())
        EXPECT_FALSE(e.kind == sim::LogEntry::Kind::Service && e.bytes[0] == 0x51) << e.toString();

    // A frame left incomplete is given up after a while, not glued to the next request.
    sim.clearLog();
    port->write(Bytes{0x59, 0x00, 0x00});
    ASSERT_TRUE(waitUntil([&] { return sim.receivedCount() >= 1; }));
    EXPECT_EQ(sim.received()[0].kind, sim::LogEntry::Kind::BadFrame);
    EXPECT_EQ(sim.received()[0].bytes, (Bytes{0x59, 0x00, 0x00}));
    port->write(VersionRequest);
    EXPECT_EQ(port->read(8), VersionReply);
}

TEST_F(Line, AReplyIsDroppedWhenTheProgramHasLeftTheRate)
{
    sim.setReplyDelay(150ms);
    port->write(VersionRequest);
    ASSERT_TRUE(sim.waitForReceived(1, 1000ms));
    port->setBaud(19200);
    ASSERT_TRUE(waitUntil([&] { return sim.droppedReplies() == 1; }));
    port->setBaud(9600);
    EXPECT_TRUE(port->readQuiet(100ms).empty());
}

TEST_F(Line, ReplyDelayAndWireTimeHoldRepliesBack)
{
    using Clock = std::chrono::steady_clock;
    sim.setReplyDelay(120ms);
    auto t0 = Clock::now();
    EXPECT_EQ(transact(VersionRequest), VersionReply);
    EXPECT_GE(Clock::now() - t0, 120ms);

    // 8 bytes of 10 bits at 4800 baud take 16.7 ms; two replies in a row twice that.
    sim.setReplyDelay(0ms);
    sim.setControllerRate(4800);
    sim.setWireTime(true);
    port->setBaud(4800);
    t0 = Clock::now();
    port->write(VersionRequest);
    port->write(VersionRequest);
    EXPECT_EQ(port->read(16).size(), 16u);
    EXPECT_GE(Clock::now() - t0, 33ms);
}

TEST_F(Line, WithWireTimeAReplyArrivesWholeAtTheEndOfItsWireTime)
{
    // At 4800 baud the 3-byte request takes 6.25 ms and the 8-byte reply 16.7 ms: the
    // reply is handed over in one piece once its last byte would have arrived.
    using Clock = std::chrono::steady_clock;
    sim.setControllerRate(4800);
    sim.setWireTime(true);
    port->setBaud(4800);
    const uint64_t in0 = sim.bytesReceived(), out0 = sim.bytesSent();
    const auto t0 = Clock::now();
    port->write(VersionRequest);
    pollfd p{port->fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_GE(Clock::now() - t0, 22ms);
    uint8_t buf[16];
    const ssize_t r = ::read(port->fd(), buf, sizeof buf);
    EXPECT_EQ(Bytes(buf, buf + std::max<ssize_t>(r, 0)), VersionReply);
    // The counters hold what crossed the line both ways.
    EXPECT_EQ(sim.bytesReceived() - in0, VersionRequest.size());
    EXPECT_EQ(sim.bytesSent() - out0, VersionReply.size());
    // The answer's time stamp is on the line's clock, as the request's: its last byte went
    // out the reply's wire time after the request's last byte came.
    const auto log = sim.received();
    const auto answered = sim.answered();
    ASSERT_FALSE(log.empty());
    ASSERT_FALSE(answered.empty());
    EXPECT_EQ(answered.back().bytes, VersionReply.size());
    const double ms = std::chrono::duration<double, std::milli>(answered.back().time - log.back().time).count();
    EXPECT_NEAR(ms, 8 * 10 * 1000.0 / 4800, 0.01);
    sim.clearLog();
    EXPECT_TRUE(sim.answered().empty());
}

TEST_F(Line, AMutedControllerHearsButAnswersNothing)
{
    sim.setMuted(true);
    sim.setPosition(10, 10);
    port->write(VersionRequest);
    port->write("C2\r");
    port->write("M200\r");
    port->write(Bytes{0x51, 0x03, 0x01, 0x00, 0x07, 0x0D});
    ASSERT_TRUE(sim.waitForReceived(4, 1000ms));
    EXPECT_TRUE(port->readQuiet(150ms).empty());
    for (const auto &e : sim.received())
        EXPECT_FALSE(e.understood) << e.toString();
    EXPECT_FALSE(sim.moving(1));
    EXPECT_NE(sim.parameter(3), 7);

    sim.setMuted(false);
    EXPECT_EQ(transact(VersionRequest), VersionReply);
}

// An extension that owns the line from a 0xA5 byte up to a 0x5A byte, answering each
// byte it takes with its complement.
class EchoExtension : public sim::ProtocolExtension {
public:
    bool take(std::deque<uint8_t> &input, int lineRate, std::vector<uint8_t> &reply) override
    {
        (void)lineRate;
        while (!input.empty()) {
            const uint8_t b = input.front();
            if (!active && b != 0xA5)
                return false;
            input.pop_front();
            reply.push_back(uint8_t(~b));
            active = b != 0x5A;
        }
        return active;
    }
    void tick() override { ++ticks; }

    bool active = false;
    std::atomic<int> ticks{0};
};

TEST_F(Line, ExtensionsAreOfferedTheBytesFirst)
{
    auto ext = std::make_shared<EchoExtension>();
    sim.addExtension(ext);
    sim.setPosition(12, 34);

    // The extension answers at any rate; then it hands the rest of the chunk back.
    port->setBaud(38400);
    port->write(Bytes{0xA5, 0x01});
    EXPECT_EQ(port->read(2), (Bytes{0x5A, 0xFE}));
    port->write(Bytes{0x02, 0x5A});
    EXPECT_EQ(port->read(2), (Bytes{0xFD, 0xA5}));
    port->setBaud(9600);
    port->write("C2\r");
    EXPECT_EQ(port->read(16), bytesOf("AZ=012  EL=034\r\n"));

    const auto log = sim.received();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].kind, sim::LogEntry::Kind::Extension);
    EXPECT_EQ(log[0].lineRate, 38400);
    EXPECT_EQ(log.back().kind, sim::LogEntry::Kind::Gs232b);
    EXPECT_TRUE(waitUntil([&] { return ext->ticks > 3; }));
}

TEST(SimLink, ComLinkPointsAtTheSlaveAndGoesAwayWithTheSimulator)
{
    TempDir dir;
    std::string link;
    {
        sim::IxoSimulator sim;
        link = sim.linkAs(dir.path(), 7);
        EXPECT_EQ(link, dir.path() + "/COM7");
        sim.start();
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.slavePath());
        TestPort port(link);
        port.write(VersionRequest);
        EXPECT_EQ(port.read(8), VersionReply);
    }
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST(SimLifecycle, HangUpFailsTheProgramsPortAndStartPlugsInAgain)
{
    TempDir dir;
    sim::IxoSimulator sim;
    const std::string link = sim.linkAs(dir.path(), 2);
    sim.start();
    TestPort port(link);
    port.write(VersionRequest);
    ASSERT_EQ(port.read(8), VersionReply);

    sim.hangUp();
    EXPECT_FALSE(sim.running());
    EXPECT_TRUE(sim.slavePath().empty());
    pollfd p{port.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR)) << p.revents;
    uint8_t b;
    EXPECT_LE(::read(port.fd(), &b, 1), 0);

    // A new adapter: the link follows it.
    sim.start();
    EXPECT_FALSE(sim.slavePath().empty());
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.slavePath());
    TestPort again(link);
    again.write(VersionRequest);
    EXPECT_EQ(again.read(8), VersionReply);
}

TEST(SimLifecycle, StoppedSimulatorKeepsTheLineButAnswersNothing)
{
    sim::IxoSimulator sim;
    sim.start();
    TestPort port(sim.slavePath());
    sim.stop();
    port.write(VersionRequest);
    EXPECT_TRUE(port.read(8, 150ms).empty());
    sim.start(); // the same terminal: the request waiting in it is answered now
    EXPECT_EQ(port.read(8), VersionReply);
}

TEST(SimLifecycle, TheProgramMayCloseAndReopenItsPort)
{
    sim::IxoSimulator sim;
    sim.start();
    for (int i = 0; i < 3; ++i) {
        TestPort port(sim.slavePath());
        port.write(VersionRequest);
        EXPECT_EQ(port.read(8), VersionReply) << i;
    }
    // Replies sent while the program has its port closed do not kill the line.
    sim.setPosition(1, 2);
    {
        TestPort port(sim.slavePath());
        port.write("C2\r");
        ASSERT_TRUE(sim.waitForReceived(4, 1000ms));
    }
    TestPort port(sim.slavePath());
    port.write("C\r");
    EXPECT_EQ(port.read(8), bytesOf("AZ=001\r\n"));
}

TEST(SimOptions, InvalidRatesAndIndexesAreRefused)
{
    EXPECT_THROW(sim::IxoSimulator(1200), std::invalid_argument);
    sim::IxoSimulator sim(38400);
    EXPECT_EQ(sim.parameter(1), 38400);
    EXPECT_THROW(sim.setControllerRate(57600), std::invalid_argument);
    EXPECT_THROW(sim.parameter(22), std::out_of_range);
    EXPECT_THROW(sim.calibrationValue(14), std::out_of_range);
    EXPECT_THROW(sim.tableEntry(14, 0), std::out_of_range);
    EXPECT_THROW(sim.tableEntry(18, 1), std::out_of_range);
    sim.setParameter(1, 4800);
    EXPECT_EQ(sim.controllerRate(), 4800);
}

// The adapter's pieces: the timer starts with a burst's first byte; fixed sizes cut each
// burst in turn, and without them a burst is split once at a point the seed repeats.
TEST(AdapterDelivery, PiecesAtTheLatencyTick)
{
    using Clock = sim::AdapterDelivery::Clock;
    const Clock::time_point t0{};
    const std::vector<uint8_t> two(16, 0x59);
    struct Case {
        const char *name;
        std::vector<size_t> pieces;
        std::vector<size_t> expected;
    } cases[] = {
        {"10 + 6", {10, 6}, {10, 6}},
        {"11 + 5", {11, 5}, {11, 5}},
        {"a size larger than what is held", {20}, {16}},
        {"after the last size, the rest whole", {3}, {3, 13}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::AdapterDelivery a({std::chrono::milliseconds(16), 1, c.pieces});
        a.gather(two.data(), two.size(), t0);
        EXPECT_EQ(a.due(), t0 + 16ms);
        EXPECT_TRUE(a.take(t0 + 15ms).empty()) << "nothing before the tick";
        std::vector<size_t> got;
        Clock::time_point now = t0 + 16ms;
        for (int tick = 0; tick < 4 && a.held() > 0; ++tick, now += 16ms)
            got.push_back(a.take(now).size());
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(a.due(), Clock::time_point::max());
        // The next burst is cut from its first size again.
        a.gather(two.data(), two.size(), now);
        EXPECT_EQ(a.take(now + 16ms).size(), std::min(c.pieces[0], two.size()));
    }

    // Random splits: at most two pieces a burst, the same for the same seed.
    auto splits = [&](uint32_t seed) {
        sim::AdapterDelivery a({std::chrono::milliseconds(16), seed, {}});
        std::vector<size_t> got;
        Clock::time_point now = t0;
        for (int burst = 0; burst < 50; ++burst) {
            a.gather(two.data(), two.size(), now);
            const size_t first = a.take(now += 16ms).size();
            const size_t rest = a.take(now += 16ms).size();
            EXPECT_EQ(first + rest, two.size());
            EXPECT_GE(first, 1u);
            got.push_back(first);
        }
        return got;
    };
    EXPECT_EQ(splits(7), splits(7));
    EXPECT_NE(splits(7), splits(8));
    const std::vector<size_t> s = splits(7);
    EXPECT_GT(std::set<size_t>(s.begin(), s.end()).size(), 5u) << "split at many points";
}

// Over the line: two replies that left back to back reach the program as 10 + 6 bytes.
TEST_F(Line, AnAdapterHandsRepliesOnInPieces)
{
    sim.setAdapterDelivery(sim::AdapterOptions{std::chrono::milliseconds(30), 1, {10, 6}});
    Bytes two = VersionRequest;
    two.insert(two.end(), VersionRequest.begin(), VersionRequest.end());
    port->write(two);
    Bytes both = VersionReply;
    both.insert(both.end(), VersionReply.begin(), VersionReply.end());
    EXPECT_EQ(port->read(16), both);
    EXPECT_EQ(sim.adapterPieces(), (std::vector<size_t>{10, 6}));

    // Random pieces: every byte arrives, in order.
    sim.setAdapterDelivery(sim::AdapterOptions{std::chrono::milliseconds(2), 3, {}});
    sim.clearLog();
    for (int i = 0; i < 20; ++i) {
        port->write(VersionRequest);
        ASSERT_EQ(port->read(8), VersionReply) << i;
    }
    const std::vector<size_t> pieces = sim.adapterPieces();
    EXPECT_GT(pieces.size(), 20u) << "some replies split";
    sim.setAdapterDelivery(std::nullopt);
    EXPECT_FALSE(sim.adapterDelivery());
    EXPECT_EQ(transact(VersionRequest), VersionReply);
}

} // namespace
} // namespace simtest
