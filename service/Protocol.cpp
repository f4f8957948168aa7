// The wire values and the reply intake.
#include "Protocol.h"

#include <algorithm>

QString HexByte(int value) { return HexByteText({&value, 1}); }

QString HexByteText(std::span<const int> values)
{
    // Made directly: a reply's log line and that of the request it answers with are made
    // between the reply's arrival and the request's write.
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    QString text(qsizetype(values.size() * 3), Qt::Uninitialized);
    QChar *out = text.data();
    for (const int value : values) {
        *out++ = QChar(Digits[(value >> 4) & 0xF]);
        *out++ = QChar(Digits[value & 0xF]);
        *out++ = QChar(u' ');
    }
    return text;
}

bool IsReplyLetter(int byte)
{
    return byte == 'I' || byte == 'Q' || byte == 'Y' || byte == 'V';
}

ReplyIntake TakeReplies(QByteArrayView waiting)
{
    constexpr qsizetype R = 8; // bytes of a reply
    const qsizetype n = waiting.size();
    ReplyIntake intake;
    qsizetype at = 0;
    if (n >= R && !IsReplyLetter(uchar(waiting[0]))) {
        if (n == R + 2 || n == R + 3)
            intake.dropped = int(n - R);
        else if (n != R)
            return {};
        at = intake.dropped + R;
        intake.replies = 1;
    }
    // Whole replies, each led by its letter; at the first other byte the rest waits for
    // the next look (after the replies before it have been handled).
    while (n - at >= R && IsReplyLetter(uchar(waiting[at]))) {
        ++intake.replies;
        at += R;
    }
    return intake;
}

int MissingReplyBytes(QByteArrayView waiting)
{
    constexpr qsizetype R = 8;
    const ReplyIntake intake = TakeReplies(waiting);
    const QByteArrayView rest = waiting.sliced(std::min<qsizetype>(waiting.size(), intake.dropped + R * intake.replies));
    if (rest.isEmpty() || rest.size() >= R || !IsReplyLetter(uchar(rest[0])))
        return 0;
    return int(R - rest.size());
}

int ReplyRestMs(int missing, int baud)
{
    const int wire = baud > 0 ? (missing * 10 * 1000 + baud - 1) / baud : 0; // 10 bits a byte
    return wire + AdapterLatencyMaxMs;
}
