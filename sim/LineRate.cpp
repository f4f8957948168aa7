#include "LineRate.h"
#include "IxoSimulator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unistd.h>

namespace sim {

namespace {

struct RateCode {
    int rate;
    speed_t code;
};
constexpr RateCode rateCodes[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},       {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

} // namespace

int rateOf(speed_t code)
{
    for (const auto &rc : rateCodes)
        if (rc.code == code)
            return rc.rate;
    return 0;
}

speed_t codeOf(int rate)
{
    for (const auto &rc : rateCodes)
        if (rc.rate == rate)
            return rc.code;
    return B9600;
}

std::chrono::steady_clock::duration byteTime(int rate)
{
    if (rate <= 0)
        return {};
    return std::chrono::nanoseconds(10'000'000'000LL / rate);
}

std::vector<uint8_t> heardAt(const std::vector<uint8_t> &sent, int sentRate, int heardRate)
{
    if (sentRate <= 0 || heardRate <= 0 || sentRate == heardRate)
        return sent;
    // Time in the sender's bit times; the receiver's bit lasts rb of them.
    const double rb = double(sentRate) / double(heardRate);
    const long bits = long(sent.size()) * 10;
    const auto level = [&](double t) -> int {
        if (t < 0 || t >= double(bits))
            return 1; // idle
        const long cell = long(t);
        const long bit = cell % 10;
        if (bit == 0)
            return 0;
        if (bit == 9)
            return 1;
        return (sent[size_t(cell / 10)] >> (bit - 1)) & 1;
    };
    std::vector<uint8_t> heard;
    double t = 0;
    for (;;) {
        // The next falling edge at or after t; edges lie on the sender's bit boundaries.
        long b = long(std::ceil(t));
        while (b < bits && !(level(double(b) - 0.5) == 1 && level(double(b) + 0.5) == 0))
            ++b;
        if (b >= bits)
            break;
        const double start = double(b);
        if (level(start + 0.5 * rb) != 0) { // a glitch, no start bit
            t = start + 0.5 * rb;
            continue;
        }
        int value = 0;
        for (int k = 0; k < 8; ++k)
            value |= level(start + (1.5 + k) * rb) << k;
        const bool stopBit = level(start + 9.5 * rb) == 1;
        heard.push_back(stopBit ? uint8_t(value) : uint8_t(0));
        t = start + 9.5 * rb;
    }
    return heard;
}

void RateWatch::look(int rate, Clock::time_point now)
{
    if (rate == seen_)
        return;
    // Of several switches with nothing heard between, the first one counts: the bytes
    // still unread may have gone out before any of them.
    if (heardSinceSwitch_)
        before_ = seen_;
    seen_ = rate;
    switchSeen_ = now;
    heardSinceSwitch_ = false;
}

int RateWatch::heard(int lineRate, Clock::time_point now)
{
    const int rate = !heardSinceSwitch_ && now - switchSeen_ < SwitchGrace ? before_ : lineRate;
    heardSinceSwitch_ = true;
    return rate;
}

// ---------------------------------------------------------------------------------
// The simulator's rates

bool IxoSimulator::isValidRate(int rate)
{
    return rate == 4800 || rate == 9600 || rate == 19200 || rate == 38400;
}

int IxoSimulator::controllerRate() const
{
    std::lock_guard lock(m_);
    return controllerRate_;
}

void IxoSimulator::setRateLocked(int rate)
{
    controllerRate_ = rate;
    params_[1] = uint16_t(rate);
}

void IxoSimulator::setControllerRate(int rate)
{
    if (!isValidRate(rate))
        throw std::invalid_argument("controller rate must be 4800, 9600, 19200 or 38400");
    std::lock_guard lock(m_);
    setRateLocked(rate);
}

int IxoSimulator::sampleLineRate() const
{
    if (master_ < 0)
        return 0;
    termios t{};
    if (::tcgetattr(master_, &t) != 0)
        return 0;
    return rateOf(::cfgetospeed(&t));
}

int IxoSimulator::lineRate() const
{
    std::lock_guard lock(m_);
    return sampleLineRate();
}

size_t IxoSimulator::droppedReplies() const
{
    std::lock_guard lock(m_);
    return droppedReplies_;
}

uint64_t IxoSimulator::bytesReceived() const
{
    std::lock_guard lock(m_);
    return bytesReceived_;
}

uint64_t IxoSimulator::bytesSent() const
{
    std::lock_guard lock(m_);
    return bytesSent_;
}

// ---------------------------------------------------------------------------------
// Replies on the wire

void IxoSimulator::reply(std::vector<uint8_t> bytes, Clock::time_point now)
{
    if (versionSplit_ && bytes.size() == 8 && bytes[0] == 'I' && bytes[1] == 2
        && versionSplit_->head > 0 && versionSplit_->head < bytes.size()) {
        Output head;
        head.bytes.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(versionSplit_->head));
        head.due = now + replyDelay_;
        if (wireTime_)
            head.due = std::max(head.due, outputFree_) + byteTime(controllerRate_) * head.bytes.size();
        Output tail;
        tail.bytes.assign(bytes.begin() + std::ptrdiff_t(versionSplit_->head), bytes.end());
        tail.due = head.due + versionSplit_->tailDelay;
        if (wireTime_)
            tail.due += byteTime(controllerRate_) * tail.bytes.size();
        tail.checkRate = false; // on its way already, whatever the program does meanwhile
        if (wireTime_)
            outputFree_ = tail.due;
        outbox_.push_back(std::move(head));
        outbox_.push_back(std::move(tail));
        return;
    }
    Output o;
    o.bytes = std::move(bytes);
    o.due = now + replyDelay_;
    if (wireTime_) {
        // One deadline for the whole reply: it is handed over when its last byte would
        // have arrived, after the reply before it has left the line.
        o.due = std::max(o.due, outputFree_) + byteTime(controllerRate_) * o.bytes.size();
        outputFree_ = o.due;
    }
    outbox_.push_back(std::move(o));
}

void IxoSimulator::acknowledgeBaudChange(std::vector<uint8_t> bytes, int oldRate, Clock::time_point now)
{
    if (baudAck_ == BaudAck::None)
        return;
    Output o;
    o.bytes = std::move(bytes);
    o.due = now + replyDelay_;
    if (wireTime_) {
        o.due = std::max(o.due, outputFree_) + byteTime(oldRate) * o.bytes.size();
        outputFree_ = o.due;
    }
    // It leaves at the old rate whatever the program's port is set to by then: a program
    // that has switched to the new rate hears it as noise on a real line.
    o.checkRate = false;
    if (baudAck_ == BaudAck::Noise)
        o.bytes = heardAt(o.bytes, oldRate, controllerRate_);
    if (!o.bytes.empty())
        outbox_.push_back(std::move(o));
}

void IxoSimulator::flushOutput(Clock::time_point now)
{
    while (!outbox_.empty()) {
        Output &o = outbox_.front();
        if (o.due > now)
            break;
        if (o.sent == 0 && o.checkRate && sampleLineRate() != controllerRate_) {
            // The program listens at another rate: it would only see garbage.
            ++droppedReplies_;
            outbox_.pop_front();
            continue;
        }
        if (adapter_) {
            adapter_->gather(o.bytes.data() + o.sent, o.bytes.size() - o.sent, now);
            stampAnswer(now, o.bytes.size());
            outbox_.pop_front();
            continue;
        }
        ssize_t w = master_ >= 0 ? ::write(master_, o.bytes.data() + o.sent, o.bytes.size() - o.sent) : -1;
        if (w <= 0) {
            // Nobody reads the line (its buffer is full) or it is gone: the reply is lost.
            outbox_.pop_front();
            continue;
        }
        o.sent += size_t(w);
        bytesSent_ += uint64_t(w);
        if (o.sent >= o.bytes.size()) {
            stampAnswer(wireTime_ ? o.due : now, o.bytes.size());
            outbox_.pop_front();
        }
    }
    while (adapter_ && adapter_->due() <= now) {
        const std::vector<uint8_t> piece = adapter_->take(now);
        if (piece.empty())
            break;
        if (adapterPieces_.size() < 100000)
            adapterPieces_.push_back(piece.size());
        writeLine(piece.data(), piece.size());
    }
}

void IxoSimulator::writeLine(const uint8_t *bytes, size_t count)
{
    // What the line does not take now (its buffer is full, or it is gone) is lost.
    const ssize_t w = master_ >= 0 ? ::write(master_, bytes, count) : -1;
    if (w > 0)
        bytesSent_ += uint64_t(w);
}

void IxoSimulator::setAdapterDelivery(std::optional<AdapterOptions> options)
{
    std::lock_guard lock(m_);
    if (adapter_ && adapter_->held() > 0) {
        std::vector<uint8_t> rest = adapter_->take(Clock::time_point::max());
        while (adapter_->held() > 0) {
            auto more = adapter_->take(Clock::time_point::max());
            rest.insert(rest.end(), more.begin(), more.end());
        }
        writeLine(rest.data(), rest.size());
    }
    adapter_ = options ? std::make_unique<AdapterDelivery>(std::move(*options)) : nullptr;
    wake();
}

BaudAck IxoSimulator::baudAck() const
{
    std::lock_guard lock(m_);
    return baudAck_;
}

void IxoSimulator::setBaudAck(BaudAck form)
{
    std::lock_guard lock(m_);
    baudAck_ = form;
}

void IxoSimulator::setVersionReplySplit(std::optional<ReplySplit> split)
{
    std::lock_guard lock(m_);
    versionSplit_ = split;
}

bool IxoSimulator::adapterDelivery() const
{
    std::lock_guard lock(m_);
    return adapter_ != nullptr;
}

void IxoSimulator::stampAnswer(Clock::time_point at, size_t bytes)
{
    if (answered_.size() < 100000)
        answered_.push_back({at, bytes});
}

std::vector<IxoSimulator::Answer> IxoSimulator::answered() const
{
    std::lock_guard lock(m_);
    return answered_;
}

std::vector<size_t> IxoSimulator::adapterPieces() const
{
    std::lock_guard lock(m_);
    return adapterPieces_;
}

} // namespace sim
