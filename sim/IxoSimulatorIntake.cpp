// What the controller hears: bytes taken from the line (or fed), offered to the
// extensions, split into GS232B commands and service frames, and acted on.
#include "Gs232bCommands.h"
#include "IxoSimulator.h"
#include "ServiceFrames.h"

#include <algorithm>

namespace sim {

uint64_t IxoSimulator::bytesReceived() const
{
    std::lock_guard lock(m_);
    return bytesReceived_;
}

void IxoSimulator::process(const Chunk &chunk, Clock::time_point now)
{
    input_.insert(input_.end(), chunk.bytes.begin(), chunk.bytes.end());
    for (auto &ext : extensions_) {
        const std::vector<uint8_t> offered(input_.begin(), input_.end());
        std::vector<uint8_t> out;
        const bool owns = ext->take(input_, chunk.lineRate, out);
        if (input_.size() < offered.size()) {
            // The extension takes from the head of what it was offered.
            std::vector<uint8_t> taken(offered.begin(),
                                       offered.begin() + std::ptrdiff_t(offered.size() - input_.size()));
            addLog(LogEntry::Kind::Extension, std::move(taken), chunk.lineRate, true, now);
        }
        if (!out.empty()) {
            Output o;
            o.bytes = std::move(out);
            o.due = now;
            o.checkRate = false;
            if (wireTime_) // at the line's rate, which is the extension's, once the line is free
                o.due = outputPacing_.send(o.due, chunk.lineRate, o.bytes.size());
            outbox_.push_back(std::move(o));
        }
        if (owns)
            return;
    }
    parse(input_, chunk.lineRate, chunk.rateBefore, now);
}

void IxoSimulator::feed(const std::vector<uint8_t> &bytes, int lineRate, int rateBefore)
{
    std::lock_guard lock(m_);
    Chunk c;
    c.bytes = bytes;
    c.lineRate = lineRate;
    c.rateBefore = rateBefore;
    const Clock::time_point now = Clock::now();
    c.due = now;
    bytesReceived_ += c.bytes.size();
    process(c, now);
}

void IxoSimulator::dropPartial(int rate, Clock::time_point now)
{
    if (frameLength_)
        addLog(LogEntry::Kind::BadFrame, frame_, rate, false, now);
    frame_.clear();
    frameLength_ = 0;
    text_.clear();
}

void IxoSimulator::parse(std::deque<uint8_t> &input, int rate, int rateBefore, Clock::time_point now)
{
    if (rate != record_.rate() && text_.empty() && (frameLength_ || rateBefore == record_.rate())) {
        // A program switches its port right after sending a baud change, sooner than
        // the simulator reads the frame, and may switch again and write on before it
        // does: a complete baud change at the head of what came went out at the
        // controller's rate when the line was at that rate before, or when the frame's
        // head already came at it. What follows it came at the rate now on the line.
        const size_t have = frameLength_ ? frame_.size() : 0;
        const size_t need = BaudChangeLength - std::min(have, BaudChangeLength);
        if ((!frameLength_ || frameLength_ == BaudChangeLength) && input.size() >= need) {
            std::vector<uint8_t> f(frame_.begin(), frame_.end());
            f.insert(f.end(), input.begin(), input.begin() + long(need));
            if (isBaudChange(f)) {
                std::deque<uint8_t> head(input.begin(), input.begin() + long(need));
                input.erase(input.begin(), input.begin() + long(need));
                parse(head, record_.rate(), record_.rate(), now);
                parse(input, rate, rate, now);
                return;
            }
        }
    }
    if (rate != record_.rate()) {
        // Bytes at another rate arrive as garbage: nothing of them is understood.
        dropPartial(rate, now);
        if (!input.empty())
            addLog(LogEntry::Kind::Garbled, std::vector<uint8_t>(input.begin(), input.end()), rate,
                   false, now);
        input.clear();
        return;
    }
    while (!input.empty()) {
        const uint8_t b = input.front();
        input.pop_front();
        if (frameLength_) {
            frame_.push_back(b);
            if (frame_.size() < frameLength_)
                continue;
            std::vector<uint8_t> f = std::move(frame_);
            frame_.clear();
            frameLength_ = 0;
            if (f.back() == CR) {
                handleFrame(f, rate, now);
            } else {
                // Not a frame after all: resynchronise on the byte after its letter.
                addLog(LogEntry::Kind::BadFrame, f, rate, false, now);
                input.insert(input.begin(), f.begin() + 1, f.end());
            }
            continue;
        }
        if (text_.empty()) {
            if (size_t len = frameLengthFor(b)) {
                frame_.assign(1, b);
                frameLength_ = len;
                frameStart_ = now;
                continue;
            }
            if (b == CR || b == LF)
                continue; // an LF after a command's CR, or a lone CR
        }
        if (b == CR) {
            handleText(text_, rate, now);
            text_.clear();
            continue;
        }
        text_ += char(b);
        if (text_.size() > MaxGs232bLength) {
            addLog(LogEntry::Kind::Gs232b, std::vector<uint8_t>(text_.begin(), text_.end()), rate,
                   false, now);
            text_.clear();
        }
    }
}

// ---------------------------------------------------------------------------------
// Acting on a command or a frame

void IxoSimulator::handleText(const std::string &cmd, int rate, Clock::time_point now)
{
    std::vector<uint8_t> bytes(cmd.begin(), cmd.end());
    if (muted_) {
        addLog(LogEntry::Kind::Gs232b, std::move(bytes), rate, false, now);
        return;
    }
    std::string answer;
    const bool ok = runGs232b(cmd, axes_, answer);
    if (!answer.empty())
        reply(std::vector<uint8_t>(answer.begin(), answer.end()), now);
    addLog(LogEntry::Kind::Gs232b, std::move(bytes), rate, ok, now);
}

void IxoSimulator::handleFrame(const std::vector<uint8_t> &frame, int rate, Clock::time_point now)
{
    if (muted_) {
        addLog(LogEntry::Kind::Service, frame, rate, false, now);
        return;
    }
    std::vector<uint8_t> out;
    const int rateBefore = record_.rate(); // a baud change logs the rate it came at
    const FrameContext context{firmware_, {adcReading(axes_[0]), adcReading(axes_[1])}};
    const bool ok = answerServiceFrame(record_, frame, context, out);
    addLog(LogEntry::Kind::Service, frame, rate, ok, now, rateBefore);
    if (out.empty())
        return;
    if (ok && isBaudChange(frame))
        acknowledgeBaudChange(std::move(out), rateBefore, now);
    else
        reply(std::move(out), now);
}

} // namespace sim
