#pragma once
// The binary service protocol: "I", "Q", "Y" and "V" frames of fixed length closed by
// CR, answered with 8-byte replies; the controller's factory configuration record.
#include "IxoSimulator.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
// A service frame that stays incomplete this long is given up.
constexpr auto PartialFrameTimeout = std::chrono::milliseconds(500);

// Service frame length by its first byte; 0 for anything else (GS232B text).
size_t frameLengthFor(uint8_t first);

inline uint8_t hi(int v) { return uint8_t((v >> 8) & 0xFF); }
inline uint8_t lo(int v) { return uint8_t(v & 0xFF); }
inline int word(uint8_t h, uint8_t l) { return (int(h) << 8) | int(l); }

// True for a complete baud change frame ("Q", parameter 1, operation 3) to a rate the
// controller has.
constexpr size_t BaudChangeLength = 6;
bool isBaudChange(const std::vector<uint8_t> &frame);

extern const std::array<uint16_t, IxoSimulator::ParameterCount> factoryParameters;
extern const std::array<uint16_t, IxoSimulator::CalibrationValueCount> factoryCalibration;

} // namespace sim
