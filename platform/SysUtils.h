#pragma once
// Conversions, waits and 8-bit text the way the class library does them.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vcl {

// An optionally signed decimal integer, nothing else (no blanks, no hex, no fraction).
// Throws EConvertError "'text' is not a valid integer value".
int StrToInt(const QString &text);
bool TryStrToInt(const QString &text, int &value);
QString IntToStr(long long value);

// A plain blocking wait: no events, timer ticks or serial events run meanwhile.
void Sleep(int milliseconds);

// The system's short date and long time formats.
QString DateToStr(const QDate &date);
QString TimeToStr(const QTime &time);
// Date, a blank, time: the head of a log line.
QString NowStamp();

// Windows-1252, the programs' 8-bit code page (degree sign 0xB0).
QByteArray ToAnsi(const QString &text);
QString FromAnsi(const QByteArray &bytes);

} // namespace vcl
