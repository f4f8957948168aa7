// The kit object: firmware update and container compilation.
#include "AVRootloader.h"
#include "BootLink.h"
#include "Container.h"
#include "KitText.h"
#include "RefCounted.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kit {

namespace {

// Recognises the kit's own loader object behind an IAVRootloader pointer.
constexpr GUID IID_KitLoader{0x848BC359, 0xDC04, 0x4CB9, {0x99, 0xDD, 0x96, 0x37, 0xA8, 0x1C, 0x06, 0x38}};

// Decoded by parseInfo from the bootloader's information reply; all fields are zero or empty
// before the first connection.
struct DeviceData {
    uint32_t signature = 0;
    std::u16string name;
    std::u16string info;
    uint32_t flashSize = 0;
    uint32_t appFlashSize = 0;
    uint32_t eepromSize = 0;
    uint32_t sramSize = 0;
    uint32_t sramStart = 0;
    uint32_t pageSize = 0;
    uint32_t version = 0;
    bool usesBootSection = false;
    bool oneWire = false;
    uint8_t cryptoFlags = 0;
};

// A fixed snapshot: a new connection replaces the whole object, so pointers handed out earlier
// keep their old values.
class DeviceInfo final : public RefCounted<IDeviceInfo> {
public:
    explicit DeviceInfo(DeviceData d) : m_d(std::move(d)) {}
    int32_t GetSignature() override { return int32_t(m_d.signature); }
    KitString GetDeviceName() override { return makeString(m_d.name); }
    KitString GetInfoText() override { return makeString(m_d.info); }
    int32_t GetFlashSize() override { return int32_t(m_d.flashSize); }
    int32_t GetAppFlashSize() override { return int32_t(m_d.appFlashSize); }
    int32_t GetEepromSize() override { return int32_t(m_d.eepromSize); }
    int32_t GetSramSize() override { return int32_t(m_d.sramSize); }
    int32_t GetSramStart() override { return int32_t(m_d.sramStart); }
    int32_t GetFlashPageSize() override { return int32_t(m_d.pageSize); }
    int32_t Reserved12() override { return 0; }
    int32_t GetBootloaderVersion() override { return int32_t(m_d.version); }
    int32_t GetUsesBootSection() override { return m_d.usesBootSection ? 1 : 0; }
    int32_t Reserved15() override { return 0; }
    uint8_t GetCryptoFlags() override { return m_d.cryptoFlags; }

private:
    const GUID &ownIid() const override { return IID_IDeviceInfo; }
    DeviceData m_d;
};

class ConnectionInfo final : public RefCounted<IConnectionInfo> {
public:
    explicit ConnectionInfo(bool oneWire) : m_oneWire(oneWire) {}
    int32_t Reserved3() override { return 0; }
    int32_t Reserved4() override { return 0; }
    int32_t Reserved5() override { return 0; }
    int32_t Reserved6() override { return 0; }
    int32_t Reserved7() override { return 0; }
    int32_t IsOneWire() override { return m_oneWire ? 1 : 0; }

private:
    const GUID &ownIid() const override { return IID_IConnectionInfo; }
    bool m_oneWire;
};

// Little-endian read; the caller makes sure that at + 3 is in range, as parseInfo does by checking
// for 32 bytes first.
uint32_t get32(const std::vector<uint8_t> &v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// Appends little-endian: 0x1200 becomes 00 12 00 00.
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// Six 32-bit fields at 0 to 23, 16-bit page size at 24 and version at 26, flag byte at 28 (bit 0
// boot section, bit 1 one-wire), crypto flags at 29. Two texts follow, name then info, each a
// count byte and up to 255 UTF-8 bytes. Anything after the second text is ignored.
DeviceData parseInfo(const std::vector<uint8_t> &p)
{
    if (p.size() < 32)
        throw Failure("Bootloader information is incomplete");
    DeviceData d;
    d.signature = get32(p, 0);
    d.flashSize = get32(p, 4);
    d.appFlashSize = get32(p, 8);
    d.eepromSize = get32(p, 12);
    d.sramSize = get32(p, 16);
    d.sramStart = get32(p, 20);
    d.pageSize = uint32_t(p[24] | p[25] << 8);
    d.version = uint32_t(p[26] | p[27] << 8);
    d.usesBootSection = p[28] & 0x01;
    d.oneWire = p[28] & 0x02;
    d.cryptoFlags = p[29];
    size_t at = 30;
    // Throws if either the count byte or the counted bytes run past the end of the payload.
    auto text = [&](std::u16string &out) {
        if (at >= p.size())
            throw Failure("Bootloader information is incomplete");
        const size_t n = p[at++];
        if (at + n > p.size())
            throw Failure("Bootloader information is incomplete");
        out = toUtf16(std::string(p.begin() + long(at), p.begin() + long(at + n)));
        at += n;
    };
    text(d.name);
    text(d.info);
    return d;
}

// Non-ASCII units become '?', so the sign text stays 7-bit; a surrogate pair becomes two question
// marks.
std::string asciiOf(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

// The loader runs its operations on the caller's thread and lets the host handle messages through
// ProcessPendingMessages. m_busy blocks a second operation that a callback might start, and m_stop
// carries Disconnect's request into the running update. m_device and m_connection each hold one
// reference of the loader's own.
class Loader final : public RefCounted<IAVRootloader> {
public:
    // Starts with empty device data and a connection that is not one-wire, so the getters have
    // objects to return before any connection.
    explicit Loader(BootloaderCallbacks *callbacks)
        : m_cb(callbacks), m_device(new DeviceInfo({})), m_connection(new ConnectionInfo(false))
    {
        if (m_cb)
            m_cb->AddRef();
    }

    // The kit's own IID gives back the concrete Loader, which KitTestSetMode uses; every other IID
    // goes to RefCounted.
    KitResult QueryInterface(const GUID &iid, void **object) override
    {
        if (object && iid == IID_KitLoader) {
            AddRef();
            *object = this;
            return KIT_S_OK;
        }
        return RefCounted::QueryInterface(iid, object);
    }

    uint8_t GetMode() override { return m_mode; }
    void SetUpdateOption(int32_t option) override { m_option = option; }

    // While an update runs, Disconnect only sets the flag that the update checks, and the update
    // returns to idle itself. Otherwise the mode switches to idle, with a notification, unless it
    // is idle already.
    void Disconnect() override
    {
        if (m_busy) {
            m_stop = true; // the running update ends at its next step
            return;
        }
        if (m_mode != KIT_MODE_IDLE)
            setMode(KIT_MODE_IDLE);
    }

    void Reserved6() override {}
    void Reserved9() override {}
    void Reserved10() override {}
    void Reserved11() override {}
    void Reserved14() override {}

    // Both arguments are ignored.
    void UpdateFirmware(int32_t, int32_t) override { runGuarded(&Loader::update); }
    void CompileContainer(int32_t, int32_t) override { runGuarded(&Loader::compile); }

    // Each call adds a reference that the caller must release; after a connection the object
    // returned differs from the one handed out earlier.
    IConnectionInfo *GetConnection() override
    {
        m_connection->AddRef();
        return m_connection;
    }
    IDeviceInfo *GetDeviceInfo() override
    {
        m_device->AddRef();
        return m_device;
    }

    // Sets the mode without calling StateChanged; reached only through KitTestSetMode.
    void testSetMode(uint8_t mode) { m_mode = mode; }

private:
    ~Loader() override
    {
        m_device->Release();
        m_connection->Release();
        if (m_cb)
            m_cb->Release();
    }
    const GUID &ownIid() const override { return IID_IAVRootloader; }

    void log(const std::string &text)
    {
        if (m_cb)
            m_cb->AppendLogLine(toUtf16(text).c_str(), 0);
    }

    // Each change made here notifies the host through StateChanged.
    void setMode(uint8_t mode)
    {
        m_mode = mode;
        if (m_cb)
            m_cb->StateChanged();
    }

    // Without callbacks nothing runs, not even a log line. Every exception from the operation ends
    // here as a log line. The extra reference keeps the loader alive until the flags are reset,
    // even if the host drops its last reference from inside a callback.
    void runGuarded(void (Loader::*operation)())
    {
        if (!m_cb)
            return;
        if (m_busy) {
            log("Busy: another operation of the bootloader kit is running");
            return;
        }
        AddRef(); // the user may release the kit from inside a callback
        m_busy = true;
        m_stop = false;
        try {
            (this->*operation)();
        } catch (const std::exception &e) {
            log(e.what());
        } catch (...) {
            log("Unexpected failure in the bootloader kit");
        }
        m_busy = false;
        m_stop = false;
        Release();
    }

    // Takes ownership of the KitString the host returns and converts it to UTF-8.
    std::string fileName(KitString (BootloaderCallbacks::*getter)())
    {
        return toUtf8(adoptString((m_cb->*getter)()));
    }

    // A Failure is logged with "Compile failed: "; other exceptions reach runGuarded. A 4096-byte
    // image at 0x1000 is logged as "... 4096 bytes from address 0x001000".
    void compile()
    {
        const std::string hexName = fileName(&BootloaderCallbacks::GetSourceFileName);
        const std::string containerName = fileName(&BootloaderCallbacks::GetContainerFileName);
        try {
            if (hexName.empty())
                throw Failure("No HEX file given");
            if (containerName.empty())
                throw Failure("No container file given");
            log("Compiling " + hexName);
            const FirmwareImage image = readIntelHex(hexName);
            writeContainer(containerName, image);
            char where[16];
            std::snprintf(where, sizeof where, "0x%06X", image.address);
            log("Container " + containerName + " written: " + std::to_string(image.bytes.size())
                + " bytes from address " + where);
        } catch (const Failure &e) {
            log(std::string("Compile failed: ") + e.what());
        }
    }

    // The container is read and checked before the password is asked for or the port is opened, so
    // a bad file fails without touching the device. After the port step, any Failure, Stopped
    // included, is logged, the port is released and the mode returns to idle.
    void update()
    {
        const std::string containerName = fileName(&BootloaderCallbacks::GetContainerFileName);
        FirmwareImage image;
        try {
            if (containerName.empty())
                throw Failure("No container file given");
            image = readContainer(containerName);
        } catch (const Failure &e) {
            log(std::string("Update failed: ") + e.what());
            return;
        }
        const std::u16string password = adoptString(m_cb->AskPassword());
        const std::string sign = asciiOf(adoptString(m_cb->GetSignText()));
        const KitTimingParameters timing = sanitizeTiming(m_cb->GetTimingParameters());
        // An empty sign text stops the update before the port is opened, so the mode never leaves
        // idle.
        if (sign.empty()) {
            log("Update failed: no sign text for the bootloader");
            return;
        }

        setMode(KIT_MODE_CONNECTING);
        IKitPort *port = m_cb->OpenConnection();
        // Stopped derives from Failure, so it must be caught first; otherwise a user's stop would
        // be logged as a failed update.
        try {
            if (!port || !port->IsOpen())
                throw Failure("Cannot open the connection to the controller");
            session(*port, timing, sign, password, image);
        } catch (const Stopped &e) {
            log(e.what()); // the user's Disconnect: no failure
        } catch (const Failure &e) {
            log(std::string("Update failed: ") + e.what());
        }
        if (port)
            port->Release();
        setMode(KIT_MODE_IDLE);
    }

    // Runs connect with the sign text, then login with the UTF-8 password, then the information
    // request, then programming and exit. If programming fails, an exit is sent without waiting
    // for an answer, and the failure then continues upward. A failure during connect, login or
    // information sends no exit.
    void session(IKitPort &port, const KitTimingParameters &timing, const std::string &sign,
                 const std::u16string &password, const FirmwareImage &image)
    {
        // The three hooks let BootLink keep the host responsive, see Disconnect's stop flag and
        // write to the log.
        BootLink link(&port, timing,
                      {[this] { m_cb->ProcessPendingMessages(); }, [this] { return bool(m_stop); },
                       [this](const std::string &line) { log(line); }});
        log("Connecting...");
        link.connect(sign);

        const std::string pw = toUtf8(password);
        Reply r = link.command(proto::CmdLogin, std::vector<uint8_t>(pw.begin(), pw.end()));
        if (r.status == proto::StatusRefused)
            throw Failure("Wrong password: the bootloader refused the connection");
        expectOk(r, "Login");

        // 64 + 2 * 255 leaves room for the fixed fields and two texts of up to 255 bytes each.
        r = link.command(proto::CmdInfo, {}, 0, 64 + 2 * 255);
        expectOk(r, "Device information");
        const DeviceData device = parseInfo(r.payload);
        // The new snapshots are in place before setMode, so the host's StateChanged handler
        // already sees the connected device.
        replaceInfo(device);
        setMode(KIT_MODE_CONNECTED);

        try {
            program(link, device, timing, image);
        } catch (const Failure &) {
            link.sendOnly(proto::CmdExit); // the bootloader may still listen
            throw;
        }
        r = link.command(proto::CmdExit, {});
        expectOk(r, "Leaving the bootloader");
    }

    // Checks the device limits, then erases, writes each page that is not blank and, unless option
    // bit 0 is set, reads back and compares every page.
    void program(BootLink &link, const DeviceData &device, const KitTimingParameters &timing,
                 const FirmwareImage &image)
    {
        const uint32_t page = device.pageSize;
        // Limits the page size to 1 to 4096; this also keeps it within the 16-bit length sent with
        // each read.
        if (page == 0 || page > 4096)
            throw Failure("The bootloader reports an unusable page size of " + std::to_string(page));
        // Only bits 0 and 1 together are refused; either bit alone still lets plain pages through.
        if ((device.cryptoFlags & 0x01) && (device.cryptoFlags & 0x02))
            throw Failure("The bootloader takes encrypted FLASH data only");
        // The 64-bit sum cannot wrap. An image at 0x7F00 of 0x200 bytes ends at 0x8100 and is
        // refused when appFlashSize is 0x8000.
        const uint64_t end = uint64_t(image.address) + image.bytes.size();
        if (end > device.appFlashSize)
            throw Failure("Firmware too large: it ends at " + std::to_string(end)
                          + ", the application FLASH has " + std::to_string(device.appFlashSize) + " bytes");

        // Page-aligned copy of the image; the parts outside it stay erased.
        const uint32_t first = image.address / page * page;
        // Page 128, address 0x1010, 300 bytes: end 0x113C, first 0x1000, last 0x1180, a 384-byte
        // buffer of three pages with the image at offset 16. An empty image at an aligned address
        // gives zero pages, so only the erase runs.
        const uint32_t last = uint32_t((end + page - 1) / page * page);
        std::vector<uint8_t> pages(last - first, 0xFF);
        std::copy(image.bytes.begin(), image.bytes.end(), pages.begin() + (image.address - first));
        const uint32_t count = (last - first) / page;
        // Blank pages are skipped when writing because the erase already leaves them at 0xFF.
        auto isBlank = [&](uint32_t i) {
            for (uint32_t k = 0; k < page; ++k)
                if (pages[i * page + k] != 0xFF)
                    return false;
            return true;
        };

        setMode(KIT_MODE_WORKING);
        log("Erasing FLASH");
        // The erase timeout is given in 100 ms units and is passed on in milliseconds.
        expectOk(link.command(proto::CmdErase, {}, timing.eraseTimeout100ms * 100), "Erase");

        Progress programming(*this, "Programming FLASH", count);
        for (uint32_t i = 0; i < count; ++i) {
            // Lets the host deliver a Disconnect, whose flag checkStop then reads before the next
            // page.
            m_cb->ProcessPendingMessages();
            link.checkStop();
            if (!isBlank(i)) {
                std::vector<uint8_t> payload;
                // The write payload is the page address as four little-endian bytes, followed by
                // the whole page.
                put32(payload, first + i * page);
                payload.insert(payload.end(), pages.begin() + long(i * page), pages.begin() + long((i + 1) * page));
                expectOk(link.command(proto::CmdWrite, payload), "Programming");
                // The optional pause follows only pages that were actually written.
                if (timing.pageDelayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(timing.pageDelayMs));
            }
            programming.step(i + 1);
        }

        // Bit 0 of the option set by SetUpdateOption skips verification.
        if (!(m_option & 0x01)) {
            Progress verifying(*this, "Verifying FLASH", count);
            for (uint32_t i = 0; i < count; ++i) {
                m_cb->ProcessPendingMessages();
                link.checkStop();
                const uint32_t address = first + i * page;
                std::vector<uint8_t> payload;
                put32(payload, address);
                // The read request is the address followed by the page length as 16 bits,
                // little-endian.
                payload.push_back(uint8_t(page));
                payload.push_back(uint8_t(page >> 8));
                // Blank pages are read back too and must come back as all 0xFF.
                const Reply r = link.command(proto::CmdRead, payload, 0, page);
                expectOk(r, "Verify");
                // A reply of the wrong length counts as a mismatch, just like differing bytes.
                if (r.payload.size() != page
                    || !std::equal(r.payload.begin(), r.payload.end(), pages.begin() + long(i * page))) {
                    char where[16];
                    std::snprintf(where, sizeof where, "0x%06X", address);
                    throw Failure(std::string("Verify failed in the page at ") + where);
                }
                verifying.step(i + 1);
            }
            log("Verify OK");
        }
        log("Firmware programmed: " + std::to_string(image.bytes.size()) + " bytes");
    }

    // Progress lines at even steps: ten of them (10% ... 100%), or one a page when
    // there are fewer than ten pages. Line k of n is due at page ceil(k * total / n).
    class Progress {
    public:
        // A total of 0 counts as 1 to avoid dividing by zero; there are at most ten lines.
        Progress(Loader &loader, std::string what, uint32_t total)
            : m_loader(loader), m_what(std::move(what)), m_total(total ? total : 1),
              m_lines(std::min<uint32_t>(m_total, 10)) {}
        void step(uint32_t done)
        {
            // Total 25: done 3 gives k 1 and ceil(25 / 10) = 3, so 10% is shown; done 4 gives k 1
            // again and nothing is shown; done 5 gives k 2 and 20%. With three pages, lines read
            // 33%, 67% and 100%.
            const uint64_t k = uint64_t(done) * m_lines / m_total;
            if (k == 0 || k <= m_shown || (k * m_total + m_lines - 1) / m_lines != done)
                return;
            m_shown = k;
            const uint64_t percent = (k * 200 + m_lines) / (2 * m_lines); // rounded
            m_loader.log(m_what + " " + std::to_string(percent) + "%");
        }

    private:
        Loader &m_loader;
        std::string m_what;
        uint32_t m_total;
        uint32_t m_lines;
        uint64_t m_shown = 0;
    };

    // Turns any status other than OK into a Failure naming the step; unknown statuses show their
    // number.
    static void expectOk(const Reply &r, const char *what)
    {
        switch (r.status) {
        case proto::StatusOk: return;
        case proto::StatusNotLoggedIn: throw Failure(std::string(what) + ": the bootloader wants the password first");
        case proto::StatusRefused: throw Failure(std::string(what) + ": refused by the bootloader");
        case proto::StatusRange: throw Failure(std::string(what) + ": address outside the application FLASH");
        default: throw Failure(std::string(what) + ": the bootloader answered error " + std::to_string(r.status));
        }
    }

    // Both new objects are made before the old ones are released, so a failed allocation leaves
    // the old pair in place.
    void replaceInfo(const DeviceData &device)
    {
        auto *info = new DeviceInfo(device);
        auto *connection = new ConnectionInfo(device.oneWire);
        m_device->Release();
        m_connection->Release();
        m_device = info;
        m_connection = connection;
    }

    // May be null; then runGuarded does nothing and logging is skipped.
    BootloaderCallbacks *m_cb;
    IDeviceInfo *m_device;
    IConnectionInfo *m_connection;
    uint8_t m_mode = KIT_MODE_IDLE;
    // Only bit 0 is read, to skip verification.
    int32_t m_option = 0;
    bool m_busy = false;
    bool m_stop = false;
};

} // namespace

} // namespace kit

// The caller holds the one reference; allocation failure gives nullptr. Null callbacks are
// accepted, but operations then do nothing.
extern "C" KIT_API IAVRootloader *OpenAVRootloader(BootloaderCallbacks *callbacks)
{
    try {
        return new kit::Loader(callbacks);
    } catch (...) {
        return nullptr;
    }
}

// Acts only on the kit's own Loader, reached through its private IID; the reference that
// QueryInterface adds is released here. Any other IAVRootloader is left untouched.
extern "C" KIT_API void KitTestSetMode(IAVRootloader *loader, uint8_t mode)
{
    if (!loader)
        return;
    void *object = nullptr;
    if (loader->QueryInterface(kit::IID_KitLoader, &object) == KIT_S_OK && object) {
        auto *own = static_cast<kit::Loader *>(object);
        own->testSetMode(mode);
        own->Release();
    }
}
