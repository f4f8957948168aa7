#pragma once
// The controller's GS232B position reply, as the panel reads it: plain functions, no window.
#include <QByteArrayView>
#include <array>
#include <optional>

// Fewer waiting bytes than this are left for the next look.
inline constexpr int PositionReplyMinimum = 16;

// The two positions of a read of at least 16 bytes, or nothing when it is not accepted.
// One leading CR is dropped; the read is accepted when it then begins with "A" "Z".
// Position 1 is the three places 3 to 5, position 2 the places 11 to 13, each place taken
// as its byte less the code of "0", unchecked: any bytes give a number, which may be
// negative or above 999. A shorter read is not accepted.
std::optional<std::array<int, 2>> ParsePositionReply(QByteArrayView read);
