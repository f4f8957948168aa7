// The poll, the position reply and the motion commands, on the wire.
#include "PanelFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextBlock>

using testsupport::WaitUntil;

namespace {
// Whether decimal bytes sit where a stream of position replies "AZ=aaa  EL=eee" CR LF has
// them, starting anywhere in a reply.
bool InReplyOrder(const QStringList &bytes)
{
    static const char pattern[] = "AZ=###  EL=###\r\n";
    for (int offset = 0; offset < 16; ++offset) {
        bool fits = true;
        for (qsizetype i = 0; fits && i < bytes.size(); ++i) {
            const char want = pattern[(offset + i) % 16];
            const int b = bytes[i].toInt();
            fits = want == '#' ? b >= '0' && b <= '9' : b == want;
        }
        if (fits)
            return true;
    }
    return false;
}
} // namespace

TEST_F(PanelTest, PollCommandFollowsTheAxisSetUp)
{
    const std::pair<const char *, const char *> cases[] = {{"0", "C"}, {"1", "C"}, {"2", "C2"}, {"3", "C2"}};
    for (const auto &[axis, expected] : cases) {
        IniLines ini;
        ini.axis = axis;
        startWith(ini);
        sim->clearLog();
        ASSERT_TRUE(WaitUntil([&] { return polls().size() >= 2; })) << axis;
        for (const std::string &p : polls())
            EXPECT_EQ(p, expected) << "axis set-up " << axis;
        destroyForm();
    }
}

TEST_F(PanelTest, CommandButtonsSendTheirBytes)
{
    IniLines ini;
    ini.park1 = "359";
    ini.park2 = "180";
    startWith(ini);
    struct Case {
        QPushButton *button;
        double target1, target2;
        std::string sent;
        bool waits;
    } cases[] = {
        {form->Button2, 45.9, 0, "M045", true},    {form->Button3, 0, 90, "MB090", true},
        {form->Button4, 5, 90, "W005 090", true},  {form->Button8, 1, 2, "M359", true},
        {form->Button14, 1, 2, "MB180", true},     {form->Button10, 1, 2, "W359 180", true},
        {form->Button5, 0, 0, "A", true},          {form->Button6, 0, 0, "S", true},
        {form->Button7, 0, 0, "E", true},          {form->Button9, 0, 0, "L", false},
        {form->Button11, 0, 0, "R", false},        {form->Button12, 0, 0, "D", false},
        {form->Button13, 0, 0, "U", false},
    };
    ASSERT_TRUE(ShowActive(form.get())); // so that no click below waits for the window
    for (const Case &c : cases) {
        form->PBNumEdit1->setValue(c.target1);
        form->PBNumEdit2->setValue(c.target2);
        sim->clearLog();
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(Click(c.button));
        const qint64 took = clock.elapsed();
        EXPECT_EQ(took >= 200, c.waits) << c.sent << " took " << took << " ms";
        EXPECT_TRUE(form->Timer1->Enabled()) << c.sent;
        ASSERT_TRUE(WaitUntil([&] { return !commands().empty(); })) << c.sent;
        EXPECT_EQ(commands(), std::vector<std::string>{c.sent});
    }
    ASSERT_TRUE(Click(form->Button10));
    EXPECT_EQ(form->PBNumEdit1->text(), "359") << "park copies the parking position into the target";
    EXPECT_EQ(form->PBNumEdit2->text(), "180");
}

TEST_F(PanelTest, CommandsRestartThePollInterval)
{
    IniLines ini;
    ini.poll = "500";
    startWith(ini);
    ASSERT_TRUE(WaitUntil([&] { return !polls().empty(); }));
    // Half an interval after a poll, a command: the next poll comes a full interval later.
    QElapsedTimer sincePoll;
    sincePoll.start();
    WaitUntil([&] { return sincePoll.elapsed() >= 250; });
    sim->clearLog();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Click(form->Button9)); // no wait
    ASSERT_TRUE(WaitUntil([&] { return !polls().empty(); }));
    EXPECT_GE(clock.elapsed(), 400);
}

TEST_F(PanelTest, TargetsOutsideThreeDigitsAreRefused)
{
    startWith(IniLines());
    for (double target : {-5.0, 1000.0}) {
        vcl::testing::Boxes().clear();
        form->PBNumEdit1->setValue(target);
        sim->clearLog();
        ASSERT_TRUE(Click(form->Button2));
        ASSERT_EQ(boxes().size(), 1);
        EXPECT_TRUE(boxes().front().startsWith("Target")) << boxes().front().toStdString();
        EXPECT_TRUE(form->Timer1->Enabled()) << "polling goes on";
        // The next poll comes after anything the click might have sent.
        ASSERT_TRUE(WaitUntil([&] { return !polls().empty(); }));
        EXPECT_TRUE(commands().empty());
    }
}

// Both ends of the three digits go out: 0 is North and the first start's parking position,
// 999 the largest target a command can carry. Typed into the target field and sent with
// GO, or taken from the parking position with PARK.
TEST_F(PanelTest, GoToAndParkAtZeroAndAtNineHundredNinetyNineAreSent)
{
    for (const char *end : {"0", "999"}) {
        SCOPED_TRACE(end);
        const std::string digits = QString::fromLatin1(end).rightJustified(3, u'0').toStdString();
        IniLines ini;
        ini.park1 = end;
        ini.park2 = end;
        startWith(ini);
        ASSERT_TRUE(ShowActive(form.get()));
        const struct {
            vcl::TPBNumEdit *target; // typed into before the click, or none for a park
            QPushButton *button;
            std::string sent;
        } cases[] = {
            {form->PBNumEdit1, form->Button2, "M" + digits},
            {form->PBNumEdit2, form->Button3, "MB" + digits},
            {nullptr, form->Button8, "M" + digits},
            {nullptr, form->Button14, "MB" + digits},
            {nullptr, form->Button10, "W" + digits + " " + digits},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.sent);
            if (c.target) {
                c.target->setValue(500); // not the end itself before the typing
                ASSERT_TRUE(TypeOver(c.target, QString::fromLatin1(end)));
            }
            sim->clearLog();
            ASSERT_TRUE(Click(c.button));
            ASSERT_TRUE(WaitUntil([&] { return !commands().empty(); }));
            EXPECT_EQ(commands(), std::vector<std::string>{c.sent}) << "as the controller read it, up to its CR";
        }
        // Both targets typed, one click: the command for both axes.
        ASSERT_TRUE(TypeOver(form->PBNumEdit1, QString::fromLatin1(end)));
        ASSERT_TRUE(TypeOver(form->PBNumEdit2, QString::fromLatin1(end)));
        sim->clearLog();
        ASSERT_TRUE(Click(form->Button4));
        ASSERT_TRUE(WaitUntil([&] { return !commands().empty(); }));
        EXPECT_EQ(commands(), std::vector<std::string>{"W" + digits + " " + digits});
        EXPECT_TRUE(boxes().isEmpty()) << boxes().join(u'\n').toStdString();
        destroyForm();
    }
}

TEST_F(PanelTest, StopWithThePortClosedSendsNothingAndPollingIsOnAfterwards)
{
    IniLines ini;
    ini.port = "9"; // no device
    startWith(ini);
    ASSERT_FALSE(form->ApdComPort1->Open());
    EXPECT_FALSE(form->Timer1->Enabled());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Click(form->Button7));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_FALSE(form->ApdComPort1->Open()); // nothing can go out
    EXPECT_TRUE(sim->received().empty());
}

TEST_F(PanelTest, PositionsFollowTheSimulatedRotator)
{
    startWith(IniLines());
    sim->setPosition(123, 45);
    EXPECT_TRUE(WaitUntil([&] { return form->Label6->text() == "123\u00B0" && form->Label7->text() == "45\u00B0"; }));
    form->PBNumEdit1->setValue(200);
    form->PBNumEdit2->setValue(10);
    ASSERT_TRUE(Click(form->Button4));
    EXPECT_TRUE(WaitUntil([&] { return form->Label6->text() == "200\u00B0" && form->Label7->text() == "10\u00B0"; }));
    EXPECT_EQ(AxisPositions[0], 200);
    EXPECT_EQ(AxisPositions[1], 10);
}

// Replies handed on as a USB serial adapter does, split at random points: the polls'
// replies are each taken whole, and the positions follow the rotator.
TEST_F(PanelTest, PollingUnderAnAdapterTakesEveryReplyWhole)
{
    sim->setAdapterDelivery(sim::AdapterOptions{std::chrono::milliseconds(16), 21, {}});
    startWith(IniLines());
    QStringList trace; // the trace's newest line, as often as the wait looks
    const int designLines = form->Memo1->lineCount();
    for (const auto &[az, el] : {std::pair{123, 45}, std::pair{300, 90}, std::pair{7, 0}}) {
        sim->setPosition(az, el);
        EXPECT_TRUE(WaitUntil([&] {
            if (form->Memo1->lineCount() > designLines)
                trace << form->Memo1->lastLine();
            return form->Label6->text() == QString::number(az) + "\u00B0"
                   && form->Label7->text() == QString::number(el) + "\u00B0";
        })) << az;
    }
    const std::vector<size_t> pieces = sim->adapterPieces();
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](size_t n) { return n < 16; })) << "replies came split";
    // The trace: a line a read, of at least one reply's 16 bytes "AZ=aaa  EL=eee" CR LF,
    // as a rule one reply. A read takes all bytes that wait: where the program fell behind
    // the polls (a busy machine), a line holds more, still in the replies' order.
    ASSERT_GE(trace.size(), 3);
    int single = 0;
    for (const QString &line : trace) {
        const QStringList bytes = line.split(' ', Qt::SkipEmptyParts);
        EXPECT_GE(bytes.size(), 16) << line.toStdString();
        EXPECT_TRUE(InReplyOrder(bytes)) << line.toStdString();
        single += bytes.size() == 16 && bytes.mid(0, 3) == QStringList({"65", "90", "61"}) ? 1 : 0;
    }
    EXPECT_GE(single, 1) << "a reply taken whole, alone";
}

// Replies written by hand onto the line.
class PanelReplyTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        peer = std::make_unique<testsupport::PtyPeer>();
        ports->link(1, peer->slavePath());
        IniLines ini;
        ini.poll = "0"; // no polls: the test writes the replies
        startWith(ini);
    }
    int traceLines() const { return form->Memo1->lineCount(); }
    QString lastTrace() const { return form->Memo1->lastLine(); }
    std::unique_ptr<testsupport::PtyPeer> peer;
};

TEST_F(PanelReplyTest, FifteenBytesWaitAndAreReadWithTheNextOnes)
{
    ASSERT_TRUE(peer->send("AZ=045  EL="));
    ASSERT_TRUE(WaitUntil([&] { return form->ApdComPort1->InBuffUsed() == 11; })); // the intake has seen them
    EXPECT_EQ(traceLines(), 1) << "only the designed line";
    ASSERT_TRUE(peer->send("1234"));
    ASSERT_TRUE(WaitUntil([&] { return form->ApdComPort1->InBuffUsed() == 15; }));
    EXPECT_EQ(traceLines(), 1);
    ASSERT_TRUE(peer->send("0\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return traceLines() == 2; }));
    EXPECT_EQ(form->ApdComPort1->InBuffUsed(), 0);
    EXPECT_EQ(lastTrace(), "65 90 61 48 52 53 32 32 69 76 61 49 50 51 52 48 13 10 ");
    EXPECT_EQ(form->Label6->text(), "45\u00B0");
    EXPECT_EQ(form->Label7->text(), "123\u00B0");
}

// The trace line gives every byte taken in decimal, whatever its value.
TEST_F(PanelReplyTest, TraceGivesEachByteInDecimal)
{
    const unsigned char bytes[] = {0, 7, 9, 10, 13, 32, 99, 100, 101, 128, 199, 200, 209, 250, 255, 10};
    const int lines = traceLines();
    ASSERT_TRUE(peer->send(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes)));
    ASSERT_TRUE(WaitUntil([&] { return traceLines() == lines + 1; }));
    EXPECT_EQ(lastTrace(), "0 7 9 10 13 32 99 100 101 128 199 200 209 250 255 10 ");
}

TEST_F(PanelReplyTest, ReplyIntakeCases)
{
    struct Case {
        QByteArray bytes;
        QString label6, label7; // empty: not accepted, labels unchanged
    } cases[] = {
        {"\rAZ=045  EL=180\r", "45\u00B0", "180\u00B0"},    // one leading CR is dropped
        {"\r\rAZ=046  EL=181", "", ""},                     // two are not
        {"AZ= 45  EL=1x0\r\n", "-1555\u00B0", "820\u00B0"}, // places are not checked for digits
        {"XZ=001  EL=002\r\n", "", ""},
        {"AZ=359  EL=090\r\nAZ=358  EL=089\r\n", "359\u00B0", "90\u00B0"}, // 32 bytes: all read
    };
    for (const Case &c : cases) {
        const QString before6 = form->Label6->text(), before7 = form->Label7->text();
        const int lines = traceLines();
        ASSERT_TRUE(peer->send(c.bytes));
        ASSERT_TRUE(WaitUntil([&] { return traceLines() == lines + 1; })) << c.bytes.toStdString();
        EXPECT_EQ(form->ApdComPort1->InBuffUsed(), 0);
        EXPECT_EQ(lastTrace().split(' ', Qt::SkipEmptyParts).size(), c.bytes.size());
        EXPECT_EQ(form->Label6->text(), c.label6.isEmpty() ? before6 : c.label6) << c.bytes.toStdString();
        EXPECT_EQ(form->Label7->text(), c.label7.isEmpty() ? before7 : c.label7) << c.bytes.toStdString();
    }
    EXPECT_TRUE(boxes().isEmpty()) << "a garbage reply shows nothing";
}

TEST_F(PanelReplyTest, DiagnosticBuildLogsEachAcceptedReply)
{
    ASSERT_TRUE(peer->send("AZ=045  EL=180\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return form->Label6->text() == "45\u00B0"; }));
    const int traced = traceLines();
    ASSERT_TRUE(peer->send("XX=045  EL=180\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return traceLines() == traced + 1; })); // taken, and refused
    destroyForm();
    const QByteArray log = testsupport::ReadBytes(dir->file("QV_M.log"));
    if (!DebugMode) {
        EXPECT_TRUE(log.isEmpty());
        return;
    }
    const QList<QByteArray> lines = log.split('\n');
    ASSERT_EQ(lines.size(), 2) << log.toStdString(); // one line and the end after its LF
    EXPECT_TRUE(lines[0].endsWith(" 45\xB0 180\xB0 \r")) << lines[0].toStdString();
}

TEST_F(PanelTest, HangUpClosesThePortAndThePanelGoesOn)
{
    startWith(IniLines());
    ASSERT_TRUE(WaitUntil([&] { return !polls().empty(); }));
    sim->hangUp();
    ASSERT_TRUE(WaitUntil([&] { return !form->ApdComPort1->Open(); }));
    ASSERT_TRUE(Click(form->Button6)); // nothing to send to, nothing shown
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(form->isVisible());
}
