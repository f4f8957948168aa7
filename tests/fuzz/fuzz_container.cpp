// The kit's container reader. Any bytes: a container is accepted only whole and sound (its
// magic, version, length and CRC as a plain decoder of the layout finds them), and then
// its image is the bytes between header and CRC; one byte changed in an accepted container
// gets it refused. The input as an image: the container built around it is accepted and
// gives the input back, and with its CRC wrong it is refused.
#include "Container.h"
#include "KitText.h"

#include <cstring>
#include <vector>

namespace {

// CRC-32 (reflected, polynomial EDB88320), bit by bit, apart from the kit's own.
uint32_t PlainCrc32(const uint8_t *data, size_t count)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

uint32_t Le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

bool Accepted(const std::vector<uint8_t> &file, kit::FirmwareImage &image)
{
    try {
        image = kit::parseContainer(file, "fuzz.acy");
        return true;
    } catch (const kit::Failure &) {
        return false;
    }
}

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input as a container file.
    const std::vector<uint8_t> file(data, data + size);
    kit::FirmwareImage image;
    if (Accepted(file, image)) {
        Check(size >= 20 && std::memcmp(data, "IXAC", 4) == 0);
        Check((data[4] | data[5] << 8) == 1);        // the format version
        Check(((data[6] | data[7] << 8) & 1) == 0);  // not encrypted
        const uint32_t length = Le32(data + 12);
        Check(length >= 1 && length <= kit::MaxImageSize && size == 16 + size_t(length) + 4);
        Check(PlainCrc32(data, 16 + length) == Le32(data + 16 + length));
        Check(image.address == Le32(data + 8));
        Check(image.bytes == std::vector<uint8_t>(data + 16, data + 16 + length));
        // Any one byte changed (where the input says, by how much it says) is refused.
        std::vector<uint8_t> damaged = file;
        const size_t at = size_t(PlainCrc32(data, size)) % size;
        damaged[at] = uint8_t(damaged[at] ^ (data[size - 1] | 1));
        kit::FirmwareImage ignored;
        Check(!Accepted(damaged, ignored));
    }

    // The input as an image: the container around it gives it back; a wrong CRC is refused.
    if (size == 0 || size > kit::MaxImageSize)
        return 0;
    std::vector<uint8_t> built{'I', 'X', 'A', 'C', 1, 0, 0, 0};
    const uint32_t address = size >= 4 ? Le32(data) : 0;
    Put32(built, address);
    Put32(built, uint32_t(size));
    built.insert(built.end(), data, data + size);
    const uint32_t crc = PlainCrc32(built.data(), built.size());
    Put32(built, crc);
    kit::FirmwareImage back;
    Check(Accepted(built, back));
    Check(back.address == address && back.bytes == std::vector<uint8_t>(data, data + size));
    const uint32_t wrong = crc ^ (1u << (data[0] % 32));
    for (int i = 0; i < 4; ++i)
        built[built.size() - 4 + size_t(i)] = uint8_t(wrong >> (8 * i));
    Check(!Accepted(built, back));
    return 0;
}
