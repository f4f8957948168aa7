#pragma once
// The kit's end of the bootloader line protocol (see PROTOCOL.md): the sign-text
// handshake, command frames with CRC, replies, time-outs and retries.
#include "AVRootloader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

namespace proto {
inline constexpr uint8_t RequestStart = 0xA5;
inline constexpr uint8_t ReplyStart = 0x5A;
inline constexpr uint8_t CmdHello = 0x00;
inline constexpr uint8_t CmdLogin = 0x01;
inline constexpr uint8_t CmdInfo = 0x02;
inline constexpr uint8_t CmdErase = 0x03;
inline constexpr uint8_t CmdWrite = 0x04;
inline constexpr uint8_t CmdRead = 0x05;
inline constexpr uint8_t CmdExit = 0x06;
inline constexpr uint8_t StatusOk = 0x00;
inline constexpr uint8_t StatusCrcError = 0x01;
inline constexpr uint8_t StatusNotLoggedIn = 0x02;
inline constexpr uint8_t StatusRefused = 0x03;
inline constexpr uint8_t StatusRange = 0x04;
inline constexpr uint8_t StatusUnknown = 0x05;
inline constexpr uint8_t Version = 1;
inline constexpr size_t MaxPayload = 4096 + 8;

uint16_t crc16(const uint8_t *data, size_t count, uint16_t crc = 0xFFFF);
} // namespace proto

struct Reply {
    uint8_t command = 0;
    uint8_t status = 0;
    std::vector<uint8_t> payload;
};

// Timing with the kit's fallbacks applied and bounds enforced.
KitTimingParameters sanitizeTiming(const KitTimingParameters &t);

class BootLink {
public:
    struct Hooks {
        std::function<void()> pump;                    // lets the user's window run
        std::function<bool()> stopRequested;           // Disconnect was called
        std::function<void(const std::string &)> log;  // trace lines
    };

    BootLink(IKitPort *port, const KitTimingParameters &timing, Hooks hooks);

    // Sends the sign text until the bootloader greets; throws Failure when it never does.
    void connect(const std::string &signText);
    // One command with its reply; repeats on a missing or damaged reply. Throws Failure
    // when no good reply comes, Stopped when Disconnect was called meanwhile.
    Reply command(uint8_t cmd, const std::vector<uint8_t> &payload, int extraTimeoutMs = 0,
                  size_t expectedReplyPayload = 0);
    // Sends a command without waiting for its reply (used when leaving after a failure).
    void sendOnly(uint8_t cmd);

    void checkStop();

private:
    int lineTimeMs(size_t bytes) const;
    void send(const std::vector<uint8_t> &bytes);
    bool waitReply(uint8_t cmd, int timeoutMs, Reply &reply);
    // Reads what the port gives within the time (0: what is there now) into m_rx; the
    // count of bytes that came. Throws Failure when the line is gone.
    size_t receive(uint32_t timeoutMs);
    enum class Candidate { Incomplete, Invalid, Valid };
    // The frame that starts at m_rx[i]; total is its length when it is complete.
    Candidate candidateAt(size_t i, size_t &total) const;
    bool extractReply(Reply &reply);
    void trace(const char *direction, const std::vector<uint8_t> &bytes);

    IKitPort *m_port;
    KitTimingParameters m_timing;
    Hooks m_hooks;
    std::vector<uint8_t> m_rx;
};

} // namespace kit
