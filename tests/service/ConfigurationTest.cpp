// The configuration record and its read and write sequences: against the simulated
// controller for whole transfers, and against a raw peer for exact replies.
#include "ConfigTestSupport.h"

using namespace ConfigRecord;

namespace {
// A record with a distinct value everywhere, negative offsets and end stops among them.
const std::pair<int, int> kParameters[] = {
    {0, 2},     {2, 3},  {3, 4321}, {4, 1200}, {5, 25},  {6, 77},   {7, -180}, {8, 170}, {9, -5},  {10, 7},
    {11, 3},    {12, 1}, {13, 2500}, {14, 4999}, {15, 12}, {16, 88}, {17, 45},  {18, -2}, {19, 100}, {20, 9},
    {21, 8},
};

void fillSimulator(sim::IxoSimulator &s, int count1, int count2)
{
    for (const auto &[k, v] : kParameters)
        s.setParameter(k, v);
    const int values[14] = {0, 3, 120, 980, 10, 440, count1, 1, 5, 60, 900, 2, 178, count2};
    for (int i = 0; i < 14; ++i)
        s.setCalibrationValue(i, values[i]);
    for (int t = 14; t <= 17; ++t)
        for (int e = 1; e <= 36; ++e)
            s.setTableEntry(t, e, t * 1000 + e * 7);
}

// The table requests among the frames, in order.
QStringList tableRequests(const QStringList &frames)
{
    QStringList out;
    for (const QString &f : frames)
        if (f.startsWith(QLatin1String("59 0E 00")) || f.startsWith(QLatin1String("59 0F 00"))
            || f.startsWith(QLatin1String("59 10 00")) || f.startsWith(QLatin1String("59 11 00")))
            out << f;
    return out;
}

QStringList expectedTableReads(int count1, int count2)
{
    QStringList out;
    for (int t = 14; t <= 17; ++t) {
        const int n = std::clamp(t <= 15 ? count1 : count2, 1, 36);
        for (int e = 1; e <= n; ++e)
            out << TableReadHex(t, e);
    }
    return out;
}

int requestsIn(const QStringList &frames) { return int(frames.size()); }
} // namespace

// After identification the whole record comes in one chain and every control shows the
// simulator's record; nothing is written back while the controls are filled.
TEST_F(ConfigTest, ReadAfterIdentificationFillsEveryControlFromTheRecord)
{
    fillSimulator(*sim, 3, 2);
    // The identification checked here starts from the settled program: the start-up's
    // own shares the tries' 200 ms with the window's first showing.
    startSettled();
    vcl::testing::Boxes().clear();
    Form1->Memo1->clear();
    sim->clearLog();
    Form1->ConnectController();
    // Version reply, 22 parameters, 14 values, 3 + 3 + 2 + 2 table entries.
    ASSERT_TRUE(waitForReplies(1 + 22 + 14 + 10)) << logTexts().join('\n').toStdString();

    for (int k = 0; k < 22; ++k) {
        SCOPED_TRACE(k);
        if (vcl::TPBNumEdit *edit = ParameterEdit(*Form1, k)) {
            EXPECT_EQ(edit->AsInteger(), sim->parameter(k));
        } else if (k != 1 && ParameterList(*Form1, k)) {
            EXPECT_EQ(ParameterList(*Form1, k)->ItemIndex(), sim->parameter(k));
        }
    }
    EXPECT_EQ(Form1->PBNumEdit5->AsInteger(), -180);
    EXPECT_EQ(Form1->PBNumEdit6->AsInteger(), -5);
    EXPECT_EQ(Form1->ComboBox3->Text(), "DCU1");
    EXPECT_EQ(Form1->ComboBox6->Text(), "9600");
    EXPECT_EQ(Form1->Label4->text(), "9600");
    EXPECT_EQ(ControllerBaud, 9600);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(CalibrationLabel(*Form1, i)->text(), QString::number(sim->calibrationValue(i))) << i;
    EXPECT_EQ(Form1->Label9->text(), "AZ");
    EXPECT_EQ(Form1->Label24->text(), "EL");
    for (int t = 14; t <= 17; ++t)
        for (int e = 1; e <= 36; ++e)
            EXPECT_EQ(CalibrationTable(t)[e], e <= (t <= 15 ? 3 : 2) ? sim->tableEntry(t, e) : 0) << t << "/" << e;
    EXPECT_EQ(EcAxis, 2);
    EXPECT_EQ(EcIndex, 1);
    EXPECT_EQ(EcCount, 2);

    const QStringList frames = framesReceived();
    EXPECT_EQ(tableRequests(frames), expectedTableReads(3, 2));
    for (const QString &f : frames) {
        EXPECT_FALSE(f.startsWith(QLatin1String("51")) && f.mid(6, 2) != "00") << "a read sends only reads: " << f.toStdString();
        EXPECT_FALSE(f.startsWith(QLatin1String("59")) && f.mid(6, 2) != "00") << f.toStdString();
    }
    EXPECT_FALSE(Form1->Timer1->Enabled()) << "the table requests are not timed";
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();

    // The log from the read's first request on: each request's line, then its reply's line
    // (the reply's letter and index are the request's), in the order they crossed the line.
    const qsizetype first = frames.indexOf(QStringLiteral("51 00 00 00 00 0D"));
    ASSERT_GE(first, 0);
    QStringList lines = logTexts();
    lines.erase(lines.begin(), std::find(lines.begin(), lines.end(), QStringLiteral("COM1 9600Baud TXD:51 00 00 00 00 0D ")));
    ASSERT_EQ(lines.size(), 2 * (frames.size() - first)) << lines.join('\n').toStdString();
    for (qsizetype i = first; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].toStdString());
        EXPECT_EQ(lines[2 * (i - first)], QStringLiteral("COM1 9600Baud TXD:") + frames[i] + u' ');
        EXPECT_TRUE(lines[2 * (i - first) + 1].startsWith(QStringLiteral("RXD ") + frames[i].left(6)))
            << lines[2 * (i - first) + 1].toStdString();
    }
}

// The table part follows the count labels: each table from entry 1 to its count, entry 1
// also with a count of 0, never beyond entry 36.
TEST_F(ConfigTest, TableRequestsFollowThePointCounts)
{
    startAttached();
    const struct {
        int count1, count2;
    } cases[] = {{3, 2}, {0, 0}, {36, 36}, {40, 1}, {1, 65535}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count1 << "/" << c.count2);
        fillSimulator(*sim, c.count1, c.count2);
        const QStringList tables = expectedTableReads(c.count1, c.count2);
        const int before = repliesTaken();
        readConfiguration();
        ASSERT_TRUE(waitForReplies(before + 22 + 14 + int(tables.size())));
        const QStringList frames = framesReceived();
        EXPECT_EQ(tableRequests(frames), tables);
        EXPECT_EQ(requestsIn(frames), 22 + 14 + int(tables.size())) << "nothing after the last entry of table 17";
        EXPECT_EQ(Form1->Label16->text(), QString::number(c.count1));
        for (int e = 1; e <= std::min(c.count1, 36); ++e)
            EXPECT_EQ(EcBearingTable1[e], sim->tableEntry(15, e));
    }
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
}

// The read covers everything for the single-axis model too; table 17 shows the groups a
// baud change hid, but the axis-2 groups stay hidden for this model.
TEST_F(ConfigTest, EndOfReadShowsTheConfigurationGroupsOfTheModel)
{
    for (const int version : {331, 330}) {
        SCOPED_TRACE(version);
        sim->setFirmwareVersion(uint16_t(version));
        fillSimulator(*sim, 1, 1);
        start();
        ASSERT_TRUE(waitForReplies(1 + 22 + 14 + 4));
        Form1->ShowConfigurationGroups(false);
        readConfiguration();
        ASSERT_TRUE(waitForReplies(1 + 2 * (22 + 14 + 4)));
        EXPECT_EQ(requestsIn(framesReceived()), 22 + 14 + 4);
        for (QGroupBox *g : {Form1->GroupBox4, Form1->GroupBox5, Form1->GroupBox7})
            EXPECT_FALSE(g->isHidden()) << g->title().toStdString();
        EXPECT_EQ(Form1->GroupBox6->isHidden(), version == 331);
        EXPECT_EQ(Form1->GroupBox8->isHidden(), version == 331);
        EXPECT_EQ(Form1->PBNumEdit17->AsInteger(), sim->parameter(21));
        EXPECT_EQ(EcBearingTable2[1], sim->tableEntry(17, 1));
        stop();
    }
}

// Each parameter reply puts its value into its control as received and asks for the next;
// signed only for the offsets and end stops; nothing is refused.
TEST_F(ConfigTest, ParameterRepliesAreShownAsReceived)
{
    startOnPeer();
    Form1->ComboBox6->setItemIndex(2);
    Form1->PBNumEdit11->setValue(33);
    const struct {
        int k, hi, lo;
        QString next;
        std::function<void()> check;
    } cases[] = {
        {7, 0xFF, 0x4C, ParameterReadFrame(8), [] { EXPECT_EQ(Form1->PBNumEdit5->AsInteger(), -180); }},
        {3, 0xFF, 0x4C, ParameterReadFrame(4), [] { EXPECT_EQ(Form1->PBNumEdit1->AsInteger(), 65356); }},
        {19, 0x80, 0x00, ParameterReadFrame(20), [] { EXPECT_EQ(Form1->PBNumEdit15->AsInteger(), -32768); }},
        {4, 0x7F, 0xFF, ParameterReadFrame(5), [] { EXPECT_EQ(Form1->PBNumEdit2->AsInteger(), 32767); }},
        {1, 0x04, 0xB0, ParameterReadFrame(2),
         [] {
             EXPECT_EQ(Form1->ComboBox6->ItemIndex(), 2) << "no item is 1200";
             EXPECT_EQ(Form1->Label4->text(), "1200");
             EXPECT_EQ(ControllerBaud, 1200);
         }},
        {1, 0x96, 0x00, ParameterReadFrame(2), [] { EXPECT_EQ(Form1->ComboBox6->Text(), "38400"); }},
        {0, 0x00, 0x07, ParameterReadFrame(1),
         [] {
             EXPECT_EQ(Form1->ComboBox3->ItemIndex(), -1);
             EXPECT_EQ(Form1->ComboBox3->Text(), "");
         }},
        {0, 0x01, 0x03, ParameterReadFrame(1), [] { EXPECT_EQ(Form1->ComboBox3->Text(), "Master") << "low byte"; }},
        {16, 0x12, 0x34, ParameterReadFrame(17), [] { EXPECT_EQ(Form1->PBNumEdit11->AsInteger(), 33); }},
        {6, 0x12, 0x34, ParameterReadFrame(7), [] {}},
        {21, 0x00, 0x09, ValueReadFrame(0), [] { EXPECT_EQ(Form1->PBNumEdit17->AsInteger(), 9); }},
        {40, 0x00, 0x05, ValueReadFrame(0), [] {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "parameter " << c.k);
        EXPECT_EQ(answer(Bytes({0x51, c.k, 0, c.hi, c.lo, 0, 0, 0x0D}), (c.next.size() + 1) / 3), c.next);
        EXPECT_TRUE(Form1->Timer1->Enabled()) << "each parameter and value request is timed";
        c.check();
    }
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
}

// Calibration values are unsigned; the antenna types set their companions; value 13 leads
// to the untimed table requests; an index past the tables ends the read.
TEST_F(ConfigTest, CalibrationValueRepliesFillTheirLabels)
{
    startOnPeer();
    const struct {
        int i, hi, lo;
        QString next;
        bool timed;
        std::function<void()> check;
    } cases[] = {
        {0, 0, 0, ValueReadFrame(1), true, [] { EXPECT_EQ(Form1->Label9->text(), "AZ"); }},
        {0, 0, 2, ValueReadFrame(1), true,
         [] {
             EXPECT_EQ(Form1->Label6->text(), "2");
             EXPECT_EQ(Form1->Label9->text(), "AZ") << "kept";
         }},
        {7, 0, 1, ValueReadFrame(8), true, [] { EXPECT_EQ(Form1->Label24->text(), "EL"); }},
        {3, 0xFF, 0x4C, ValueReadFrame(4), true, [] { EXPECT_EQ(Form1->Label11->text(), "65356"); }},
        {12, 0x01, 0x68, ValueReadFrame(13), true, [] { EXPECT_EQ(Form1->Label29->text(), "360"); }},
        {13, 0, 4, TableReadHex(14, 1), false, [] { EXPECT_EQ(Form1->Label31->text(), "4"); }},
        {18, 0, 4, QString(), false, [] {}},
        {200, 0, 4, QString(), false, [] {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.i);
        EXPECT_EQ(answer(Bytes({0x59, c.i, 0, c.hi, c.lo, 0, 0, 0x0D}), c.next.isEmpty() ? 0 : 8), c.next);
        EXPECT_EQ(Form1->Timer1->Enabled(), c.timed);
        c.check();
    }
}

// The reply's entry number decides where the value goes and what is asked next; an entry
// number outside 1 to 36 files nothing, leaves the cursor and ends the read.
TEST_F(ConfigTest, TableRepliesFollowTheirEntryNumber)
{
    startOnPeer();
    Form1->Label16->setText("5");
    Form1->Label31->setText("2");
    Form1->ShowConfigurationGroups(false);
    const auto tableReply = [](int t, int e, int v) {
        return Bytes({0x59, t, 0, (e >> 8) & 0xFF, e & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 0x0D});
    };

    // Asked for entry 1, the controller answers entry 3: filed there, entry 4 follows.
    EXPECT_EQ(answer(tableReply(14, 3, 0xABCD), 8), TableReadHex(14, 4));
    EXPECT_EQ(EcAdcTable1[3], 0xABCD);
    EXPECT_EQ(EcAdcTable1[1], 0);
    EXPECT_EQ(EcIndex, 4);
    EXPECT_EQ(EcAxis, 1);
    EXPECT_EQ(EcCount, 5);
    EXPECT_FALSE(Form1->Timer1->Enabled());
    // The last entry leads to the next table, at entry 1.
    EXPECT_EQ(answer(tableReply(14, 5, 17), 8), TableReadHex(15, 1));
    EXPECT_EQ(EcIndex, 1);
    EXPECT_EQ(answer(tableReply(15, 9, 18), 8), TableReadHex(16, 1)) << "past the count";
    EXPECT_EQ(EcBearingTable1[9], 18);
    EXPECT_EQ(answer(tableReply(16, 1, 19), 8), TableReadHex(16, 2));
    EXPECT_EQ(EcAxis, 2);
    EXPECT_TRUE(Form1->GroupBox4->isHidden()) << "only table 17 shows the groups";

    const EcTable adc1 = EcAdcTable1, bearing1 = EcBearingTable1, adc2 = EcAdcTable2, bearing2 = EcBearingTable2;
    for (const int t : {14, 17}) {
        for (const int e : {0, 37, 65535}) {
            SCOPED_TRACE(testing::Message() << "table " << t << " entry " << e);
            EcIndex = 3;
            EcAxis = 1;
            EXPECT_EQ(answer(tableReply(t, e, 0x1111), 0), "");
            EXPECT_EQ(EcIndex, 3);
            EXPECT_EQ(EcAxis, 1);
            EXPECT_EQ(EcAdcTable1, adc1);
            EXPECT_EQ(EcBearingTable1, bearing1);
            EXPECT_EQ(EcAdcTable2, adc2);
            EXPECT_EQ(EcBearingTable2, bearing2);
        }
    }
    EXPECT_FALSE(Form1->GroupBox4->isHidden()) << "a reply of table 17 shows the groups first";

    // The last entry of table 17 ends the read.
    EXPECT_EQ(answer(tableReply(17, 2, 270), 0), "");
    EXPECT_EQ(EcBearingTable2[2], 270);
    for (QGroupBox *g : {Form1->GroupBox4, Form1->GroupBox5, Form1->GroupBox6, Form1->GroupBox7, Form1->GroupBox8})
        EXPECT_FALSE(g->isHidden());

    // A count label that is not a number stops the read with the conversion message.
    Form1->Label16->setText("EC");
    vcl::testing::Boxes().clear();
    EXPECT_EQ(answer(tableReply(14, 1, 5), 0), "");
    EXPECT_EQ(boxes(), QStringList{"'EC' is not a valid integer value."});
}

// Another sender's frame between two steps changes nothing of the next request.
TEST_F(ConfigTest, EachStepWritesTheWholeFrame)
{
    startOnPeer();
    // The handlers themselves, called at set points between the chain's steps: the subject
    // is the whole frame each step builds, not how a person reaches a handler (the field
    // edit tests leave fields and pick items as a person does).
    Form1->Label16->setText("3");
    Form1->PBNumEdit2->setValue(1200);
    EXPECT_EQ(answer(Bytes({0x51, 4, 0, 0, 5, 0, 0, 0x0D}), 6), ParameterReadFrame(5));
    Form1->PBNumEdit2Exit(); // 51 04 02 04 B0 0D
    EXPECT_EQ(answer(Bytes({0x51, 5, 0, 0, 5, 0, 0, 0x0D}), 6), ParameterReadFrame(6));

    EXPECT_EQ(answer(Bytes({0x59, 14, 0, 0, 1, 0, 9, 0x0D}), 8), TableReadHex(14, 2));
    TxLength = PutFrame(frames::CaptureRequest(2, 7, 0x1234)); // an extended point's capture
    Form1->SendFrame(TxLength);
    EXPECT_EQ(answer(Bytes({0x59, 14, 0, 0, 2, 0, 9, 0x0D}), 8), TableReadHex(14, 3));

    Form1->Label6->setText("1");
    Form1->ComboBox3->setItemIndex(1);
    Form1->ComboBox3Change(); // 51 00 01 00 01 0D, 6 slots
    EXPECT_EQ(answer(Bytes({0x51, 21, 1, 0, 0, 0, 0, 0x0D}), 8), ValueWriteFrame(0, 1));
    EXPECT_EQ(TxLength, 8);
}

// The write acknowledgements: the protocol's write stands alone; the chain runs from the
// parameter written to 21, the values and the tables; a label that is no number stops it.
TEST_F(ConfigTest, WriteAcknowledgementsSendTheNextWrite)
{
    startOnPeer();
    Form1->PBNumEdit5->setValue(-180);
    Form1->ComboBox5->setItemIndex(-1);
    Form1->PBNumEdit3->setValue(12.9);
    const auto ack = [](int letter, int index) { return Bytes({letter, index, 1, 0, 0, 0, 0, 0x0D}); };

    EXPECT_EQ(answer(ack(0x51, 0), 0), "");
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(answer(ack(0x51, 6), 6), ParameterWriteFrame(7, 0xFF4C));
    EXPECT_TRUE(Form1->Timer1->Enabled());
    EXPECT_EQ(answer(ack(0x51, 5), 6), ParameterWriteFrame(6, 0)) << "reserved";
    EXPECT_EQ(answer(ack(0x51, 15), 6), ParameterWriteFrame(16, 0)) << "reserved";
    EXPECT_EQ(answer(ack(0x51, 11), 6), ParameterWriteFrame(12, 0xFFFF)) << "no item selected";
    EXPECT_EQ(answer(ack(0x51, 4), 6), ParameterWriteFrame(5, 12)) << "fraction cut off";

    // The design text "Type" in Label6 is no number: the step sends nothing.
    vcl::testing::Boxes().clear();
    EXPECT_EQ(answer(ack(0x51, 21), 0), "");
    EXPECT_EQ(boxes(), QStringList{"'Type' is not a valid integer value."});
    EXPECT_FALSE(Form1->Timer1->Enabled());

    Form1->Label8->setText("3");
    EXPECT_EQ(answer(ack(0x59, 0), 8), ValueWriteFrame(1, 3));
    EcAdcTable1[1] = 0x2345;
    EcIndex = 9;
    EXPECT_EQ(answer(ack(0x59, 13), 8), TableWriteFrame(14, 1, 0x2345));
    EXPECT_EQ(EcIndex, 1);
    EXPECT_TRUE(Form1->Timer1->Enabled());
    EXPECT_EQ(answer(ack(0x59, 18), 0), "");
}

// The write's table steps stay inside the 36 entries whatever the counts and the cursor.
TEST_F(ConfigTest, WriteTableStepsStayInsideTheTable)
{
    startOnPeer();
    const auto ack = [](int t) { return Bytes({0x59, t, 1, 0, 1, 0, 0, 0x0D}); };
    for (int e = 1; e <= 36; ++e) {
        EcAdcTable1[e] = 100 + e;
        EcBearingTable1[e] = 200 + e;
        EcAdcTable2[e] = 300 + e;
        EcBearingTable2[e] = 400 + e;
    }
    const struct {
        QString count1, count2;
        int t, index;
        QString next;
        int indexAfter;
    } cases[] = {
        {"3", "0", 14, 1, TableWriteFrame(14, 2, 102), 2},
        {"3", "0", 14, 3, TableWriteFrame(15, 1, 201), 1},
        {"3", "0", 15, 7, TableWriteFrame(16, 1, 301), 1},
        {"3", "0", 16, 1, TableWriteFrame(17, 1, 401), 1},
        {"3", "0", 17, 1, QString(), 1},
        {"50", "0", 14, 35, TableWriteFrame(14, 36, 136), 36},
        {"50", "0", 14, 36, TableWriteFrame(15, 1, 201), 1},
        {"3", "36", 17, 35, TableWriteFrame(17, 36, 436), 36},
        {"3", "36", 17, 36, QString(), 36},
        {"3", "0", 14, -5, QString(), -5},
        {"3", "0", 14, 0, TableWriteFrame(14, 1, 101), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.t << " after entry " << c.index);
        Form1->Label16->setText(c.count1);
        Form1->Label31->setText(c.count2);
        EcIndex = c.index;
        EXPECT_EQ(answer(ack(c.t), c.next.isEmpty() ? 0 : 8), c.next);
        EXPECT_EQ(EcIndex, c.indexAfter);
    }
}

// Changed on screen, written back as a Load does it: the frames of the whole record in
// order, and the simulator then holds what the window shows.
TEST_F(ConfigTest, WriteSequenceLeavesTheRecordWithTheController)
{
    fillSimulator(*sim, 2, 0);
    startAttached();
    const int before = repliesTaken();
    readConfiguration();
    ASSERT_TRUE(waitForReplies(before + 22 + 14 + 4));

    const std::pair<int, int> changed[] = {
        {2, 2},     {3, 150},  {4, 4000}, {5, 30}, {7, -90},  {8, 0},   {9, 179},  {10, 1},  {11, 10},
        {12, -1},   {13, 0},   {14, 100}, {15, 1}, {17, 180}, {18, 12}, {19, -180}, {20, 0}, {21, 2},
    };
    for (const auto &[k, v] : changed) {
        if (vcl::TPBNumEdit *edit = ParameterEdit(*Form1, k))
            edit->setValue(v);
        else
            ParameterList(*Form1, k)->setItemIndex(v);
    }
    const int values[14] = {1, 2, 11, 1000, 0, 90, 2, 0, 4, 15, 1015, 5, 355, 0};
    for (int i = 0; i < 14; ++i)
        CalibrationLabel(*Form1, i)->setText(QString::number(values[i]));
    EcAdcTable1[1] = 11, EcAdcTable1[2] = 600, EcBearingTable1[1] = 0, EcBearingTable1[2] = 400;
    EcAdcTable2[1] = 7, EcBearingTable2[1] = 45;
    EcAdcTable1[3] = 999; // past the count: not written

    // The Load's last step starts the write.
    sim->clearLog();
    const int start = repliesTaken();
    Form1->StartWriteSequence();
    ASSERT_TRUE(waitForReplies(start + 20 + 14 + 4));

    QStringList expected;
    for (int k = 2; k <= 21; ++k) {
        int v = 0;
        for (const auto &[ck, cv] : changed)
            if (ck == k)
                v = cv;
        expected << ParameterWriteFrame(k, v & 0xFFFF);
    }
    for (int i = 0; i < 14; ++i)
        expected << ValueWriteFrame(i, values[i]);
    expected << TableWriteFrame(14, 1, 11) << TableWriteFrame(14, 2, 600) << TableWriteFrame(15, 1, 0)
             << TableWriteFrame(15, 2, 400) << TableWriteFrame(16, 1, 7) << TableWriteFrame(17, 1, 45);
    EXPECT_EQ(framesReceived(), expected);

    for (const auto &[k, v] : changed)
        EXPECT_EQ(sim->parameter(k), k == 12 ? 65535 : v) << k;
    EXPECT_EQ(sim->parameter(6), 0);
    EXPECT_EQ(sim->parameter(16), 0);
    EXPECT_EQ(sim->parameter(0), 2) << "the protocol is not part of the write";
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(sim->calibrationValue(i), values[i]) << i;
    EXPECT_EQ(sim->tableEntry(14, 2), 600);
    EXPECT_EQ(sim->tableEntry(14, 3), 14 * 1000 + 21);
    EXPECT_EQ(sim->tableEntry(15, 2), 400);
    EXPECT_EQ(sim->tableEntry(16, 1), 7);
    EXPECT_EQ(sim->tableEntry(17, 1), 45);
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();

    // A read afterwards shows the same record.
    const int again = repliesTaken();
    readConfiguration();
    ASSERT_TRUE(waitForReplies(again + 22 + 14 + 2 + 2 + 1 + 1));
    EXPECT_EQ(Form1->PBNumEdit14->AsInteger(), 180);
    EXPECT_EQ(Form1->PBNumEdit15->AsInteger(), -180);
    EXPECT_EQ(Form1->ComboBox5->ItemIndex(), -1) << "65535 is no item";
    EXPECT_EQ(EcBearingTable1[2], 400);
}
