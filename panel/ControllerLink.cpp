// The panel's side of the serial link: the poll, the position reply, and the go-to,
// stop, manual-rotation and park commands (GS232B, each ended by CR).
#include "ControlPanelWindow.h"

#include "Dialogs.h"
#include "PositionReply.h"
#include "SysUtils.h"

#include <algorithm>
#include <optional>

namespace {
constexpr int CR = 13;

// Three decimal characters for a target of 0 to 999; other targets are refused, since the
// command carries exactly three digits and a wrapped or clamped value would turn the
// rotator somewhere the user did not ask for.
std::optional<QByteArray> AngleDigits(int target)
{
    if (target < 0 || target > 999)
        return std::nullopt;
    return QByteArray::number(target).rightJustified(3, '0');
}

// A byte of the trace line, "65 ": the same text as QString::number(b) and a blank,
// written where out points (room for four characters); returns the end of what it wrote.
QChar *writeTraceByte(QChar *out, int b)
{
    if (b >= 100)
        *out++ = QChar(u'0' + b / 100);
    if (b >= 10)
        *out++ = QChar(u'0' + b / 10 % 10);
    *out++ = QChar(u'0' + b % 10);
    *out++ = QChar(u' ');
    return out;
}

QString targetRefusedText(int target)
{
    return QStringLiteral("Target %1 is outside 0..999 !").arg(target);
}
} // namespace

void TForm1::Timer1Timer()
{
    const bool twoAxes = Settings.AxisConfiguration > 1;
    int n = 0;
    CommandBuffer[n++] = 'C';
    if (twoAxes)
        CommandBuffer[n++] = '2';
    CommandBuffer[n++] = CR;
    try {
        if (ApdComPort1->Open() && ApdComPort1->RTS())
            ApdComPort1->PutBlock(commandBytes(n));
    } catch (const std::exception &) {
        // A poll that the port refuses ends quietly; the next tick tries again.
    }
}

// The first n characters of the command buffer, to go out in one write.
QByteArray TForm1::commandBytes(int n) const
{
    QByteArray bytes;
    for (int i = 0; i < n && i < static_cast<int>(CommandBuffer.size()); ++i)
        bytes += static_cast<char>(CommandBuffer[i] & 0xFF);
    return bytes;
}

void TForm1::SendCommand(int n)
{
    if (ApdComPort1->Open())
        ApdComPort1->PutBlock(commandBytes(n));
}

// Puts a command and its CR into the command buffer and sends it.
void TForm1::sendText(const QByteArray &command)
{
    for (int i = 0; i < command.size(); ++i)
        CommandBuffer[i] = static_cast<unsigned char>(command[i]);
    CommandBuffer[command.size()] = CR;
    SendCommand(command.size() + 1);
}

// Pauses polling, waits if asked, sends the command, and polls on one full interval later.
void TForm1::runCommand(const QByteArray &command, bool wait)
{
    Timer1->setEnabled(false);
    if (wait)
        vcl::Sleep(200);
    sendText(command);
    Timer1->setEnabled(true);
}

// A go-to: the letters, then three digits for each target edit, blank-separated.
void TForm1::sendGoTo(const QByteArray &letters, std::initializer_list<vcl::TPBNumEdit *> targets)
{
    Timer1->setEnabled(false);
    vcl::Sleep(200); // the edits are read after the wait
    QByteArray command = letters;
    for (vcl::TPBNumEdit *edit : targets) {
        const int target = edit->AsInteger();
        const auto digits = AngleDigits(target);
        if (!digits) {
            Timer1->setEnabled(true);
            vcl::ShowErrorBox(targetRefusedText(target));
            return;
        }
        if (command.size() > letters.size())
            command += ' ';
        command += *digits;
    }
    sendText(command);
    Timer1->setEnabled(true);
}

void TForm1::SendGoAxis1() { sendGoTo("M", {PBNumEdit1}); }
void TForm1::SendGoAxis2() { sendGoTo("MB", {PBNumEdit2}); }
void TForm1::SendGoBothAxes() { sendGoTo("W", {PBNumEdit1, PBNumEdit2}); }

void TForm1::Button2Click() { SendGoAxis1(); }
void TForm1::Button3Click() { SendGoAxis2(); }
void TForm1::Button4Click() { SendGoBothAxes(); }

void TForm1::Button8Click()
{
    PBNumEdit1->setValue(PBNumEdit3->AsInteger());
    SendGoAxis1();
}

void TForm1::Button14Click()
{
    PBNumEdit2->setValue(PBNumEdit4->AsInteger());
    SendGoAxis2();
}

void TForm1::Button10Click()
{
    PBNumEdit1->setValue(PBNumEdit3->AsInteger());
    PBNumEdit2->setValue(PBNumEdit4->AsInteger());
    SendGoBothAxes();
}

void TForm1::Button5Click() { runCommand("A", true); }
void TForm1::Button6Click() { runCommand("S", true); }
void TForm1::Button7Click() { runCommand("E", true); }
void TForm1::Button9Click() { runCommand("L", false); }
void TForm1::Button11Click() { runCommand("R", false); }
void TForm1::Button12Click() { runCommand("D", false); }
void TForm1::Button13Click() { runCommand("U", false); }

void TForm1::ApdComPort1TriggerAvail(vcl::TApdComPort *CP, uint16_t Count)
{
    if (Count < PositionReplyMinimum)
        return; // the bytes wait, and are counted again with the next ones
    // All waiting bytes are taken, so that a burst cannot stall the intake; the reply
    // buffer keeps the first 29, which hold everything the parse needs.
    // The trace line and the kept bytes are made at every reply: written in place, not
    // appended a character at a time.
    const int kept = std::min<int>(Count, static_cast<int>(ReplyBuffer.size()));
    QString trace(4 * Count, Qt::Uninitialized);
    QByteArray read(kept, Qt::Uninitialized);
    char *const readBytes = read.data();
    QChar *const traceStart = trace.data();
    QChar *traceEnd = traceStart;
    const QByteArray waiting = CP->GetBlock(Count);
    for (int i = 0; i < Count; ++i) {
        const int b = static_cast<unsigned char>(waiting[i]);
        if (i < kept) {
            ReplyBuffer[i] = b;
            readBytes[i] = char(b);
        }
        traceEnd = writeTraceByte(traceEnd, b);
    }
    trace.truncate(traceEnd - traceStart);
    Memo1->appendLine(trace);
    const auto positions = ParsePositionReply(read);
    if (!positions)
        return;
    AxisPositions = *positions;
    const QString degree = QStringLiteral("\u00B0");
    // A label whose text stays is left alone, and one whose text changes is not measured
    // again for a text it has shown before.
    Label6->setTextFitted(QString::number(AxisPositions[0]) + degree);
    Label7->setTextFitted(QString::number(AxisPositions[1]) + degree);
    DrawNeedles();
    // A log whose write failed has said so once and is closed: no line goes after it.
    if (DebugMode && PositionLog.IsOpen())
        PositionLog.WriteLn(vcl::NowStamp() + u' ' + QString::number(AxisPositions[0]) + degree + u' '
                            + QString::number(AxisPositions[1]) + degree + u' ');
}
