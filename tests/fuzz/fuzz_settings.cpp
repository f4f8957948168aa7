// The service program's settings reader as its window runs it (SETTINGS_WINDOW is the
// window's header, SETTINGS_FILE the file's name): "IXO-M.ini", four lines. Any bytes as
// the file: each number is converted and put into its control, or the read stops. The
// input as four values (port, language, left, top): the file written from them reads back
// as written, into the settings and the port; padded to the size limit exactly it reads
// the same, one byte past the limit it changes nothing.
#include SETTINGS_WINDOW
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "SysUtils.h"

#include <cstring>

namespace {
TForm1 *form;

constexpr qint64 kLimit = 4096; // the settings file's size limit
constexpr int kLineLimit = 64;  // and its lines' length

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

void Load(const QByteArray &file)
{
    fuzz::WriteInput(QStringLiteral(SETTINGS_FILE), reinterpret_cast<const uint8_t *>(file.constData()),
                     size_t(file.size()));
    try {
        form->LoadSettings();
    } catch (const vcl::Exception &) {
    }
}

int IntAt(const uint8_t *data)
{
    uint32_t v;
    std::memcpy(&v, data, 4);
    return int(v);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::StartApplication();
    form = new TForm1; // kept for the whole run
    StartDirectory = fuzz::WorkFolder(); // after the window, which sets up the unit's state
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Load(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    // The round trip: [flags, port x4, left x4, top x4, language...].
    if (size < 13)
        return 0;
    const bool padded = data[0] & 0x80; // then the file reaches the size limit
    ServiceSettings wanted;
    wanted.ComPort = IntAt(data + 1);
    wanted.WindowLeft = IntAt(data + 5);
    wanted.WindowTop = IntAt(data + 9);
    QByteArray language;
    for (size_t i = 13; i < size && language.size() < kLineLimit; ++i)
        language += char(data[i] < 0x20 ? data[i] + 0x20 : data[i] >= 0x7F && data[i] < 0xA0 ? data[i] + 0x21 : data[i]);
    wanted.LanguageCode = vcl::FromAnsi(language);
    QByteArray file = vcl::ToAnsi(vcl::IntToStr(wanted.ComPort)) + "\r\n" + language + "\r\n"
                      + vcl::ToAnsi(vcl::IntToStr(wanted.WindowLeft)) + "\r\n"
                      + vcl::ToAnsi(vcl::IntToStr(wanted.WindowTop)) + "\r\n";
    if (padded) { // lines after the four are not read; the file reaches the limit exactly
        while (file.size() + 42 <= kLimit)
            file += QByteArray(40, 'x') + "\r\n";
        const qint64 gap = kLimit - file.size();
        if (gap >= 2)
            file += QByteArray(gap - 2, 'x') + "\r\n";
        else if (gap == 1)
            file += 'x';
    }
    Settings = ServiceSettings{0, QStringLiteral("(unset)"), 0, 0};
    Load(file);
    Check(Settings.ComPort == wanted.ComPort && Settings.LanguageCode == wanted.LanguageCode
          && Settings.WindowLeft == wanted.WindowLeft && Settings.WindowTop == wanted.WindowTop);
    Check(form->ApdComPort1->ComNumber() == uint16_t(wanted.ComPort));

    if (padded) { // one byte past the limit: nothing of it is taken
        Settings = ServiceSettings{0, QStringLiteral("(unset)"), 0, 0};
        Load(file + 'x');
        Check(Settings.ComPort == 0 && Settings.LanguageCode == QStringLiteral("(unset)") && Settings.WindowLeft == 0
              && Settings.WindowTop == 0);
    }
    return 0;
}
