// Parameter editing: leaving a numeric field or picking a list item writes that parameter
// at once, driven by real focus moves and typing in the shown window.
#include "ConfigTestSupport.h"

#include "Application.h"

#include <QLineEdit>
#include <QListView>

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

// Frames that write a single parameter (ParameterSet).
QStringList parameterSets(const QStringList &frames)
{
    QStringList sets;
    for (const QString &f : frames)
        if (f.startsWith("51 ") && f.mid(6, 2) == "02")
            sets << f;
    return sets;
}
} // namespace

class FieldEditTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        startAttached();
        showWindow();
        leave(); // the focus starts in the log memo, which sends nothing when left
        framesSoFar();
        sim->clearLog();
    }
    // Leaves the focused field for the log memo, which sends nothing itself.
    void leave() { Form1->Memo1->setFocus(Qt::TabFocusReason); }

    bool waitForFrames(int n)
    {
        return testsupport::WaitUntil([&] { return framesReceived().size() >= n; });
    }
};

// The parameter table: row k is parameter k, each control belongs to one row, and every
// row that sends has a control and a handler.
TEST_F(FieldEditTest, TheParameterTableHoldsEachControlOnce)
{
    int sending = 0;
    for (int k = 0; k < ParameterCount; ++k) {
        const Parameter &p = Parameters()[size_t(k)];
        SCOPED_TRACE(k);
        EXPECT_EQ(p.k, k);
        EXPECT_EQ(IsReservedParameter(k), k == 6 || k == 16);
        if (QObject *control = p.edit ? static_cast<QObject *>(Form1->*p.edit)
                                      : p.list ? static_cast<QObject *>(Form1->*p.list) : nullptr) {
            EXPECT_EQ(ParameterOf(*Form1, control), &p);
        }
        if (p.write != FieldWrite::None) {
            EXPECT_TRUE(p.handler && (p.edit || p.list));
            ++sending;
        }
    }
    EXPECT_EQ(sending, 19) << "sixteen fields, the two AUX lists and the protocol list";
}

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
        EXPECT_TRUE(testsupport::WaitUntil([&] { return sim->parameter(c.k) == edit->AsInteger(); }));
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
    EXPECT_TRUE(framesSoFar().isEmpty());
    leave();
    ASSERT_TRUE(waitForFrames(2));
    EXPECT_EQ(framesReceived().last(), "51 03 02 13 88 0D");

    ASSERT_TRUE(focusOn(Form1->PBNumEdit14));
    typeInto(Form1->PBNumEdit14, "-200");
    leave();
    EXPECT_EQ(Form1->PBNumEdit14->text(), "-180");
    leave();
    ASSERT_TRUE(waitForFrames(3));
    EXPECT_EQ(framesReceived().last(), "51 11 02 FF 4C 0D");
}

// Out of bounds and left as a person leaves: with Tab, Backtab or a click on another
// field. The field keeps the focus, and no other field is left, changed or sent, also
// not one that holds an out-of-range value of its own from a load.
TEST_F(FieldEditTest, RefusedExitSendsNothingAndTouchesNoOtherField)
{
    const struct {
        vcl::TPBNumEdit *TForm1::*edit;
        QString typed, bound, how;
        vcl::TPBNumEdit *TForm1::*target; // clicked, for a click
        QString frameAfter;               // the bound, sent on the next leaving
    } cases[] = {
        {&TForm1::PBNumEdit1, "6000", "5000", "tab", nullptr, "51 03 02 13 88 0D"},
        {&TForm1::PBNumEdit1, "6000", "5000", "click", &TForm1::PBNumEdit10, "51 03 02 13 88 0D"},
        {&TForm1::PBNumEdit5, "-181", "-180", "tab", nullptr, "51 07 02 FF 4C 0D"},
        {&TForm1::PBNumEdit5, "-181", "-180", "backtab", nullptr, "51 07 02 FF 4C 0D"},
        {&TForm1::PBNumEdit8, "11", "10", "click", &TForm1::PBNumEdit17, "51 0B 02 00 0A 0D"},
        {&TForm1::PBNumEdit12, "31", "30", "click", &TForm1::PBNumEdit3, "51 0F 02 00 1E 0D"},
    };
    for (const auto &c : cases) {
        vcl::TPBNumEdit *edit = Form1->*c.edit;
        SCOPED_TRACE(testing::Message() << edit->objectName().toStdString() << " " << c.typed.toStdString() << " "
                                        << c.how.toStdString());
        // Every other field holds a value beyond its bounds, as a loaded file may leave it.
        std::map<vcl::TPBNumEdit *, QString> others;
        // The numeric edit has no meta-object of its own: findChildren would also yield
        // every plain line edit, the lists' edit fields among them.
        for (QLineEdit *line : Form1->findChildren<QLineEdit *>())
            if (auto *other = dynamic_cast<vcl::TPBNumEdit *>(line); other && other != edit && other->window() == Form1) {
                other->setValue(9999);
                others[other] = other->text();
            }
        ASSERT_TRUE(focusOn(edit));
        typeInto(edit, c.typed);
        framesSoFar(); // what leaving the previous case's fields sent has come
        sim->clearLog();
        const int beeps = vcl::BeepCount();
        auto leaveAsAPerson = [&] {
            if (c.how == "tab")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            else if (c.how == "backtab")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            else
                testsupport::ClickOn(Form1->*c.target);
        };
        leaveAsAPerson();
        EXPECT_EQ(edit->text(), c.bound);
        EXPECT_EQ(vcl::BeepCount(), beeps + 1);
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(framesSoFar(), QStringList());
        for (const auto &[other, text] : others)
            EXPECT_EQ(other->text(), text) << other->objectName().toStdString();

        // The bound now stands: the same move sends it, and only it.
        sim->clearLog();
        leaveAsAPerson();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !edit->hasFocus(); }));
        const QStringList sent = framesSoFar();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.front(), c.frameAfter);
        // A clicked field holding 9999 has the focus now, unchanged; Tab's next one too.
        leave(); // its own refusal: bound, beep, focus kept; nothing sent
        Form1->Memo1->setFocus(Qt::OtherFocusReason);
    }
}

// Leaving a field by Tab or a click sends that field's parameter once, and nothing else.
TEST_F(FieldEditTest, TabAndClickSendTheFieldLeftOnly)
{
    ASSERT_TRUE(focusOn(Form1->PBNumEdit2));
    typeInto(Form1->PBNumEdit2, "1200");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(framesSoFar(), QStringList{"51 04 02 04 B0 0D"});
    ASSERT_TRUE(focusOn(Form1->PBNumEdit10)); // leaves the field Tab went to: sent
    framesSoFar();
    sim->clearLog();
    typeInto(Form1->PBNumEdit10, "250");
    testsupport::ClickOn(Form1->PBNumEdit1);
    EXPECT_TRUE(Form1->PBNumEdit1->hasFocus());
    EXPECT_EQ(framesSoFar(), QStringList{"51 0D 02 00 FA 0D"});
}

// A baud rate picked from the drop-down, or "Default" clicked, while a list of the
// configuration groups has the focus: the groups hide, and no field sends anything.
TEST_F(FieldEditTest, HidingTheGroupsSendsNoFieldEdit)
{
    for (const char *how : {"baud list", "Default", "Default with the focus kept"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(testsupport::WaitUntil([] { return Form1->GroupBox5->isVisible(); }, 10000));
        Form1->PBNumEdit11->setValue(0); // what a failed hunt would write into parameter 14
        sim->clearLog();
        if (std::string(how) == "baud list") {
            ASSERT_TRUE(focusOn(Form1->ComboBox6));
            ASSERT_TRUE(PickItem(Form1->ComboBox6, 1)); // "9600"
        } else if (std::string(how) == "Default") {
            ASSERT_TRUE(focusOn(Form1->ComboBox5));
            testsupport::ClickOn(Form1->Button3);
        } else {
            // As a key that presses the button would: the list keeps the focus until hidden.
            // The button has no such key, so the click comes without the mouse; the path
            // where the focus sits in a list that hides is the subject here.
            ASSERT_TRUE(focusOn(Form1->ComboBox5));
            Form1->Button3->click();
        }
        EXPECT_FALSE(Form1->GroupBox5->isVisible());
        QWidget *focused = QApplication::focusWidget();
        EXPECT_TRUE(!focused || !focused->isHidden()) << focused->objectName().toStdString();
        // The controller is found and read again; the groups come back.
        ASSERT_TRUE(testsupport::WaitUntil([] { return Form1->GroupBox5->isVisible(); }, 10000));
        ASSERT_TRUE(WaitSettled());
        EXPECT_EQ(parameterSets(framesSoFar()), QStringList()) << framesReceived().join(" | ").toStdString();
        EXPECT_EQ(framesReceived().front(), "51 01 03 25 80 0D") << "the baud change comes first";
    }
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
}

// A field left with the port closed sends nothing and reports nothing.
TEST_F(FieldEditTest, ClosedPortSendsNothing)
{
    Form1->ApdComPort1->setOpen(false);
    const int lines = int(logLines().size());
    ASSERT_TRUE(focusOn(Form1->PBNumEdit9));
    typeInto(Form1->PBNumEdit9, "5");
    leave();
    EXPECT_EQ(logLines().size(), lines);
    Form1->ApdComPort1->setOpen(true);
    EXPECT_TRUE(framesSoFar().isEmpty());
    EXPECT_TRUE(boxes().isEmpty());
}

// The AUX-function lists send the item's position and time the reply: a reply stops the
// timer, none gives "Timeout 1" and the time-out box.
TEST_F(FieldEditTest, AuxListsSendTheChosenItemAndWaitForTheReply)
{
    ASSERT_TRUE(PickItem(Form1->ComboBox5, 2)); // "speed"
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_EQ(framesReceived(), QStringList{"51 0C 02 00 02 0D"});
    EXPECT_TRUE(testsupport::WaitUntil([] { return !Form1->Timer1->Enabled(); }));
    EXPECT_FALSE(logTexts().contains("Timeout 1")) << "the reply stops it";
    EXPECT_EQ(sim->parameter(12), 2);

    ASSERT_TRUE(PickItem(Form1->ComboBox4, 3)); // "speed reverse"
    ASSERT_TRUE(waitForFrames(2));
    EXPECT_EQ(framesReceived().last(), "51 02 02 00 03 0D");

    // A typed text counts once it is complete (Enter or leaving the list) and is an item.
    ASSERT_TRUE(focusOn(Form1->ComboBox4));
    Form1->ComboBox4->lineEdit()->clear();
    QTest::keyClicks(QApplication::focusWidget(), "speed reverse");
    ASSERT_TRUE(testsupport::WaitUntil([] { return !Form1->Timer1->Enabled(); }));
    sim->clearLog();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(framesSoFar(), QStringList{"51 02 02 00 03 0D"}) << "no frame for \"speed\" on the way";
    sim->clearLog();
    Form1->ComboBox4->lineEdit()->clear();
    QTest::keyClicks(QApplication::focusWidget(), "brake");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(framesSoFar(), QStringList{"51 02 02 00 01 0D"});
    ASSERT_TRUE(testsupport::WaitUntil([] { return !Form1->Timer1->Enabled(); }));
    ASSERT_TRUE(focusOn(Form1->ComboBox4)); // from the field Tab went to: that one is sent
    framesSoFar();
    sim->clearLog();
    Form1->ComboBox4->lineEdit()->clear();
    QTest::keyClicks(QApplication::focusWidget(), "brakex");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    leave();
    EXPECT_EQ(framesSoFar(), QStringList()) << "\"brakex\" is no item";
    // A pick from the drop-down counts at once.
    sim->clearLog();
    ASSERT_TRUE(PickItem(Form1->ComboBox5, 3));
    EXPECT_EQ(framesSoFar(), QStringList{"51 0C 02 00 03 0D"});
    ASSERT_TRUE(testsupport::WaitUntil([] { return !Form1->Timer1->Enabled(); }));
    leave();
    sim->clearLog();

    sim->setMuted(true);
    const int boxesBefore = int(boxes().size());
    ASSERT_TRUE(PickItem(Form1->ComboBox5, 0)); // "none"
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_TRUE(Form1->Timer1->Enabled());
    ASSERT_TRUE(waitForLog("Timeout 1"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return boxes().size() > boxesBefore; }));
    EXPECT_EQ(boxes().last(), LanguageTexts[40] + "1: !");
}

// The protocol list writes parameter 0 alone: its acknowledgement sends nothing further.
TEST_F(FieldEditTest, ProtocolListWritesTheProtocolAlone)
{
    ASSERT_TRUE(PickItem(Form1->ComboBox3, 3)); // "Master"
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_EQ(framesReceived(), QStringList{"51 00 01 00 03 0D"});
    ASSERT_TRUE(waitForLog("RXD 51 00 01 00 03 00 00 0D "));
    EXPECT_EQ(framesSoFar().size(), 1);
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(sim->parameter(0), 3);

    ASSERT_TRUE(PickItem(Form1->ComboBox3, 1)); // "GS232B", the panel's protocol
    ASSERT_TRUE(waitForFrames(3));
    EXPECT_EQ(framesReceived().last(), "51 00 01 00 01 0D");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return sim->parameter(0) == 1; }));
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
