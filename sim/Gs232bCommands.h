#pragma once
// The GS232B text commands the controller understands: position poll, go-to, stop and
// manual rotation. Each command is a few characters closed by CR.
#include "AxisMotion.h"

#include <cstddef>
#include <string>

namespace sim {

// A GS232B command is a few characters; longer text without CR is noise.
constexpr size_t MaxGs232bLength = 32;

// Acts on one command (without its CR) on the two axes; reply receives the answer of a
// position poll, empty for the others. False for a command that is not understood
// (it is then ignored).
bool runGs232b(const std::string &command, Axis (&axes)[2], std::string &reply);

} // namespace sim
