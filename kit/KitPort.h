#pragma once
// The kit's serial port: a POSIX terminal device behind IKitPort.
#include "AVRootloader.h"

#include <string>

namespace kit {

// Device path for a port name: "\\.\COMn" and "COMn" become $COM_PORT_DIR/COMn when
// COM_PORT_DIR is set, else /dev/ttyS(n-1); other names are device paths already.
std::string devicePathForPort(std::u16string_view portName);

} // namespace kit
