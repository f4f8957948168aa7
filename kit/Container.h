#pragma once
// Firmware containers (".acy") and Intel HEX input; layouts in PROTOCOL.md.
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct FirmwareImage {
    uint32_t address = 0;         // FLASH address of image[0]
    std::vector<uint8_t> bytes;   // gaps of the source filled with 0xFF
};

inline constexpr uint32_t MaxImageSize = 16u * 1024 * 1024;

uint32_t crc32(const uint8_t *data, size_t count, uint32_t crc = 0);

// Both throw Failure with the reason.
FirmwareImage readContainer(const std::string &path);
void writeContainer(const std::string &path, const FirmwareImage &image);

// Reads records 00 (data), 01 (end of file), 02 (segment address), 03 and 05 (start
// addresses, ignored) and 04 (linear address); every record's checksum is checked.
// Throws Failure naming the file and line.
FirmwareImage readIntelHex(const std::string &path);

} // namespace kit
