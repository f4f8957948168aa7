#pragma once
// Bytes as the service protocol's tests write them, and the log line of a reply.
#include <QByteArray>
#include <QString>
#include <initializer_list>

namespace replybytes {

inline QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

// A reply of eight bytes.
inline QByteArray Reply(int letter, int b1, int b2, int b3 = 0, int b4 = 0)
{
    return Bytes({letter, b1, b2, b3, b4, 0, 0, 0x0D});
}

inline QString RxdLine(const QByteArray &reply)
{
    QString s = QStringLiteral("RXD ");
    for (char c : reply)
        s += QStringLiteral("%1 ").arg(uchar(c), 2, 16, QChar(u'0')).toUpper();
    return s;
}

} // namespace replybytes
