// The kit's container reader: a container is accepted only whole and sound, its image
// filling the file exactly.
#include "Container.h"
#include "KitText.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    try {
        const kit::FirmwareImage image = kit::parseContainer(file, "fuzz.acy");
        if (image.bytes.empty() || image.bytes.size() > kit::MaxImageSize || image.bytes.size() + 20 != size)
            __builtin_trap();
    } catch (const kit::Failure &) {
    }
    return 0;
}
