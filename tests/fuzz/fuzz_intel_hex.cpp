// The kit's Intel HEX reader: any text either gives an image within the kit's bounds or
// a reason.
#include "Container.h"
#include "KitText.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    try {
        const kit::FirmwareImage image = kit::parseIntelHex(in, "fuzz.hex");
        if (image.bytes.empty() || image.bytes.size() > kit::MaxImageSize)
            __builtin_trap();
    } catch (const kit::Failure &) {
    }
    return 0;
}
