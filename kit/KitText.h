#pragma once
// Text helpers of the kit: the kit's own texts are UTF-8, texts that cross the
// interface are KitStrings (UTF-16).
#include "AVRootloader.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace kit {

// A failure that ends the running operation; its text goes to the log.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The running update was stopped by Disconnect.
class Stopped : public Failure {
public:
    Stopped() : Failure("Update stopped") {}
};

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// Copies a KitString given to the kit and frees it (the kit owns returned strings).
std::u16string adoptString(KitString text);
// A new KitString for handing out.
KitString makeString(std::u16string_view text);

} // namespace kit
