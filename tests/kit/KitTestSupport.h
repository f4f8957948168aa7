#pragma once
// Helpers of the kit's tests: a fake user of the kit, a pseudo-terminal served by a
// protocol extension, temporary working folders, HEX and container builders.
#include "AVRootloader.h"
#include "FirmwareFiles.h"
#include "ProtocolExtension.h"
#include "Pty.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kittest {

// Calls the method at a position of an object's method table, as the other side of
// the binary interface does.
template <typename R = void, typename T, typename... A>
R callSlot(T *object, int slot, A... args)
{
    using Fn = R (*)(T *, A...);
    void **table = *reinterpret_cast<void ***>(object);
    return reinterpret_cast<Fn>(table[slot])(object, args...);
}

std::string narrow(const char16_t *text);
std::u16string widen(const std::string &text);
KitString kitString(const std::u16string &text);

// The kit's user, as the service program plays it, with a record of what the kit did.
class FakeCallbacks : public BootloaderCallbacks {
public:
    std::u16string sourceFile;
    std::u16string containerFile;
    std::u16string password;
    std::u16string signText = u"(IXO-M BOOT)";
    KitTimingParameters timing{50, 20, 25, 20, 1, 0, 0};
    std::u16string portName = u"\\\\.\\COM7";
    int32_t baudRate = 38400;
    IAVRootloader *loader = nullptr;
    std::function<void()> onPump; // runs inside ProcessPendingMessages

    std::vector<std::string> log;
    std::vector<int> modes; // GetMode at each StateChanged
    int pumps = 0;
    int connections = 0;
    std::string last; // name of the callback called last

    bool logHas(const std::string &part) const;

    KitResult QueryInterface(const GUID &iid, void **object) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    void ProcessPendingMessages() override;
    void StateChanged() override;
    void AppendLogLine(const char16_t *text, int32_t) override;
    KitString GetSourceFileName() override;
    KitString GetExtraFileName() override;
    KitString GetContainerFileName() override;
    KitString AskPassword() override;
    KitString GetSignText() override;
    KitTimingParameters GetTimingParameters() override;
    IKitPort *OpenConnection() override;
};

// A fresh temporary folder that is the current directory while the object lives.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

// A pseudo-terminal whose master side a thread serves with a protocol extension, as
// the simulator does. The slave is reachable as COM<n> through COM_PORT_DIR.
class PtyLine {
public:
    PtyLine(sim::ProtocolExtension &extension, const std::filesystem::path &dir, int comNumber = 7);
    explicit PtyLine(const std::filesystem::path &dir, int comNumber = 7); // no thread: the test reads the master
    ~PtyLine();
    int master() const { return m_pty.master(); }
    const std::string &slavePath() const { return m_pty.slavePath(); }
    int masterLineRate() const { return m_pty.lineRate(); }
    int waitingForPort() const { return m_pty.waitingForPort(); } // sent, not yet read by the kit

private:
    void open(const std::filesystem::path &dir, int comNumber);
    void serve();

    sim::ProtocolExtension *m_extension = nullptr;
    testsupport::Pty m_pty; // holds the slave, so that the master sees no hang-up between the kit's opens
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

using sim::hexRecord;
using sim::intelHex;
using sim::pattern;
uint32_t crc32(const std::vector<uint8_t> &data);
// A container as the kit's format describes it.
std::vector<uint8_t> containerBytes(uint32_t address, const std::vector<uint8_t> &image);
void writeFile(const std::filesystem::path &path, const std::string &text);
void writeFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> readFile(const std::filesystem::path &path);

} // namespace kittest
