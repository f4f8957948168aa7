#pragma once
// The device-information block that the log shows when the bootloader kit connects.
#include "AVRootloader.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

inline const std::array<QString, 2> YesNoTexts{QStringLiteral("No"), QStringLiteral("Yes")};
inline const std::array<QString, 2> ConnectionTexts{QStringLiteral("2-Wire"), QStringLiteral("1-Wire")};

// What the kit reports about the bootloader it is connected to; sizes in bytes.
struct DeviceInformation {
    bool oneWire = false;
    QString deviceName;
    int32_t signature = 0;
    int32_t sramSize = 0;
    int32_t eepromSize = 0;
    int32_t flashSize = 0;
    int32_t appFlashSize = 0;
    int32_t flashPageSize = 0;
    int32_t sramStart = 0;
    int32_t bootloaderVersion = 0;
    bool usesBootSection = false;
    uint8_t cryptoFlags = 0; // bit 0 supported, bit 1 FLASH and bit 2 EEPROM data must be encrypted
    QString infoText;
};

// Takes the values from the kit's objects (and frees the texts they give).
DeviceInformation ReadDeviceInformation(IDeviceInfo &device, IConnectionInfo &connection);

// The block's lines: 14 to 17 of them, each a label padded to 31 characters, ": " and
// the value.
QStringList DeviceInformationLines(const DeviceInformation &info);
