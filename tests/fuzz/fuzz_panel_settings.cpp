// The panel's settings file "QV_M.ini": its nine lines read through the checked text file,
// as the window reads them, into the plain settings. Any bytes as the file: the lines
// before a bad one are stored and the error given back. The input as nine values: the
// file written from them reads back as written; padded to the size limit exactly it reads
// the same, one byte past the limit it is refused and nothing is stored.
#include "SettingsFile.h"

#include "Exceptions.h"
#include "FuzzSupport.h"
#include "SysUtils.h"
#include "TextFile.h"

#include <cstring>

namespace {

constexpr vcl::TextLimits kLimits = SettingsFileLimits; // as the panel reads its settings

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Reads the file as the panel does; gives the lines stored, or -1 when the file was refused.
int Read(const QString &path, PanelSettings &settings, bool &error)
{
    vcl::TextFile file(vcl::TextFile::Checking::Checked);
    try {
        file.AssignFile(path, kLimits);
        file.Reset();
        const SettingsRead read = ReadSettingsLines([&] { return file.ReadLn(); }, settings);
        error = bool(read.error);
        file.CloseFile();
        return read.stored;
    } catch (const vcl::Exception &) {
        return -1;
    }
}

int IntAt(const uint8_t *data)
{
    uint32_t v;
    std::memcpy(&v, data, 4);
    return int(v);
}

bool Same(const PanelSettings &a, const PanelSettings &b)
{
    return a.ComPort == b.ComPort && a.LanguageCode == b.LanguageCode && a.PollInterval == b.PollInterval
           && a.Reserved == b.Reserved && a.ParkPosition1 == b.ParkPosition1 && a.ParkPosition2 == b.ParkPosition2
           && a.AxisConfiguration == b.AxisConfiguration && a.WindowLeft == b.WindowLeft
           && a.WindowTop == b.WindowTop;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        const QString path = fuzz::WriteInput(QStringLiteral("QV_M.ini"), data, size);
        PanelSettings settings;
        bool error = false;
        const int stored = Read(path, settings, error);
        if (stored >= 0 && (stored > 9 || (stored < 9 && !error)))
            __builtin_trap();
    }

    // The round trip: [flags, eight numbers of 4 bytes, language...].
    if (size < 33)
        return 0;
    const bool padded = data[0] & 0x80; // then the file reaches the size limit
    PanelSettings wanted;
    int *const numbers[8] = {&wanted.ComPort,       &wanted.PollInterval,      &wanted.Reserved,
                             &wanted.ParkPosition1, &wanted.ParkPosition2,     &wanted.AxisConfiguration,
                             &wanted.WindowLeft,    &wanted.WindowTop};
    for (int i = 0; i < 8; ++i)
        *numbers[i] = IntAt(data + 1 + 4 * i);
    QByteArray language;
    for (size_t i = 33; i < size && language.size() < kLimits.maxLine; ++i)
        language += char(data[i] < 0x20 ? data[i] + 0x20 : data[i] >= 0x7F && data[i] < 0xA0 ? data[i] + 0x21 : data[i]);
    wanted.LanguageCode = vcl::FromAnsi(language);
    QByteArray file = vcl::ToAnsi(vcl::IntToStr(wanted.ComPort)) + "\r\n" + language + "\r\n";
    for (int i = 1; i < 8; ++i)
        file += vcl::ToAnsi(vcl::IntToStr(*numbers[i])) + "\r\n";
    const qint64 limit = kLimits.maxSize;
    if (padded) { // lines after the nine are not read; the file reaches the limit exactly
        while (file.size() + 42 <= limit)
            file += QByteArray(40, 'x') + "\r\n";
        const qint64 gap = limit - file.size();
        if (gap >= 2)
            file += QByteArray(gap - 2, 'x') + "\r\n";
        else if (gap == 1)
            file += 'x';
        Check(file.size() == limit);
    }
    const auto write = [](const QByteArray &bytes) {
        return fuzz::WriteInput(QStringLiteral("written.ini"), reinterpret_cast<const uint8_t *>(bytes.constData()),
                                size_t(bytes.size()));
    };
    PanelSettings read;
    bool error = true;
    Check(Read(write(file), read, error) == 9 && !error && Same(read, wanted));
    if (padded) {
        PanelSettings untouched;
        untouched.LanguageCode = QStringLiteral("(unset)");
        PanelSettings got = untouched;
        Check(Read(write(file + 'x'), got, error) == -1 && Same(got, untouched));
    }
    return 0;
}
