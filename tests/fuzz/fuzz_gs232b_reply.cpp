// The panel's GS232B position reply: the parse of a read, whatever its bytes. An accepted
// read gives its two positions, which the arithmetic bounds.
#include "PositionReply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto positions =
        ParsePositionReply(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (positions)
        for (int p : *positions)
            if (p < -48 * 111 || p > 207 * 111)
                std::abort();
    return 0;
}
