#include "SettingsFile.h"

#include "SysUtils.h"

SettingsRead ReadSettingsLines(const std::function<QString()> &readLine, PanelSettings &s)
{
    SettingsRead read;
    const auto number = [&](int &field) {
        field = vcl::StrToInt(readLine());
        ++read.stored;
    };
    try {
        number(s.ComPort);
        s.LanguageCode = readLine();
        ++read.stored;
        for (int *field : {&s.PollInterval, &s.Reserved, &s.ParkPosition1, &s.ParkPosition2, &s.AxisConfiguration,
                           &s.WindowLeft, &s.WindowTop})
            number(*field);
    } catch (...) {
        read.error = std::current_exception();
    }
    return read;
}
