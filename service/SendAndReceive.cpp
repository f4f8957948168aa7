// Frames out, replies in: the one send routine, the receive handler and the dispatch of
// each reply to its step.
#include "MainWindow.h"

#include "Frames.h"
#include "Protocol.h"
#include "SysUtils.h"

#include <algorithm>

int PutFrame(const ServiceFrame &frame)
{
    for (int i = 0; i < frame.length; ++i)
        TxFrame[size_t(i)] = frame.bytes[size_t(i)];
    return frame.length;
}

void TForm1::SendFrame(const ServiceFrame &frame, ReplyTimeout timeout)
{
    TxLength = PutFrame(frame);
    if (timeout == ReplyTimeout::Start)
        Timer1->setEnabled(true);
    SendFrame(TxLength);
}

void TForm1::SendFrame(int Count)
{
    if (!ApdComPort1->Open())
        return;
    Count = std::clamp(Count, 0, static_cast<int>(TxFrame.size())); // the frame has 8 entries
    RxFrame.fill(0);
    QByteArray bytes;
    for (int i = 0; i < Count; ++i)
        bytes += static_cast<char>(TxFrame[i] & 0xFF);
    try {
        ApdComPort1->PutBlock(bytes); // the frame's bytes in one write
    } catch (const std::exception &) {
        vcl::ShowErrorBox(PortErrorText());
        ApdComPort1->setOpen(false);
        return;
    }
    // Its line is made once the frame is out: a request that answers a reply waits for nothing else.
    AppendLogLine(QStringLiteral("COM") + vcl::IntToStr(Settings.ComPort) + u' ' + vcl::IntToStr(ApdComPort1->Baud())
                  + QStringLiteral("Baud TXD:") + HexByteText(std::span(TxFrame).first(size_t(Count))));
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
        for (int i = 0; i < 8; ++i)
            RxFrame[i] = static_cast<unsigned char>(CP->GetChar());
        const QString log = QStringLiteral("RXD ") + HexByteText(RxFrame);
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
