// Identification, baud hunt, reply time-out, baud change, Default, Read and Test.
#include "MainWindow.h"

#include "Frames.h"
#include "Protocol.h"
#include "SysUtils.h"

namespace {
// Language text 40, the port number and ": !".
QString TimeoutText() { return LanguageTexts[40] + vcl::IntToStr(Settings.ComPort) + QStringLiteral(": !"); }

// A turn of the baud hunt at one rate.
constexpr int HuntTurnMs = 200;

// The hunt goes on to twice the rate it tried.
constexpr bool EachRateTwiceTheOneBefore()
{
    for (size_t i = 1; i < ControllerRates.size(); ++i)
        if (ControllerRates[i] != 2 * ControllerRates[i - 1])
            return false;
    return true;
}
static_assert(EachRateTwiceTheOneBefore());
} // namespace

bool TForm1::OpenPortOrReport()
{
    try {
        ApdComPort1->setOpen(true);
    } catch (const std::exception &) {
        vcl::ShowErrorBox(PortErrorText());
        ApdComPort1->setOpen(false);
        return false;
    }
    return true;
}

void TForm1::ConnectController()
{
    ApdComPort1->setBaud(ControllerRates.front());
    ControllerBaud = ControllerRates.front();
    if (!ApdComPort1->Open() && !OpenPortOrReport())
        return;
    if (ApdComPort1->Open()) {
        Identified = 0;
        // Nothing that waits now answers the hunt: a baud change's acknowledgement, or the
        // noise the port made of it at its new rate, is dropped.
        DropBaudChangeAck();
        SendFrame(frames::VersionRequest());
        StartHuntTurn();
    }
}

void TForm1::StartHuntTurn()
{
    HuntHeld = false;
    Timer2->setInterval(HuntTurnMs);
    Timer2->setEnabled(false); // a full turn from now
    Timer2->setEnabled(true);
}

void TForm1::Timer2Timer()
{
    if (HuntHeld) {
        // The rest of the reply did not come in time.
        HuntHeld = false;
        NextHuntRate();
        return;
    }
    AppendLogLine(QStringLiteral("Timeout 2"));
    if (Identified == 1)
        return;
    // A reply that has come belongs to this turn's rate, also when its event has not run yet.
    ApdComPort1->ReadWaiting();
    if (Identified == 1 || !Timer2->Enabled())
        return;
    // A reply partly in: this turn waits for its rest, for as long as the rest can take.
    if (const int missing = MissingReplyBytes(ApdComPort1->PeekBlock(ApdComPort1->InBuffUsed()))) {
        HuntHeld = true;
        Timer2->setInterval(ReplyRestMs(missing, ApdComPort1->Baud()));
        return;
    }
    NextHuntRate();
}

void TForm1::NextHuntRate()
{
    // What is left of the turn (noise, the head of a reply whose rest never came) is no
    // answer to the next rate's request.
    ApdComPort1->FlushInBuffer();
    if (ApdComPort1->Baud() < ControllerRates.back()) {
        ControllerBaud = ApdComPort1->Baud() * 2;
        ApdComPort1->setBaud(ControllerBaud);
        // The whole request again: another sender may have used the frame since.
        SendFrame(frames::VersionRequest());
        StartHuntTurn();
        return;
    }
    // No rate answered: the port goes to 9600, as "Default" sets it.
    ControllerBaud = ControllerRates[1];
    ApdComPort1->setBaud(ControllerRates[1]);
    Timer2->setEnabled(false);
    Timer2->setInterval(HuntTurnMs);
    ShowConfigurationGroups(true);
    vcl::ShowErrorBox(TimeoutText());
}

void TForm1::VersionReply()
{
    FirmwareVersion = WireValue(RxFrame[3], RxFrame[4]);
    const QString digits = vcl::IntToStr(FirmwareVersion);
    Label2->setText(digits.left(1) + u'.' + digits.mid(1, 1));
    // What the single-axis model does not have: the second axis' calibration and its
    // configuration groups.
    const auto showAxisTwo = [this](bool shown) {
        for (QWidget *w : std::initializer_list<QWidget *>{Button9, Button13, GroupBox3})
            w->setVisible(shown);
        ShowConfigurationGroups(std::nullopt, shown);
    };
    if (digits.endsWith(u'1')) {
        Label46->setText(QStringLiteral("IXO"));
        showAxisTwo(false);
        SingleAxisModel = 1;
    } else if (digits.endsWith(u'0')) {
        Label46->setText(QStringLiteral("IXO-M"));
        showAxisTwo(true);
        SingleAxisModel = 0;
    }
    Label4->setText(vcl::IntToStr(ApdComPort1->Baud()));
    Identified = 1;
    ReadConfiguration();
}

void TForm1::DefaultReply() { ReadConfiguration(); }

void TForm1::ReadConfiguration()
{
    ApdComPort1->setOpen(false); // waiting bytes are discarded
    ApdComPort1->setOpen(true);  // unguarded: a failure ends the event here
    SendFrame(frames::ParameterRead(0));
    Timer1->setEnabled(true);
}

void TForm1::Timer1Timer()
{
    AppendLogLine(QStringLiteral("Timeout 1"));
    Timer1->setEnabled(false);
    vcl::ShowErrorBox(TimeoutText());
}

void TForm1::ChangeBaud(int Baud)
{
    AppendLogLine(QStringLiteral("Change to ") + vcl::IntToStr(Baud));
    SendFrame(frames::BaudChange(Baud));
    const int oldBaud = ApdComPort1->Baud();
    ApdComPort1->setBaud(Baud); // at once: the controller switches after the frame
    if (ApdComPort1->Open()) {
        // The controller acknowledges at the old rate once the frame is in (the switch
        // above waited for it to leave); an adapter may hold the reply a latency tick.
        BaudAckDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyRestMs(8, oldBaud));
    }
}

void TForm1::DropBaudChangeAck()
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(BaudAckDue - std::chrono::steady_clock::now());
    if (left.count() > 0)
        vcl::Sleep(int(left.count())); // a plain wait, as the baud change's own callers wait
    ApdComPort1->FlushInBuffer();
}

void TForm1::ComboBox6Change()
{
    const int baud = vcl::StrToInt(ComboBox6->Text());
    // A typed text raises a change at every keystroke: only a whole rate of the list
    // goes to the controller, so "384" on the way to "38400" changes nothing.
    if (!IsControllerRate(baud))
        return;
    ChangeBaud(baud);
    ShowConfigurationGroups(false);
    vcl::Sleep(1000);
    ConnectController();
}

void TForm1::Button2Click() { ReadConfiguration(); }

void TForm1::Button3Click()
{
    ComboBox6->setItemIndex(1); // "9600"; raises no change
    ChangeBaud(vcl::StrToInt(ComboBox6->Text()));
    ShowConfigurationGroups(false);
    vcl::Sleep(500);
    DropBaudChangeAck(); // the default reply is the one to take
    SendFrame(frames::DefaultRequest());
}

void TForm1::Button10Click()
{
    SendFrame(frames::TestRequest());
}

void TForm1::ShowConfigurationGroups(bool visible) { ShowConfigurationGroups(visible, visible); }

void TForm1::ShowConfigurationGroups(std::optional<bool> general, std::optional<bool> axisTwo)
{
    // In the window's order; axis 2 and AUX 2 are the two-axis model's.
    const struct {
        QGroupBox *group;
        bool ofAxisTwo;
    } groups[] = {{GroupBox4, false}, {GroupBox5, false}, {GroupBox6, true}, {GroupBox7, false}, {GroupBox8, true}};
    for (const auto &g : groups)
        if (const std::optional<bool> shown = g.ofAxisTwo ? axisTwo : general)
            g.group->setVisible(*shown);
}
