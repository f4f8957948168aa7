// The service program's reply intake: the bytes of the input arrive in pieces, a size
// byte before each piece (0 to 255 bytes). After every piece the intake decides on the
// bytes waiting, as the receive handler does, and what it takes leaves the buffer. It
// never takes more than is waiting, drops at most 2 or 3 bytes of noise and only where
// no reply letter leads, and takes replies only as whole 8-byte frames.
#include "Protocol.h"

#include <algorithm>
#include <cstdint>

namespace {

// The port's receive buffer; the handler is told how many bytes wait, at most 65535.
constexpr int BufferSize = 65535;

// Takes what the intake takes of waiting, one reply and its noise at a time, checking
// each decision against the bytes.
void take(QByteArray &waiting)
{
    for (;;) {
        const ReplyIntake intake = TakeReplies(waiting);
        if (intake.dropped < 0 || intake.replies < 0)
            __builtin_trap();
        if (intake.replies == 0) {
            if (intake.dropped != 0)
                __builtin_trap();
            // A reply partly in is what is left, led by its letter, short of 8 bytes.
            const int missing = MissingReplyBytes(waiting);
            if (missing < 0 || missing > 7
                || (missing > 0 && (waiting.size() != 8 - missing || !IsReplyLetter(uchar(waiting[0])))))
                __builtin_trap();
            return;
        }
        if (intake.dropped != 0 && intake.dropped != 2 && intake.dropped != 3)
            __builtin_trap();
        // Noise is dropped only where the run does not begin with a reply letter.
        if (intake.dropped != 0 && IsReplyLetter(uchar(waiting[0])))
            __builtin_trap();
        // Everything taken is the noise and whole replies, and no more than is waiting.
        if (int64_t(intake.dropped) + 8 * int64_t(intake.replies) > waiting.size())
            __builtin_trap();
        // Every reply after the first is led by its letter.
        for (int r = 1; r < intake.replies; ++r)
            if (!IsReplyLetter(uchar(waiting[intake.dropped + 8 * r])))
                __builtin_trap();
        waiting.remove(0, intake.dropped + 8);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each piece: a size byte, then up to that many bytes of the line.
    QByteArray waiting;
    size_t i = 0;
    while (i < size) {
        const size_t n = std::min<size_t>(data[i++], size - i);
        waiting.append(reinterpret_cast<const char *>(data + i), qsizetype(n));
        i += n;
        if (waiting.size() > BufferSize)
            waiting.truncate(BufferSize); // the port's buffer is full, the rest is lost
        take(waiting);
    }
    return 0;
}
