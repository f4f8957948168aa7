// The kit's frame parser within a whole firmware update. The kit talks to the simulated
// bootloader through a port of this target; the input is a script that damages the
// bootloader's replies on their way (noise before them, bytes flipped, replies dropped or
// replaced, reads cut into pieces). A read with nothing to give, three times over, is a
// lost line, so that no input waits out the kit's time-outs. Whatever the line does, the
// update ends idle and the kit gives its port back.
#include "AVRootloader.h"
#include "Bootloader.h"
#include "FuzzSupport.h"
#include "KitTestSupport.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace {

class Script {
public:
    Script(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_pos >= m_size; }
    uint8_t next() { return done() ? 0 : m_data[m_pos++]; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class ScriptedPort : public IKitPort {
public:
    ScriptedPort(sim::BootloaderEmulator &bootloader, Script &script) : m_bootloader(bootloader), m_script(script) {}

    KitResult QueryInterface(const GUID &iid, void **object) override
    {
        if (iid == IID_IKitPort || iid == IID_IInterface) {
            *object = this;
            AddRef();
            return KIT_S_OK;
        }
        *object = nullptr;
        return KIT_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_references; }
    uint32_t Release() override { return --m_references; } // lives on the target's stack

    int32_t Write(const uint8_t *data, uint32_t count, uint32_t) override
    {
        m_input.insert(m_input.end(), data, data + count);
        std::vector<uint8_t> reply;
        if (!m_bootloader.take(m_input, m_baud, reply))
            m_input.clear();
        if (!reply.empty())
            damage(reply);
        m_pending.insert(m_pending.end(), reply.begin(), reply.end());
        return int32_t(count);
    }
    int32_t Read(uint8_t *buffer, uint32_t capacity, uint32_t) override
    {
        if (m_pending.empty())
            return ++m_idleReads > 2 ? -1 : 0;
        m_idleReads = 0;
        size_t n = std::min<size_t>(capacity, m_pending.size());
        if (!m_script.done())
            n = std::min<size_t>(n, size_t(m_script.next() % 64) + 1);
        std::copy_n(m_pending.begin(), n, buffer);
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(n));
        return int32_t(n);
    }
    void Purge() override
    {
        m_pending.clear();
        m_input.clear();
    }
    void SetLineSettings(int32_t baudRate, int32_t, int32_t, int32_t, int32_t) override { m_baud = baudRate; }
    int32_t IsOpen() override { return 1; }
    int32_t GetBaudRate() override { return m_baud; }

    uint32_t references() const { return m_references; }

private:
    void damage(std::vector<uint8_t> &reply)
    {
        if (m_script.done())
            return;
        switch (m_script.next() % 8) {
        case 4: { // noise before the reply
            std::vector<uint8_t> noise(m_script.next() % 16);
            for (uint8_t &b : noise)
                b = m_script.next();
            reply.insert(reply.begin(), noise.begin(), noise.end());
            break;
        }
        case 5: // lost
            reply.clear();
            break;
        case 6: { // one byte flipped
            const size_t at = m_script.next() % reply.size();
            reply[at] ^= uint8_t(m_script.next() | 1);
            break;
        }
        case 7: // replaced by bytes of the script
            reply.resize(m_script.next() % 64);
            for (uint8_t &b : reply)
                b = m_script.next();
            break;
        default: // as it was sent
            break;
        }
    }

    sim::BootloaderEmulator &m_bootloader;
    Script &m_script;
    std::deque<uint8_t> m_input;
    std::deque<uint8_t> m_pending;
    int m_baud = 38400;
    int m_idleReads = 0;
    uint32_t m_references = 0;
};

class Callbacks : public kittest::FakeCallbacks {
public:
    IKitPort *port = nullptr;
    IKitPort *OpenConnection() override
    {
        ++connections;
        port->AddRef();
        return port;
    }
};

} // namespace

namespace {
std::u16string containerPath;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A container of three pages and a bit, at address 0.
    const std::filesystem::path path = fuzz::WorkFolder().toStdString() + "/fw.acy";
    kittest::writeFile(path, kittest::containerBytes(0, kittest::pattern(400, 5)));
    containerPath = kittest::widen(path.string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Script script(data, size);
    sim::BootloaderEmulator bootloader;
    ScriptedPort port(bootloader, script);
    Callbacks cb;
    cb.port = &port;
    cb.containerFile = containerPath;
    cb.password = kittest::widen(sim::BootloaderEmulator::DefaultPassword);
    cb.timing = KitTimingParameters{2, 5, 1, 1, 1, 0, 1};
    IAVRootloader *loader = OpenAVRootloader(&cb);
    cb.loader = loader;
    loader->UpdateFirmware(-1, -1);
    if (loader->GetMode() != 0 || cb.modes.empty() || cb.modes.back() != 0)
        __builtin_trap(); // an update always ends idle
    if (port.references() != 0)
        __builtin_trap(); // the kit released its port
    loader->Release();
    return 0;
}
