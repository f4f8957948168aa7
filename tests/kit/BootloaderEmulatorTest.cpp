// The simulated bootloader's hold on the line: what it lets pass, when it takes the
// line, and when it gives it back.
#include "Bootloader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::deque<uint8_t> bytes(const std::string &s) { return std::deque<uint8_t>(s.begin(), s.end()); }

// The frame's CRC-16 (CCITT, from 0xFFFF, over all but the start byte), low byte first.
void AppendCrc(std::vector<uint8_t> &f)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 1; i < f.size(); ++i) {
        crc ^= uint16_t(f[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    f.push_back(uint8_t(crc));
    f.push_back(uint8_t(crc >> 8));
}

// The greeting the bootloader sends when it takes the line.
const std::vector<uint8_t> Hello = [] {
    std::vector<uint8_t> f{0x5A, 0x00, 0x00, 0x01, 0x00, 0x01};
    AppendCrc(f);
    return f;
}();

TEST(KitBootloaderEmulator, LetsTheControllersTrafficPass)
{
    sim::BootloaderEmulator bl;
    std::vector<uint8_t> reply;
    for (const std::string &chunk : {std::string("C2\r"), std::string("I\x01\x02\r", 4), std::string("(IXO-M")}) {
        auto input = bytes(chunk);
        EXPECT_FALSE(bl.take(input, 9600, reply));
        EXPECT_EQ(input, bytes(chunk)) << "nothing taken";
    }
    EXPECT_TRUE(reply.empty());
    EXPECT_FALSE(bl.active());
}

TEST(KitBootloaderEmulator, TakesTheLineOnTheSignText)
{
    const struct {
        const char *name;
        std::vector<std::string> chunks;
    } cases[] = {
        {"whole", {"(IXO-M BOOT)"}},
        {"after other bytes", {"C2\r(IXO-M BOOT)"}},
        {"split", {"C2\r(IXO-", "M BOOT)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::BootloaderEmulator bl;
        std::vector<uint8_t> reply;
        bool owns = false;
        for (const auto &chunk : c.chunks) {
            auto input = bytes(chunk);
            owns = bl.take(input, 19200, reply);
            if (owns) {
                EXPECT_TRUE(input.empty());
            }
        }
        EXPECT_TRUE(owns);
        EXPECT_EQ(reply, Hello);
        EXPECT_TRUE(bl.active());
        EXPECT_EQ(bl.lastLineRate(), 19200);
    }
}

TEST(KitBootloaderEmulator, GivesTheLineBackAfterSilence)
{
    sim::BootloaderEmulator bl;
    bl.setIdleTimeoutMs(200);
    std::vector<uint8_t> reply;
    auto input = bytes("(IXO-M BOOT)");
    ASSERT_TRUE(bl.take(input, 9600, reply));
    for (int i = 0; i < 19; ++i)
        bl.tick();
    EXPECT_TRUE(bl.active());
    input = bytes("junk"); // traffic restarts the wait
    EXPECT_TRUE(bl.take(input, 9600, reply));
    for (int i = 0; i < 19; ++i)
        bl.tick();
    EXPECT_TRUE(bl.active());
    bl.tick();
    EXPECT_FALSE(bl.active());
    input = bytes("C2\r");
    EXPECT_FALSE(bl.take(input, 9600, reply));
    EXPECT_EQ(input.size(), 3u);
}

// A request frame of the kit: start, command, length, payload, CRC.
std::deque<uint8_t> request(uint8_t cmd, const std::string &payload)
{
    std::vector<uint8_t> f{0xA5, cmd, uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    AppendCrc(f);
    return std::deque<uint8_t>(f.begin(), f.end());
}

TEST(KitBootloaderEmulator, ALoginRepeatedInItsSessionCountsOnce)
{
    // The kit sends the login again when its reply came too late on a busy machine.
    sim::BootloaderEmulator bl;
    std::vector<uint8_t> reply;
    const std::string password = sim::BootloaderEmulator::DefaultPassword;
    auto input = bytes("(IXO-M BOOT)");
    ASSERT_TRUE(bl.take(input, 19200, reply));
    for (int i = 0; i < 2; ++i) {
        input = request(0x01, password);
        ASSERT_TRUE(bl.take(input, 19200, reply));
    }
    EXPECT_EQ(bl.logins(), 1);
    // A new sign text is a new session.
    input = bytes("(IXO-M BOOT)");
    ASSERT_TRUE(bl.take(input, 19200, reply));
    input = request(0x01, password);
    ASSERT_TRUE(bl.take(input, 19200, reply));
    EXPECT_EQ(bl.logins(), 2);
    EXPECT_EQ(bl.greetings(), 2);
}

} // namespace
