#pragma once
// Binary interface of the AVRootloader bootloader kit.
//
// COM-style interfaces: every interface starts with QueryInterface, AddRef and Release
// (method-table positions 0, 1, 2); its own operations follow from position 3 on in the
// order declared here. The positions are the contract between the kit and its user, so
// the classes hold pure virtual methods only: no data members and no virtual destructor
// (either would move the positions). Unused positions hold Reserved placeholders.
//
// Wide strings (KitString) are UTF-16 in the length-prefixed style: a 32-bit byte count
// stands in front of the characters, and a zero character follows them. They are made
// and freed only by KitAllocString and KitFreeString, so either side may free what the
// other made. Ownership: a string returned by a method belongs to the caller, who frees
// it; a string passed as an argument stays the caller's (the callee copies what it keeps).
//
// Interface pointers returned by a method or an export carry one reference for the
// caller, who releases it.
#include <cstdint>
#include <cstring>

// The library is built with hidden symbols; only these are exported.
#define KIT_API __attribute__((visibility("default")))

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

constexpr bool operator==(const GUID &a, const GUID &b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// Result of QueryInterface.
using KitResult = int32_t;
inline constexpr KitResult KIT_S_OK = 0;
inline constexpr KitResult KIT_E_NOINTERFACE = static_cast<KitResult>(0x80004002u);

using KitString = char16_t *;

inline constexpr GUID IID_IInterface{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IAVRootloader{0x3A2E99C2, 0xCE9E, 0x407B, {0x89, 0x43, 0xA6, 0xD5, 0xEB, 0x1F, 0x6B, 0x7A}};
inline constexpr GUID IID_BootloaderCallbacks{0x62DEB67D, 0x8AB2, 0x476E, {0x9C, 0xB6, 0xF5, 0x82, 0xA5, 0x08, 0xB1, 0xF7}};
inline constexpr GUID IID_IConnectionInfo{0x6AF40A96, 0xF4FC, 0x45FE, {0xAB, 0x22, 0x47, 0x70, 0x28, 0xC2, 0x03, 0x69}};
inline constexpr GUID IID_IDeviceInfo{0x65364C30, 0x5476, 0x44E8, {0x9E, 0xFC, 0xDD, 0x5A, 0xD4, 0xE4, 0xBC, 0xF5}};
inline constexpr GUID IID_IKitPort{0xA85A6C5C, 0x1DEA, 0x4173, {0xB6, 0xF7, 0x9F, 0x07, 0x57, 0x45, 0x40, 0x8C}};

class IInterface {
public:
    virtual KitResult QueryInterface(const GUID &iid, void **object) = 0; // 0
    virtual uint32_t AddRef() = 0;                                        // 1
    virtual uint32_t Release() = 0;                                       // 2
};

// The kit's timing, supplied by the user through BootloaderCallbacks::GetTimingParameters.
// The usual values are 50, 20, 25, 20, 1, 0, 0; zero or negative values fall back to those.
struct KitTimingParameters {
    int32_t connectTries;        // sign texts sent before the bootloader counts as absent
    int32_t connectIntervalMs;   // pause between two sign texts
    int32_t replyTimeout10ms;    // time a command's reply may take, in 10 ms (plus line time)
    int32_t eraseTimeout100ms;   // time the FLASH erase may take, in 100 ms
    int32_t commandRetries;      // repeats of a command whose reply is missing or damaged
    int32_t pageDelayMs;         // extra pause after each page written
    int32_t traceFrames;         // non-zero: log every frame sent and received
};

// Serial connection of the kit (made by OpenCOM). Positions 3 to 5 and 7 to 8 are the
// kit's own I/O; the user calls SetLineSettings once after OpenCOM.
class IKitPort : public IInterface {
public:
    // Writes all bytes, waiting at most timeoutMs for room; gives the count written, -1 on error.
    virtual int32_t Write(const uint8_t *data, uint32_t count, uint32_t timeoutMs) = 0; // 3
    // Reads what has arrived, waiting at most timeoutMs for the first byte; gives the count
    // read (0 after the wait), -1 when the line is gone.
    virtual int32_t Read(uint8_t *buffer, uint32_t capacity, uint32_t timeoutMs) = 0; // 4
    // Drops everything received and not yet read, and everything not yet sent.
    virtual void Purge() = 0; // 5
    // Baud rate, parity (0 none, 1 odd, 2 even), data bits (5..8),
    // stop bits (0 one, 1 one and a half (taken as two), 2 two), flow control (0 none, 1 RTS/CTS).
    virtual void SetLineSettings(int32_t baudRate, int32_t parity, int32_t dataBits,
                                 int32_t stopBits, int32_t flowControl) = 0; // 6
    virtual int32_t IsOpen() = 0;      // 7: non-zero while the device is open
    virtual int32_t GetBaudRate() = 0; // 8: rate set last, 0 before SetLineSettings
};

// The line to the bootloader of the last connection.
class IConnectionInfo : public IInterface {
public:
    virtual int32_t Reserved3() = 0;
    virtual int32_t Reserved4() = 0;
    virtual int32_t Reserved5() = 0;
    virtual int32_t Reserved6() = 0;
    virtual int32_t Reserved7() = 0;
    virtual int32_t IsOneWire() = 0; // 8: non-zero on a one-wire line
};

// What the bootloader of the last connection reported; sizes in bytes. All zero (and
// empty texts) before the first connection.
class IDeviceInfo : public IInterface {
public:
    virtual int32_t GetSignature() = 0;         // 3
    virtual KitString GetDeviceName() = 0;      // 4
    virtual KitString GetInfoText() = 0;        // 5
    virtual int32_t GetFlashSize() = 0;         // 6
    virtual int32_t GetAppFlashSize() = 0;      // 7
    virtual int32_t GetEepromSize() = 0;        // 8
    virtual int32_t GetSramSize() = 0;          // 9
    virtual int32_t GetSramStart() = 0;         // 10
    virtual int32_t GetFlashPageSize() = 0;     // 11
    virtual int32_t Reserved12() = 0;           // 12
    virtual int32_t GetBootloaderVersion() = 0; // 13
    virtual int32_t GetUsesBootSection() = 0;   // 14
    virtual int32_t Reserved15() = 0;           // 15
    // 16: bit 0 cryptography supported, bit 1 FLASH data must be encrypted,
    // bit 2 EEPROM data must be encrypted.
    virtual uint8_t GetCryptoFlags() = 0;
};

// Implemented by the kit's user. The kit calls it on the thread of the kit call that is
// running, and only then.
class BootloaderCallbacks : public IInterface {
public:
    virtual void ProcessPendingMessages() = 0;                        // 3
    virtual void StateChanged() = 0;                                  // 4
    virtual void AppendLogLine(const char16_t *text, int32_t flags) = 0; // 5: flags unused
    virtual KitString GetSourceFileName() = 0;                        // 6
    virtual KitString GetExtraFileName() = 0;                         // 7
    virtual KitString GetContainerFileName() = 0;                     // 8
    virtual KitString AskPassword() = 0;                              // 9
    virtual KitString GetSignText() = 0;                              // 10
    virtual KitTimingParameters GetTimingParameters() = 0;            // 11
    virtual IKitPort *OpenConnection() = 0;                           // 12
};

// Kit modes given by GetMode.
inline constexpr uint8_t KIT_MODE_IDLE = 0;
inline constexpr uint8_t KIT_MODE_CONNECTING = 1; // looking for the bootloader
inline constexpr uint8_t KIT_MODE_CONNECTED = 2;
inline constexpr uint8_t KIT_MODE_WORKING = 3;

class IAVRootloader : public IInterface {
public:
    virtual uint8_t GetMode() = 0;                     // 3
    virtual void SetUpdateOption(int32_t option) = 0;  // 4: 0 verifies, bit 0 set skips the verify
    virtual void Disconnect() = 0;                     // 5
    virtual void Reserved6() = 0;                      // 6
    virtual void UpdateFirmware(int32_t flash, int32_t eeprom) = 0;    // 7: -1, -1
    virtual void CompileContainer(int32_t flash, int32_t eeprom) = 0;  // 8: -1, -1
    virtual void Reserved9() = 0;                      // 9
    virtual void Reserved10() = 0;                     // 10
    virtual void Reserved11() = 0;                     // 11
    virtual IConnectionInfo *GetConnection() = 0;      // 12
    virtual IDeviceInfo *GetDeviceInfo() = 0;          // 13
    virtual void Reserved14() = 0;                     // 14
};

extern "C" {

// The kit object, bound to the user's callbacks (the kit holds a reference to them).
KIT_API IAVRootloader *OpenAVRootloader(BootloaderCallbacks *callbacks);

// Opens a serial port: "\\.\COMn" (or "COMn") is $COM_PORT_DIR/COMn when COM_PORT_DIR is
// set, else /dev/ttyS(n-1); any other name is taken as a device path. Raw, 8N1, no flow
// control. Always gives a port object; when the device cannot be opened, IsOpen is 0 and
// the reason goes to the callbacks' log. The device closes with the last reference.
KIT_API IKitPort *OpenCOM(const char16_t *portName, BootloaderCallbacks *callbacks);

// A new string of len characters copied from text (zeros when text is null).
KIT_API KitString KitAllocString(const char16_t *text, uint32_t len);
// Frees a string of KitAllocString; null is allowed.
KIT_API void KitFreeString(KitString text);

// Test hooks, not used by the program.
// Sets the mode GetMode reports, without calling StateChanged; it holds until an
// operation or Disconnect changes it.
KIT_API void KitTestSetMode(IAVRootloader *loader, uint8_t mode);
// Strings made by KitAllocString and not yet freed.
KIT_API uint32_t KitTestLiveStrings(void);

} // extern "C"

// Length in characters of a KitString (0 for null).
inline uint32_t KitStringLength(const char16_t *text)
{
    if (!text)
        return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const char *>(text) - sizeof(bytes), sizeof(bytes));
    return bytes / 2;
}
