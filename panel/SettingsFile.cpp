/*
 * Maps each of the nine settings lines to its field through a member pointer, so writing, copying
 * and reading a line all go through one switch. The language code, the only text line, has no
 * member pointer and is handled in each function's other branch. ReadSettingsLines catches any
 * failure, keeps what it stored before it and hands the exception back instead of throwing.
 */
#include "SettingsFile.h"

#include "SysUtils.h"

namespace {

// The number a line holds; the language code's line holds none.
int PanelSettings::*NumberField(SettingsLine line)
{
    switch (line) {
    case SettingsLine::ComPort: return &PanelSettings::ComPort;
    case SettingsLine::LanguageCode: return nullptr;
    case SettingsLine::PollInterval: return &PanelSettings::PollInterval;
    case SettingsLine::Reserved: return &PanelSettings::Reserved;
    case SettingsLine::ParkPosition1: return &PanelSettings::ParkPosition1;
    case SettingsLine::ParkPosition2: return &PanelSettings::ParkPosition2;
    case SettingsLine::AxisConfiguration: return &PanelSettings::AxisConfiguration;
    case SettingsLine::WindowLeft: return &PanelSettings::WindowLeft;
    case SettingsLine::WindowTop: return &PanelSettings::WindowTop;
    }
    // Reached only for a value outside the nine enumerators; the callers then treat it as the
    // language code line.
    return nullptr;
}

} // namespace

PanelSettings FirstStartSettings()
{
    PanelSettings s;
    s.ComPort = 1;
    s.LanguageCode = QStringLiteral("EN");
    s.PollInterval = 1000;
    s.Reserved = 10;
    s.ParkPosition1 = 0;
    s.ParkPosition2 = 0;
    s.AxisConfiguration = 2;
    s.WindowLeft = 50;
    s.WindowTop = 50;
    return s;
}

QString SettingsLineText(const PanelSettings &settings, SettingsLine line)
{
    // A null member pointer means the language code line.
    if (int PanelSettings::*number = NumberField(line))
        return vcl::IntToStr(settings.*number);
    return settings.LanguageCode;
}

void CopySettingsLine(const PanelSettings &from, PanelSettings &to, SettingsLine line)
{
    if (int PanelSettings::*number = NumberField(line))
        to.*number = from.*number;
    else
        to.LanguageCode = from.LanguageCode;
}

SettingsRead ReadSettingsLines(const std::function<QString()> &readLine, PanelSettings &s)
{
    SettingsRead read;
    try {
        for (int i = 0; i < SettingsLineCount; ++i) {
            if (int PanelSettings::*number = NumberField(SettingsLine(i)))
                s.*number = vcl::StrToInt(readLine());
            else
                s.LanguageCode = readLine();
            // Counted after the store, so a throw leaves stored at the failing line's index: a bad
            // fourth line (Reserved, index 3) gives 3.
            ++read.stored;
        }
    } catch (...) {
        read.error = std::current_exception();
    }
    return read;
}
