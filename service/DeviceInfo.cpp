// The device-information block of the log.
#include "DeviceInfo.h"

namespace {

// Takes a kit string, copies it, then frees it. The copy must come first, because freeing first
// would leave fromUtf16 reading memory that has been given back. A null text gives an empty
// QString.
QString takeKitString(KitString text)
{
    const QString s = text ? QString::fromUtf16(text, KitStringLength(text)) : QString();
    KitFreeString(text);
    return s;
}

QString line(const char *label, const QString &value)
{
    // leftJustified pads but does not cut, so a label longer than 31 characters would push the
    // colon right. "Connection", at 10 characters, gets 21 spaces.
    return QString::fromLatin1(label).leftJustified(31, u' ') + QStringLiteral(": ") + value;
}

// "%6d": right-aligned in six columns, never cut.
QString number6(int64_t value) { return QString::number(value).rightJustified(6, u' '); }
// "%6s"
QString text6(const QString &value) { return value.rightJustified(6, u' '); }
// "%0.6x": upper-case hexadecimal, at least six digits.
QString hex6(int32_t value)
{
    // The cast to unsigned prints a negative value as its 32-bit two's-complement digits. 0x1234
    // prints as "001234".
    return QString::number(static_cast<uint32_t>(value), 16).toUpper().rightJustified(6, u'0');
}

// Index 1 of YesNoTexts is "Yes" and index 0 is "No".
const QString &yesNo(bool yes) { return YesNoTexts[yes ? 1 : 0]; }

} // namespace

DeviceInformation ReadDeviceInformation(IDeviceInfo &device, IConnectionInfo &connection)
{
    DeviceInformation d;
    // The kit reports integers here and in usesBootSection; any nonzero value counts as true.
    d.oneWire = connection.IsOneWire() != 0;
    d.deviceName = takeKitString(device.GetDeviceName());
    d.signature = device.GetSignature();
    d.sramSize = device.GetSramSize();
    d.eepromSize = device.GetEepromSize();
    d.flashSize = device.GetFlashSize();
    d.appFlashSize = device.GetAppFlashSize();
    d.flashPageSize = device.GetFlashPageSize();
    d.sramStart = device.GetSramStart();
    d.bootloaderVersion = device.GetBootloaderVersion();
    d.usesBootSection = device.GetUsesBootSection() != 0;
    d.cryptoFlags = device.GetCryptoFlags();
    d.infoText = takeKitString(device.GetInfoText());
    return d;
}

QStringList DeviceInformationLines(const DeviceInformation &d)
{
    QStringList lines;
    // Two lines are derived values. The bootloader size is flash minus application flash, so 32768
    // - 30720 gives 2048. The data buffer is SRAM minus page size plus 24, so 2048 - 128 + 24
    // gives 1944. Both sums are done in int64_t.
    lines << line("Connection", text6(ConnectionTexts[d.oneWire ? 1 : 0]))
          << line("Device name", d.deviceName)
          << line("Device signature", hex6(d.signature))
          << line("SRAM size", number6(d.sramSize) + QStringLiteral(" Byte"))
          << line("EEPROM size", number6(d.eepromSize) + QStringLiteral(" Byte"))
          << line("FLASH size", number6(d.flashSize) + QStringLiteral(" Byte"))
          << line("FLASH size for application", number6(d.appFlashSize) + QStringLiteral(" Byte"))
          << line("FLASH pagesize", number6(d.flashPageSize) + QStringLiteral(" Byte"))
          << line("Bootloader size", number6(int64_t(d.flashSize) - d.appFlashSize) + QStringLiteral(" Byte"))
          << line("Buffersize for data",
                  number6(int64_t(d.sramSize) - d.flashPageSize + 24) + QStringLiteral(" Byte"))
          << line("SRAM start address", number6(d.sramStart))
          << line("Bootloader version", number6(d.bootloaderVersion))
          << line("Use bootsection", text6(yesNo(d.usesBootSection)));
    // Bits 1 and 2 are listed only when bit 0 is set. With the optional info line, that gives from
    // 14 to 17 lines.
    const bool crypto = d.cryptoFlags & 0x01;
    lines << line("Cryptography supported", text6(yesNo(crypto)));
    if (crypto) {
        lines << line("FLASH data must be encrypted", text6(yesNo(d.cryptoFlags & 0x02)))
              << line("EEPROM data must be encrypted", text6(yesNo(d.cryptoFlags & 0x04)));
    }
    // An empty info text, including a null one from the kit, adds no line.
    if (!d.infoText.isEmpty())
        lines << line("Info", d.infoText);
    return lines;
}
