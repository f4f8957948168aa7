// The kit's binary interface: method-table positions, reference counts, string
// ownership, and the serial port object.
#include "KitTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <thread>
#include <poll.h>
#include <unistd.h>

using namespace kittest;

// Only the method-table pointer: no data member may move a position.
static_assert(sizeof(IInterface) == sizeof(void *));
// Each interface type holds nothing but its method-table pointer, so positions are all the other
// side sees.
static_assert(sizeof(IAVRootloader) == sizeof(void *));
static_assert(sizeof(IConnectionInfo) == sizeof(void *));
static_assert(sizeof(IDeviceInfo) == sizeof(void *));
static_assert(sizeof(IKitPort) == sizeof(void *));
static_assert(sizeof(BootloaderCallbacks) == sizeof(void *));
// Seven 32-bit fields and no padding, since GetTimingParameters returns the struct by value
// through the table and both sides must agree on its size.
static_assert(sizeof(KitTimingParameters) == 7 * sizeof(int32_t));

// Positions 0 to 2 are the query and reference methods; each callback from position 3 on is
// reached by its table index alone, and the name FakeCallbacks records in `last` shows which
// method ran.
TEST(KitAbi, CallbackPositionsMatchTheTable)
{
    FakeCallbacks cb;
    callSlot(&cb, 3);
    EXPECT_EQ(cb.last, "ProcessPendingMessages");
    callSlot(&cb, 4);
    EXPECT_EQ(cb.last, "StateChanged");
    // The template arguments are spelled out so the call passes exactly a const char16_t pointer
    // and an int32_t, the types the slot is declared with.
    callSlot<void, BootloaderCallbacks, const char16_t *, int32_t>(&cb, 5, u"line", 0);
    EXPECT_EQ(cb.last, "AppendLogLine");
    ASSERT_EQ(cb.log.size(), 1u);
    EXPECT_EQ(cb.log[0], "line");

    const struct {
        int slot;
        const char *name;
    } texts[] = {{6, "GetSourceFileName"}, {7, "GetExtraFileName"}, {8, "GetContainerFileName"},
                 {9, "AskPassword"}, {10, "GetSignText"}};
    for (const auto &t : texts) {
        // Each text callback hands out a newly allocated kit string; freeing it here keeps the
        // live-string count unchanged for the other tests.
        KitFreeString(callSlot<KitString>(static_cast<BootloaderCallbacks *>(&cb), t.slot));
        EXPECT_EQ(cb.last, t.name) << "position " << t.slot;
    }
    // The cast makes callSlot read the table through the base type, as the kit does; the checked
    // values are the defaults in FakeCallbacks::timing.
    const KitTimingParameters timing = callSlot<KitTimingParameters>(static_cast<BootloaderCallbacks *>(&cb), 11);
    EXPECT_EQ(cb.last, "GetTimingParameters");
    EXPECT_EQ(timing.connectTries, 50);
    EXPECT_EQ(timing.traceFrames, 0);
    // Position 12 opens the port: checked with a real line in KitUpdate.
}

// Reference count traced: open gives 1, a successful QueryInterface adds one (2), Release returns
// 1, a refused query leaves it at 1, AddRef gives 2 and Release 1 again.
TEST(KitAbi, LoaderPositionsAndReferenceCount)
{
    FakeCallbacks cb;
    IAVRootloader *loader = OpenAVRootloader(&cb);
    ASSERT_NE(loader, nullptr);
    cb.loader = loader;

    void *object = nullptr;
    EXPECT_EQ((callSlot<KitResult, IAVRootloader, const GUID &, void **>(loader, 0, IID_IAVRootloader, &object)), KIT_S_OK);
    EXPECT_EQ(object, loader);
    EXPECT_EQ(callSlot<uint32_t>(loader, 2), 1u); // Release of the reference QueryInterface added
    EXPECT_EQ((callSlot<KitResult, IAVRootloader, const GUID &, void **>(loader, 0, IID_IDeviceInfo, &object)),
              KIT_E_NOINTERFACE);
    // A refused query also clears the out pointer, so the caller never holds a stale object.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(callSlot<uint32_t>(loader, 1), 2u);
    EXPECT_EQ(callSlot<uint32_t>(loader, 2), 1u);

    // Position 3 is GetMode; KitTestSetMode changes the mode without calling StateChanged.
    EXPECT_EQ(callSlot<uint8_t>(loader, 3), 0);
    KitTestSetMode(loader, 7);
    EXPECT_EQ(callSlot<uint8_t>(loader, 3), 7);
    EXPECT_TRUE(cb.modes.empty()) << "the test hook reports nothing";

    // Disconnect outside an update ends whatever the kit was doing and reports idle.
    callSlot(loader, 5);
    EXPECT_EQ(loader->GetMode(), 0);
    EXPECT_EQ(cb.modes, std::vector<int>{0});
    // A second Disconnect on an already idle kit must not call StateChanged again.
    callSlot(loader, 5);
    EXPECT_EQ(cb.modes.size(), 1u) << "an idle kit has nothing to report";

    // UpdateFirmware (7) and CompileContainer (8) ask for their files first.
    callSlot<void, IAVRootloader, int32_t, int32_t>(loader, 7, -1, -1);
    EXPECT_TRUE(cb.logHas("Update failed: No container file given"));
    callSlot<void, IAVRootloader, int32_t, int32_t>(loader, 8, -1, -1);
    EXPECT_TRUE(cb.logHas("Compile failed: No HEX file given"));

    // Before any connection the information objects exist and hold zeros.
    auto *connection = callSlot<IConnectionInfo *>(loader, 12);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(callSlot<int32_t>(connection, 8), 0);
    EXPECT_EQ((callSlot<KitResult, IConnectionInfo, const GUID &, void **>(connection, 0, IID_IConnectionInfo, &object)), KIT_S_OK);
    connection->Release();
    connection->Release();
    auto *info = callSlot<IDeviceInfo *>(loader, 13);
    ASSERT_NE(info, nullptr);
    // Positions 4 and 5 return strings, so they are left out of the integer check; position 16
    // returns a single byte.
    for (int slot : {3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
        EXPECT_EQ(callSlot<int32_t>(info, slot), 0) << "position " << slot;
    EXPECT_EQ(callSlot<uint8_t>(info, 16), 0);
    // Even with no device known, the name is an allocated zero-length string, not null, and the
    // caller still frees it.
    KitString name = callSlot<KitString>(info, 4);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(KitStringLength(name), 0u);
    KitFreeString(name);
    info->Release();

    // The pairs above leave one reference, so this Release destroys the loader.
    EXPECT_EQ(loader->Release(), 0u);
}

// KitTestLiveStrings counts kit strings allocated and not yet freed, so each step can be checked
// against `before`.
TEST(KitStrings, LayoutAndOwnership)
{
    const uint32_t before = KitTestLiveStrings();
    KitString s = KitAllocString(u"COM\x00B0", 4);
    ASSERT_NE(s, nullptr);
    uint32_t bytes = 0;
    // The 32-bit word just before the first character holds the length in bytes, not characters: 4
    // UTF-16 units give 8.
    std::memcpy(&bytes, reinterpret_cast<const char *>(s) - 4, 4);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(KitStringLength(s), 4u);
    EXPECT_EQ(std::u16string(s, 4), u"COM\x00B0");
    // A terminating zero follows the last unit and is not part of the length.
    EXPECT_EQ(s[4], 0);
    // A null source with length 3 gives three zero units plus the terminator, which is why four
    // zeros are compared.
    KitString zeros = KitAllocString(nullptr, 3);
    EXPECT_EQ(std::u16string(zeros, 4), std::u16string(4, u'\0'));
    EXPECT_EQ(KitTestLiveStrings(), before + 2);
    KitFreeString(s);
    KitFreeString(zeros);
    // Freeing null is accepted and changes no count.
    KitFreeString(nullptr);
    EXPECT_EQ(KitTestLiveStrings(), before);

    // Strings the callbacks hand to the kit are the kit's to free; texts the kit passes
    // to AppendLogLine stay the kit's; texts the kit returns are the caller's.
    WorkDir dir;
    // The failed update and the compile both take names from the callbacks and log lines; the
    // count returning to `before` shows the kit freed each name it was given and kept its log
    // texts.
    writeFile("bad.acy", std::string("not a container"));
    writeFile("fw.hex", intelHex(0, pattern(40, 1)));
    FakeCallbacks cb;
    cb.containerFile = u"bad.acy";
    IAVRootloader *loader = OpenAVRootloader(&cb);
    cb.loader = loader;
    loader->UpdateFirmware(-1, -1);
    cb.sourceFile = u"fw.hex";
    cb.containerFile = u"fw.acy";
    loader->CompileContainer(-1, -1);
    EXPECT_FALSE(cb.log.empty());
    EXPECT_EQ(KitTestLiveStrings(), before);

    IDeviceInfo *info = loader->GetDeviceInfo();
    KitString name = info->GetDeviceName();
    // The returned name is the caller's: it stays counted until freed here.
    EXPECT_EQ(KitTestLiveStrings(), before + 1);
    KitFreeString(name);
    info->Release();
    loader->Release();
    EXPECT_EQ(KitTestLiveStrings(), before);
}

namespace {

// Counts this process's descriptors whose link target is `path`; an entry whose link cannot be
// read yields an empty path and is not counted.
int openDescriptorsTo(const std::string &path)
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == path)
            ++count;
    }
    return count;
}

// Reads until at least `count` bytes have arrived, waiting up to 2 s for each chunk; silence, end
// of file or an error ends it early, so the result may be shorter.
std::vector<uint8_t> readMaster(int master, size_t count)
{
    std::vector<uint8_t> got;
    uint8_t buffer[256];
    while (got.size() < count) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

} // namespace

// The count of descriptors on the slave shows the port opens exactly one and closes it only on the
// last Release.
TEST(KitPort, OpensTheComNameRawAndClosesWithTheLastReference)
{
    WorkDir dir;
    PtyLine line(dir.path(), 12);
    FakeCallbacks cb;
    // The baseline is taken first because PtyLine itself keeps the slave open.
    const int held = openDescriptorsTo(line.slavePath());

    IKitPort *port = OpenCOM(u"\\\\.\\COM12", &cb);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->IsOpen()) << (cb.log.empty() ? "" : cb.log.back());
    EXPECT_EQ(openDescriptorsTo(line.slavePath()), held + 1);
    // Position 6 takes the line settings; the rate must appear in the master side's terminal
    // settings.
    callSlot<void, IKitPort, int32_t, int32_t, int32_t, int32_t, int32_t>(port, 6, 19200, 0, 8, 0, 0);
    EXPECT_EQ(line.masterLineRate(), 19200);
    EXPECT_EQ(port->GetBaudRate(), 19200);

    // Raw both ways: no CR/LF translation, no XON/XOFF, no echo.
    const std::vector<uint8_t> bytes{0x0D, 0x0A, 0x11, 0x13, 0x00, 0x7F, 0x03, 0xFF, 0x5A};
    // Position 3 writes with a time-out in milliseconds and returns how many bytes it wrote.
    EXPECT_EQ((callSlot<int32_t, IKitPort, const uint8_t *, uint32_t, uint32_t>(port, 3, bytes.data(), uint32_t(bytes.size()), 1000)),
              int32_t(bytes.size()));
    EXPECT_EQ(readMaster(line.master(), bytes.size()), bytes);
    ASSERT_EQ(::write(line.master(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    std::vector<uint8_t> got(32);
    int32_t n = 0, total = 0;
    // A Read can return fewer bytes than asked, so the loop gathers into `got` until all nine
    // arrived or a read returns 0 or -1.
    while (total < int32_t(bytes.size())
           && (n = callSlot<int32_t, IKitPort, uint8_t *, uint32_t, uint32_t>(port, 4, got.data() + total, uint32_t(got.size() - total), 1000)) > 0)
        total += n;
    got.resize(size_t(total));
    EXPECT_EQ(got, bytes);
    // With nothing pending, a short read returns 0 after its time-out rather than an error.
    EXPECT_EQ(port->Read(got.data(), 1, 20), 0) << "nothing more arrived";

    // The extra reference must not close the descriptor; only the Release that reaches 0 does.
    EXPECT_EQ(port->AddRef(), 2u);
    EXPECT_EQ(port->Release(), 1u);
    EXPECT_EQ(openDescriptorsTo(line.slavePath()), held + 1);
    EXPECT_EQ(port->Release(), 0u);
    EXPECT_EQ(openDescriptorsTo(line.slavePath()), held);
}

TEST(KitPort, NamesMapLikeThePrograms)
{
    // Without COM_PORT_DIR, COMn is /dev/ttyS(n-1); the failed open names the device.
    ::unsetenv("COM_PORT_DIR");
    FakeCallbacks cb;
    IKitPort *port = OpenCOM(u"\\\\.\\COM250", &cb);
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->IsOpen());
    // COM250 maps to ttyS249: the number is one less than the COM number.
    EXPECT_TRUE(cb.logHas("/dev/ttyS249")) << (cb.log.empty() ? "" : cb.log.back());
    port->SetLineSettings(9600, 0, 8, 0, 0); // harmless on a closed port
    uint8_t b = 0;
    // Writing to a port that failed to open returns -1.
    EXPECT_EQ(port->Write(&b, 1, 10), -1);
    port->Release();

    WorkDir dir;
    ::setenv("COM_PORT_DIR", dir.path().c_str(), 1);
    cb.log.clear();
    port = OpenCOM(u"\\\\.\\COM3", &cb);
    EXPECT_FALSE(port->IsOpen());
    // With COM_PORT_DIR set the port is looked up as <dir>/COM3, which the fresh folder lacks, so
    // the open fails and names that path.
    EXPECT_TRUE(cb.logHas((dir.path() / "COM3").string()));
    port->Release();
    ::unsetenv("COM_PORT_DIR");
}

TEST(KitPort, OpeningAndPurgeDropOnlyWhatCameIn)
{
    // The last frame a port sent (the bootloader's EXIT, say) may not yet have been taken
    // by the other end when the next opener comes: it must still arrive. More than the
    // other end's terminal holds, so that some is still on its way.
    WorkDir dir;
    PtyLine line(dir.path(), 12);
    FakeCallbacks cb;
    // 6000 bytes exceed what the other end's terminal holds, so part is still pending when the
    // port is released.
    const std::vector<uint8_t> sent(6000, 0xA5);
    IKitPort *port = OpenCOM(u"\\\\.\\COM12", &cb);
    ASSERT_TRUE(port->IsOpen()) << (cb.log.empty() ? "" : cb.log.back());
    ASSERT_EQ(port->Write(sent.data(), uint32_t(sent.size()), 2000), int32_t(sent.size()));
    port->Release();

    // Reopening must not drop the output still queued from the previous opener.
    port = OpenCOM(u"\\\\.\\COM12", &cb);
    ASSERT_TRUE(port->IsOpen());
    const uint8_t stale[] = {1, 2, 3};
    // Three bytes are placed in the port's input, and the loop waits up to 10 s until they are
    // queued there, so Purge has something to drop.
    ASSERT_EQ(::write(line.master(), stale, sizeof stale), ssize_t(sizeof stale));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.waitingForPort() < int(sizeof stale) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(line.waitingForPort(), int(sizeof stale));
    port->Purge();
    uint8_t b = 0;
    EXPECT_EQ(port->Read(&b, 1, 20), 0) << "what came in is dropped";
    // Asking for one byte more makes readMaster run until silence, proving exactly the 6000 sent
    // bytes arrived, none lost and none added.
    EXPECT_EQ(readMaster(line.master(), sent.size() + 1).size(), sent.size()) << "what went out is kept";
    port->Release();
}
