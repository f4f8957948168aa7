// Parameter editing: leaving a numeric field or picking a list item writes that parameter
// at once, driven by real focus moves and typing in the shown window.
#include "ConfigTestSupport.h"

#include "Application.h"

#include <QLineEdit>

using namespace ConfigRecord;

namespace {
bool focusOn(QWidget *w)
{
    w->setFocus(Qt::TabFocusReason);
    return QTest::qWaitFor([w] { return w->hasFocus(); }, 1000);
}

void typeInto(QWidget *w, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    QTest::keyClicks(w, text);
}
} // namespace

class FieldEditTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        startAttached();
        showWindow();
        sim->clearLog();
    }
    // Leaves the focused field for the log memo, which sends nothing itself.
    void leave()
    {
        Form1->Memo1->setFocus(Qt::TabFocusReason);
        testsupport::Pump(20);
    }
    bool waitForFrames(int n)
    {
        return testsupport::WaitUntil([&] { return framesReceived().size() >= n; }, 2000);
    }
};

// Each of the sixteen fields sends a ParameterSet of its own parameter, with its value as an
// integer, the fraction cut off; the controller keeps it.
TEST_F(FieldEditTest, LeavingAFieldSendsItsParameter)
{
    const struct {
        vcl::TPBNumEdit *TForm1::*edit;
        int k;
        QString typed;
        QString frame;
    } cases[] = {
        {&TForm1::PBNumEdit2, 4, "1200", "51 04 02 04 B0 0D"},
        {&TForm1::PBNumEdit2, 4, "12.9", "51 04 02 00 0C 0D"},
        {&TForm1::PBNumEdit5, 7, "-180", "51 07 02 FF 4C 0D"},
        {&TForm1::PBNumEdit5, 7, "180", "51 07 02 00 B4 0D"},
        {&TForm1::PBNumEdit6, 9, "0", ParameterSetFrame(9, 0)},
        {&TForm1::PBNumEdit6, 9, "179", ParameterSetFrame(9, 179)},
        {&TForm1::PBNumEdit7, 8, "178", ParameterSetFrame(8, 178)},
        {&TForm1::PBNumEdit8, 11, "10", ParameterSetFrame(11, 10)},
        {&TForm1::PBNumEdit9, 10, "9", ParameterSetFrame(10, 9)},
        {&TForm1::PBNumEdit1, 3, "5000", "51 03 02 13 88 0D"},
        {&TForm1::PBNumEdit3, 5, "30", ParameterSetFrame(5, 30)},
        {&TForm1::PBNumEdit11, 14, "4999", ParameterSetFrame(14, 4999)},
        {&TForm1::PBNumEdit14, 17, "-179", ParameterSetFrame(17, 0xFF4D)},
        {&TForm1::PBNumEdit15, 19, "1", ParameterSetFrame(19, 1)},
        {&TForm1::PBNumEdit16, 18, "2", ParameterSetFrame(18, 2)},
        {&TForm1::PBNumEdit17, 21, "3", ParameterSetFrame(21, 3)},
        {&TForm1::PBNumEdit18, 20, "4", ParameterSetFrame(20, 4)},
        {&TForm1::PBNumEdit10, 13, "1", ParameterSetFrame(13, 1)},
        {&TForm1::PBNumEdit12, 15, "29", ParameterSetFrame(15, 29)},
        {&TForm1::PBNumEdit12, 15, "", ParameterSetFrame(15, 0)},
    };
    int sent = 0;
    for (const auto &c : cases) {
        vcl::TPBNumEdit *edit = Form1->*c.edit;
        SCOPED_TRACE(testing::Message() << "parameter " << c.k << " typed " << c.typed.toStdString());
        EXPECT_EQ(edit, ParameterEdit(*Form1, c.k)) << "the field the read fills";
        ASSERT_TRUE(focusOn(edit));
        if (c.typed.isEmpty())
            edit->clear();
        else
            typeInto(edit, c.typed);
        leave();
        ASSERT_TRUE(waitForFrames(++sent));
        EXPECT_EQ(framesReceived().last(), c.frame);
        EXPECT_FALSE(Form1->Timer1->Enabled());
        EXPECT_TRUE(testsupport::WaitUntil([&] { return sim->parameter(c.k) == edit->AsInteger(); }, 1000));
    }
    // Leaving a field again, unchanged, sends its value again.
    ASSERT_TRUE(focusOn(Form1->PBNumEdit2));
    leave();
    ASSERT_TRUE(waitForFrames(++sent));
    EXPECT_EQ(framesReceived().last(), "51 04 02 00 0C 0D");
    EXPECT_EQ(framesReceived().size(), sent);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
}

// A value outside the bounds never leaves the field: it is set to the bound and kept; the
// bound goes out when the field is left again.
TEST_F(FieldEditTest, OutOfBoundsValueStaysInTheField)
{
    ASSERT_TRUE(focusOn(Form1->PBNumEdit1));
    typeInto(Form1->PBNumEdit1, "6000");
    const int beeps = vcl::BeepCount();
    leave();
    EXPECT_EQ(Form1->PBNumEdit1->text(), "5000");
    EXPECT_EQ(vcl::BeepCount(), beeps + 1);
    EXPECT_TRUE(Form1->PBNumEdit1->hasFocus());
    testsupport::Pump(30);
    EXPECT_TRUE(framesReceived().isEmpty());
    leave();
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_EQ(framesReceived(), QStringList{"51 03 02 13 88 0D"});

    ASSERT_TRUE(focusOn(Form1->PBNumEdit14));
    typeInto(Form1->PBNumEdit14, "-200");
    leave();
    EXPECT_EQ(Form1->PBNumEdit14->text(), "-180");
    leave();
    ASSERT_TRUE(waitForFrames(2));
    EXPECT_EQ(framesReceived().last(), "51 11 02 FF 4C 0D");
}

// A field left with the port closed sends nothing and reports nothing.
TEST_F(FieldEditTest, ClosedPortSendsNothing)
{
    Form1->ApdComPort1->setOpen(false);
    const int lines = int(logLines().size());
    ASSERT_TRUE(focusOn(Form1->PBNumEdit9));
    typeInto(Form1->PBNumEdit9, "5");
    leave();
    testsupport::Pump(30);
    EXPECT_TRUE(framesReceived().isEmpty());
    EXPECT_EQ(logLines().size(), lines);
    EXPECT_TRUE(boxes().isEmpty());
}

// The AUX-function lists send the item's position and time the reply: a reply stops the
// timer, none gives "Timeout 1" and the time-out box.
TEST_F(FieldEditTest, AuxListsSendTheChosenItemAndWaitForTheReply)
{
    Form1->ComboBox5->activated(2); // "speed" picked
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_EQ(framesReceived(), QStringList{"51 0C 02 00 02 0D"});
    EXPECT_TRUE(testsupport::WaitUntil([] { return !Form1->Timer1->Enabled(); }, 1000)) << "the reply stops it";
    EXPECT_EQ(sim->parameter(12), 2);

    Form1->ComboBox4->activated(3); // "speed reverse"
    ASSERT_TRUE(waitForFrames(2));
    EXPECT_EQ(framesReceived().last(), "51 02 02 00 03 0D");

    // Typed text counts once it is an item; on the way there nothing goes out.
    ASSERT_TRUE(focusOn(Form1->ComboBox4));
    Form1->ComboBox4->lineEdit()->clear();
    QTest::keyClicks(Form1->ComboBox4->lineEdit(), "brake");
    ASSERT_TRUE(waitForFrames(3));
    testsupport::Pump(30);
    EXPECT_EQ(framesReceived().size(), 3);
    EXPECT_EQ(framesReceived().last(), "51 02 02 00 01 0D");
    QTest::keyClicks(Form1->ComboBox4->lineEdit(), "x");
    testsupport::Pump(30);
    EXPECT_EQ(framesReceived().size(), 3) << "\"brakex\" is no item";
    leave();

    sim->setMuted(true);
    const int boxesBefore = int(boxes().size());
    Form1->ComboBox5->activated(0); // "none"
    ASSERT_TRUE(waitForFrames(4));
    EXPECT_TRUE(Form1->Timer1->Enabled());
    ASSERT_TRUE(waitForLog("Timeout 1", 2000));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return boxes().size() > boxesBefore; }, 1000));
    EXPECT_EQ(boxes().last(), LanguageTexts[40] + "1: !");
}

// The protocol list writes parameter 0 alone: its acknowledgement sends nothing further.
TEST_F(FieldEditTest, ProtocolListWritesTheProtocolAlone)
{
    Form1->ComboBox3->activated(3); // "Master"
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_EQ(framesReceived(), QStringList{"51 00 01 00 03 0D"});
    ASSERT_TRUE(waitForLog("RXD 51 00 01 00 03 00 00 0D "));
    testsupport::Pump(50);
    EXPECT_EQ(framesReceived().size(), 1);
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(sim->parameter(0), 3);

    Form1->ComboBox3->activated(1); // "GS232B", the panel's protocol
    ASSERT_TRUE(waitForFrames(2));
    EXPECT_EQ(framesReceived().last(), "51 00 01 00 01 0D");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return sim->parameter(0) == 1; }, 1000));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
}

// A read fills the shown fields and lists without running their handlers.
TEST_F(FieldEditTest, ReadSendsNoParameterSet)
{
    sim->setParameter(12, 3);
    sim->setParameter(4, 777);
    ASSERT_TRUE(focusOn(Form1->PBNumEdit2));
    const int replies = repliesTaken();
    readConfiguration();
    ASSERT_TRUE(waitForReplies(replies + 22 + 14 + 4)) << repliesTaken();
    EXPECT_EQ(Form1->PBNumEdit2->AsInteger(), 777);
    EXPECT_EQ(Form1->ComboBox5->Text(), "speed reverse");
    leave(); // the field the read filled is left: now it is sent
    for (const QString &f : framesReceived().mid(0, 22 + 14 + 4))
        EXPECT_EQ(f.mid(6, 2), "00") << f.toStdString();
    ASSERT_TRUE(waitForFrames(22 + 14 + 4 + 1));
    EXPECT_EQ(framesReceived().last(), ParameterSetFrame(4, 777));
}
