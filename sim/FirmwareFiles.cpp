/*
 * Produces firmware images for tests: pattern() gives bytes that look random, and intelHex() turns
 * them into Intel HEX text made of records built by hexRecord().
 */
#include "FirmwareFiles.h"

#include <algorithm>
#include <random>

namespace sim {

std::vector<uint8_t> pattern(size_t count, uint32_t seed)
{
    std::minstd_rand rng(seed);
    std::vector<uint8_t> out(count);
    for (auto &b : out)
        b = uint8_t(rng() >> 7);
    return out;
}

std::string hexRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> rec{uint8_t(data.size()), uint8_t(offset >> 8), uint8_t(offset), type};
    rec.insert(rec.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : rec)
        sum = uint8_t(sum + b);
    // The checksum is the two's complement of the byte sum, so all record bytes sum to zero. For
    // example, an 04 record at offset 0 with data 00 01 sums to 7 and gets F9.
    rec.push_back(uint8_t(-sum));
    static const char digits[] = "0123456789ABCDEF";
    std::string line = ":";
    for (uint8_t b : rec) {
        line.push_back(digits[b >> 4]);
        line.push_back(digits[b & 15]);
    }
    return line + "\r\n";
}

std::string intelHex(uint32_t address, const std::vector<uint8_t> &image)
{
    std::string out;
    uint32_t upper = 0;
    for (size_t i = 0; i < image.size(); i += 16) {
        const uint32_t at = address + uint32_t(i);
        // upper starts at 0, so an image below 64 KByte gets no 04 record, while one above gets
        // one before its first data record.
        if (at >> 16 != upper) {
            upper = at >> 16;
            out += hexRecord(0x04, 0, {uint8_t(upper >> 8), uint8_t(upper)});
        }
        const size_t n = std::min<size_t>(16, image.size() - i);
        out += hexRecord(0x00, uint16_t(at), std::vector<uint8_t>(image.begin() + long(i), image.begin() + long(i + n)));
    }
    return out + hexRecord(0x01, 0, {});
}

} // namespace sim
