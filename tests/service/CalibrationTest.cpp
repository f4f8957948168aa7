// The calibration wizard, the extended calibration and the table listing: the windows
// against the simulated controller, and whole runs whose results come back in the next
// read (the arithmetic on its own: CalibrationMathTest.cpp).
#include "ServiceFixture.h"
#include "BearingWalks.h"
#include "Protocol.h"

#include "CalibrationMath.h"
#include "Dialogs.h"
#include "CalibrationWizard.h"
#include "ExtendedCalibration.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace {

using bearings::joined;
using bearings::range;
using testsupport::WaitUntil;
using namespace std::chrono_literals;
using Step = TForm2::WizardStep;

const QString kDegree = QString(QChar(0x00B0));

// ---------------------------------------------------------------------------------
// The windows

class CalibrationTest : public ServiceTest {
public:
    sim::IxoSimulator *simulator() { return sim.get(); }
    QStringList boxTexts() const { return boxes(); }
    QStringList frames() const { return framesReceived(); }
    using ServiceTest::repliesLogged;

    // Starts the program at window position 120, 90 and waits until it has settled.
    void startSettled()
    {
        ServiceTest::startSettled({QStringLiteral("1"), QStringLiteral("EN"), QStringLiteral("120"),
                                   QStringLiteral("90")});
        if (HasFatalFailure())
            return;
        Form1->show(); // as the program's message loop does first
        ASSERT_TRUE(Form1->ApdComPort1->Open());
    }

    // Waits until the program has settled after a step (a read it started has run out).
    void settle() { ASSERT_TRUE(WaitSettled()) << logTexts().join('\n').toStdString(); }

    // Frames received from index `from` on, once at least count of them have come.
    QStringList framesFrom(qsizetype from, int count)
    {
        WaitUntil([&] { return framesReceived().size() >= from + count; });
        return framesReceived().mid(from, count);
    }

    static void setLabels(int axis, const QString &type, const QString &adcMax, const QString &min,
                          const QString &max)
    {
        QLabel *const l[2][4] = {{Form1->Label6, Form1->Label11, Form1->Label13, Form1->Label14},
                                 {Form1->Label21, Form1->Label26, Form1->Label28, Form1->Label29}};
        l[axis - 1][0]->setText(type);
        l[axis - 1][1]->setText(adcMax);
        l[axis - 1][2]->setText(min);
        l[axis - 1][3]->setText(max);
    }

    // OK of the extended-calibration window at the given point, and then, as a person
    // turning the rotator would, a wait until the controller's answer has been taken.
    bool pressOk(int point)
    {
        if (!Click(Form4->Button2))
            return false;
        const QString reply = "RXD 56 0" + QString::number(ExtendedPointSelector(Form4->Axis)) + " 00 "
                              + HexBytes({0, uint8_t(point)});
        return WaitUntil([&] {
            const QStringList log = logTexts();
            return std::any_of(log.begin(), log.end(), [&](const QString &l) { return l.startsWith(reply); });
        });
    }

    // A table listing as a person asks for it: a button of the diagnostic build. The
    // delivered build hides the buttons, so there the hidden button's click() runs the
    // handler as the button binds it (through the default exception handler).
    static void listTable(int axis)
    {
        QPushButton *button = axis == 1 ? Form1->Button16 : Form1->Button17;
        if (DebugMode)
            ASSERT_TRUE(Click(button));
        else
            button->click();
    }

    static bool wizardAt(Step step) { return Form2->isActiveWindow() && Form2->Step() == step; }

    static void openWizard(int axis)
    {
        ASSERT_TRUE(Click(axis == 1 ? Form1->Button8 : Form1->Button9));
        ASSERT_TRUE(WaitUntil([] { return Form2->isActiveWindow(); }));
    }
};

TEST_F(CalibrationTest, WizardForAxis2SendsItsFramesAndReadsTheConfiguration)
{
    startSettled();
    Form2->move(400, 300);
    Form2->ComboBox1->setItemIndex(1);
    ASSERT_TRUE(ShowActive(Form1));
    QTest::mouseClick(Form1->Button9, Qt::LeftButton);
    // Filled as it is shown, before the desktop activates it (where one does).
    EXPECT_EQ(Form2->Left(), 120);
    EXPECT_EQ(Form2->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Form2->Label1->text(), LanguageTexts[26]);
    ASSERT_TRUE(WaitUntil([] { return Form2->isActiveWindow(); }));
    EXPECT_TRUE(Form1->isHidden());
    EXPECT_EQ(EcAxis, 2);
    // The activation: step 1 at the saved window position, with the language texts.
    EXPECT_EQ(Form2->Step(), Step::RotatorTypeStep);
    EXPECT_EQ(Form2->Left(), 120);
    EXPECT_EQ(Form2->Top(), 90);
    EXPECT_EQ(Form2->windowTitle(), LanguageTexts[10]);
    EXPECT_EQ(Form2->Button1->text(), LanguageTexts[4]);
    EXPECT_EQ(Form2->GroupBox1->title(), LanguageTexts[21]);
    EXPECT_EQ(Form2->GroupBox2->title(), LanguageTexts[48]);
    EXPECT_EQ(Form2->GroupBox3->title(), LanguageTexts[49]);
    EXPECT_EQ(Form2->Label6->text(), LanguageTexts[25]);
    EXPECT_EQ(Form2->Label1->text(), LanguageTexts[26]);
    EXPECT_EQ(Form2->Label3->text(), LanguageTexts[30]);
    EXPECT_EQ(Form2->Label5->text(), LanguageTexts[30]);
    EXPECT_EQ(Form2->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Form2->ComboBox1->Text(), "Azimuth");

    const qsizetype before = framesReceived().size();
    ASSERT_TRUE(Click(Form2->Button4));
    EXPECT_EQ(Form2->Step(), Step::MaximumValuesStep);
    EXPECT_EQ(Form2->Label2->text(), LanguageTexts[27]);
    EXPECT_EQ(Form2->Label4->text(), LanguageTexts[31]);
    Form2->PBNumEdit1->setText(QStringLiteral("10"));
    ASSERT_TRUE(Click(Form2->Button2));
    EXPECT_EQ(Form2->Step(), Step::MinimumValuesStep);
    Form2->PBNumEdit2->setText(QStringLiteral("350"));
    ASSERT_TRUE(Click(Form2->Button3));
    EXPECT_EQ(Form2->Step(), Step::Closed);
    EXPECT_FALSE(Form1->isHidden());
    EXPECT_EQ(CorrectedMaximum, 730);

    EXPECT_EQ(framesFrom(before, 8), QStringList({
                                         "59 07 02 00 00 00 00 0D", // antenna type: azimuth
                                         "56 04 00 00 00 00 0D",    // clockwise end
                                         "59 0C 02 00 0A 00 00 0D", // bearing at maximum 10
                                         "56 03 00 00 00 00 0D",    // counter-clockwise end
                                         "59 0B 02 01 5E 00 00 0D", // bearing at minimum 350
                                         "59 0D 02 00 00 00 00 0D", // no extended points
                                         "59 0C 02 02 DA 00 00 0D", // corrected maximum 730
                                         "51 00 00 00 00 0D",       // the configuration read
                                     }));
}

// The wizard as a person runs it, for both axes, against a controller that answers every
// frame at once: clicks on the buttons, bearings typed in, and time taken between the
// steps, longer than the reply time-out. Each step's replies are taken, also those that
// arrive together, so no time-out box comes and the run ends with the closing read.
TEST_F(CalibrationTest, WizardRunByAPersonReachesTheClosingRead)
{
    startSettled();
    using testsupport::ClickOn;
    auto type = [&](vcl::TPBNumEdit *edit, const QString &text) {
        ClickOn(edit);
        EXPECT_TRUE(WaitUntil([edit] { return edit->hasFocus(); }));
        edit->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), text);
    };
    // Longer than the reply time-out: a missing reply would have given its box by then.
    auto takeTime = [&] {
        QElapsedTimer clock;
        clock.start();
        WaitUntil([&] { return clock.elapsed() > 1300 || !boxes().empty(); }, 5000);
        EXPECT_TRUE(boxes().empty()) << boxes().join('\n').toStdString();
        EXPECT_FALSE(Form1->Timer1->Enabled());
    };
    for (int axis : {1, 2}) {
        SCOPED_TRACE(axis);
        Form1->activateWindow();
        ASSERT_TRUE(WaitUntil([] { return Form1->isActiveWindow(); }));
        ClickOn(axis == 1 ? Form1->Button8 : Form1->Button9);
        ASSERT_TRUE(WaitUntil([] { return wizardAt(Step::RotatorTypeStep); }));
        const qsizetype before = framesReceived().size();
        const int replies = int(logTexts().filter("RXD ").size());

        ClickOn(Form2->Button4); // azimuth, as the list starts
        ASSERT_TRUE(WaitUntil([] { return wizardAt(Step::MaximumValuesStep); }));
        takeTime();
        type(Form2->PBNumEdit1, "90");
        ClickOn(Form2->Button2);
        ASSERT_TRUE(WaitUntil([] { return wizardAt(Step::MinimumValuesStep); }));
        takeTime();
        ASSERT_TRUE(wizardAt(Step::MinimumValuesStep)) << "no time-out box started the wizard over";
        type(Form2->PBNumEdit2, "0");
        ClickOn(Form2->Button3);
        ASSERT_TRUE(WaitUntil([] { return Form2->Step() == Step::Closed && !Form1->isHidden(); }));

        // The closing read runs through to its end.
        QLabel *bearingMax = axis == 1 ? Form1->Label14 : Form1->Label29;
        ASSERT_TRUE(WaitUntil([&] { return Form1->GroupBox5->isVisible() && bearingMax->text() == "450"; }, 15000))
            << bearingMax->text().toStdString();
        const int a = axis - 1;
        EXPECT_EQ(framesFrom(before, 8), QStringList({
                                             HexBytes({0x59, uint8_t(7 * a), 2, 0, 0, 0, 0, 0x0D}),
                                             HexBytes({0x56, uint8_t(3 * a + 1), 0, 0, 0, 0, 0x0D}),
                                             HexBytes({0x59, uint8_t(7 * a + 5), 2, 0, 90, 0, 0, 0x0D}),
                                             HexBytes({0x56, uint8_t(3 * a), 0, 0, 0, 0, 0x0D}),
                                             HexBytes({0x59, uint8_t(7 * a + 4), 2, 0, 0, 0, 0, 0x0D}),
                                             HexBytes({0x59, uint8_t(7 * a + 6), 2, 0, 0, 0, 0, 0x0D}),
                                             HexBytes({0x59, uint8_t(7 * a + 5), 2, 0x01, 0xC2, 0, 0, 0x0D}),
                                             "51 00 00 00 00 0D",
                                         }));
        EXPECT_GE(int(logTexts().filter("RXD ").size()), replies + 3) << "the first two steps' replies taken";
        EXPECT_FALSE(logTexts().contains("Timeout 1"));
        EXPECT_TRUE(boxes().empty()) << boxes().join('\n').toStdString();
        settle();
    }
}

TEST_F(CalibrationTest, ElevationSendsThreeFramesWithPlainWaits)
{
    startSettled();
    openWizard(1);
    // A read sequence taking table replies moves the shared axis; the wizard keeps its own.
    EcAxis = 2;
    Form2->ComboBox1->setItemIndex(1);
    const qsizetype before = framesReceived().size();
    ASSERT_TRUE(Click(Form2->Button4));
    EXPECT_EQ(Form2->Label2->text(), LanguageTexts[29]);
    EXPECT_EQ(Form2->Label4->text(), LanguageTexts[32]);
    Form2->PBNumEdit1->setText(QStringLiteral("12.9"));
    ASSERT_TRUE(Click(Form2->Button2));
    Form2->PBNumEdit2->setText(QStringLiteral("-5"));
    QElapsedTimer clock;
    clock.start();
    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(Click(Form2->Button3));
    EXPECT_GE(clock.elapsed(), 1500);
    // No fourth frame: the read's request follows the last value.
    EXPECT_EQ(framesFrom(before, 7), QStringList({
                                         "59 00 02 00 01 00 00 0D", // elevation
                                         "56 01 00 00 00 00 0D",
                                         "59 05 02 00 0C 00 00 0D", // 12.9 sent as 12
                                         "56 00 00 00 00 00 0D",
                                         "59 04 02 FF FB 00 00 0D", // -5
                                         "59 06 02 00 00 00 00 0D",
                                         "51 00 00 00 00 0D",
                                     }));
    // A wait of 500 ms follows each of the three frames: the last value cannot arrive
    // earlier than 1000 ms after the click, the read not earlier than 1500 ms. (A frame's
    // own arrival may come late on a busy machine, so the gap between two arrivals proves
    // no wait.) No fourth wait: the read follows the last value by one wait, not two;
    // under the sanitizers the program's own work between them may take that long.
    const std::vector<sim::LogEntry> heard = serviceFrames();
    ASSERT_GE(heard.size(), size_t(before + 7));
    EXPECT_GE(heard[before + 5].time - clicked, 1000ms);
    EXPECT_GE(heard[before + 6].time - clicked, 1500ms);
    const auto gap = heard[before + 6].time - heard[before + 5].time;
    if (testsupport::TimeScale() == 1) {
        EXPECT_LT(gap, 1000ms);
    }
}

TEST_F(CalibrationTest, WizardStartsOverWheneverItIsActivatedAgain)
{
    startSettled();
    openWizard(1);
    // OK with a typed text in the type list does nothing.
    const qsizetype before = framesReceived().size();
    Form2->ComboBox1->setText(QStringLiteral("Azi"));
    ASSERT_TRUE(Click(Form2->Button4));
    EXPECT_EQ(Form2->Step(), Step::RotatorTypeStep);

    Form2->ComboBox1->setItemIndex(1);
    ASSERT_TRUE(Click(Form2->Button4));
    Form2->PBNumEdit1->setText(QStringLiteral("90"));
    ASSERT_TRUE(Click(Form2->Button2));
    Form2->PBNumEdit2->setText(QStringLiteral("3"));
    ASSERT_EQ(Form2->Step(), Step::MinimumValuesStep);
    EXPECT_EQ(framesFrom(before, 3).size(), 3);

    // A message box over the wizard: when it closes, the wizard starts over.
    Form2->move(10, 10);
    vcl::ShowErrorBox(QStringLiteral("over the wizard"));
    ASSERT_TRUE(WaitUntil([] { return wizardAt(Step::RotatorTypeStep); }));
    EXPECT_EQ(Form2->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Form2->PBNumEdit1->AsInteger(), 0);
    EXPECT_EQ(Form2->PBNumEdit2->AsInteger(), 0);
    EXPECT_EQ(Form2->Left(), 120);
    EXPECT_EQ(framesSoFar().size(), before + 3); // nothing sent, nothing undone
}

TEST_F(CalibrationTest, ExitAndTheCloseBoxOnlyHideTheWizard)
{
    startSettled();
    openWizard(1);
    qsizetype before = framesReceived().size();
    ASSERT_TRUE(Click(Form2->Button4));
    ASSERT_EQ(Form2->Step(), Step::MaximumValuesStep);
    ASSERT_TRUE(Click(Form2->Button1));
    EXPECT_EQ(Form2->Step(), Step::Closed);
    EXPECT_FALSE(Form1->isHidden());
    EXPECT_EQ(framesSoFar().mid(before), QStringList({"59 00 02 00 00 00 00 0D"}));

    openWizard(2);
    EXPECT_EQ(Form2->Step(), Step::RotatorTypeStep);
    before = framesReceived().size();
    ASSERT_TRUE(Click(Form2->Button4));
    ASSERT_TRUE(Click(Form2->Button2));
    ASSERT_EQ(Form2->Step(), Step::MinimumValuesStep);
    Form2->close();
    EXPECT_EQ(Form2->Step(), Step::Closed);
    EXPECT_FALSE(Form1->isHidden());
    EXPECT_EQ(framesSoFar().mid(before),
              QStringList({"59 07 02 00 00 00 00 0D", "56 04 00 00 00 00 0D", "59 0C 02 00 00 00 00 0D"}));
}

TEST_F(CalibrationTest, ExtendedIsRefusedWithoutAUsableAxis)
{
    startSettled();
    const qsizetype before = framesReceived().size();
    // The sensor saturates at the clockwise end.
    setLabels(1, "0", "1023", "0", "450");
    Form1->Label16->setText(QStringLiteral("7"));
    EcCount = 5;
    ASSERT_TRUE(Click(Form1->Button12));
    EXPECT_EQ(boxes(), QStringList({LanguageTexts[45]}));
    EXPECT_TRUE(Form4->isHidden());
    EXPECT_FALSE(Form1->isHidden());
    EXPECT_EQ(EcCount, 0);
    EXPECT_EQ(EcAxis, 1);
    EXPECT_EQ(Form1->Label16->text(), "7");

    // Labels that hold no number yet: the conversion failure reaches the default handler.
    setLabels(2, "Type", "max", "min", "max");
    ASSERT_TRUE(Click(Form1->Button13));
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes()[1], "'min' is not a valid integer value.");
    EXPECT_TRUE(Form4->isHidden());
    EXPECT_EQ(EcAxis, 2);

    // An antenna type without a step.
    setLabels(1, "2", "1000", "0", "450");
    ASSERT_TRUE(Click(Form1->Button12));
    ASSERT_EQ(boxes().size(), 3);
    EXPECT_EQ(boxes()[2], LanguageTexts[80] + " \"2\" !");
    EXPECT_TRUE(Form4->isHidden());
    EXPECT_EQ(Form1->Label16->text(), "7");
    EXPECT_EQ(framesSoFar().size(), before);
}

TEST_F(CalibrationTest, ExtendedWalksThePointsOfAxis2)
{
    startSettled();
    Form4->move(400, 300);
    setLabels(2, "0", "1000", "350", "730");
    ASSERT_TRUE(Click(Form1->Button13));
    EXPECT_EQ(Form4->Left(), 120); // filled as it is shown
    EXPECT_EQ(Form4->Label1->text(), LanguageTexts[36]);
    ASSERT_TRUE(WaitUntil([] { return Form4->isActiveWindow(); }));
    EXPECT_TRUE(Form1->isHidden());
    EXPECT_EQ(EcAxis, 2);
    EXPECT_EQ(EcCount, 15);
    EXPECT_EQ(Form1->Label31->text(), "15");
    EXPECT_EQ(Form4->Left(), 120);
    EXPECT_EQ(Form4->Top(), 90);
    EXPECT_EQ(Form4->Memo1->isHidden(), !DebugMode);
    EXPECT_EQ(Form4->windowTitle(), LanguageTexts[16]);
    EXPECT_EQ(Form4->GroupBox1->title(), LanguageTexts[33] + "1" + LanguageTexts[35] + "15");
    EXPECT_EQ(Form4->GroupBox1->title(), "Point 1 of 15");
    EXPECT_EQ(Form4->Label1->text(), LanguageTexts[36]);
    EXPECT_EQ(Form4->Label2->text(), "350" + kDegree);
    EXPECT_EQ(Form4->Label3->text(), LanguageTexts[41]);
    EXPECT_EQ(EcIndex, 1);

    const std::vector<int> points = joined(joined({350}, range(360, 720, 30)), {730});
    const qsizetype before = framesReceived().size();
    QStringList expectedFrames, expectedMemo = {"1 350"};
    for (int i = 2; i <= 15; ++i)
        expectedMemo << QString::number(i) + ' ' + QString::number(points[size_t(i - 1)]);
    expectedMemo << "Axis 2";
    for (int i = 1; i <= 15; ++i) {
        const int b = points[size_t(i - 1)];
        expectedFrames << HexBytes({0x56, 0x05, 0x00, uint8_t(i), uint8_t(b >> 8), uint8_t(b & 0xFF), 0x0D});
        expectedMemo << QString::number(i) + ' ' + QString::number(b);
        ASSERT_TRUE(pressOk(i));
        if (i == 15)
            break;
        const int step = points[size_t(i)] - b;
        EXPECT_EQ(Form4->GroupBox1->title(), "Point " + QString::number(i + 1) + " of 15");
        EXPECT_EQ(Form4->Label1->text(), LanguageTexts[42] + QString::number(step) + LanguageTexts[43]);
        EXPECT_EQ(Form4->Label2->text(), QString::number(FoldForWindow(points[size_t(i)])) + kDegree);
        EXPECT_EQ(EcIndex, i + 1);
    }
    expectedFrames << "59 10 00 00 01 00 00 0D"; // the ADC table of axis 2, entry 1
    EXPECT_TRUE(Form4->isHidden());
    EXPECT_FALSE(Form1->isHidden());
    EXPECT_EQ(framesFrom(before, 16), expectedFrames);
    EXPECT_EQ(Form4->Memo1->toPlainText().split('\n'), expectedMemo);
}

TEST_F(CalibrationTest, ExtendedStartsOverAtPointOneWhenActivatedAgain)
{
    startSettled();
    setLabels(1, "1", "900", "0", "20");
    ASSERT_TRUE(Click(Form1->Button12));
    ASSERT_TRUE(WaitUntil([] { return Form4->isActiveWindow(); }));
    EXPECT_EQ(Form4->Label1->text(), LanguageTexts[37]);
    const qsizetype before = framesReceived().size();
    ASSERT_TRUE(pressOk(1));
    ASSERT_TRUE(pressOk(2));
    EXPECT_EQ(Form4->Label1->text(), LanguageTexts[42] + "5" + LanguageTexts[47]);
    ASSERT_EQ(EcIndex, 3);
    // A read sequence still taking table replies moves the shared cursor ...
    EcAxis = 2;
    EcCount = 1;
    EcIndex = 7;
    vcl::ShowErrorBox(QStringLiteral("over the window"));
    // ... and an activation starts over at point 1 of the window's own run.
    ASSERT_TRUE(WaitUntil([] { return Form4->isActiveWindow() && EcIndex == 1; }));
    EXPECT_EQ(Form4->GroupBox1->title(), "Point 1 of 5");
    EXPECT_EQ(Form4->Label2->text(), "0" + kDegree);
    EXPECT_EQ(Form4->Memo1->toPlainText().count("Axis 1"), 2);
    EcAxis = 2;
    EcCount = 1;
    ASSERT_TRUE(Click(Form4->Button2)); // point 1 of axis 1 again, and the window stays
    EXPECT_FALSE(Form4->isHidden());
    EXPECT_EQ(framesFrom(before, 3),
              QStringList({"56 02 00 01 00 00 0D", "56 02 00 02 00 05 0D", "56 02 00 01 00 00 0D"}));

    // Exit only hides the window: the count label keeps the built count, nothing is read.
    ASSERT_TRUE(Click(Form4->Button1));
    EXPECT_TRUE(Form4->isHidden());
    EXPECT_FALSE(Form1->isHidden());
    EXPECT_EQ(Form1->Label16->text(), "5");
    EXPECT_EQ(framesSoFar().size(), before + 3);

    // Elevation 0 to 180: the list keeps its first 35 points and ends at 180.
    setLabels(1, "1", "900", "0", "180");
    ASSERT_TRUE(Click(Form1->Button12));
    ASSERT_TRUE(WaitUntil([] { return Form4->isActiveWindow(); }));
    EXPECT_EQ(Form1->Label16->text(), "36");
    EXPECT_EQ(EcPointList[35], 170);
    EXPECT_EQ(EcPointList[36], 180);
    Form4->close();
    EXPECT_TRUE(Form4->isHidden());
    EXPECT_FALSE(Form1->isHidden());

    // Minimum equal to maximum: one point, whose OK reads the tables back.
    setLabels(1, "1", "900", "20", "20");
    ASSERT_TRUE(Click(Form1->Button12));
    ASSERT_TRUE(WaitUntil([] { return Form4->isActiveWindow(); }));
    EXPECT_EQ(Form4->GroupBox1->title(), "Point 1 of 1");
    const qsizetype single = framesReceived().size();
    ASSERT_TRUE(pressOk(1));
    EXPECT_TRUE(Form4->isHidden());
    EXPECT_EQ(framesFrom(single, 2), QStringList({"56 02 00 01 00 14 0D", "59 0E 00 00 01 00 00 0D"}));
}

TEST_F(CalibrationTest, TableListingFoldsTheBearings)
{
    startSettled();
    const int bearings[] = {350, 360, 720, 730, 1090, -5};
    for (int i = 1; i <= 6; ++i) {
        EcBearingTable2[size_t(i)] = bearings[i - 1];
        EcAdcTable2[size_t(i)] = 100 * i;
    }
    for (int i = 1; i <= 36; ++i)
        EcBearingTable1[size_t(i)] = i;
    Form1->Label31->setText(QStringLiteral("6"));
    Form1->Memo2->setPlainText(QStringLiteral("old"));
    Form1->ShowCalibrationTable(2);
    EXPECT_FALSE(Form1->Memo2->isHidden());
    EXPECT_EQ(EcCount, 6);
    EXPECT_EQ(Form1->Memo2->toPlainText().split('\n'),
              QStringList({"350" + kDegree + " 100", "360" + kDegree + " 200", "360" + kDegree + " 300",
                           "10" + kDegree + " 400", "10" + kDegree + " 500", "-5" + kDegree + " 600"}));

    // A count of 0 lists entry 1; a count above the tables stops at their last entry.
    Form1->Label16->setText(QStringLiteral("0"));
    listTable(1);
    EXPECT_EQ(Form1->Memo2->toPlainText(), "1" + kDegree + " " + QString::number(EcAdcTable1[1]));
    Form1->Label16->setText(QStringLiteral("40"));
    Form1->ShowCalibrationTable(1);
    EXPECT_EQ(Form1->Memo2->toPlainText().split('\n').size(), 36);

    // A count label without a number: the memo is left visible and empty.
    Form1->Label31->setText(QStringLiteral("EC"));
    listTable(2);
    EXPECT_EQ(boxes(), QStringList({"'EC' is not a valid integer value."}));
    EXPECT_FALSE(Form1->Memo2->isHidden());
    EXPECT_TRUE(Form1->Memo2->toPlainText().isEmpty());
}

// ---------------------------------------------------------------------------------
// Whole runs against the simulated controller

int sensorAt(int bearing) { return int(std::lround(bearing * 1023.0 / sim::IxoSimulator::Axis1Range)); }

// The wizard for axis 1 and then the extended calibration, each coming back in the
// reads that follow it, and a full read at the end.
void RunWizardAndExtended(CalibrationTest &t)
{
    sim::IxoSimulator &sim = *t.simulator();
    const qsizetype boxesBefore = t.boxTexts().size();
    // The factory sensor reaches 1023 at the clockwise end: no extended calibration.
    ASSERT_EQ(Form1->Label11->text(), "1023");
    ASSERT_TRUE(Click(Form1->Button12));
    EXPECT_EQ(t.boxTexts().mid(boxesBefore), QStringList({LanguageTexts[45]}));
    EXPECT_TRUE(Form4->isHidden());

    // The wizard for axis 1: clockwise end at 440 (bearing 80 entered), counter-clockwise
    // end at 0 (bearing 0); the range rule makes the maximum 440.
    // Each step's replies are taken before the next step, as while a person turns the rotator.
    const auto repliesAfter = [&t](int replies) { return WaitUntil([&] { return t.repliesLogged() >= replies; }); };
    sim.setPosition(440, 0);
    CalibrationTest::openWizard(1);
    ASSERT_TRUE(Click(Form2->Button4));
    ASSERT_TRUE(repliesAfter(t.repliesLogged() + 1));
    Form2->PBNumEdit1->setText(QStringLiteral("80"));
    qsizetype heard = t.frames().size();
    const int replies = t.repliesLogged();
    ASSERT_TRUE(Click(Form2->Button2));
    ASSERT_EQ(t.framesFrom(heard, 2).size(), 2); // the end is captured before the rotator moves
    ASSERT_TRUE(repliesAfter(replies + 2));
    sim.setPosition(0, 0);
    Form2->PBNumEdit2->setText(QStringLiteral("0"));
    ASSERT_TRUE(Click(Form2->Button3));
    ASSERT_TRUE(WaitUntil([] { return Form1->Label14->text() == "440"; }, 20000));
    t.settle();
    EXPECT_EQ(Form1->Label6->text(), "0");
    EXPECT_EQ(Form1->Label10->text(), "0");
    EXPECT_EQ(Form1->Label11->text(), QString::number(sensorAt(440)));
    EXPECT_EQ(Form1->Label13->text(), "0");
    EXPECT_EQ(Form1->Label16->text(), "0");

    // The extended run: 0, 30 ... 420 and 440, each captured where the rotator stands.
    ASSERT_TRUE(Click(Form1->Button12));
    ASSERT_TRUE(WaitUntil([] { return Form4->isActiveWindow(); }));
    std::vector<int> points = joined(range(0, 420, 30), {440});
    ASSERT_EQ(Form1->Label16->text(), "16");
    for (size_t i = 0; i < points.size(); ++i) {
        sim.setPosition(points[i], 0);
        ASSERT_TRUE(t.pressOk(int(i) + 1));
    }
    EXPECT_TRUE(Form4->isHidden());
    // The tables come back through the read sequence, and so do the tables after them.
    ASSERT_TRUE(WaitUntil([] { return EcBearingTable1[16] == 440; }, 20000)) << "the tables were not read back";
    t.settle();
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(EcBearingTable1[i + 1], points[i]) << "entry " << i + 1;
        EXPECT_EQ(EcAdcTable1[i + 1], sensorAt(points[i])) << "entry " << i + 1;
    }
    Form1->ShowCalibrationTable(1);
    const QStringList listed = Form1->Memo2->toPlainText().split('\n');
    ASSERT_EQ(listed.size(), 16);
    EXPECT_EQ(listed[1], "30" + kDegree + " " + QString::number(sensorAt(30)));
    EXPECT_EQ(listed[15], "80" + kDegree + " " + QString::number(sensorAt(440)));

    // A full read afterwards: the controller's own count and tables.
    EcAdcTable1.fill(0);
    EcBearingTable1.fill(0);
    Form1->Label16->setText(QStringLiteral("0"));
    ASSERT_TRUE(Click(Form1->Button2));
    ASSERT_TRUE(WaitUntil([] { return EcBearingTable1[16] == 440; }, 20000));
    EXPECT_EQ(Form1->Label16->text(), "16");
    EXPECT_EQ(EcAdcTable1[8], sensorAt(210));
    t.settle();
}

TEST_F(CalibrationTest, WizardAndExtendedRunsComeBackInTheReads)
{
    startSettled();
    RunWizardAndExtended(*this);
}

// Replies that left back to back reach the program in pieces, a whole reply and the start
// of the next: the wizard's capture and bearing replies, and the extended calibration's
// last capture and first table reply. Each is taken whole, and the runs reach their reads.
TEST_F(CalibrationTest, RepliesInPiecesOfTenAndSixOrElevenAndFive)
{
    for (const std::vector<size_t> &pieces : {std::vector<size_t>{10, 6}, std::vector<size_t>{11, 5}}) {
        SCOPED_TRACE(pieces[0]);
        startSettled();
        useAdapter(pieces, 15);
        sim->clearLog();
        Form1->Memo1->clear();
        RunWizardAndExtended(*this);
        EXPECT_EQ(repliesNotWhole(), QStringList());
        EXPECT_FALSE(logTexts().contains("Timeout 1")) << logTexts().join('\n').toStdString();
        const std::vector<size_t> delivered = sim->adapterPieces();
        EXPECT_GE(std::count(delivered.begin(), delivered.end(), pieces[0]), 2)
            << "both pairs of replies came split";
        stop();
        sim->setAdapterDelivery(std::nullopt);
        sim->resetToFactory();
        vcl::testing::Boxes().clear();
    }
}

// Under an adapter's random pieces at either end of the baud range: the start-up read, the
// wizard and the extended calibration with their reads, a full read and a write sequence.
class CalibrationAdapterTest : public CalibrationTest, public ::testing::WithParamInterface<int> {};

TEST_P(CalibrationAdapterTest, ReadsWriteAndBothCalibrationsComplete)
{
    SCOPED_TRACE("seed " + std::to_string(adapterSeed()));
    sim->setControllerRate(GetParam());
    useAdapter();
    startSettled();
    ASSERT_EQ(Form1->ApdComPort1->Baud(), GetParam());
    ASSERT_TRUE(Form1->GroupBox5->isVisible()) << "the start-up read ran to its end";
    RunWizardAndExtended(*this);

    // A write sequence from parameter 2 on, as a Load starts it.
    EcBearingTable1[16] = 441;
    const int before = repliesLogged();
    sim->clearLog();
    Form1->StartWriteSequence();
    ASSERT_TRUE(WaitUntil([&] { return repliesLogged() >= before + 20 + 14 + 16 * 2; }, 20000));
    settle();
    EXPECT_EQ(sim->tableEntry(15, 16), 441);
    EXPECT_EQ(sim->tableEntry(14, 8), sensorAt(210));

    EXPECT_EQ(repliesNotWhole(), QStringList());
    EXPECT_FALSE(logTexts().contains("Timeout 1"));
    EXPECT_EQ(boxes(), QStringList({LanguageTexts[45]})) << "only the refused extended calibration";
    const std::vector<size_t> pieces = sim->adapterPieces();
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](size_t n) { return n % 8 != 0; }))
        << "replies came split";
}

INSTANTIATE_TEST_SUITE_P(Rates, CalibrationAdapterTest, ::testing::Values(4800, 38400));

} // namespace
