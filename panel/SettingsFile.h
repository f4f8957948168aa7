#pragma once
// The panel's settings file "QV_M.ini", nine lines, as plain values: no window.
#include "TextFile.h"

#include <QString>
#include <exception>
#include <functional>

struct PanelSettings {
    int ComPort = 0;
    QString LanguageCode;
    int PollInterval = 0;
    int Reserved = 0;
    int ParkPosition1 = 0;
    int ParkPosition2 = 0;
    int AxisConfiguration = 0;
    int WindowLeft = 0;
    int WindowTop = 0;
};

// The nine lines of the file, in their order; each holds the field of its name.
enum class SettingsLine {
    ComPort,
    LanguageCode,
    PollInterval,
    Reserved,
    ParkPosition1,
    ParkPosition2,
    AxisConfiguration,
    WindowLeft,
    WindowTop,
};
inline constexpr int SettingsLineCount = 9;

// Nine lines of a number or a language code each: some 60 bytes. A larger file or a longer
// line is no settings file.
inline constexpr vcl::TextLimits SettingsFileLimits{4096, 64};

// What a first start writes, when there is no settings file yet: COM1, English, a poll
// every second, 10 in the reserved line, both parking positions North (0), azimuth with
// elevation (the usual station set-up, from which the axis list and the dial layout
// start too), the window's top left corner at 50, 50.
PanelSettings FirstStartSettings();

// One line as the file holds it: the language code as it stands, a number in decimals.
QString SettingsLineText(const PanelSettings &settings, SettingsLine line);

// Takes the field of one line from `from` into `to`.
void CopySettingsLine(const PanelSettings &from, PanelSettings &to, SettingsLine line);

// What a read of the settings lines took.
struct SettingsRead {
    int stored = 0;           // lines stored, 0 to 9, in the order of the lines
    std::exception_ptr error; // the conversion error that stopped the read, or none
};

// Reads the nine lines in their order through readLine, each stored in `settings` as it
// is read (the language code as it stands, the others converted with StrToInt). A line
// that is no integer, or a failed read, stops it: the lines before stay stored and the
// error is given back, for the caller to raise once it has shown them.
SettingsRead ReadSettingsLines(const std::function<QString()> &readLine, PanelSettings &settings);
