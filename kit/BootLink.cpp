#include "BootLink.h"
#include "KitText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kit {

uint16_t proto::crc16(const uint8_t *data, size_t count, uint16_t crc)
{
    for (size_t i = 0; i < count; ++i) {
        crc ^= uint16_t(data[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

KitTimingParameters sanitizeTiming(const KitTimingParameters &t)
{
    auto pick = [](int32_t v, int32_t fallback, int32_t lo, int32_t hi) {
        if (v <= 0)
            v = fallback;
        return std::clamp(v, lo, hi);
    };
    KitTimingParameters s{};
    s.connectTries = pick(t.connectTries, 50, 1, 1000);
    s.connectIntervalMs = pick(t.connectIntervalMs, 20, 5, 1000);
    s.replyTimeout10ms = pick(t.replyTimeout10ms, 25, 1, 1000);
    s.eraseTimeout100ms = pick(t.eraseTimeout100ms, 20, 1, 600);
    s.commandRetries = std::clamp(t.commandRetries, 0, 10);
    s.pageDelayMs = std::clamp(t.pageDelayMs, 0, 1000);
    s.traceFrames = t.traceFrames;
    return s;
}

BootLink::BootLink(IKitPort *port, const KitTimingParameters &timing, Hooks hooks)
    : m_port(port), m_timing(sanitizeTiming(timing)), m_hooks(std::move(hooks))
{
}

void BootLink::checkStop()
{
    if (m_hooks.stopRequested && m_hooks.stopRequested())
        throw Stopped();
}

int BootLink::lineTimeMs(size_t bytes) const
{
    int baud = m_port->GetBaudRate();
    if (baud <= 0)
        baud = 9600;
    // Ten bit times a byte (start, eight data bits, stop).
    return int((bytes * 10 * 1000 + baud - 1) / baud);
}

void BootLink::trace(const char *direction, const std::vector<uint8_t> &bytes)
{
    if (!m_timing.traceFrames || !m_hooks.log)
        return;
    std::string line = direction;
    char hex[4];
    for (size_t i = 0; i < bytes.size() && i < 24; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        line += hex;
    }
    if (bytes.size() > 24)
        line += " ...";
    m_hooks.log(line);
}

void BootLink::send(const std::vector<uint8_t> &bytes)
{
    trace("TX", bytes);
    const uint32_t timeout = uint32_t(lineTimeMs(bytes.size()) + 1000);
    if (m_port->Write(bytes.data(), uint32_t(bytes.size()), timeout) != int32_t(bytes.size()))
        throw Failure("Connection lost: cannot send to the bootloader");
}

BootLink::Candidate BootLink::candidateAt(size_t i, size_t &total) const
{
    if (m_rx.size() - i < 5)
        return Candidate::Incomplete;
    const size_t len = size_t(m_rx[i + 3]) | size_t(m_rx[i + 4]) << 8;
    if (len > proto::MaxPayload)
        return Candidate::Invalid;
    total = 5 + len + 2;
    if (m_rx.size() - i < total)
        return Candidate::Incomplete;
    const uint16_t crc = proto::crc16(&m_rx[i + 1], 4 + len);
    const uint16_t got = uint16_t(m_rx[i + 5 + len] | m_rx[i + 6 + len] << 8);
    return crc == got ? Candidate::Valid : Candidate::Invalid;
}

bool BootLink::extractReply(Reply &reply)
{
    // A start byte whose frame has not all come may be noise that only looks like a
    // frame start with a plausible length; waiting for it would hide the replies behind
    // it. So the first complete frame with a good CRC is taken wherever it starts, and
    // only when there is none are the bytes from the first unfinished candidate kept.
    size_t keepFrom = m_rx.size();
    for (size_t i = 0; i < m_rx.size(); ++i) {
        if (m_rx[i] != proto::ReplyStart)
            continue;
        size_t total = 0;
        switch (candidateAt(i, total)) {
        case Candidate::Invalid:
            break;
        case Candidate::Incomplete:
            keepFrom = std::min(keepFrom, i);
            break;
        case Candidate::Valid: {
            const size_t len = total - 7;
            reply.command = m_rx[i + 1];
            reply.status = m_rx[i + 2];
            reply.payload.assign(m_rx.begin() + long(i + 5), m_rx.begin() + long(i + 5 + len));
            trace("RX", std::vector<uint8_t>(m_rx.begin() + long(i), m_rx.begin() + long(i + total)));
            m_rx.erase(m_rx.begin(), m_rx.begin() + long(i + total));
            return true;
        }
        }
    }
    m_rx.erase(m_rx.begin(), m_rx.begin() + long(keepFrom));
    return false;
}

size_t BootLink::receive(uint32_t timeoutMs)
{
    uint8_t buffer[512];
    const int32_t n = m_port->Read(buffer, sizeof buffer, timeoutMs);
    if (n < 0)
        throw Failure("Connection lost: the line to the bootloader is gone");
    m_rx.insert(m_rx.end(), buffer, buffer + n);
    // A flood of junk must not grow without bound.
    if (m_rx.size() > 4 * proto::MaxPayload)
        m_rx.erase(m_rx.begin(), m_rx.end() - long(proto::MaxPayload + 7));
    return size_t(n);
}

bool BootLink::waitReply(uint8_t cmd, int timeoutMs, Reply &reply)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (extractReply(reply))
            if (reply.command == cmd)
                return true;
        if (m_hooks.pump)
            m_hooks.pump();
        checkStop();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            break;
        receive(uint32_t(std::min<long long>(left, 10)));
    }
    // The window (or a busy machine) may have held the kit past the deadline while the
    // reply came: what has arrived by now still answers, and only then is it missing.
    // Bounded, so that a line that keeps sending cannot hold the kit here.
    for (size_t taken = 0, n = 0; taken < 2 * (proto::MaxPayload + 7) && (n = receive(0)) > 0; taken += n) {
        while (extractReply(reply))
            if (reply.command == cmd)
                return true;
    }
    return false;
}

void BootLink::connect(const std::string &signText)
{
    m_port->Purge();
    m_rx.clear();
    const std::vector<uint8_t> sign(signText.begin(), signText.end());
    Reply hello;
    bool greeted = false;
    for (int attempt = 0; attempt < m_timing.connectTries && !greeted; ++attempt) {
        send(sign);
        greeted = waitReply(proto::CmdHello, m_timing.connectIntervalMs, hello);
    }
    // A greeting may still be on its way after the last try.
    if (!greeted
        && !waitReply(proto::CmdHello, m_timing.replyTimeout10ms * 10 + lineTimeMs(16), hello))
        throw Failure("No answer from the bootloader");
    if (hello.payload.empty() || hello.payload[0] != proto::Version)
        throw Failure("Bootloader protocol version "
                      + std::to_string(hello.payload.empty() ? 0 : hello.payload[0])
                      + " is not supported");
    // Greetings to repeated sign texts may follow; commands skip them by their code.
}

Reply BootLink::command(uint8_t cmd, const std::vector<uint8_t> &payload, int extraTimeoutMs,
                        size_t expectedReplyPayload)
{
    std::vector<uint8_t> frame;
    frame.reserve(payload.size() + 6);
    frame.push_back(proto::RequestStart);
    frame.push_back(cmd);
    frame.push_back(uint8_t(payload.size()));
    frame.push_back(uint8_t(payload.size() >> 8));
    frame.insert(frame.end(), payload.begin(), payload.end());
    const uint16_t crc = proto::crc16(frame.data() + 1, frame.size() - 1);
    frame.push_back(uint8_t(crc));
    frame.push_back(uint8_t(crc >> 8));

    const int timeout = m_timing.replyTimeout10ms * 10 + extraTimeoutMs
                        + lineTimeMs(frame.size() + expectedReplyPayload + 7);
    bool damaged = false;
    for (int attempt = 0; attempt <= m_timing.commandRetries; ++attempt) {
        checkStop();
        // Whatever came before this request answers none of it; on a retry that is the
        // rest of the damaged or late reply to the one before.
        m_rx.clear();
        send(frame);
        Reply reply;
        if (!waitReply(cmd, timeout, reply))
            continue;
        if (reply.status == proto::StatusCrcError) {
            damaged = true;
            continue;
        }
        return reply;
    }
    throw Failure(damaged ? "Line errors: the bootloader got damaged frames"
                          : "No reply from the bootloader (time-out)");
}

void BootLink::sendOnly(uint8_t cmd)
{
    std::vector<uint8_t> frame{proto::RequestStart, cmd, 0, 0};
    const uint16_t crc = proto::crc16(frame.data() + 1, 3);
    frame.push_back(uint8_t(crc));
    frame.push_back(uint8_t(crc >> 8));
    try {
        send(frame);
    } catch (const Failure &) {
    }
}

} // namespace kit
