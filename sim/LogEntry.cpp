/*
 * Turns one log entry into a single line: the line rate, "ok" or "--", a padded kind tag, then the
 * bytes, as text for GS232B commands and as space-separated hex for the rest, plus the
 * controller's rate when it differed.
 */
#include "LogEntry.h"

#include <cstdio>

namespace sim {

std::string LogEntry::toString() const
{
    std::string s = std::to_string(lineRate);
    s += understood ? " ok " : " -- ";
    switch (kind) {
    case Kind::Gs232b: s += "GS232B   "; break;
    case Kind::Service: s += "frame    "; break;
    case Kind::Garbled: s += "garbled  "; break;
    case Kind::BadFrame: s += "badframe "; break;
    case Kind::Extension: s += "extension "; break;
    }
    char buf[8];
    if (kind == Kind::Gs232b) {
        for (uint8_t b : bytes) {
            if (b >= 0x20 && b < 0x7F) {
                s += char(b);
            } else {
                // Bytes outside printable ASCII show as escapes, so an ESC byte prints as <1B>.
                std::snprintf(buf, sizeof buf, "<%02X>", b);
                s += buf;
            }
        }
    } else {
        for (size_t i = 0; i < bytes.size(); ++i) {
            std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
            s += buf;
        }
    }
    if (lineRate != controllerRate)
        s += " (controller at " + std::to_string(controllerRate) + ")";
    return s;
}

} // namespace sim
