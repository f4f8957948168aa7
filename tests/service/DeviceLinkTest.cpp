// Identification and baud hunt, the version reply, the reply time-out, the baud list,
// "Default", "Read IXO" and "Test".
#include "ServiceFixture.h"

#include "Application.h"
#include "Frames.h"
#include "Protocol.h"

#include <QElapsedTimer>
#include <QLineEdit>

using namespace std::chrono_literals;

namespace {

const QString kTimeoutMessage = QStringLiteral("No answer from the controller on COM1: !");
const QString kVersionReply330 = QStringLiteral("RXD 49 02 00 01 4A 00 00 0D ");

QString Sent(int baud, const QString &bytes)
{
    return QStringLiteral("COM1 %1Baud TXD:%2").arg(baud).arg(bytes);
}


std::vector<QWidget *> ConfigurationGroups()
{
    return {Form1->GroupBox4, Form1->GroupBox5, Form1->GroupBox6, Form1->GroupBox7, Form1->GroupBox8};
}
std::vector<QWidget *> AxisTwoControls()
{
    return {Form1->Button9, Form1->Button13, Form1->GroupBox3, Form1->GroupBox6, Form1->GroupBox8};
}
int CountShown(const std::vector<QWidget *> &widgets)
{
    return int(std::count_if(widgets.begin(), widgets.end(), [](QWidget *w) { return !w->isHidden(); }));
}

// The hunt's log from 4800 up to the controller's rate.
QStringList HuntLog(int rate)
{
    QStringList lines;
    for (int baud = 4800; baud <= rate; baud *= 2) {
        if (baud > 4800)
            lines << QStringLiteral("Timeout 2");
        lines << Sent(baud, QStringLiteral("49 02 0D "));
    }
    return lines;
}

class DeviceLinkTest : public ServiceTest {
protected:
    // Started, identified, and the read that follows it run out.
    void startIdentified()
    {
        startSettled();
        ASSERT_EQ(Identified, 1);
        Form1->Memo1->clear();
        sim->clearLog();
    }
    // Starts a new hunt and waits for its identification and the read after it.
    void reconnect()
    {
        Form1->ConnectController();
        ASSERT_EQ(Identified, 0);
        ASSERT_TRUE(WaitSettled());
        ASSERT_EQ(Identified, 1);
    }
};

class HuntTest : public DeviceLinkTest, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(HuntTest, FindsTheControllerAtItsRateAndReadsOn)
{
    const int rate = GetParam();
    sim->setControllerRate(rate);
    // Each try has 200 ms for its reply. The start-up's own hunt shares them with the
    // window's first showing, so the hunt checked here starts from the settled program.
    startSettled();
    vcl::testing::Boxes().clear();
    Form1->Memo1->clear();
    sim->clearLog();
    Form1->ConnectController();
    ASSERT_TRUE(testsupport::WaitUntil([] { return Identified == 1; })) << logTexts().join('\n').toStdString();
    const QStringList expected = HuntLog(rate) << kVersionReply330 << Sent(rate, "51 00 00 00 00 0D ");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return logTexts().size() >= expected.size(); }));
    EXPECT_EQ(logTexts().mid(0, expected.size()), expected);
    EXPECT_EQ(Form1->Label2->text(), "3.3");
    EXPECT_EQ(Form1->Label46->text(), "IXO-M");
    EXPECT_EQ(Form1->Label4->text(), QString::number(rate));
    EXPECT_EQ(Form1->ApdComPort1->Baud(), rate);
    EXPECT_FALSE(Form1->Timer2->Enabled());
    // The hunt has ended: its timer is stopped, so no further tick comes.
    EXPECT_EQ(logTexts().count(QStringLiteral("Timeout 2")), expected.count(QStringLiteral("Timeout 2")));
    EXPECT_TRUE(boxes().empty());
    // The controller heard the lower rates as noise and understood its own.
    const auto heard = sim->received();
    ASSERT_FALSE(heard.empty());
    for (const auto &e : heard)
        if (e.lineRate < rate) {
            EXPECT_EQ(e.kind, sim::LogEntry::Kind::Garbled);
        }
}

INSTANTIATE_TEST_SUITE_P(Rates, HuntTest, ::testing::Values(4800, 9600, 19200, 38400));

TEST_F(DeviceLinkTest, NoControllerGivesOneMessageAfterTheFourthTick)
{
    sim->setMuted(true);
    QElapsedTimer clock;
    clock.start();
    start();
    Form1->GroupBox4->hide(); // the fourth tick shows all five groups
    Form1->GroupBox6->hide();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes().empty(); }));
    EXPECT_GE(clock.elapsed(), 750);
    EXPECT_EQ(boxes(), QStringList{kTimeoutMessage});
    EXPECT_EQ(vcl::testing::Boxes().front().kind, vcl::testing::BoxKind::Error);
    EXPECT_EQ(logTexts(), HuntLog(38400) << QStringLiteral("Timeout 2"));
    EXPECT_EQ(Form1->ApdComPort1->Baud(), 9600);
    EXPECT_TRUE(Form1->ApdComPort1->Open());
    EXPECT_EQ(ControllerBaud, 9600);
    EXPECT_EQ(Identified, 0);
    EXPECT_EQ(CountShown(ConfigurationGroups()), 5);
    // Both timers stopped: nothing more can come by itself.
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_FALSE(Form1->Timer2->Enabled());
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(logTexts().size(), 8) << "no read follows";
}

TEST_F(DeviceLinkTest, TheVersionTellsTheModel)
{
    sim->setFirmwareVersion(331);
    startIdentified();
    struct Case {
        int version;
        const char *shown;
        int single; // SingleAxisModel afterwards
    } cases[] = {
        {331, "3.3", 1}, {334, "3.3", 1}, // the last digit 4 keeps the model
        {330, "3.3", 0}, {5, "5.", 0},    {1231, "1.2", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        if (c.version != 331) {
            sim->setFirmwareVersion(uint16_t(c.version));
            reconnect();
        }
        EXPECT_EQ(FirmwareVersion, c.version);
        EXPECT_EQ(Form1->Label2->text(), c.shown);
        EXPECT_EQ(Form1->Label46->text(), c.single ? "IXO" : "IXO-M");
        EXPECT_EQ(SingleAxisModel, c.single);
        EXPECT_EQ(CountShown(AxisTwoControls()), c.single ? 0 : 5);
    }
}

TEST_F(DeviceLinkTest, EachTryOfTheHuntSendsTheWholeVersionRequest)
{
    start();
    // Another sender's frame between two tries.
    TxLength = PutFrame(frames::ParameterSet(7, -180));
    Form1->SendFrame(TxLength);
    ASSERT_TRUE(testsupport::WaitUntil([] { return Identified == 1; }));
    EXPECT_EQ(logTexts().mid(0, 4),
              (QStringList{Sent(4800, "49 02 0D "), Sent(4800, "51 07 02 FF 4C 0D "), "Timeout 2",
                           Sent(9600, "49 02 0D ")}));
    EXPECT_EQ(framesReceived().value(0), "49 02 0D");
    EXPECT_EQ(sim->parameter(7), 0) << "the frame at 4800 was not understood";
}

TEST_F(DeviceLinkTest, DefaultSwitchesTo9600AndReadsAfterTheReply)
{
    sim->setControllerRate(38400);
    startIdentified();
    Form1->ComboBox6->setItemIndex(3);
    QElapsedTimer clock;
    clock.start();
    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(Click(Form1->Button3));
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_EQ(Form1->ComboBox6->ItemIndex(), 1);
    EXPECT_EQ(CountShown(ConfigurationGroups()), 0);
    EXPECT_EQ(Form1->ApdComPort1->Baud(), 9600);
    EXPECT_EQ(logTexts(), (QStringList{"Change to 9600", Sent(38400, "51 01 03 25 80 0D "),
                                       Sent(9600, "49 01 0D ")}));
    ASSERT_TRUE(waitForLog(QStringLiteral("RXD 49 01 00 00 00 00 00 0D ")));
    ASSERT_TRUE(waitForLog(Sent(9600, "51 00 00 00 00 0D ")));
    ASSERT_TRUE(sim->waitForReceived(3, 10s)); // the read's first request has reached it too
    const auto heard = sim->received();
    EXPECT_EQ(HexBytes(heard[0].bytes), "51 01 03 25 80 0D");
    EXPECT_EQ(heard[0].lineRate, 38400);
    EXPECT_TRUE(heard[0].understood);
    EXPECT_EQ(HexBytes(heard[1].bytes), "49 01 0D");
    EXPECT_EQ(heard[1].lineRate, 9600);
    EXPECT_TRUE(heard[1].understood);
    // The wait lies between the two frames: the request cannot arrive earlier than 500 ms
    // after the click that sent the baud change (the change's own arrival may come late
    // on a busy machine, so the gap between the two arrivals proves nothing).
    EXPECT_LT(heard[0].time, heard[1].time);
    EXPECT_GE(heard[1].time - clicked, 500ms);
    EXPECT_EQ(sim->controllerRate(), 9600);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DeviceLinkTest, TheBaudListChangesTheRateAndHuntsAgain)
{
    startIdentified();
    // Typing on the way to a rate, and a text that is no number, send nothing.
    ASSERT_TRUE(TypeOver(Form1->ComboBox6, QStringLiteral("384")));
    ASSERT_TRUE(TypeOver(Form1->ComboBox6, QStringLiteral("x")));
    ASSERT_EQ(boxes().size(), 1u); // the class library's conversion message
    EXPECT_TRUE(boxes()[0].contains(QStringLiteral("'x'")));
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_EQ(CountShown(ConfigurationGroups()), 5);
    vcl::testing::Boxes().clear();

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(PickItem(Form1->ComboBox6, 3));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(CountShown(ConfigurationGroups()), 0);
    EXPECT_EQ(logTexts(), (QStringList{"Change to 38400", Sent(9600, "51 01 03 96 00 0D "),
                                       Sent(4800, "49 02 0D ")}));
    ASSERT_TRUE(testsupport::WaitUntil([] { return Identified == 1; }));
    ASSERT_TRUE(waitForLog(Sent(38400, "51 00 00 00 00 0D ")));
    EXPECT_EQ(logTexts().mid(2, 9), HuntLog(38400) << kVersionReply330 << Sent(38400, "51 00 00 00 00 0D "));
    EXPECT_EQ(Form1->Label4->text(), "38400");
    EXPECT_EQ(sim->controllerRate(), 38400);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DeviceLinkTest, AMissingReplyTimesOutOnceAndReadIxoStartsAgain)
{
    startIdentified();
    sim->setMuted(true);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Click(Form1->Button2));
    EXPECT_EQ(logTexts(), QStringList{Sent(9600, "51 00 00 00 00 0D ")});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes().empty(); }));
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_EQ(boxes(), QStringList{kTimeoutMessage});
    EXPECT_EQ(logTexts(), (QStringList{Sent(9600, "51 00 00 00 00 0D "), "Timeout 1"}));
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_FALSE(Form1->Timer2->Enabled());
    EXPECT_EQ(logTexts().size(), 2) << "nothing is repeated";
    EXPECT_EQ(boxes().size(), 1u);

    sim->setMuted(false);
    ASSERT_TRUE(Click(Form1->Button2));
    ASSERT_TRUE(waitForLog(QStringLiteral("RXD 51 00 00 00 01 00 00 0D ")));
    EXPECT_EQ(logTexts().value(2), Sent(9600, "51 00 00 00 00 0D "));
}

TEST_F(DeviceLinkTest, APortThatCannotBeOpenedIsReportedAndSendsStayQuiet)
{
    start({QStringLiteral("5"), QStringLiteral("EN"), QStringLiteral("50"), QStringLiteral("50")}); // no COM5
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("Port COM5 is not available !")});
    EXPECT_EQ(vcl::testing::Boxes().front().kind, vcl::testing::BoxKind::Error);
    EXPECT_FALSE(Form1->ApdComPort1->Open());
    EXPECT_FALSE(Form1->Timer2->Enabled());
    // The box names the port only; the log says which device was tried and why it failed.
    const QString why = QStringLiteral("COM5 = %1: No such file or directory").arg(vcl::TApdComPort::DeviceFor(5));
    EXPECT_EQ(logTexts(), QStringList{why});

    // The baud change logs and sets the rate, but nothing goes out.
    Form1->ChangeBaud(19200);
    EXPECT_EQ(logTexts(), (QStringList{why, "Change to 19200"}));
    EXPECT_EQ(Form1->ApdComPort1->Baud(), 19200);
    // "Default" hides the groups, and no default reply shows them again.
    ASSERT_TRUE(Click(Form1->Button3));
    EXPECT_EQ(logTexts(), (QStringList{why, "Change to 19200", "Change to 9600"}));
    EXPECT_FALSE(Form1->ApdComPort1->Open()); // no reply can come
    EXPECT_EQ(CountShown(ConfigurationGroups()), 0);
    // "Read IXO" does not guard its opening: the port's own message, and no time-out.
    ASSERT_TRUE(Click(Form1->Button2));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_TRUE(boxes()[1].startsWith("Unable to open COM5")) << boxes()[1].toStdString();
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(logTexts(), (QStringList{why, "Change to 19200", "Change to 9600", why}));
}

// A baud change answered as the controller answers it, in each form the program may meet:
// the baud list to each rate, up and down, and "Default" from either side of 9600. Each
// step ends with the controller found at the new rate and read there.
class RateChangeTest : public DeviceLinkTest, public ::testing::WithParamInterface<sim::BaudAck> {
protected:
    void SetUp() override
    {
        DeviceLinkTest::SetUp();
        sim->setBaudAck(GetParam());
    }
};

TEST_P(RateChangeTest, TheBaudListFindsTheControllerAtEachRateUpAndDown)
{
    startIdentified();
    // 4800 down, 9600 up, 38400 up, 19200 down, 9600 down, 19200 up.
    for (int rate : {4800, 9600, 38400, 19200, 9600, 19200}) {
        SCOPED_TRACE("to " + std::to_string(rate) + " from " + std::to_string(sim->controllerRate()));
        const qsizetype from = logTexts().size();
        ASSERT_TRUE(PickItem(Form1->ComboBox6, BaudRow(rate)));
        expectReadWholeAt(rate, from);
        // The hunt went from 4800 up to the rate, one try each.
        EXPECT_EQ(logTexts().mid(from).filter(QStringLiteral("TXD:49 02 0D")).size(), BaudRow(rate) + 1);
        if (HasFailure())
            return;
    }
}

TEST_P(RateChangeTest, DefaultFindsTheControllerAt9600FromAboveAndBelow)
{
    sim->setControllerRate(38400);
    startIdentified();
    for (int before : {38400, 4800}) {
        SCOPED_TRACE("from " + std::to_string(before));
        if (sim->controllerRate() != before) {
            const qsizetype picked = logTexts().size();
            ASSERT_TRUE(PickItem(Form1->ComboBox6, BaudRow(before)));
            expectReadWholeAt(before, picked);
        }
        const qsizetype from = logTexts().size();
        ASSERT_TRUE(ShowActive(Form1));
        ASSERT_TRUE(Click(Form1->Button3));
        ASSERT_TRUE(waitForLog(QStringLiteral("RXD 49 01 00 00 00 00 00 0D ")));
        expectReadWholeAt(9600, from);
        EXPECT_EQ(Form1->ComboBox6->ItemIndex(), 1);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RateChangeTest, ::testing::ValuesIn(AllAckForms),
                         [](const auto &p) { return AckName(p.param); });

// The version reply's tail comes 250 ms after its head, so the hunt's tick falls between
// them: the hunt waits for the rest and finds the controller at the rate it answered.
struct SplitCase {
    int rate;
    int adapterMs; // 0: no adapter
};

class SplitReplyTest : public DeviceLinkTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitReplyTest, TheHuntCreditsAReplyToTheTurnItBeganIn)
{
    const SplitCase c = GetParam();
    sim->setControllerRate(c.rate);
    sim->setVersionReplySplit(sim::ReplySplit{5, 250ms});
    if (c.adapterMs)
        useAdapter({}, c.adapterMs);
    startIdentified();
    const qsizetype from = logTexts().size();
    // The same rate again: a new hunt from 4800.
    ASSERT_TRUE(PickItem(Form1->ComboBox6, BaudRow(c.rate)));
    expectReadWholeAt(c.rate, from);
    const QStringList log = logTexts().mid(from);
    EXPECT_EQ(log.filter(QStringLiteral("TXD:49 02 0D")).size(), BaudRow(c.rate) + 1) << "no rate above was tried";
    EXPECT_EQ(log.filter(QStringLiteral("RXD 49 02 ")), QStringList{kVersionReply330});
    EXPECT_EQ(repliesNotWhole(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Rates, SplitReplyTest,
                         ::testing::Values(SplitCase{4800, 0}, SplitCase{9600, 0}, SplitCase{19200, 0},
                                           SplitCase{38400, 0}, SplitCase{4800, 16}, SplitCase{9600, 16},
                                           SplitCase{19200, 16}, SplitCase{38400, 16}),
                         [](const auto &p) {
                             return std::to_string(p.param.rate) + (p.param.adapterMs ? "_Adapter" : "");
                         });

TEST_F(DeviceLinkTest, AReplyWhoseRestNeverComesHoldsTheTurnOnlySoLong)
{
    // The tail comes a second after the head: far behind the longest an adapter holds a
    // tail back. The hunt gives up waiting and goes on, the head dropped, and the rate is
    // not credited with a reply that never came whole.
    startIdentified();
    sim->setVersionReplySplit(sim::ReplySplit{5, 1000ms});
    const qsizetype from = logTexts().size();
    ASSERT_TRUE(PickItem(Form1->ComboBox6, BaudRow(9600)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes().empty(); }, 20000)) << logTexts().join('\n').toStdString();
    EXPECT_EQ(boxes(), QStringList{kTimeoutMessage});
    const QStringList log = logTexts().mid(from);
    EXPECT_EQ(log.filter(QStringLiteral("TXD:49 02 0D")).size(), 4) << log.join('\n').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Timeout 2")), 4);
    EXPECT_TRUE(log.filter(QStringLiteral("RXD ")).isEmpty());
    EXPECT_EQ(Identified, 0);
}
