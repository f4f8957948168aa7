// Replies on the wire: each waits its moment in the outbox, goes out while the program
// listens at the controller's rate (or through the adapter), and is counted and stamped.
#include "IxoSimulator.h"

#include <unistd.h>

namespace sim {

size_t IxoSimulator::droppedReplies() const
{
    std::lock_guard lock(m_);
    return droppedReplies_;
}

uint64_t IxoSimulator::bytesSent() const
{
    std::lock_guard lock(m_);
    return bytesSent_;
}

void IxoSimulator::reply(std::vector<uint8_t> bytes, Clock::time_point now)
{
    if (versionSplit_ && bytes.size() == 8 && bytes[0] == 'I' && bytes[1] == 2
        && versionSplit_->head > 0 && versionSplit_->head < bytes.size()) {
        Output head;
        head.bytes.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(versionSplit_->head));
        head.due = now + replyDelay_;
        if (wireTime_)
            head.due = outputPacing_.send(head.due, record_.rate(), head.bytes.size());
        Output tail;
        tail.bytes.assign(bytes.begin() + std::ptrdiff_t(versionSplit_->head), bytes.end());
        tail.due = head.due + versionSplit_->tailDelay;
        if (wireTime_)
            tail.due = outputPacing_.send(tail.due, record_.rate(), tail.bytes.size());
        tail.checkRate = false; // on its way already, whatever the program does meanwhile
        outbox_.push_back(std::move(head));
        outbox_.push_back(std::move(tail));
        return;
    }
    Output o;
    o.bytes = std::move(bytes);
    o.due = now + replyDelay_;
    // One deadline for the whole reply: it is handed over when its last byte would have
    // arrived, after the reply before it has left the line.
    if (wireTime_)
        o.due = outputPacing_.send(o.due, record_.rate(), o.bytes.size());
    outbox_.push_back(std::move(o));
}

void IxoSimulator::acknowledgeBaudChange(std::vector<uint8_t> bytes, int oldRate, Clock::time_point now)
{
    if (baudAck_ == BaudAck::None)
        return;
    Output o;
    o.bytes = std::move(bytes);
    o.due = now + replyDelay_;
    if (wireTime_)
        o.due = outputPacing_.send(o.due, oldRate, o.bytes.size());
    // It leaves at the old rate whatever the program's port is set to by then: a program
    // that has switched to the new rate hears it as noise on a real line.
    o.checkRate = false;
    if (baudAck_ == BaudAck::Noise)
        o.bytes = heardAt(o.bytes, oldRate, record_.rate());
    if (!o.bytes.empty())
        outbox_.push_back(std::move(o));
}

void IxoSimulator::flushOutput(Clock::time_point now)
{
    while (!outbox_.empty()) {
        Output &o = outbox_.front();
        if (o.due > now)
            break;
        if (o.sent == 0 && o.checkRate && sampleLineRate() != record_.rate()) {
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
