// The panel for a screen reader and for the keyboard alone: what each control reads as,
// Return on the focused button, and a minus sign typed into a target.
#include "Accessibility.h"
#include "PanelFixture.h"
#include "Widgets.h"

#include <QApplication>
#include <QTest>

using testsupport::WaitUntil;

// Reads role, name and description of every control a person can reach and checks that no such
// control is left out of the table.
TEST_F(PanelTest, EveryControlReadsAsWhatTheWindowShows)
{
    IniLines ini;
    ini.axis = "2";
    startWith(ini);
    // Waiting for a first poll makes sure the panel has finished starting before anything is read.
    ASSERT_TRUE(WaitUntil([&] { return !polls().empty(); }));
    TForm1 &f = *form;
    // A value in Label6 lets the check below see that its name joins caption and shown text;
    // Label7 is set after the table and is still read inside the loop.
    f.Label6->setText(QStringLiteral("123\u00B0"));
    struct Row {
        QWidget *control;
        const char *role, *name, *description, *label;
    };
    // label: the control's first Label relation, "" where it is not looked at.
    const Row rows[] = {
        {&f, "frame", "Quorvan M V1.7", "", ""},
        {f.PBNumEdit1, "text", "Position 1", "Position 1", ""},
        {f.PBNumEdit3, "text", "Parking position 1", "Parking position 1", ""},
        {f.PBNumEdit2, "text", "Position 2", "Position 2", ""},
        {f.PBNumEdit4, "text", "Parking position 2", "Parking position 2", ""},
        {f.Button2, "button", "GO 1", "GO 1", ""},
        {f.Button5, "button", "STOP 1", "STOP 1", ""},
        {f.Button9, "button", "CCW/DOWN 1", "CCW/DOWN 1", ""},
        {f.Button11, "button", "CW/UP 1", "CW/UP 1", ""},
        {f.Button8, "button", "PARK 1", "PARK 1", ""},
        {f.Button3, "button", "GO 2", "GO 2", ""},
        {f.Button7, "button", "STOP 2", "STOP 2", ""},
        {f.Button12, "button", "CCW/DWN 2", "CCW/DWN 2", ""},
        {f.Button13, "button", "CW/UP 2", "CW/UP 2", ""},
        {f.Button14, "button", "PARK 2", "PARK 2", ""},
        {f.Button4, "button", "GO 1+2", "GO 1+2", ""},
        {f.Button6, "button", "STOP 1+2", "STOP 1+2", ""},
        {f.Button10, "button", "PARK 1+2", "PARK 1+2", ""},
        {f.Button1, "button", "Exit", "", ""},
        {f.ComboBox1, "list", "Comport", "COM1..COM32", ""},
        {f.ComboBox2, "list", "Language", "DE EN FR", ""},
        {f.ComboBox3, "list", "Pollrate", "Pollrate 500..5000 ms", ""},
        {f.ComboBox4, "list", "Axis", "AZ - EL - AZ/EL - AZ/EL", ""},
        {f.Image1, "graphic", "Azimuth", "Click any position to move", ""},
        {f.Image2, "graphic", "Elevation", "Click any position to move", ""},
        {f.Label6, "label", "Azimuth: 123\u00B0", "", "Azimuth"},
        {f.Label7, "label", "Elevation: 0\u00B0", "", "Elevation"},
    };
    f.Label7->setText(QStringLiteral("0\u00B0"));
    QSet<QWidget *> listed;
    for (const Row &row : rows) {
        listed << row.control;
        const testsupport::AccessibleReading r = testsupport::ReadAccessible(row.control);
        // Falls back to the expected name for controls without an object name; used only to label
        // failure messages.
        const QString who = row.control->objectName().isEmpty() ? QString::fromUtf8(row.name) : row.control->objectName();
        EXPECT_EQ(r.role, QString::fromUtf8(row.role)) << who.toStdString();
        EXPECT_EQ(r.name, QString::fromUtf8(row.name)) << who.toStdString();
        EXPECT_EQ(r.description, QString::fromUtf8(row.description)) << who.toStdString();
        // An empty label string has a null first character, so its relation is not compared.
        if (*row.label) {
            EXPECT_EQ(r.label, QString::fromUtf8(row.label)) << who.toStdString();
        }
    }
    // Each list's edit field, which takes the focus, reads as its list.
    for (vcl::TComboBox *list : {f.ComboBox1, f.ComboBox2, f.ComboBox3, f.ComboBox4})
        EXPECT_EQ(testsupport::ReadAccessible(list->lineEdit()).name, testsupport::ReadAccessible(list).name);
    // Every control is in the table (the reply trace of the diagnostic build has no caption).
    for (QWidget *w : testsupport::PersonsControls(&f)) {
        if (w != f.Memo1) {
            EXPECT_TRUE(listed.contains(w)) << w->metaObject()->className() << " "
                                            << testsupport::ReadAccessible(w).name.toStdString();
        }
    }

    // Both dials show azimuth: they are told apart by their number; the value labels follow.
    ASSERT_TRUE(PickItem(f.ComboBox4, 3));
    EXPECT_EQ(testsupport::ReadAccessible(f.Image1).name, "Azimuth 1");
    EXPECT_EQ(testsupport::ReadAccessible(f.Image2).name, "Azimuth 2");
    // Label7's text is still the "0°" set before the table, so only its caption part changes with
    // the axis set-up.
    EXPECT_EQ(testsupport::ReadAccessible(f.Label7).name, "Azimuth 2: 0\u00B0");
}

TEST_F(PanelTest, ReturnPressesTheFocusedButtonOnly)
{
    // Default settings: two axes and a 100 ms poll, so polls come quickly.
    startWith(IniLines());
    ASSERT_TRUE(ShowActive(form.get()));
    ASSERT_TRUE(WaitUntil([&] { return !polls().empty(); }));
    ASSERT_TRUE(Click(form->PBNumEdit1));
    ASSERT_TRUE(WaitUntil([&] { return form->PBNumEdit1->hasFocus(); }));
    // Ctrl+A selects the field's whole content, so "90" replaces it and GO 1 later sends "M090".
    QTest::keyClick(form->PBNumEdit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->PBNumEdit1, "90");
    // From here the log holds only what follows the key press.
    sim->clearLog();
    // Return in the field is the field's: nothing is sent.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Two polls after the press mean anything Return could have sent would already be logged
    // before them.
    ASSERT_TRUE(WaitUntil([&] { return polls().size() >= 2; }));
    EXPECT_TRUE(commands().empty());

    ASSERT_TRUE(TabTo(form->Button2));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        sim->clearLog();
        // Enter is sent with the keypad modifier, as a keypad key arrives, and must press the
        // focused GO 1 like Return.
        QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_TRUE(WaitUntil([&] { return !commands().empty(); })) << key;
        EXPECT_EQ(commands(), std::vector<std::string>{"M090"});
    }
    // Space as before.
    sim->clearLog();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([&] { return !commands().empty(); }));
    EXPECT_EQ(commands(), std::vector<std::string>{"M090"});
}

TEST_F(PanelTest, AMinusSignTypedIntoATargetStands)
{
    startWith(IniLines());
    ASSERT_TRUE(ShowActive(form.get()));
    ASSERT_TRUE(WaitUntil([&] { return !polls().empty(); }));
    // A known value first, so the selection and minus below replace a real number.
    form->PBNumEdit1->setValue(45);
    ASSERT_TRUE(Click(form->PBNumEdit1));
    ASSERT_TRUE(WaitUntil([&] { return form->PBNumEdit1->hasFocus(); }));
    QTest::keyClick(form->PBNumEdit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->PBNumEdit1, Qt::Key_Minus);
    EXPECT_EQ(form->PBNumEdit1->text(), "-");
    // The field accepts the lone "-" as text, and reading it as a number gives 0.
    EXPECT_EQ(form->PBNumEdit1->AsInteger(), 0) << "a lone minus counts as 0";
    QTest::keyClicks(form->PBNumEdit1, "5");
    EXPECT_EQ(form->PBNumEdit1->text(), "-5");

    // Boxes from earlier steps are dropped so only the refusal is compared.
    vcl::testing::Boxes().clear();
    sim->clearLog();
    ASSERT_TRUE(TabTo(form->Button2));
    // GO 1 with target -5: the range check shows a box and keeps the typed text.
    QTest::keyClick(form->Button2, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return !boxes().isEmpty(); }));
    EXPECT_EQ(boxes(), QStringList{"Target -5 is outside 0..999 !"});
    EXPECT_EQ(form->PBNumEdit1->text(), "-5");
    // A poll after the refusal comes after anything the press might have sent, so the empty
    // command list shows that no move went out.
    ASSERT_TRUE(WaitUntil([&] { return !polls().empty(); }));
    EXPECT_TRUE(commands().empty());
}
