// The service program's reply intake: the bytes of the input arrive in pieces, each
// input byte giving the size of the next piece (0 to 255 bytes). After every piece the
// intake decides on the bytes waiting, as the receive handler does, and what it takes
// leaves the buffer. It never takes more than is waiting, drops at most the 2 or 3 bytes
// of leading noise, and takes replies only as whole 8-byte frames.
#include "Protocol.h"

#include <climits>
#include <cstring>

namespace {

// The port's receive buffer; the handler is told how many bytes wait, at most 65535.
constexpr int BufferSize = 65535;

void check(int waiting)
{
    const ReplyIntake intake = TakeReplies(waiting);
    if (intake.dropped < 0 || intake.replies < 0)
        __builtin_trap();
    if (waiting <= 0 && intake != ReplyIntake{})
        __builtin_trap();
    if (intake.dropped != 0 && intake.dropped != 2 && intake.dropped != 3)
        __builtin_trap();
    if (intake.dropped != 0 && intake.replies != 1)
        __builtin_trap();
    // Everything taken is the noise and whole replies, and no more than is waiting.
    if (waiting > 0 && int64_t(intake.dropped) + 8 * int64_t(intake.replies) > waiting)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Any count at all, negative and huge ones included, from the first four bytes.
    if (size >= 4) {
        int32_t any;
        std::memcpy(&any, data, sizeof any);
        check(any);
    }
    int waiting = 0;
    for (size_t i = 0; i < size; ++i) {
        waiting += data[i];
        if (waiting > BufferSize)
            waiting = BufferSize; // the port's buffer is full, the rest is lost
        check(waiting);
        const ReplyIntake intake = TakeReplies(waiting);
        waiting -= intake.dropped + 8 * intake.replies;
        if (waiting < 0)
            __builtin_trap();
    }
    return 0;
}
