/*
 * Plays the controller's bootloader on the simulated line. While idle, it watches incoming chunks
 * for the sign text, even one split across two chunks, and on finding it takes the line and
 * greets. While active, take() appends every byte to rx_, and parseFrames() cuts out checksummed
 * request frames and hands each valid one to handleFrame(); answer() appends the replies to the
 * caller's buffer. The session state is shared by these steps and by tick(); it holds the active
 * and logged-in flags, the silence count and the answer limit, and tick() ends the session after
 * the idle time. Every public member except the constructors locks m_.
 */
#include "Bootloader.h"

#include <algorithm>

namespace sim {

namespace {

// A request frame is the start byte, the command, a 16-bit little-endian payload length, the
// payload and a 16-bit little-endian CRC; a reply has a status byte after the command.
constexpr uint8_t RequestStart = 0xA5;
constexpr uint8_t ReplyStart = 0x5A;
constexpr uint8_t CmdHello = 0x00, CmdLogin = 0x01, CmdInfo = 0x02, CmdErase = 0x03,
                  CmdWrite = 0x04, CmdRead = 0x05, CmdExit = 0x06;
constexpr uint8_t StatusOk = 0x00, StatusCrcError = 0x01, StatusNotLoggedIn = 0x02,
                  StatusRefused = 0x03, StatusRange = 0x04, StatusUnknown = 0x05;
constexpr uint8_t ProtocolVersion = 1;
// parseFrames treats a start byte that announces a longer payload as noise, and a read asking for
// more bytes is refused.
constexpr size_t MaxPayload = 4096 + 8;

// Computes a CRC-16 most significant bit first, with polynomial 0x1021, initial value 0xFFFF and
// no final XOR.
uint16_t crc16(const uint8_t *data, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= uint16_t(data[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Reads a little-endian 32-bit value; callers check the payload size first, so at + 3 lies inside
// v.
uint32_t get32(const std::vector<uint8_t> &v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// Writes one length byte and then the characters, so a text longer than 255 characters is cut to
// 255.
void putText(std::vector<uint8_t> &v, const std::string &s)
{
    const size_t n = std::min<size_t>(s.size(), 255);
    v.push_back(uint8_t(n));
    v.insert(v.end(), s.begin(), s.begin() + long(n));
}

} // namespace

BootloaderEmulator::BootloaderEmulator() : BootloaderEmulator(BootloaderDevice{}) {}

// The application FLASH starts fully erased, as appFlashSize bytes of 0xFF.
BootloaderEmulator::BootloaderEmulator(const BootloaderDevice &device)
    : device_(device), flash_(device.appFlashSize, 0xFF)
{
}

void BootloaderEmulator::answer(std::vector<uint8_t> &reply, uint8_t cmd, uint8_t status,
                                const std::vector<uint8_t> &payload)
{
    // reply may already hold answers to earlier frames of the same chunk, so the CRC covers only
    // this answer, from its command byte to the end of its payload.
    const size_t start = reply.size();
    reply.push_back(ReplyStart);
    reply.push_back(cmd);
    reply.push_back(status);
    reply.push_back(uint8_t(payload.size()));
    reply.push_back(uint8_t(payload.size() >> 8));
    reply.insert(reply.end(), payload.begin(), payload.end());
    const uint16_t crc = crc16(reply.data() + start + 1, reply.size() - start - 1);
    reply.push_back(uint8_t(crc));
    reply.push_back(uint8_t(crc >> 8));
}

void BootloaderEmulator::greet(std::vector<uint8_t> &reply, int lineRate)
{
    // A sign text (re)starts the session: the password is asked again.
    active_ = true;
    loggedIn_ = false;
    silentTicks_ = 0;
    ++greetings_;
    lastLineRate_ = lineRate;
    // The greeting's payload is the single protocol version byte.
    answer(reply, CmdHello, StatusOk, {ProtocolVersion});
}

// Drops the unparsed bytes and any half-seen sign text, so only a fresh sign text can start the
// next session.
void BootloaderEmulator::leave()
{
    active_ = false;
    loggedIn_ = false;
    rx_.clear();
    pendingSign_.clear();
}

// Finds a sign text in one of three ways: whole inside this chunk, which removes it and every byte
// before it; completing a start remembered from the last chunk; or else remembering this chunk's
// tail for the next call. Example: a chunk ending in "(IXO" stores that tail, and a next chunk
// beginning "-M BOOT)" completes the default sign.
bool BootloaderEmulator::findSign(std::deque<uint8_t> &input)
{
    // With an empty sign text nothing is ever found, so the bootloader stays idle.
    if (sign_.empty())
        return false;
    const auto it = std::search(input.begin(), input.end(), sign_.begin(), sign_.end());
    if (it != input.end()) {
        input.erase(input.begin(), it + long(sign_.size()));
        pendingSign_.clear();
        return true;
    }
    // The rest of a sign text whose start came with the last chunk.
    if (!pendingSign_.empty()) {
        const std::string rest = sign_.substr(pendingSign_.size());
        if (input.size() >= rest.size() && std::equal(rest.begin(), rest.end(), input.begin())) {
            input.erase(input.begin(), input.begin() + long(rest.size()));
            pendingSign_.clear();
            return true;
        }
    }
    // Remember the longest tail of this chunk that starts a sign text.
    pendingSign_.clear();
    // Tails stop one byte short of the sign's length, since a whole sign would already have been
    // found by the search above.
    for (size_t n = std::min(input.size(), sign_.size() - 1); n > 0; --n) {
        if (std::equal(input.end() - long(n), input.end(), sign_.begin())) {
            pendingSign_ = sign_.substr(0, n);
            break;
        }
    }
    return false;
}

// While idle and no sign text completes, it returns false and leaves input untouched for the
// caller. Once active, it consumes the whole chunk and returns true.
bool BootloaderEmulator::take(std::deque<uint8_t> &input, int lineRate, std::vector<uint8_t> &reply)
{
    std::lock_guard lock(m_);
    if (!active_) {
        if (!findSign(input))
            return false;
        if (answerLimit_ != 0) {
            greet(reply, lineRate);
        } else {
            active_ = true; // a hung bootloader: it holds the line and says nothing
            silentTicks_ = 0;
        }
    }
    rx_.insert(rx_.end(), input.begin(), input.end());
    input.clear();
    // Each chunk restarts the silence count, so tick() ends a session only after the idle time
    // passes with no input.
    silentTicks_ = 0;
    // Sign texts repeated by the kit while it waited for the greeting come here as
    // bytes between frames; a whole one restarts the session.
    parseFrames(reply);
    return true;
}

// Scans rx_ from i, skipping noise bytes and whole sign texts between frames. It stops at an
// incomplete frame, so the rest waits for the next chunk.
void BootloaderEmulator::parseFrames(std::vector<uint8_t> &reply)
{
    size_t i = 0;
    while (active_ && i < rx_.size()) {
        if (rx_[i] != RequestStart) {
            if (!sign_.empty() && rx_.size() - i >= sign_.size()
                && std::equal(sign_.begin(), sign_.end(), rx_.begin() + long(i))) {
                i += sign_.size();
                if (answerLimit_ != 0)
                    greet(reply, lastLineRate_);
                continue;
            }
            ++i;
            continue;
        }
        // Fewer than four bytes cannot yet give the length, so the frame waits.
        if (rx_.size() - i < 4)
            break;
        const size_t len = size_t(rx_[i + 2]) | size_t(rx_[i + 3]) << 8;
        // A length that is too large means this was not a frame start, so one byte is skipped and
        // the search goes on.
        if (len > MaxPayload) {
            ++i;
            continue;
        }
        // Example: a 6-byte payload needs 4 + 6 + 2 = 12 bytes from i.
        if (rx_.size() - i < 4 + len + 2)
            break;
        // The checksum covers the command, both length bytes and the payload, which is 3 + len
        // bytes from i + 1.
        const uint16_t crc = crc16(&rx_[i + 1], 3 + len);
        const uint16_t got = uint16_t(rx_[i + 4 + len] | rx_[i + 5 + len] << 8);
        const uint8_t cmd = rx_[i + 1];
        // On a checksum error only the start byte is skipped, so a real frame that begins inside
        // the bad one is still found.
        if (crc != got) {
            if (answerLimit_ != 0)
                answer(reply, cmd, StatusCrcError);
            ++i;
            continue;
        }
        const std::vector<uint8_t> payload(rx_.begin() + long(i + 4), rx_.begin() + long(i + 4 + len));
        i += 4 + len + 2;
        if (answerLimit_ == 0)
            continue; // a bootloader that has stopped answering
        // A positive limit counts down once per answered frame; a negative one never changes.
        if (answerLimit_ > 0)
            --answerLimit_;
        handleFrame(cmd, payload, reply);
    }
    // If handleFrame ended the session, leave() has already cleared rx_ and dropped any bytes
    // after that frame, so only a session that is still active removes the parsed prefix.
    if (active_)
        rx_.erase(rx_.begin(), rx_.begin() + long(std::min(i, rx_.size())));
}

// Exit and login need no prior login, and the four memory commands do. Any other command code, the
// hello code included, gets StatusUnknown even before the login check.
void BootloaderEmulator::handleFrame(uint8_t cmd, const std::vector<uint8_t> &payload,
                                     std::vector<uint8_t> &reply)
{
    if (cmd == CmdExit) {
        answer(reply, cmd, StatusOk);
        leave();
        return;
    }
    if (cmd == CmdLogin) {
        const std::string given(payload.begin(), payload.end());
        // A wrong password both refuses and ends the session, so only a new sign text starts
        // another one.
        if (given != password_) {
            answer(reply, cmd, StatusRefused);
            leave();
            return;
        }
        // A kit that took the reply for lost sends the login again: the same session.
        if (!loggedIn_)
            ++logins_;
        loggedIn_ = true;
        answer(reply, cmd, StatusOk);
        return;
    }
    if (cmd != CmdInfo && cmd != CmdErase && cmd != CmdWrite && cmd != CmdRead) {
        answer(reply, cmd, StatusUnknown);
        return;
    }
    if (!loggedIn_) {
        answer(reply, cmd, StatusNotLoggedIn);
        return;
    }
    // The device's page size sets the write unit; the info reply reports only its low 16 bits.
    const uint32_t page = device_.pageSize;
    switch (cmd) {
    // The info payload holds six 32-bit little-endian values (signature, FLASH, application FLASH,
    // EEPROM and SRAM sizes, SRAM start). These are followed by page size and version as 16-bit
    // values, a flag byte (bit 0 boot section, bit 1 one-wire), the crypto flags, and the name and
    // info texts.
    case CmdInfo: {
        std::vector<uint8_t> p;
        put32(p, device_.signature);
        put32(p, device_.flashSize);
        put32(p, device_.appFlashSize);
        put32(p, device_.eepromSize);
        put32(p, device_.sramSize);
        put32(p, device_.sramStart);
        p.push_back(uint8_t(page));
        p.push_back(uint8_t(page >> 8));
        p.push_back(uint8_t(device_.version));
        p.push_back(uint8_t(device_.version >> 8));
        p.push_back(uint8_t((device_.usesBootSection ? 0x01 : 0) | (device_.oneWire ? 0x02 : 0)));
        p.push_back(device_.cryptoFlags);
        putText(p, device_.name);
        putText(p, device_.info);
        answer(reply, cmd, StatusOk, p);
        return;
    }
    case CmdErase:
        // Erase clears the whole application FLASH at once, not page by page.
        std::fill(flash_.begin(), flash_.end(), 0xFF);
        answer(reply, cmd, StatusOk);
        return;
    case CmdWrite: {
        // A write carries a 4-byte address plus exactly one page, so with the default 256-byte
        // page its payload is 260 bytes.
        if (payload.size() != 4 + size_t(page) || page == 0) {
            answer(reply, cmd, StatusRange);
            return;
        }
        const uint32_t address = get32(payload, 0);
        // The address must be page-aligned and the page must fit: with appFlashSize 64512 and a
        // 256-byte page, address 64256 is accepted and 64512 is refused. The 64-bit sum keeps a
        // large address from wrapping past the check.
        if (address % page != 0 || uint64_t(address) + page > flash_.size()) {
            answer(reply, cmd, StatusRange);
            return;
        }
        std::copy(payload.begin() + 4, payload.end(), flash_.begin() + long(address));
        answer(reply, cmd, StatusOk);
        return;
    }
    case CmdRead: {
        // A read carries a 32-bit address and a 16-bit count; unlike a write, it needs no
        // alignment, and a zero count returns an empty payload.
        if (payload.size() != 6) {
            answer(reply, cmd, StatusRange);
            return;
        }
        const uint32_t address = get32(payload, 0);
        const uint32_t count = uint32_t(payload[4] | payload[5] << 8);
        if (count > MaxPayload || uint64_t(address) + count > flash_.size()) {
            answer(reply, cmd, StatusRange);
            return;
        }
        answer(reply, cmd, StatusOk,
               std::vector<uint8_t>(flash_.begin() + long(address), flash_.begin() + long(address + count)));
        return;
    }
    }
}

// Counts ticks only while active; with the default 300 ticks, the line is released after 300 calls
// with no chunk in between.
void BootloaderEmulator::tick()
{
    std::lock_guard lock(m_);
    if (active_ && ++silentTicks_ >= idleTicks_)
        leave();
}

// A new device resizes the FLASH to its appFlashSize and erases it, but does not end a session in
// progress.
void BootloaderEmulator::setDevice(const BootloaderDevice &device)
{
    std::lock_guard lock(m_);
    device_ = device;
    flash_.assign(device.appFlashSize, 0xFF);
}

BootloaderDevice BootloaderEmulator::device() const
{
    std::lock_guard lock(m_);
    return device_;
}

void BootloaderEmulator::setPassword(const std::string &password)
{
    std::lock_guard lock(m_);
    password_ = password;
}

std::string BootloaderEmulator::password() const
{
    std::lock_guard lock(m_);
    return password_;
}

void BootloaderEmulator::setSignText(const std::string &sign)
{
    std::lock_guard lock(m_);
    sign_ = sign;
    pendingSign_.clear();
}

std::string BootloaderEmulator::signText() const
{
    std::lock_guard lock(m_);
    return sign_;
}

void BootloaderEmulator::setIdleTimeoutMs(int ms)
{
    std::lock_guard lock(m_);
    // Example: 3000 ms gives 300 ticks, and anything under 20 ms, or negative, gives 1.
    idleTicks_ = std::max(1, ms / 10);
}

void BootloaderEmulator::setAnswerLimit(int frames)
{
    std::lock_guard lock(m_);
    // Takes effect at once: zero silences even a session already in progress.
    answerLimit_ = frames;
}

std::vector<uint8_t> BootloaderEmulator::flash() const
{
    std::lock_guard lock(m_);
    return flash_;
}

void BootloaderEmulator::loadFlash(const std::vector<uint8_t> &content)
{
    std::lock_guard lock(m_);
    std::fill(flash_.begin(), flash_.end(), 0xFF);
    // Content longer than the FLASH is cut at appFlashSize, and after shorter content the rest
    // stays 0xFF.
    std::copy_n(content.begin(), std::min(content.size(), flash_.size()), flash_.begin());
}

bool BootloaderEmulator::active() const
{
    std::lock_guard lock(m_);
    return active_;
}

int BootloaderEmulator::greetings() const
{
    std::lock_guard lock(m_);
    return greetings_;
}

int BootloaderEmulator::logins() const
{
    std::lock_guard lock(m_);
    return logins_;
}

int BootloaderEmulator::lastLineRate() const
{
    std::lock_guard lock(m_);
    return lastLineRate_;
}

} // namespace sim
