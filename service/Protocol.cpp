// Frames out, replies in: the one send routine, the reply intake and its dispatch.
#include "Protocol.h"

#include "MainWindow.h"

#include "SysUtils.h"

#include <algorithm>

QString HexByte(int value)
{
    return QStringLiteral("%1 ").arg(value & 0xFF, 2, 16, QChar(u'0')).toUpper();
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

void TForm1::SendFrame(int Count)
{
    if (!ApdComPort1->Open())
        return;
    Count = std::clamp(Count, 0, static_cast<int>(TxFrame.size())); // the frame has 8 entries
    RxFrame.fill(0);
    QString log = QStringLiteral("COM") + vcl::IntToStr(Settings.ComPort) + u' '
                  + vcl::IntToStr(ApdComPort1->Baud()) + QStringLiteral("Baud TXD:");
    QByteArray bytes;
    for (int i = 0; i < Count; ++i) {
        bytes += static_cast<char>(TxFrame[i] & 0xFF);
        log += HexByte(TxFrame[i]);
    }
    try {
        ApdComPort1->PutBlock(bytes); // the frame's bytes in one write
    } catch (const std::exception &) {
        vcl::ShowErrorBox(PortErrorText());
        ApdComPort1->setOpen(false);
        return;
    }
    AppendLogLine(log);
}

void TForm1::ApdComPort1TriggerAvail(vcl::TApdComPort *CP, uint16_t Count)
{
    (void)Count; // the waiting bytes themselves decide
    // One reply at a time: its handling may send, reopen the port (which discards what
    // waits) or open a box, so what is left is looked at again afterwards.
    for (;;) {
        const ReplyIntake intake = TakeReplies(CP->PeekBlock(CP->InBuffUsed()));
        if (intake.replies == 0)
            return;
        for (int i = 0; i < intake.dropped; ++i)
            CP->GetChar();
        QString log = QStringLiteral("RXD ");
        for (int i = 0; i < 8; ++i) {
            RxFrame[i] = static_cast<unsigned char>(CP->GetChar());
            log += HexByte(RxFrame[i]);
        }
        // Only a version reply ends the hunt: any other (a baud change's acknowledgement
        // that came late) leaves it trying the rates.
        if (RxFrame[0] == 'I' && RxFrame[1] == 2) {
            Timer2->setEnabled(false);
            HuntHeld = false;
        }
        Timer1->setEnabled(false);
        AppendLogLine(log);
        DispatchReply();
        if (HuntHeld && Timer2->Enabled()
            && MissingReplyBytes(CP->PeekBlock(CP->InBuffUsed())) == 0) {
            // The reply the hunt waited for is in and was no version reply: on to the next rate.
            HuntHeld = false;
            NextHuntRate();
            return;
        }
    }
}

void TForm1::DispatchReply()
{
    // Each test looks at RxFrame as it is now: a handling that sends clears it.
    if (RxFrame[0] == 'I' && RxFrame[1] == 2)
        VersionReply();
    if (RxFrame[0] == 'I' && RxFrame[1] == 1)
        DefaultReply();
    if (RxFrame[0] == 'Y' && RxFrame[2] == 0)
        CalibrationReadStep();
    if (RxFrame[0] == 'Y' && RxFrame[2] == 1)
        CalibrationAckStep();
    if (RxFrame[0] == 'Q' && RxFrame[2] == 0)
        ParameterReadStep();
    if (RxFrame[0] == 'Q' && RxFrame[2] == 1)
        ParameterAckStep();
}
