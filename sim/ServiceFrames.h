#pragma once
// The binary service protocol: "I", "Q", "Y" and "V" frames of fixed length closed by
// CR, answered with 8-byte replies, on the controller's configuration record.
#include "ControllerRecord.h"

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

// What the controller knows besides its record when a frame comes: its firmware version
// and what the two axes' sensors read now.
struct FrameContext {
    uint16_t firmware = 330;
    int sensor[2] = {0, 0};
};

// Acts on one complete frame (its length as frameLengthFor gives, closed by CR) on the
// record: reads, writes and sets, the default request, the captures, and a baud change,
// which sets the record's rate. reply receives the 8-byte answer (the baud change's is
// its acknowledgement). False, with no reply, for a frame the controller does not know.
bool answerServiceFrame(ControllerRecord &record, const std::vector<uint8_t> &frame,
                        const FrameContext &context, std::vector<uint8_t> &reply);

} // namespace sim
