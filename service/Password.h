#pragma once
// The setting BootloaderPassword: the default that the bootloader password box offers.
// It lives in the desktop's secret store (through QtKeychain), never in the settings
// file, in another file or in the log. Where no secret store runs, the box offers the
// factory default and nothing is stored anywhere.
#include <QString>
#include <memory>

// The password of the controller's bootloader as delivered; the setting's first value.
inline const QString FactoryBootloaderPassword = QStringLiteral("4F2A9C61D07B3E85A6C41F0D92B7E358");

// 32 hexadecimal digits (either case).
bool IsBootloaderPassword(const QString &text);

// The setting: the stored value in upper case, or the factory default when none is
// stored, the stored one is not a password, or no secret store answers. Reading never
// writes: a store without the entry (or without a default keyring) is left as it is.
QString BootloaderPassword();
// Stores a new value (in upper case). False, and nothing stored, for a text that is not
// a password or where no secret store runs.
bool SetBootloaderPassword(const QString &password);

// Where the setting is kept.
class SecretStore {
public:
    enum class Result { Found, Missing, Unavailable };
    virtual ~SecretStore() = default;
    virtual Result read(QString &value) = 0;
    virtual bool write(const QString &value) = 0;
};

// The desktop's secret store: service "BK_M_V33", key "BootloaderPassword". Each call
// waits for the store's answer (at most StoreTimeoutMs) with only non-input events
// running meanwhile.
std::unique_ptr<SecretStore> DesktopSecretStore();
inline constexpr int StoreTimeoutMs = 20000;

namespace passwordtesting {
// Puts a store in place of the desktop's; null gives the desktop's back.
void SetSecretStore(std::shared_ptr<SecretStore> store);
} // namespace passwordtesting
