// The service program for a screen reader and for the keyboard alone: what each control
// of the three windows reads as, Return on the focused button, and the focus on the field
// the user fills next in the calibration windows.
#include "Accessibility.h"
#include "ServiceFixture.h"

#include "CalibrationWizard.h"
#include "Dialogs.h"
#include "ExtendedCalibration.h"
#include "Form.h"

#include <QApplication>
#include <QTest>

namespace {

using testsupport::WaitUntil;
using Step = TForm2::WizardStep;

// The focus on the first button of the main window; Tab walks the buttons from there,
// and no field's exit sends anything on the way.
bool FocusOnFirstButton()
{
    // The Tab reason makes the focus arrive as if the user had tabbed in, so each later TabTo
    // counts from this button. WaitUntil polls until the button holds the focus and gives false if
    // it never does.
    Form1->Button2->setFocus(Qt::TabFocusReason);
    return WaitUntil([] { return Form1->Button2->hasFocus(); });
}

// The list's edit field takes the focus for it.
bool FocusIsOn(QWidget *control)
{
    // For an editable list, the focused widget is its inner edit field rather than the list
    // itself.
    QWidget *f = QApplication::focusWidget();
    // The parent rule only applies when the control is a QComboBox, so a focused child of a button
    // or a field never counts as focus on it.
    return f == control || (f && f->parentWidget() == control && qobject_cast<QComboBox *>(control));
}

// The tests use ServiceTest's set-up as it stands and add nothing to it.
class KeyboardTest : public ServiceTest {};

TEST_F(KeyboardTest, EveryControlOfTheThreeWindowsReadsAsWhatItShows)
{
    startSettled();
    TForm1 &f = *Form1;
    // The wizards read as they show themselves: their texts come at activation.
    ASSERT_TRUE(ShowActive(Form1));
    // Calibration 1 opens the wizard. Its Exit brings the main window back, and the wizard keeps
    // the texts it was given when it became active.
    ASSERT_TRUE(Click(f.Button8));
    ASSERT_TRUE(WaitUntil([] { return Form2->isActiveWindow(); }));
    ASSERT_TRUE(Click(Form2->Button1));
    // The extended calibration reads the axis 1 values from these labels: type, bearings from 0 to
    // 90 and ADC maximum 1000. The last test in this file shows that a 0..60 range gives three
    // points. The values are set before Extended 1 opens it.
    f.Label6->setText("0");
    f.Label14->setText("90");
    f.Label13->setText("0");
    f.Label11->setText("1000");
    ASSERT_TRUE(ShowActive(Form1));
    ASSERT_TRUE(Click(f.Button12));
    ASSERT_TRUE(WaitUntil([] { return Form4->isActiveWindow(); }));
    ASSERT_TRUE(Click(Form4->Button1));
    // The main window is visible again only after the extended window's Exit has run, so the
    // reading below sees all three windows in their final state.
    ASSERT_TRUE(WaitUntil([] { return !Form1->isHidden(); }));

    // The group captions are prefixes joined to the control's own caption with ", ", which is the
    // accessible name a screen reader announces.
    const QString axis1 = "Configuration axis 1, ", axis2 = "Configuration axis 2, ";
    const QString aux1 = "Configuration AUX 1, ", aux2 = "Configuration AUX 2, ";
    const QString cal1 = "Calibration data axis 1, ", cal2 = "Calibration data axis 2, ";
    const QString bearing = "Enter the bearing the antenna points to now and press OK";
    // A value label reads as its caption, ": " and its text at the moment the table is built. For
    // example, Label46 showing "M" reads "Model: M".
    auto value = [](const QString &caption, QLabel *label) { return caption + ": " + label->text(); };
    // A row holds the expected role, name and description, where an empty description must read
    // empty. An empty label field means the label relation is not checked for that row.
    struct Row {
        QWidget *control;
        QString role, name, description, label; // label: the first Label relation, where looked at
    };
    const Row rows[] = {
        // The main window
        {&f, "frame", "Bravik IXO-M V3.3", "", ""},
        {f.Button2, "button", "Read IXO", "", ""},
        {f.Button3, "button", "Default", "", ""},
        {f.Button1, "button", "Firmware", "", ""},
        {f.Button4, "button", "Help", "", ""},
        {f.Button7, "button", "Exit", "", ""},
        {f.Button8, "button", "Calibration 1", "", ""},
        {f.Button9, "button", "Calibration 2", "", ""},
        {f.Button10, "button", "Test", "", ""},
        {f.Button5, "button", "Save", "", ""},
        {f.Button6, "button", "Load", "", ""},
        {f.Button12, "button", "Extended 1", "", ""},
        {f.Button13, "button", "Extended 2", "", ""},
        {f.Button16, "button", "Cal.-table 1", "", ""},
        {f.Button17, "button", "Cal.table 2", "", ""},
        {f.Button11, "button", "Compile", "", ""},
        {f.Button14, "button", "clear log", "clear log", ""},
        {f.Button15, "button", "save log", "save log", ""},
        {f.Label2, "label", value("Firmware", f.Label2), "", "Firmware:"},
        {f.Label46, "label", value("Model", f.Label46), "", "Model:"},
        {f.Label4, "label", value("Info, Baud rate", f.Label4), "", "Baud rate:"},
        {f.Label6, "label", value(cal1 + "Antenna type", f.Label6), "", "Antenna type:"},
        {f.Label9, "label", value(cal1 + "Antenna type", f.Label9), "", "Antenna type:"},
        {f.Label8, "label", value(cal1 + "ADC data", f.Label8), "", "ADC data:"},
        {f.Label10, "label", value(cal1 + "ADC data", f.Label10), "", "ADC data:"},
        {f.Label11, "label", value(cal1 + "ADC data", f.Label11), "", "ADC data:"},
        {f.Label13, "label", value(cal1 + "Bearings", f.Label13), "", "Bearings:"},
        {f.Label14, "label", value(cal1 + "Bearings", f.Label14), "", "Bearings:"},
        {f.Label16, "label", value(cal1 + "Extended calibration", f.Label16), "", "Extended calibration"},
        {f.Label21, "label", value(cal2 + "Antenna type", f.Label21), "", "Antenna type:"},
        {f.Label24, "label", value(cal2 + "Antenna type", f.Label24), "", "Antenna type:"},
        {f.Label23, "label", value(cal2 + "ADC data", f.Label23), "", "ADC data:"},
        {f.Label25, "label", value(cal2 + "ADC data", f.Label25), "", "ADC data:"},
        {f.Label26, "label", value(cal2 + "ADC data", f.Label26), "", "ADC data:"},
        {f.Label28, "label", value(cal2 + "Bearings", f.Label28), "", "Bearings:"},
        {f.Label29, "label", value(cal2 + "Bearings", f.Label29), "", "Bearings:"},
        {f.Label31, "label", value(cal2 + "Extended calibration", f.Label31), "", "Extended calibration"},
        {f.ComboBox1, "list", "COM", "1..32", ""},
        {f.ComboBox2, "list", "Language", "EN - DE - FR", ""},
        {f.ComboBox3, "list", "Protocol", "GS232A - GS232B - DCU1 - Master", ""},
        {f.ComboBox6, "list", "Configuration, Baud rate", "4800 - 9600 - 19200 - 38400", ""},
        {f.PBNumEdit2, "text", axis1 + "Delay before move", "0..5000 ms", ""},
        {f.PBNumEdit5, "text", axis1 + "Antenna offset", "-180\u00B0..+180\u00B0", ""},
        {f.PBNumEdit6, "text", axis1 + "End stop CCW/DOWN", "0\u00B0..179\u00B0 relative to endstop", ""},
        {f.PBNumEdit7, "text", axis1 + "End stop CW/UP", "0\u00B0..179\u00B0 relative to endstop", ""},
        {f.PBNumEdit8, "text", axis1 + "Overshoot correction", "0\u00B0..10\u00B0", ""},
        {f.PBNumEdit9, "text", axis1 + "Tolerance", "0\u00B0..10\u00B0", ""},
        {f.PBNumEdit11, "text", axis2 + "Delay before move", "0..5000 ms", ""},
        {f.PBNumEdit14, "text", axis2 + "Antenna offset", "-180\u00B0..+180\u00B0", ""},
        {f.PBNumEdit15, "text", axis2 + "End stop CCW/DOWN", "0\u00B0..179\u00B0 relative to endstop", ""},
        {f.PBNumEdit16, "text", axis2 + "End stop CW/UP", "0\u00B0..179\u00B0 relative to endstop", ""},
        {f.PBNumEdit17, "text", axis2 + "Overshoot correction", "0\u00B0..10\u00B0", ""},
        {f.PBNumEdit18, "text", axis2 + "Tolerance", "0\u00B0..10\u00B0", ""},
        {f.ComboBox4, "list", aux1 + "AUX function", "none - brake- speed - speed reverse", ""},
        {f.PBNumEdit1, "text", aux1 + "AUX delay", "0..5000 ms", ""},
        {f.PBNumEdit3, "text", aux1 + "High-speed angle", "0\u00B0..30\u00B0", ""},
        {f.ComboBox5, "list", aux2 + "AUX function", "none - brake - speed - speed reverse", ""},
        {f.PBNumEdit10, "text", aux2 + "AUX delay", "0..5000 ms", ""},
        {f.PBNumEdit12, "text", aux2 + "High-speed angle", "0\u00B0..30\u00B0", ""},
        {f.Memo1, "text", "log", "log", ""},
        // The calibration wizard
        {Form2, "frame", "Calibration", "", ""},
        {Form2->Button1, "button", "Exit", "", ""},
        {Form2->ComboBox1, "list", "Is this an azimuth or an elevation rotator ?", "", ""},
        {Form2->Button4, "button", "OK", "", ""},
        {Form2->PBNumEdit1, "text", "Maximum values, " + bearing, "", ""},
        {Form2->Button2, "button", "OK", "", ""},
        {Form2->PBNumEdit2, "text", "Minimum values, " + bearing, "", ""},
        {Form2->Button3, "button", "OK", "", ""},
        // The extended calibration
        {Form4, "frame", "Extended calibration", "", ""},
        {Form4->Button1, "button", "Exit", "", ""},
        {Form4->Button2, "button", "OK", "", ""},
    };
    // Every checked widget is collected here so that the second loop can report controls that the
    // table leaves out.
    QSet<QWidget *> listed;
    for (const Row &row : rows) {
        listed << row.control;
        // ReadAccessible gives role, name, description and label relation as a screen reader would
        // get them.
        const testsupport::AccessibleReading r = testsupport::ReadAccessible(row.control);
        // The expected name tags each failure, so a broken row can be found without an index.
        const std::string who = row.name.toStdString();
        EXPECT_EQ(r.role, row.role) << who;
        EXPECT_EQ(r.name, row.name) << who;
        EXPECT_EQ(r.description, row.description) << who;
        if (!row.label.isEmpty()) {
            EXPECT_EQ(r.label, row.label) << who;
        }
        // Only vcl::TComboBox lists take this branch. A screen reader lands on the inner edit
        // field when the list has the focus, so that field must announce the list's name too.
        if (auto *list = qobject_cast<vcl::TComboBox *>(row.control)) {
            EXPECT_EQ(testsupport::ReadAccessible(list->lineEdit()).name, row.name) << "its edit field: " << who;
        }
    }
    // Every control is in the table, but the diagnostic build's memos, which have no caption.
    for (QWidget *window : std::initializer_list<QWidget *>{Form1, Form2, Form4}) {
        // Every widget that PersonsControls gives for a window must appear in the table. The two
        // memos named in the condition are the only exceptions.
        for (QWidget *w : testsupport::PersonsControls(window)) {
            if (w != f.Memo2 && w != Form4->Memo1) {
                // The class name and the current reading are put in the message, so the missing
                // row can be written from the failure alone.
                EXPECT_TRUE(listed.contains(w)) << w->metaObject()->className() << " "
                                                << testsupport::ReadAccessible(w).name.toStdString();
            }
        }
    }
    // A value read later reads with it.
    f.Label4->setText("4800");
    EXPECT_EQ(testsupport::ReadAccessible(f.Label4).name, "Info, Baud rate: 4800");
}

TEST_F(KeyboardTest, ReturnPressesTheFocusedButtonInTheMainWindow)
{
    startSettled();
    ASSERT_TRUE(ShowActive(Form1));
    // The watcher receives each path the program asks the shell to open, so Help's page open is
    // counted instead of shown.
    QStringList opened;
    // The lambda captures the local list by reference, which is why the watcher is cleared again
    // before the test returns.
    vcl::testing::SetShellWatcher([&](const QString &path) { opened << path; });
    ASSERT_TRUE(Click(Form1->PBNumEdit2));
    ASSERT_TRUE(WaitUntil([] { return Form1->PBNumEdit2->hasFocus(); }));
    // The list is only checked after tabbing away. By then it must still be empty, which proves
    // that this Return pressed neither Help nor any other button.
    ASSERT_TRUE(Press(Qt::Key_Return)); // a field's Return presses no button
    ASSERT_TRUE(FocusOnFirstButton());
    // Button4 is Help, so each press that reaches it adds exactly one opened page.
    ASSERT_TRUE(TabTo(Form1->Button4));
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(Press(Qt::Key_Return));
    EXPECT_EQ(opened.size(), 1);
    // Keypad Enter goes straight to the focused widget and must act like Return, which brings the
    // count to two.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opened.size(), 2);
    // The watcher is cleared so that a later open cannot reach the lambda after its captured list
    // has gone.
    vcl::testing::SetShellWatcher(nullptr);
}

TEST_F(KeyboardTest, TheWizardRunsByKeyboardWithTheFocusOnEachStepsField)
{
    startSettled();
    ASSERT_TRUE(ShowActive(Form1));
    ASSERT_TRUE(FocusOnFirstButton());
    // Button8 is Calibration 1. The first step of the wizard puts the focus on its rotator-type
    // list.
    ASSERT_TRUE(TabTo(Form1->Button8));
    ASSERT_TRUE(Press(Qt::Key_Return));
    ASSERT_TRUE(WaitUntil([] { return Form2->isActiveWindow(); }));
    ASSERT_TRUE(WaitUntil([] { return FocusIsOn(Form2->ComboBox1); }));
    // This count marks where the wizard's own frames start in the simulator's list, so the slice
    // below ignores earlier traffic.
    const qsizetype before = framesReceived().size();

    ASSERT_TRUE(TabTo(Form2->Button4));
    ASSERT_TRUE(Press(Qt::Key_Return));
    // ASSERT rather than EXPECT is used here, because every later focus check depends on the
    // wizard being on this step.
    ASSERT_EQ(Form2->Step(), Step::MaximumValuesStep);
    ASSERT_TRUE(WaitUntil([] { return FocusIsOn(Form2->PBNumEdit1); }));
    // The text only becomes "90" if the field selects its shown 0 when it gets the focus.
    // Otherwise typing would append to or insert around the 0.
    QTest::keyClicks(QApplication::focusWidget(), "90"); // over the 0 shown
    EXPECT_EQ(Form2->PBNumEdit1->text(), "90");
    // The exchange of this step is over before OK is pressed, so the frames below arrive in a
    // fixed order.
    ASSERT_TRUE(WaitUntil([] { return !Form1->Timer1->Enabled(); })); // the replies came
    ASSERT_TRUE(TabTo(Form2->Button2));
    ASSERT_TRUE(Press(Qt::Key_Return));
    ASSERT_EQ(Form2->Step(), Step::MinimumValuesStep);
    ASSERT_TRUE(WaitUntil([] { return FocusIsOn(Form2->PBNumEdit2); }));
    QTest::keyClicks(QApplication::focusWidget(), "10");
    EXPECT_EQ(Form2->PBNumEdit2->text(), "10");
    ASSERT_TRUE(WaitUntil([] { return !Form1->Timer1->Enabled(); }));
    ASSERT_TRUE(TabTo(Form2->Button3));
    ASSERT_TRUE(Press(Qt::Key_Return));
    // Closed, together with a visible main window, marks the end of the wizard.
    ASSERT_TRUE(WaitUntil([] { return Form2->Step() == Step::Closed && !Form1->isHidden(); }));
    // Frames arrive from the serial simulator asynchronously. The wait therefore asks for at least
    // seven new frames before comparing exactly those seven, in order.
    ASSERT_TRUE(WaitUntil([&] { return framesReceived().size() >= before + 7; }));
    EXPECT_EQ(framesReceived().mid(before, 7), QStringList({
                                                   "59 00 02 00 00 00 00 0D", // azimuth
                                                   "56 01 00 00 00 00 0D",
                                                   "59 05 02 00 5A 00 00 0D", // bearing at maximum 90
                                                   "56 00 00 00 00 00 0D",
                                                   "59 04 02 00 0A 00 00 0D", // bearing at minimum 10
                                                   "59 06 02 00 00 00 00 0D",
                                                   "59 05 02 01 C2 00 00 0D", // corrected maximum 450
                                               }));
    // The whole keyboard run must raise no message box. Any box texts are joined into the failure
    // message.
    EXPECT_TRUE(boxes().empty()) << boxes().join('\n').toStdString();
    WaitSettled();
}

TEST_F(KeyboardTest, EachExtendedPointPutsTheFocusOnItsOk)
{
    startSettled();
    ASSERT_TRUE(ShowActive(Form1));
    // Type 0, ADC maximum 1000 and bearings from 0 to 60 give the extended calibration its point
    // list before Extended 1 opens it.
    Form1->Label6->setText("0");
    Form1->Label11->setText("1000");
    Form1->Label13->setText("0");
    Form1->Label14->setText("60"); // points 0, 30, 60
    ASSERT_TRUE(FocusOnFirstButton());
    ASSERT_TRUE(TabTo(Form1->Button12));
    ASSERT_TRUE(Press(Qt::Key_Return));
    ASSERT_TRUE(WaitUntil([] { return Form4->isActiveWindow(); }));
    const qsizetype before = framesReceived().size();
    // Index counts the points from 1. At each point the focus must already sit on OK, so Return
    // alone moves on to the next point.
    for (int point = 1; point <= 3; ++point) {
        // Streaming the point number into the failure message shows which point lost the focus.
        ASSERT_TRUE(WaitUntil([] { return FocusIsOn(Form4->Button2); })) << point;
        EXPECT_EQ(Form4->Index, point);
        ASSERT_TRUE(Press(Qt::Key_Return));
    }
    ASSERT_TRUE(WaitUntil([] { return Form4->isHidden() && !Form1->isHidden(); }));
    // The wait asks for four new frames but compares only the first three. The fourth frame is
    // waited for and left unchecked.
    ASSERT_TRUE(WaitUntil([&] { return framesReceived().size() >= before + 4; }));
    EXPECT_EQ(framesReceived().mid(before, 3),
              QStringList({"56 02 00 01 00 00 0D", "56 02 00 02 00 1E 0D", "56 02 00 03 00 3C 0D"}));
    WaitSettled();
}

} // namespace
