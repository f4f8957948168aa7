#pragma once
// Firmware containers (".acy") and Intel HEX input; layouts in PROTOCOL.md.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace kit {

struct FirmwareImage {
    uint32_t address = 0;         // FLASH address of image[0]
    std::vector<uint8_t> bytes;   // gaps of the source filled with 0xFF
};

inline constexpr uint32_t MaxImageSize = 16u * 1024 * 1024;
// The largest files of each kind: a container is its header, the image and its CRC; a
// HEX file of the largest image in records of 16 data bytes with CR LF takes 45 bytes a
// record, some 47 MByte. Larger files are refused before they are read.
inline constexpr uint64_t MaxContainerFileSize = 16 + uint64_t(MaxImageSize) + 4;
inline constexpr uint64_t MaxHexFileSize = 48u * 1024 * 1024;

uint32_t crc32(const uint8_t *data, size_t count, uint32_t crc = 0);

// Both throw Failure with the reason. A container is checked whole before use. What is not
// a regular file is refused without waiting on it.
FirmwareImage readContainer(const std::string &path);
// The check and the image of a container file's bytes; path only names it in the reason.
FirmwareImage parseContainer(const std::vector<uint8_t> &file, const std::string &path);
void writeContainer(const std::string &path, const FirmwareImage &image);

// Reads records 00 (data), 01 (end of file), 02 (segment address), 03 and 05 (start
// addresses, ignored) and 04 (linear address); every record's checksum is checked.
// Each data byte goes to its own address: after a 02 record offsets wrap within their
// 64 KByte segment, after a 04 record they do not. A record that gives an address a
// value other than an earlier record gave it is refused; the same value again is not.
// Throws Failure naming the file and line.
FirmwareImage readIntelHex(const std::string &path);
// The same for HEX text from a stream; path only names it in the reasons.
FirmwareImage parseIntelHex(std::istream &in, const std::string &path);

} // namespace kit
