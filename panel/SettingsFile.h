#pragma once
// The panel's settings file "QV_M.ini", nine lines, as plain values: no window.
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

// What a read of the settings lines took.
struct SettingsRead {
    int stored = 0;           // lines stored, 0 to 9, in the order of the fields above
    std::exception_ptr error; // the conversion error that stopped the read, or none
};

// Reads the nine lines in the order of the fields through readLine, each stored in
// `settings` as it is read (the language code as it stands, the others converted with
// StrToInt). A line that is no integer, or a failed read, stops it: the lines before stay
// stored and the error is given back, for the caller to raise once it has shown them.
SettingsRead ReadSettingsLines(const std::function<QString()> &readLine, PanelSettings &settings);
