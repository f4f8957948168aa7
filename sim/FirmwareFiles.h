#pragma once
// Firmware images for the simulated bootloader and the programs' firmware paths: a
// repeatable byte pattern and its Intel HEX text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// count bytes that look random, the same for the same seed.
std::vector<uint8_t> pattern(size_t count, uint32_t seed);
// One record, ":" to CR LF, with its checksum.
std::string hexRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t> &data);
// Data records of 16 bytes from address, an 04 record at each 64 KByte boundary crossed
// (and first, when address lies above the first), and the end record.
std::string intelHex(uint32_t address, const std::vector<uint8_t> &image);

} // namespace sim
