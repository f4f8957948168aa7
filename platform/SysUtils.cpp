#include "SysUtils.h"

#include "Exceptions.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <thread>

namespace vcl {

bool TryStrToInt(const QString &text, int &value)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

QString Shortened(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype keep = std::max<qsizetype>(limit, 0);
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

int StrToInt(const QString &text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(ShortQuote(text)));
    return value;
}

QString IntToStr(long long value) { return QString::number(value); }

void Sleep(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

QString DateToStr(const QDate &date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString TimeToStr(const QTime &time)
{
    // The long time format without a time-zone part.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return time.toString(format.trimmed());
}

QString NowStamp()
{
    // Every log line asks for the stamp, many a second while frames come and go, and the
    // locale's formats and the local time are slow to ask: the text is made again only in
    // another second of the system clock (every time when the time format shows
    // milliseconds). Local time moves to another offset only at a whole second.
    struct Stamp {
        qint64 second = -1; // since the epoch
        bool perSecond = false;
        QString text;
    };
    thread_local Stamp last;
    if (last.perSecond && QDateTime::currentSecsSinceEpoch() == last.second)
        return last.text;
    const QDateTime now = QDateTime::currentDateTime();
    last.text = DateToStr(now.date()) + u' ' + TimeToStr(now.time());
    last.second = now.toSecsSinceEpoch();
    last.perSecond = !QLocale::system().timeFormat(QLocale::LongFormat).contains(u'z');
    return last.text;
}

namespace {
// 0x80..0x9F of Windows-1252; the five unassigned codes map to themselves.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

QByteArray ToAnsi(const QString &text)
{
    // Written in place: every log line comes through here.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *to = out.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            *to++ = static_cast<char>(u);
            continue;
        }
        char mapped = '?';
        for (size_t i = 0; i < kHigh.size(); ++i) {
            if (kHigh[i] == u) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        *to++ = mapped;
    }
    return out;
}

QString FromAnsi(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out.append(QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b)));
    }
    return out;
}

} // namespace vcl
