// The simulator's command parsers: the input is cut into chunks as the line delivers
// them, each taken by the simulator's own intake (frame splitting, the line rate check,
// the service frames and the GS232B commands) at a rate the chunk names. Whatever comes
// in, every logged frame is whole and closed by CR, a frame given up is no longer than
// its kind, and a GS232B command is bounded and without its CR. Each line of the input
// also goes to the GS232B command reader by itself, on axes kept within their range.
#include "Gs232bCommands.h"
#include "IxoSimulator.h"
#include "ServiceFrames.h"

#include <string>
#include <vector>

namespace {

constexpr int Rates[4] = {4800, 9600, 19200, 38400};

void checkLog(const sim::IxoSimulator &s)
{
    using Kind = sim::LogEntry::Kind;
    for (const sim::LogEntry &e : s.received()) {
        const size_t length = e.bytes.empty() ? 0 : sim::frameLengthFor(e.bytes.front());
        switch (e.kind) {
        case Kind::Service:
            if (length == 0 || e.bytes.size() != length || e.bytes.back() != sim::CR)
                __builtin_trap();
            break;
        case Kind::BadFrame:
            if (length == 0 || e.bytes.size() > length
                || (e.bytes.size() == length && e.bytes.back() == sim::CR))
                __builtin_trap();
            break;
        case Kind::Gs232b:
            if (e.bytes.size() > sim::MaxGs232bLength + 1)
                __builtin_trap();
            for (uint8_t b : e.bytes)
                if (b == sim::CR)
                    __builtin_trap();
            break;
        case Kind::Garbled:
            if (e.bytes.empty())
                __builtin_trap();
            break;
        case Kind::Extension:
            __builtin_trap(); // none is installed
        }
        (void)e.toString();
    }
}

void checkCommands(const uint8_t *data, size_t size)
{
    sim::Axis axes[2];
    axes[0].range = sim::IxoSimulator::Axis1Range;
    axes[1].range = sim::IxoSimulator::Axis2Range;
    std::string line;
    std::string reply;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != sim::CR) {
            line += char(data[i]);
            continue;
        }
        const bool ok = sim::runGs232b(line, axes, reply);
        if (!reply.empty() && (!ok || reply.size() > 18 || reply.compare(0, 3, "AZ=") != 0
                               || reply.back() != '\n'))
            __builtin_trap();
        for (const sim::Axis &a : axes)
            if (!(a.target >= 0.0 && a.target <= a.range))
                __builtin_trap();
        line.clear();
    }
}

} // namespace

// Input: chunks, each a head byte and up to 62 bytes; the head's low two bits pick the
// line rate, the next bit whether the line was at the controller's rate just before, the
// upper five the chunk's length in pairs of bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return -1;
    sim::IxoSimulator s(9600);
    for (size_t i = 0; i < size;) {
        const uint8_t head = data[i++];
        const int rate = Rates[head & 3];
        const int before = (head & 4) ? s.controllerRate() : rate;
        const size_t n = std::min<size_t>(size_t(head >> 3) * 2, size - i);
        s.feed(std::vector<uint8_t>(data + i, data + i + n), rate, before);
        i += n;
    }
    checkLog(s);
    checkCommands(data, size);
    return 0;
}
