// Frames out, replies in: wire values, SendFrame and its log line, the reply intake with
// its counts, and the dispatch of a reply.
#include "ServiceFixture.h"

#include "Frames.h"
#include "Protocol.h"

#include <QElapsedTimer>

namespace {

QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

// A reply of eight bytes.
QByteArray Reply(int letter, int b1, int b2, int b3 = 0, int b4 = 0)
{
    return Bytes({letter, b1, b2, b3, b4, 0, 0, 0x0D});
}

QString RxdLine(const QByteArray &reply)
{
    QString s = QStringLiteral("RXD ");
    for (char c : reply)
        s += QStringLiteral("%1 ").arg(uchar(c), 2, 16, QChar(u'0')).toUpper();
    return s;
}

// The service program on COM2, which is a pseudo-terminal the test answers itself.
class ProtocolTest : public ServiceTest {
protected:
    void startOnPeer()
    {
        ASSERT_TRUE(ports->link(2, peer.slavePath()));
        start({QStringLiteral("2"), QStringLiteral("EN"), QStringLiteral("50"), QStringLiteral("50")});
        ASSERT_EQ(peer.receive(3), Bytes({0x49, 0x02, 0x0D}));
        // Unanswered, the hunt gives up at its fourth tick (the port at 9600): the link then
        // sends nothing by itself.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes().empty(); }));
        ASSERT_FALSE(Form1->Timer2->Enabled());
        vcl::testing::Boxes().clear();
        Form1->Memo1->clear();
        peer.take();
    }
    void send(const QByteArray &bytes) { ASSERT_TRUE(peer.send(bytes)); }
    // Waits until the program's port holds count unread bytes.
    bool waitUnread(int count)
    {
        return testsupport::WaitUntil([&] { return Form1->ApdComPort1->InBuffUsed() == count; });
    }
    int rxdLines() const { return int(logTexts().filter(QStringLiteral("RXD ")).size()); }

    testsupport::PtyPeer peer;
};

} // namespace

TEST(WireValues, SplitAndJoin)
{
    struct Case {
        int value, high, low;
    } cases[] = {{5000, 0x13, 0x88}, {38400, 0x96, 0x00}, {-180, 0xFF, 0x4C}, {-1, 0xFF, 0xFF},
                 {-300, 0xFE, 0xD4}, {180, 0x00, 0xB4}, {0, 0, 0},        {65535, 0xFF, 0xFF}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HighByte(c.value), c.high);
        EXPECT_EQ(LowByte(c.value), c.low);
        EXPECT_EQ(SignedWireValue(c.high, c.low), int16_t(c.value));
        EXPECT_EQ(WireValue(c.high, c.low), uint16_t(c.value));
    }
    EXPECT_EQ(WireValue(0xFF, 0x4C), 65356);
    EXPECT_EQ(SignedWireValue(0xFF, 0x4C), -180);
    EXPECT_EQ(SignedWireValue(0x7F, 0xFF), 32767);
    EXPECT_EQ(SignedWireValue(0x80, 0x00), -32768);
}

// Every frame kind, as the line carries it; PutFrame leaves the entries behind a short frame.
TEST(Frames, TheCatalogue)
{
    const auto hex = [](const ServiceFrame &f) {
        QString s;
        for (int i = 0; i < f.length; ++i)
            s += QStringLiteral("%1 ").arg(f.bytes[size_t(i)], 2, 16, QChar(u'0')).toUpper();
        return s.trimmed();
    };
    const struct {
        ServiceFrame frame;
        const char *bytes;
    } cases[] = {
        {frames::VersionRequest(), "49 02 0D"},
        {frames::DefaultRequest(), "49 01 0D"},
        {frames::TestRequest(), "49 00 0D"},
        {frames::ParameterRead(21), "51 15 00 00 00 0D"},
        {frames::ParameterWrite(2, -1), "51 02 01 FF FF 0D"},
        {frames::ParameterSet(7, -180), "51 07 02 FF 4C 0D"},
        {frames::ParameterSet(4, 1200), "51 04 02 04 B0 0D"},
        {frames::BaudChange(19200), "51 01 03 4B 00 0D"},
        {frames::BaudChange(38400), "51 01 03 96 00 0D"},
        {frames::CalibrationRead(13), "59 0D 00 00 00 00 00 0D"},
        {frames::CalibrationReadEntry(16, 36), "59 10 00 00 24 00 00 0D"},
        {frames::CalibrationWrite(5, 355), "59 05 01 01 63 00 00 0D"},
        {frames::CalibrationWriteEntry(15, 2, 400), "59 0F 01 00 02 01 90 0D"},
        {frames::CalibrationSet(7 + 6, 0), "59 0D 02 00 00 00 00 0D"},
        {frames::CaptureRequest(3 + 2, 7, 0x1234), "56 05 00 07 12 34 0D"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hex(c.frame), QString::fromLatin1(c.bytes));

    TxFrame.fill(0x77);
    EXPECT_EQ(PutFrame(frames::TestRequest()), 3);
    EXPECT_EQ(TxFrame, (std::array<int, 8>{0x49, 0x00, 0x0D, 0x77, 0x77, 0x77, 0x77, 0x77}));
    EXPECT_EQ(PutFrame(frames::CalibrationWriteEntry(14, 1, 11)), 8);
    EXPECT_EQ(TxFrame, (std::array<int, 8>{0x59, 14, 1, 0, 1, 0, 11, 0x0D}));
}

// The bytes as pieces arrive, each piece followed by a look at everything waiting, as
// the receive handler looks: what it takes each time, one reply and its noise at a time.
struct IntakeRun {
    QStringList taken; // "RXD ..." for each reply, in order
    int dropped = 0;
    QByteArray left;
};
IntakeRun RunIntake(const std::vector<QByteArray> &pieces)
{
    IntakeRun run;
    for (const QByteArray &piece : pieces) {
        run.left += piece;
        for (ReplyIntake next; (next = TakeReplies(run.left)).replies > 0;) {
            run.dropped += next.dropped;
            run.taken << RxdLine(run.left.mid(next.dropped, 8));
            run.left.remove(0, next.dropped + 8);
        }
    }
    return run;
}

TEST(ReplyIntake, WhatIsTakenOfTheWaitingBytes)
{
    const QByteArray y = Reply('Y', 0x0C, 2, 0, 0x5A), v = Reply('V', 4, 0, 0x01, 0x2C), q = Reply('Q', 3, 0),
                     x = Reply('X', 2, 0), junk = Bytes({0xAA, 0xBB, 0xCC, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    struct Case {
        const char *name;
        QByteArray waiting;
        ReplyIntake intake;
    } cases[] = {
        {"nothing", {}, {}},
        {"a reply still arriving", v.left(7), {}},
        {"one reply", v, {0, 1}},
        {"a reply of another letter", x, {0, 1}},
        {"a reply and the start of the next (10 + 6)", y + v.left(2), {0, 1}},
        {"a reply and the start of the next (11 + 5)", y + v.left(3), {0, 1}},
        {"a reply and its next but one byte", y + v.left(7), {0, 1}},
        {"2 bytes of noise, then a reply", junk.left(2) + v, {2, 1}},
        {"3 bytes of noise, then a reply", junk.left(3) + v, {3, 1}},
        {"1 byte of noise, then a reply", junk.left(1) + v, {}},
        {"two replies", y + v, {0, 2}},
        {"three replies", y + v + q, {0, 3}},
        {"three replies and a part", y + v + q + y.left(5), {0, 3}},
        {"a reply, then noise: the noise is looked at afresh", v + junk.left(2) + q, {0, 1}},
        {"junk", junk, {}},
        {"junk with a reply behind it", junk + v, {}},
        {"junk of 12", junk + junk.left(3), {}},
        {"a reply of another letter before a reply", x + v, {}},
        {"a full receive buffer", y.repeated(1024), {0, 1024}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TakeReplies(c.waiting), c.intake);
    }

    // Pieces as a USB adapter hands them on, the handler looking after each piece.
    struct Run {
        const char *name;
        std::vector<QByteArray> pieces;
        QStringList taken;
        int dropped;
        QByteArray left;
    } runs[] = {
        {"two replies as 10 + 6", {(y + v).left(10), (y + v).mid(10)}, {RxdLine(y), RxdLine(v)}, 0, {}},
        {"two replies as 11 + 5", {(y + v).left(11), (y + v).mid(11)}, {RxdLine(y), RxdLine(v)}, 0, {}},
        {"two replies as 15 + 1", {(y + v).left(15), (y + v).mid(15)}, {RxdLine(y), RxdLine(v)}, 0, {}},
        {"two replies as 3 + 13", {(y + v).left(3), (y + v).mid(3)}, {RxdLine(y), RxdLine(v)}, 0, {}},
        {"a reply as 5 + 3", {v.left(5), v.mid(5)}, {RxdLine(v)}, 0, {}},
        {"noise, then a reply in two pieces", {junk.left(2) + v.left(4), v.mid(4)}, {RxdLine(v)}, 2, {}},
        {"a reply, noise and a reply together", {v + junk.left(3) + q}, {RxdLine(v), RxdLine(q)}, 3, {}},
        {"three replies in pieces of 7", {(y + v + q).left(7), (y + v + q).mid(7, 7), (y + v + q).mid(14, 7),
                                          (y + v + q).mid(21)}, {RxdLine(y), RxdLine(v), RxdLine(q)}, 0, {}},
        {"junk stays, and so does what comes after it", {junk, v}, {}, 0, junk + v},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(r.name);
        const IntakeRun run = RunIntake(r.pieces);
        EXPECT_EQ(run.taken, r.taken);
        EXPECT_EQ(run.dropped, r.dropped);
        EXPECT_EQ(run.left, r.left);
    }
}

TEST(ReplyIntake, TheRestOfAReplyThatHasBegun)
{
    const QByteArray v = Reply('I', 2, 0, 0x01, 0x4A), q = Reply('Q', 1, 3, 0x96, 0x00),
                     junk = Bytes({0x00, 0x00, 0xF8, 0x00, 0x80});
    struct Case {
        const char *name;
        QByteArray waiting;
        int missing;
    } cases[] = {
        {"nothing", {}, 0},
        {"the first byte of a reply", v.left(1), 7},
        {"five bytes of a reply", v.left(5), 3},
        {"a whole reply (the intake takes it)", v, 0},
        {"a whole reply and the head of the next", q + v.left(3), 5},
        {"noise, not led by a reply letter", junk, 0},
        {"noise with a reply letter inside", junk.left(2) + v.left(3), 0},
        {"2 bytes of noise and a reply (the intake takes both)", junk.left(2) + v, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MissingReplyBytes(c.waiting), c.missing);
    }
    // Their time on the wire, rounded up, and an adapter's longest latency tick.
    EXPECT_EQ(ReplyRestMs(3, 4800), 7 + 255);
    EXPECT_EQ(ReplyRestMs(7, 38400), 2 + 255);
    EXPECT_EQ(ReplyRestMs(8, 9600), 9 + 255);
}

TEST_F(ServiceTest, FramesGoOutWholeWithTheirLogLine)
{
    sim->linkAs(ports->stdPath(), 3);
    start({QStringLiteral("3"), QStringLiteral("EN"), QStringLiteral("50"), QStringLiteral("50")});
    ASSERT_TRUE(WaitSettled()); // the identification and the read that follows it
    ASSERT_EQ(Identified, 1);
    Form1->Memo1->clear();
    sim->clearLog();

    ASSERT_TRUE(Click(Form1->Button10)); // "Test"
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("COM3 9600Baud TXD:49 00 0D ")});
    ASSERT_TRUE(waitForLog(QStringLiteral("RXD 49 00 00 00 00 00 00 0D ")));
    EXPECT_EQ(logTexts().size(), 2) << "the test reply is only logged";

    // A frame as a field edit builds it, with a negative and a positive value; the send
    // clears the last reply.
    for (int value : {-180, 180}) {
        RxFrame.fill(0x55);
        Form1->SendFrame(PutFrame(frames::ParameterSet(7, value)));
        EXPECT_EQ(RxFrame, (std::array<int, 8>{}));
    }
    Form1->ChangeBaud(19200);
    ASSERT_TRUE(sim->waitForReceived(4, std::chrono::milliseconds(2000)));
    EXPECT_EQ(framesReceived(), (QStringList{QStringLiteral("49 00 0D"), QStringLiteral("51 07 02 FF 4C 0D"),
                                             QStringLiteral("51 07 02 00 B4 0D"),
                                             QStringLiteral("51 01 03 4B 00 0D")}));
    EXPECT_TRUE(logTexts().contains(QStringLiteral("COM3 9600Baud TXD:51 07 02 FF 4C 0D ")));
    EXPECT_TRUE(logTexts().contains(QStringLiteral("COM3 9600Baud TXD:51 01 03 4B 00 0D ")));
    EXPECT_EQ(sim->parameter(7), 180);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return sim->controllerRate() == 19200; }));
    EXPECT_EQ(Form1->ApdComPort1->Baud(), 19200);
}

TEST_F(ServiceTest, ASendWithThePortClosedDoesNothing)
{
    start({QStringLiteral("7"), QStringLiteral("EN"), QStringLiteral("50"), QStringLiteral("50")}); // no COM7
    ASSERT_FALSE(Form1->ApdComPort1->Open());
    Form1->Memo1->clear();
    RxFrame = {0x49, 0, 0, 0, 0, 0, 0, 0x0D};
    Form1->SendFrame(3);
    ASSERT_TRUE(Click(Form1->Button10));
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_EQ(RxFrame, (std::array<int, 8>{0x49, 0, 0, 0, 0, 0, 0, 0x0D}));
}

TEST_F(ProtocolTest, RepliesAreTakenAtEightTenAndElevenWaitingBytes)
{
    startOnPeer();
    const QByteArray v = Reply('V', 0, 0, 0x01, 0x2C);
    struct Case {
        const char *name;
        std::vector<QByteArray> pieces; // sent one after the other
    } cases[] = {
        {"8 bytes", {v}},
        {"10 bytes: 2 dropped", {Bytes({0xAA, 0xBB}) + v}},
        {"11 bytes: 3 dropped", {Bytes({0xAA, 0xBB, 0xCC}) + v}},
        {"5 and then 3 bytes", {v.left(5), v.mid(5)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Form1->Memo1->clear();
        for (size_t i = 0; i + 1 < c.pieces.size(); ++i) {
            send(c.pieces[i]);
            ASSERT_TRUE(waitUnread(c.pieces[i].size())); // the intake has seen them
            EXPECT_EQ(rxdLines(), 0) << "a part of a reply is left waiting";
        }
        send(c.pieces.back());
        ASSERT_TRUE(waitForLog(RxdLine(v)));
        EXPECT_EQ(logTexts(), QStringList{RxdLine(v)}) << "dropped bytes are not logged";
        EXPECT_EQ(Form1->ApdComPort1->InBuffUsed(), 0);
        EXPECT_EQ(RxFrame, (std::array<int, 8>{'V', 0, 0, 0x01, 0x2C, 0, 0, 0x0D}));
    }
}

TEST_F(ProtocolTest, NineWaitingBytesStallTheIntakeUntilThePortIsReopened)
{
    startOnPeer();
    const QByteArray v = Reply('V', 1, 0);
    send(Bytes({0xAA}) + v);
    ASSERT_TRUE(waitUnread(9));
    send(v);
    ASSERT_TRUE(waitUnread(17)); // the intake has seen them
    EXPECT_EQ(rxdLines(), 0) << "nothing taken";

    // "Read IXO" closes and reopens the port: the waiting bytes are gone.
    peer.take();
    ASSERT_TRUE(Click(Form1->Button2));
    EXPECT_EQ(Form1->ApdComPort1->InBuffUsed(), 0);
    EXPECT_EQ(peer.receive(6), Bytes({0x51, 0, 0, 0, 0, 0x0D}));
    EXPECT_TRUE(Form1->Timer1->Enabled());
    send(v);
    ASSERT_TRUE(waitForLog(RxdLine(v)));
    EXPECT_FALSE(Form1->Timer1->Enabled()) << "any reply stops the time-out";
}

TEST_F(ProtocolTest, RepliesThatArriveTogetherAreEachTakenInOrder)
{
    startOnPeer();
    const QByteArray a = Reply('V', 1, 0), b = Reply('Y', 5, 2), c = Reply('Q', 3, 2);
    struct Case {
        const char *name;
        std::vector<QByteArray> pieces;
        QStringList logged;
        char last; // the letter of the reply RxFrame holds at the end
    } cases[] = {
        {"two at once", {a + b}, {RxdLine(a), RxdLine(b)}, 'Y'},
        {"three at once", {a + b + c}, {RxdLine(a), RxdLine(b), RxdLine(c)}, 'Q'},
        {"one and a part, then the rest", {a + b.left(4), b.mid(4)}, {RxdLine(a), RxdLine(b)}, 'Y'},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Form1->Memo1->clear();
        for (const QByteArray &piece : k.pieces)
            send(piece);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return rxdLines() == k.logged.size(); }));
        EXPECT_EQ(logTexts(), k.logged);
        EXPECT_EQ(Form1->ApdComPort1->InBuffUsed(), 0);
        EXPECT_EQ(RxFrame[0], k.last);
    }

    // A handling that reopens the port (the default reply reads the configuration)
    // discards the replies behind it, as the closed port does.
    Form1->Memo1->clear();
    peer.take();
    send(Reply('I', 1, 0) + a);
    EXPECT_EQ(peer.receive(6), Bytes({0x51, 0, 0, 0, 0, 0x0D}));
    EXPECT_EQ(rxdLines(), 1);
    EXPECT_EQ(Form1->ApdComPort1->InBuffUsed(), 0);
}

TEST_F(ProtocolTest, EveryReplyStopsTheTimeOutOnlyTheVersionReplyTheHuntAndOnlyTheTableRowsAct)
{
    startOnPeer();
    Form1->Timer2->setInterval(5000); // a hunt under way, with no step while a reply is on its way
    Form1->Timer2->setEnabled(true);
    // Replies that run no handling: nothing is sent, the time-out stops, the hunt goes on
    // (a baud change's acknowledgement that comes late among them).
    for (const QByteArray &reply : {Reply('V', 2, 0), Reply('Q', 3, 2), Reply('Y', 5, 2), Reply('I', 0, 0),
                                    Reply('I', 3, 0), Reply('X', 2, 0), Reply('Q', 1, 3, 0x96, 0x00)}) {
        SCOPED_TRACE(RxdLine(reply).toStdString());
        Form1->Timer1->setEnabled(true);
        send(reply);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !Form1->Timer1->Enabled(); }));
        EXPECT_TRUE(Form1->Timer2->Enabled());
        EXPECT_TRUE(peer.take().isEmpty()); // a handling would have sent at once
    }
    EXPECT_TRUE(boxes().empty());

    // The default reply reads the configuration; so does the version reply, after it has
    // identified the controller at the port's rate.
    send(Reply('I', 1, 0));
    EXPECT_EQ(peer.receive(6), Bytes({0x51, 0, 0, 0, 0, 0x0D}));
    send(Reply('I', 2, 0, 0x01, 0x4A));
    EXPECT_EQ(peer.receive(6), Bytes({0x51, 0, 0, 0, 0, 0x0D}));
    EXPECT_EQ(Identified, 1);
    EXPECT_FALSE(Form1->Timer2->Enabled());
    EXPECT_EQ(Form1->Label2->text(), "3.3");
    EXPECT_EQ(Form1->Label4->text(), "9600");
    EXPECT_TRUE(Form1->Timer1->Enabled());
}
