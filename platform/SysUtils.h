#pragma once
// Conversions, waits and 8-bit text the way the class library does them.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vcl {

// How much of an outside text a message quotes: a longer text is cut to this many
// characters and an ellipsis, so that a huge entry gives a short, quick box.
inline constexpr qsizetype QuoteLimit = 64;
// text itself when it holds at most limit characters; otherwise its first limit
// characters (a surrogate pair is not split) and an ellipsis.
QString Shortened(const QString &text, qsizetype limit);
// The piece of an outside text that a message quotes.
inline QString ShortQuote(const QString &text) { return Shortened(text, QuoteLimit); }

// An optionally signed decimal integer, nothing else (no blanks, no hex, no fraction).
// Throws EConvertError "'text' is not a valid integer value", quoting a short piece.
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
