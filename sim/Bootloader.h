#pragma once
// The controller's bootloader as the simulator plays it (line protocol in
// kit/PROTOCOL.md). Idle, it lets every byte pass to the controller; when the sign text
// comes, it takes the line, greets, and then serves the bootloader kit: password, device
// information, erase, page writes and reads. It gives the line back when the kit leaves,
// after a refused password, or when the kit has been silent for the idle time-out.
//
// take() and tick() run in the simulator thread; the other members may be called from
// any thread.
#include "ProtocolExtension.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// What the bootloader reports about its device.
struct BootloaderDevice {
    std::string name = "ATmega644P";
    std::string info = "IXO-M bootloader";
    uint32_t signature = 0x1E960A;
    uint32_t flashSize = 65536;
    uint32_t appFlashSize = 64512; // the last 1 KByte holds the bootloader
    uint32_t eepromSize = 2048;
    uint32_t sramSize = 4096;
    uint32_t sramStart = 0x100;
    uint32_t pageSize = 256;
    uint32_t version = 6;
    bool usesBootSection = true;
    bool oneWire = false;
    // Bit 0 cryptography supported, bit 1 FLASH data must be encrypted,
    // bit 2 EEPROM data must be encrypted.
    uint8_t cryptoFlags = 0x00;
};

class BootloaderEmulator : public ProtocolExtension {
public:
    static constexpr const char *DefaultSignText = "(IXO-M BOOT)";
    static constexpr const char *DefaultPassword = "4F2A9C61D07B3E85A6C41F0D92B7E358";
    static constexpr int DefaultIdleTimeoutMs = 3000;

    BootloaderEmulator();
    explicit BootloaderEmulator(const BootloaderDevice &device);

    bool take(std::deque<uint8_t> &input, int lineRate, std::vector<uint8_t> &reply) override;
    void tick() override;

    // Settings. A new device erases the simulated FLASH.
    void setDevice(const BootloaderDevice &device);
    BootloaderDevice device() const;
    void setPassword(const std::string &password);
    std::string password() const;
    void setSignText(const std::string &sign);
    std::string signText() const;
    // Silence (counted in ticks of about 10 ms) after which the bootloader gives up the line.
    void setIdleTimeoutMs(int ms);
    // After this many further frames the bootloader stops answering (it keeps the line
    // until the idle time-out); a negative count answers for ever.
    void setAnswerLimit(int frames);

    // The application FLASH (appFlashSize bytes, 0xFF where erased).
    std::vector<uint8_t> flash() const;
    // Puts an existing application into the FLASH (the rest erased).
    void loadFlash(const std::vector<uint8_t> &content);

    // True while the bootloader owns the line.
    bool active() const;
    // Connections greeted, sessions logged into (a login repeated within one counts
    // once), and the rate of the last greeting.
    int greetings() const;
    int logins() const;
    int lastLineRate() const;

private:
    void handleFrame(uint8_t cmd, const std::vector<uint8_t> &payload, std::vector<uint8_t> &reply);
    void parseFrames(std::vector<uint8_t> &reply);
    void answer(std::vector<uint8_t> &reply, uint8_t cmd, uint8_t status,
                const std::vector<uint8_t> &payload = {});
    void greet(std::vector<uint8_t> &reply, int lineRate);
    void leave();
    bool findSign(std::deque<uint8_t> &input);

    mutable std::mutex m_;
    BootloaderDevice device_;
    std::string password_ = DefaultPassword;
    std::string sign_ = DefaultSignText;
    int idleTicks_ = DefaultIdleTimeoutMs / 10;
    int answerLimit_ = -1;

    std::vector<uint8_t> flash_;
    bool active_ = false;
    bool loggedIn_ = false;
    int silentTicks_ = 0;
    std::vector<uint8_t> rx_;     // bytes of the line while active
    std::string pendingSign_;     // start of a sign text at the end of the last chunk
    int greetings_ = 0;
    int logins_ = 0;
    int lastLineRate_ = 0;
};

} // namespace sim
