// Frames out, replies in: the one send routine, the reply intake and its dispatch.
#include "Protocol.h"

#include "MainWindow.h"

#include "SysUtils.h"

#include <algorithm>

QString HexByte(int value)
{
    return QStringLiteral("%1 ").arg(value & 0xFF, 2, 16, QChar(u'0')).toUpper();
}

ReplyIntake TakeReplies(int waiting)
{
    if (waiting == 10 || waiting == 11)
        return {waiting - 8, 1};
    if (waiting >= 8 && waiting % 8 == 0)
        return {0, waiting / 8};
    return {};
}

void TForm1::SendFrame(int Count)
{
    if (!ApdComPort1->Open())
        return;
    Count = std::clamp(Count, 0, static_cast<int>(TxFrame.size())); // the frame has 8 entries
    RxFrame.fill(0);
    QString log = QStringLiteral("COM") + vcl::IntToStr(Settings.ComPort) + u' '
                  + vcl::IntToStr(ApdComPort1->Baud()) + QStringLiteral("Baud TXD:");
    for (int i = 0; i < Count; ++i) {
        try {
            ApdComPort1->PutChar(static_cast<char>(TxFrame[i] & 0xFF));
        } catch (const std::exception &) {
            vcl::ShowErrorBox(PortErrorText());
            ApdComPort1->setOpen(false);
            return;
        }
        log += HexByte(TxFrame[i]);
    }
    AppendLogLine(log);
}

void TForm1::ApdComPort1TriggerAvail(vcl::TApdComPort *CP, uint16_t Count)
{
    const ReplyIntake intake = TakeReplies(Count);
    for (int i = 0; i < intake.dropped; ++i)
        CP->GetChar();
    for (int r = 0; r < intake.replies; ++r) {
        // A handling that reopened the port has discarded the replies behind its own.
        if (CP->InBuffUsed() < 8)
            return;
        Timer2->setEnabled(false);
        Timer1->setEnabled(false);
        QString log = QStringLiteral("RXD ");
        for (int i = 0; i < 8; ++i) {
            RxFrame[i] = static_cast<unsigned char>(CP->GetChar());
            log += HexByte(RxFrame[i]);
        }
        AppendLogLine(log);
        DispatchReply();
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
