// Frames out, replies in: the frame catalogue, SendFrame and its log line, the receive
// handler with its counts, and the dispatch of a reply (the wire values and the reply
// intake on their own: ReplyIntakeTest.cpp).
#include "ServiceFixture.h"

#include "Frames.h"
#include "Protocol.h"
#include "ReplyBytes.h"

#include <QElapsedTimer>

using namespace replybytes;

namespace {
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
