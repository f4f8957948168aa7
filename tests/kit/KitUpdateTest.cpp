// Firmware updates over a pseudo-terminal against the simulated bootloader.
#include "Bootloader.h"
#include "KitTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace kittest;
using Clock = std::chrono::steady_clock;

namespace {

// A device whose every reported value differs, so that a wrong position shows.
sim::BootloaderDevice distinctDevice()
{
    // Every value differs from the others and from zero, so a method read at a wrong position
    // returns the wrong number.
    sim::BootloaderDevice d;
    d.name = "ATmega644P";
    d.info = "IXO-M test loader";
    d.signature = 0x1E960A;
    d.flashSize = 65536;
    d.appFlashSize = 64512;
    d.eepromSize = 2048;
    d.sramSize = 4096;
    d.sramStart = 0x100;
    d.pageSize = 128;
    d.version = 6;
    d.usesBootSection = true;
    d.oneWire = true;
    d.cryptoFlags = 0x05;
    return d;
}

// The bootloader behind a line that adds noise: `rule` sees each chunk of its replies
// (frames from 0x5A on) and may put bytes before it or replace it.
class NoisyBootloader : public sim::ProtocolExtension {
public:
    explicit NoisyBootloader(sim::BootloaderEmulator &inner) : m_inner(inner) {}
    // Passes the input to the emulator, lets `rule` alter its reply, and returns whether the
    // emulator claimed the bytes.
    bool take(std::deque<uint8_t> &input, int lineRate, std::vector<uint8_t> &reply) override
    {
        std::vector<uint8_t> own;
        const bool owns = m_inner.take(input, lineRate, own);
        if (!own.empty() && rule)
            rule(own);
        reply.insert(reply.end(), own.begin(), own.end());
        return owns;
    }
    void tick() override { m_inner.tick(); }

    std::function<void(std::vector<uint8_t> &chunk)> rule; // set before the line runs

private:
    sim::BootloaderEmulator &m_inner;
};

class KitUpdate : public ::testing::Test {
protected:
    // The emulator is set up before the line starts serving it, and the loader is opened last.
    void SetUp() override
    {
        emulator.setDevice(distinctDevice());
        emulator.loadFlash(oldApplication);
        line = std::make_unique<PtyLine>(emulator, dir.path());
        cb.password = kittest::widen(sim::BootloaderEmulator::DefaultPassword);
        cb.containerFile = u"fw.acy";
        loader = OpenAVRootloader(&cb);
        cb.loader = loader;
    }
    void TearDown() override
    {
        // The loader goes first; resetting the line then joins its serving thread and clears
        // COM_PORT_DIR.
        loader->Release();
        line.reset();
    }

    // Waits (bounded) until the bootloader has given the line back.
    bool lineReturned()
    {
        // Polls every 2 ms for at most 2 s.
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (emulator.active() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return !emulator.active();
    }

    std::vector<uint8_t> flashWith(uint32_t address, const std::vector<uint8_t> &image) const
    {
        // Expected flash: the application area of 64512 bytes erased to 0xFF with the image at
        // `address`; at 0x40 a 3000-byte image fills bytes 64 to 3063.
        std::vector<uint8_t> f(distinctDevice().appFlashSize, 0xFF);
        std::copy(image.begin(), image.end(), f.begin() + address);
        return f;
    }

    WorkDir dir;
    sim::BootloaderEmulator emulator;
    // Wraps the same emulator; a test that needs noise rebuilds the line on it.
    NoisyBootloader noisy{emulator};
    std::unique_ptr<PtyLine> line;
    FakeCallbacks cb;
    IAVRootloader *loader = nullptr;
    const std::vector<uint8_t> oldApplication = pattern(5000, 99);
};

TEST_F(KitUpdate, ProgramsTheHexImageEndToEnd)
{
    // A HEX file with a gap and an address beyond the first page boundary.
    std::vector<uint8_t> image = pattern(3000, 7);
    std::fill(image.begin() + 1000, image.begin() + 1400, 0xFF);
    writeFile("fw.hex", intelHex(0x40, image));
    cb.sourceFile = u"fw.hex";
    // Position 8 compiles fw.hex into fw.acy, the container the update then reads.
    callSlot<void, IAVRootloader, int32_t, int32_t>(loader, 8, -1, -1);
    ASSERT_TRUE(cb.logHas("Container fw.acy written")) << cb.log.back();
    cb.log.clear();
    // Taken after the compile so only the update and disconnect are measured.
    const uint32_t strings = KitTestLiveStrings();

    // As the program calls it: option, update, disconnect, by position.
    callSlot<void, IAVRootloader, int32_t>(loader, 4, 0);
    callSlot<void, IAVRootloader, int32_t, int32_t>(loader, 7, -1, -1);
    callSlot(loader, 5);

    EXPECT_EQ(emulator.flash(), flashWith(0x40, image));
    EXPECT_EQ(cb.modes, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(loader->GetMode(), 0);
    EXPECT_EQ(cb.connections, 1);
    // The port keeps the 38400 that FakeCallbacks sets when opening it.
    EXPECT_EQ(line->masterLineRate(), 38400) << "the port kept the program's rate";
    EXPECT_EQ(emulator.lastLineRate(), 38400);
    for (const char *expected : {"Connecting...", "Erasing FLASH", "Programming FLASH 50%",
                                 "Programming FLASH 100%", "Verifying FLASH 100%", "Verify OK"})
        EXPECT_TRUE(cb.logHas(expected)) << expected;
    EXPECT_FALSE(cb.logHas("failed"));
    // The image spans bytes 0x40 to 0xBF7, which is 24 pages of 128, so more than 24 pumps means
    // the kit pumped at least once per page.
    EXPECT_GT(cb.pumps, 24) << "the window ran between the pages";
    EXPECT_TRUE(lineReturned());
    EXPECT_EQ(KitTestLiveStrings(), strings);

    // The information of the connection, by position.
    auto *info = callSlot<IDeviceInfo *>(loader, 13);
    // Each position must return its own value from distinctDevice; positions 12 and 15 are not
    // checked.
    EXPECT_EQ(callSlot<int32_t>(info, 3), 0x1E960A);
    KitString name = callSlot<KitString>(info, 4);
    EXPECT_EQ(narrow(name), "ATmega644P");
    KitFreeString(name);
    KitString text = callSlot<KitString>(info, 5);
    EXPECT_EQ(narrow(text), "IXO-M test loader");
    KitFreeString(text);
    EXPECT_EQ(callSlot<int32_t>(info, 6), 65536);
    EXPECT_EQ(callSlot<int32_t>(info, 7), 64512);
    EXPECT_EQ(callSlot<int32_t>(info, 8), 2048);
    EXPECT_EQ(callSlot<int32_t>(info, 9), 4096);
    EXPECT_EQ(callSlot<int32_t>(info, 10), 0x100);
    EXPECT_EQ(callSlot<int32_t>(info, 11), 128);
    EXPECT_EQ(callSlot<int32_t>(info, 13), 6);
    EXPECT_NE(callSlot<int32_t>(info, 14), 0);
    EXPECT_EQ(callSlot<uint8_t>(info, 16), 0x05);
    info->Release();
    auto *connection = callSlot<IConnectionInfo *>(loader, 12);
    // Zero before any connection, nonzero once one was made.
    EXPECT_NE(callSlot<int32_t>(connection, 8), 0);
    connection->Release();
}

TEST_F(KitUpdate, ProgressLinesAreEvenlySpaced)
{
    struct Case {
        int pages;
        std::vector<std::string> percents;
    };
    const std::vector<std::string> tens{"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%"};
    // Up to ten pages a line is shown per page, rounded half up: 3 pages give 33.3, 66.7 and 100,
    // shown as 33, 67 and 100, and 8 pages give 12.5, shown as 13; more pages show only the tens.
    const Case cases[] = {
        {1, {"100%"}},
        {3, {"33%", "67%", "100%"}},
        {8, {"13%", "25%", "38%", "50%", "63%", "75%", "88%", "100%"}},
        {10, tens},
        {12, tens},
        {25, tens},
    };
    const uint32_t page = distinctDevice().pageSize;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages);
        // The image fills exactly c.pages pages, with a different pattern for each case.
        writeFile("fw.acy", containerBytes(0, pattern(size_t(c.pages) * page, uint32_t(c.pages))));
        cb.log.clear();
        loader->UpdateFirmware(-1, -1);
        ASSERT_TRUE(cb.logHas("Verify OK")) << cb.log.back();
        for (const std::string what : {"Programming FLASH ", "Verifying FLASH "}) {
            std::vector<std::string> shown;
            for (const std::string &l : cb.log)
                if (l.rfind(what, 0) == 0)
                    shown.push_back(l.substr(what.size()));
            EXPECT_EQ(shown, c.percents) << what;
        }
        // The next case starts only once the bootloader has given the line back.
        ASSERT_TRUE(lineReturned());
    }
}

TEST_F(KitUpdate, WrongPasswordLeavesTheFlash)
{
    writeFile("fw.acy", containerBytes(0, pattern(600, 3)));
    // A password other than the emulator's DefaultPassword.
    cb.password = u"00000000000000000000000000000000";
    loader->UpdateFirmware(-1, -1);
    EXPECT_TRUE(cb.logHas("Wrong password")) << cb.log.back();
    // Only the connecting mode is reported before the return to idle.
    EXPECT_EQ(cb.modes, (std::vector<int>{1, 0}));
    EXPECT_EQ(emulator.flash(), flashWith(0, oldApplication));
    EXPECT_EQ(emulator.logins(), 0);
    EXPECT_TRUE(lineReturned());
}

TEST_F(KitUpdate, SilentBootloaderEndsWithinBoundedTime)
{
    writeFile("fw.acy", containerBytes(0, pattern(4000, 5)));
    // Login, information, erase and a few pages are answered; then nothing.
    emulator.setAnswerLimit(6);
    const auto start = Clock::now();
    loader->UpdateFirmware(-1, -1);
    const auto took = Clock::now() - start;
    // The kit's waits are bounded, so a bootloader that stops answering ends the update in well
    // under 3 s.
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_TRUE(cb.logHas("No reply from the bootloader")) << cb.log.back();
    EXPECT_EQ(cb.modes, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(loader->GetMode(), 0);
}

// The window may hold the kit in its message pumping past a reply's time-out, on a busy
// machine too: a reply that came meanwhile answers the command, which is not sent again.
TEST_F(KitUpdate, AReplyThatCameWhileTheWindowHeldTheKitIsTaken)
{
    writeFile("fw.acy", containerBytes(0, pattern(100, 5))); // one page
    cb.timing = {50, 20, 5, 20, 1, 0, 0};                    // replies may take 50 ms
    std::atomic<int> writes{0}, reads{0};
    // Counts the replies to the page write and the page read.
    noisy.rule = [&](std::vector<uint8_t> &chunk) {
        const bool reply = chunk.size() > 1 && chunk[0] == 0x5A;
        writes += reply && chunk[1] == 0x04;
        reads += reply && chunk[1] == 0x05;
    };
    // The line is rebuilt on `noisy` only after the rule is set, since the serving thread reads
    // it.
    line.reset();
    line = std::make_unique<PtyLine>(noisy, dir.path());
    int held = 0;
    // While the mode is 3, each pump sleeps 200 ms, longer than the reply time-out, so replies
    // arrive while the kit is held.
    cb.onPump = [&] {
        if (loader->GetMode() == 3) {
            ++held;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    };
    loader->UpdateFirmware(-1, -1);
    EXPECT_TRUE(cb.logHas("Verify OK")) << cb.log.back();
    EXPECT_FALSE(cb.logHas("failed")) << cb.log.back();
    EXPECT_EQ(emulator.flash(), flashWith(0, pattern(100, 5)));
    EXPECT_GE(held, 4) << "the waits for the erase, the page, its reading and the exit";
    EXPECT_EQ(writes, 1) << "the page was sent once";
    EXPECT_EQ(reads, 1) << "and read once";
    EXPECT_TRUE(lineReturned());
}

TEST_F(KitUpdate, NoBootloaderOnTheLine)
{
    writeFile("fw.acy", containerBytes(0, pattern(100, 5)));
    // A sign text the emulator does not expect, so no greeting is answered.
    cb.signText = u"(OTHER SIGN)";
    cb.timing = {5, 10, 5, 20, 1, 0, 1}; // with the frame trace
    loader->UpdateFirmware(-1, -1);
    EXPECT_TRUE(cb.logHas("No answer from the bootloader")) << cb.log.back();
    // With tracing on, sent frames are logged as TX lines of hex bytes.
    EXPECT_TRUE(cb.logHas("TX 28 4F 54 48 45 52")) << "the sign text, traced";
    EXPECT_EQ(cb.modes, (std::vector<int>{1, 0}));
    EXPECT_EQ(emulator.greetings(), 0);
}

TEST_F(KitUpdate, DisconnectFromACallbackStopsTheUpdate)
{
    writeFile("fw.acy", containerBytes(0, pattern(6000, 11)));
    int pumpsWorking = 0;
    cb.onPump = [&] {
        // The close query of the program: refused while working, Disconnect called.
        if (loader->GetMode() == 3 && ++pumpsWorking == 5)
            loader->Disconnect();
    };
    loader->UpdateFirmware(-1, -1);
    EXPECT_TRUE(cb.logHas("Update stopped"));
    EXPECT_FALSE(cb.logHas("Update failed")) << "a stop asked for is no failure";
    EXPECT_FALSE(cb.logHas("Verify OK"));
    EXPECT_EQ(cb.modes.back(), 0);
    EXPECT_EQ(loader->GetMode(), 0);
    EXPECT_TRUE(lineReturned()) << "the kit told the bootloader it left";
}

TEST_F(KitUpdate, NestedOperationsAreRefused)
{
    writeFile("fw.acy", containerBytes(0, pattern(600, 13)));
    bool nested = false;
    cb.onPump = [&] {
        if (!nested) {
            nested = true;
            // The inner call runs on the first pump, while the outer update is working: it is
            // refused with Busy, the outer one completes, and only one connection is opened.
            loader->UpdateFirmware(-1, -1);
        }
    };
    loader->UpdateFirmware(-1, -1);
    EXPECT_TRUE(cb.logHas("Busy"));
    EXPECT_TRUE(cb.logHas("Verify OK"));
    EXPECT_EQ(cb.connections, 1);
}

TEST_F(KitUpdate, BadContainersEndWithTheReason)
{
    const std::vector<uint8_t> good = containerBytes(0, pattern(700, 17));
    std::vector<uint8_t> flipped = good;
    // Offset 100 lies in the image, past the 16-byte head, so only the checksum catches the flip.
    flipped[100] ^= 0x01;
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    // Dropping 10 bytes removes the checksum and 6 image bytes, so the stated length exceeds what
    // is left.
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
    const struct Case {
        const char *name;
        std::vector<uint8_t> bytes; // empty: no file
        const char *reason;
        std::vector<int> modes;
    } cases[] = {
        {"missing", {}, "Cannot open the container fw.acy", {}},
        {"magic", magic, "fw.acy is not a firmware container", {}},
        {"checksum", flipped, "fw.acy: container checksum error", {}},
        {"truncated", truncated, "container is damaged", {}},
        {"too large", containerBytes(0x100, pattern(64512, 19)), "Firmware too large", {1, 2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first so the missing case really has none.
        std::filesystem::remove("fw.acy");
        if (!c.bytes.empty())
            writeFile("fw.acy", c.bytes);
        cb.log.clear();
        cb.modes.clear();
        cb.connections = 0;
        loader->UpdateFirmware(-1, -1);
        ASSERT_FALSE(cb.log.empty());
        EXPECT_NE(cb.log.back().find(c.reason), std::string::npos) << cb.log.back();
        EXPECT_EQ(cb.modes, c.modes);
        EXPECT_EQ(cb.connections, c.modes.empty() ? 0 : 1);
        EXPECT_EQ(loader->GetMode(), 0);
        // No failing case may touch the old flash.
        EXPECT_EQ(emulator.flash(), flashWith(0, oldApplication));
        EXPECT_TRUE(lineReturned());
    }
}

// A stray reply start with a plausible length looks like the head of a long frame; the
// replies behind it must still be seen, and a retry must not inherit it.
TEST_F(KitUpdate, NoiseOnTheLineDoesNotHideTheReplies)
{
    // 0x5A, a command, a status and a payload length of 4096.
    const std::vector<uint8_t> noise{0x5A, 0x04, 0x00, 0x00, 0x10};
    // Puts the noise ahead of a reply chunk.
    const auto before = [&noise](std::vector<uint8_t> &chunk) { chunk.insert(chunk.begin(), noise.begin(), noise.end()); };
    const auto isReplyTo = [](const std::vector<uint8_t> &chunk, uint8_t cmd) {
        return chunk.size() > 1 && chunk[0] == 0x5A && chunk[1] == cmd;
    };
    const struct Case {
        const char *name;
        std::function<std::function<void(std::vector<uint8_t> &)>()> rule; // a fresh rule with its own count
    } cases[] = {
        {"before the greeting",
         [=] { return [=](std::vector<uint8_t> &c) { if (isReplyTo(c, 0x00)) before(c); }; }},
        {"before the first WRITE reply",
         [=] {
             // `done` is captured by value in a mutable lambda, and c.rule() builds a fresh one
             // per case, so the one-time state never carries over.
             return [=, done = false](std::vector<uint8_t> &c) mutable {
                 if (!done && isReplyTo(c, 0x04)) {
                     done = true;
                     before(c);
                 }
             };
         }},
        {"between all replies", [=] { return [=](std::vector<uint8_t> &c) { before(c); }; }},
        {"in place of the first WRITE reply, then the retry",
         [=] {
             return [=, done = false](std::vector<uint8_t> &c) mutable {
                 if (!done && isReplyTo(c, 0x04)) {
                     done = true;
                     // The first page write's reply is replaced by noise, so the kit must time out
                     // and send again; the real reply to the retry must not be read as the rest of
                     // the noise frame.
                     c = noise;
                 }
             };
         }},
    };
    const std::vector<uint8_t> image = pattern(900, 23);
    writeFile("fw.acy", containerBytes(0, image));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The line is stopped before the flash is reloaded and the rule changed, so the serving
        // thread never sees them half set.
        line.reset();
        emulator.loadFlash(oldApplication);
        noisy.rule = c.rule();
        line = std::make_unique<PtyLine>(noisy, dir.path());
        cb.log.clear();
        cb.modes.clear();
        loader->UpdateFirmware(-1, -1);
        EXPECT_TRUE(cb.logHas("Verify OK")) << cb.log.back();
        EXPECT_FALSE(cb.logHas("failed")) << cb.log.back();
        EXPECT_EQ(cb.modes, (std::vector<int>{1, 2, 3, 0}));
        EXPECT_EQ(emulator.flash(), flashWith(0, image));
        EXPECT_TRUE(lineReturned());
    }
}

} // namespace
