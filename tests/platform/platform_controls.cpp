// The combo box's and the numeric edit's events, driven by real focus moves and typing in
// a shown, active window.
#include "Application.h"
#include "ComboBox.h"
#include "NumEdit.h"

#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>
#include <QtTest>

using vcl::TComboBox;
using vcl::TPBNumEdit;

class ControlsTest : public QObject {
    Q_OBJECT
private:
    // A window with the control under test and a plain edit to move the focus to.
    struct Window {
        // Owns everything the test builds: the layout installs itself on this widget, and
        // addWidget reparents the heap-allocated control to it, so the control is deleted together
        // with the window at the end of each slot.
        QWidget window;
        // Focus target outside the control under test; moving the focus here makes the control
        // lose focus the way a person leaving it would.
        QLineEdit *other;
        explicit Window(QWidget *control)
        {
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(control);
            other = new QLineEdit(&window);
            layout->addWidget(other);
        }
        // Returns false when the window does not become active within qWaitForWindowActive's
        // timeout; callers QVERIFY this, because focus moves and key presses need an active
        // window.
        bool show()
        {
            window.show();
            window.activateWindow();
            return QTest::qWaitForWindowActive(&window);
        }
    };

    // TabFocusReason makes the move look like keyboard navigation. The platform delivers the focus
    // change later, so this polls for up to 1000 ms and returns false if it never arrives.
    static bool focusOn(QWidget *w)
    {
        w->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([w] { return w->hasFocus(); }, 1000);
    }

private slots:
    // Setting items, index or text from code keeps Text and ItemIndex in step and never calls
    // OnChange. setItemIndex(1) shows "1000", setText("2000") finds index 2, and "750" matches no
    // item, giving -1.
    void comboProgramChangesRaiseNothing()
    {
        auto *combo = new TComboBox;
        Window w(combo);
        int changes = 0;
        combo->OnChange = [&] { ++changes; };
        combo->setItems({"500", "1000", "2000"});
        // Right after setItems nothing is selected: the index is -1 and the text is empty.
        QCOMPARE(combo->ItemIndex(), -1);
        QCOMPARE(combo->Text(), QString());
        QVERIFY(w.show());

        combo->setItemIndex(1);
        QCOMPARE(combo->Text(), QStringLiteral("1000"));
        combo->setText("2000");
        QCOMPARE(combo->ItemIndex(), 2);
        combo->setText("750");
        QCOMPARE(combo->ItemIndex(), -1);
        // Index 5 is past the three items, so the selection clears: ItemIndex -1 and empty Text,
        // not the old "750".
        combo->setItemIndex(5);
        QCOMPARE(combo->ItemIndex(), -1);
        QCOMPARE(combo->Text(), QString());

        // Passing through the box does not count as a change either.
        combo->setText("2000");
        // Focus enters and leaves after a program setText; the test expects no change and the
        // index found for "2000" to remain.
        QVERIFY(focusOn(combo));
        QVERIFY(focusOn(w.other));
        QCOMPARE(combo->ItemIndex(), 2);
        QCOMPARE(changes, 0);
    }

    // Every mouse pick from the drop-down calls OnChange once, even a pick of the item already
    // current. ItemIndex already holds the new row when the handler reads it.
    void comboPickedItemRaisesChange()
    {
        auto *combo = new TComboBox;
        Window w(combo);
        QList<int> seen;
        combo->OnChange = [&] { seen << combo->ItemIndex(); };
        combo->setItems({"COM1", "COM2", "COM3"});
        combo->setItemIndex(0);
        QVERIFY(w.show());

        // Opens the popup and waits up to 1000 ms for the list. It clicks the centre of the row's
        // visualRect in viewport coordinates, then waits for the popup to close. Returns false if
        // the view is not a QListView or either wait times out.
        auto pick = [&](int row) {
            combo->showPopup();
            QListView *view = qobject_cast<QListView *>(combo->view());
            if (!view || !QTest::qWaitFor([view] { return view->isVisible(); }, 1000))
                return false;
            const QRect rect = view->visualRect(view->model()->index(row, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
            return QTest::qWaitFor([view] { return !view->isVisible(); }, 1000);
        };
        QVERIFY(pick(2));
        QCOMPARE(seen, QList<int>{2});
        QCOMPARE(combo->Text(), QStringLiteral("COM3"));
        // Item 2 is current already, yet the pick still raises: seen grows to {2, 2}.
        QVERIFY(pick(2)); // the same item again
        QCOMPARE(seen, (QList<int>{2, 2}));
        // Row 0 was selected by setItemIndex before showing; picking it after the two picks of row
        // 2 raises with index 0.
        QVERIFY(pick(0)); // the item the program had selected
        QCOMPARE(seen, (QList<int>{2, 2, 0}));
    }

    // In per-keystroke mode each key calls OnChange with the text so far and the index of an exact
    // match. "1" gives 0, "12" gives 1, "123" gives -1, and Backspace back to "12" gives 1: four
    // calls in all.
    void comboTypedTextRaisesChangePerKeystroke()
    {
        auto *combo = new TComboBox;
        Window w(combo);
        QList<QPair<QString, int>> seen;
        combo->OnChange = [&] { seen.append({combo->Text(), combo->ItemIndex()}); };
        combo->setItems({"1", "12", "500"});
        combo->setItemIndex(2);
        QVERIFY(w.show());
        QVERIFY(focusOn(combo));
        // Clearing the line edit directly raises nothing; the first check finds exactly the two
        // keystroke entries.
        combo->lineEdit()->clear();

        QTest::keyClicks(combo, "12");
        QCOMPARE(seen, (QList<QPair<QString, int>>{{"1", 0}, {"12", 1}}));
        QTest::keyClick(combo, Qt::Key_3);
        QCOMPARE(seen.last(), (QPair<QString, int>{"123", -1}));
        QTest::keyClick(combo, Qt::Key_Backspace);
        QCOMPARE(seen.last(), (QPair<QString, int>{"12", 1}));
        QCOMPARE(seen.size(), 4);

        // Enter or leaving the box raises nothing more and keeps the typed text, also
        // when it matches an item only in another case.
        QTest::keyClick(combo, Qt::Key_Return);
        // Return and the focus move away add no entries and keep the typed "12" with its index 1.
        QVERIFY(focusOn(w.other));
        QCOMPARE(seen.size(), 4);
        QCOMPARE(combo->Text(), QStringLiteral("12"));
        QCOMPARE(combo->ItemIndex(), 1);

        // New items and setItemIndex(2) add nothing. Only the two keystrokes of "en" are recorded,
        // so the count reaches 6.
        combo->setItems({"EN", "DE", "FR"});
        combo->setItemIndex(2);
        QVERIFY(focusOn(combo));
        combo->lineEdit()->clear();
        QTest::keyClicks(combo, "en");
        // "en" matches "EN" only when case is ignored, so it counts as no item and the index is
        // -1.
        QCOMPARE(seen.last(), (QPair<QString, int>{"en", -1}));
        QVERIFY(focusOn(w.other));
        QCOMPARE(seen.size(), 6);
        // On leaving, the text is not replaced by the item "EN" that differs only in case.
        QCOMPARE(combo->Text(), QStringLiteral("en"));
        QCOMPARE(combo->ItemIndex(), -1);
    }

    // Up and Down step from the item the text shows, whether it was picked, typed or set
    // by the program, and raise the change for the item they reach.
    void comboArrowKeysStepFromShownItem_data()
    {
        QTest::addColumn<bool>("changeOnComplete");
        QTest::addColumn<QString>("end");  // how the typed text is completed
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("reached");
        // Each row runs once per mode; the mode prefix keeps the row names unique.
        for (const bool complete : {false, true}) {
            const QByteArray mode = complete ? "on complete text, " : "per keystroke, ";
            // The items are none=0, brake=1, speed=2 and speed reverse=3, and "speed" is picked
            // first. Typing "none" and Down reaches 1; "speed reverse" and Up reaches 2; "nix"
            // shows no item, so Down reaches the first item, 0; the program's "brake" and Down
            // reach 2.
            QTest::newRow(mode + "Enter, Down") << complete << "Enter" << "none" << int(Qt::Key_Down) << 1;
            QTest::newRow(mode + "Enter, Up") << complete << "Enter" << "speed reverse" << int(Qt::Key_Up) << 2;
            QTest::newRow(mode + "left, Down") << complete << "leave" << "none" << int(Qt::Key_Down) << 1;
            QTest::newRow(mode + "no match, Down") << complete << "Enter" << "nix" << int(Qt::Key_Down) << 0;
            QTest::newRow(mode + "set by program, Down") << complete << "program" << "brake" << int(Qt::Key_Down) << 2;
        }
    }
    void comboArrowKeysStepFromShownItem()
    {
        QFETCH(bool, changeOnComplete);
        QFETCH(QString, end);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, reached);
        auto *combo = new TComboBox;
        Window w(combo);
        // Set before anything happens, so typing and Enter follow the row's mode throughout.
        combo->ChangeOnCompleteText = changeOnComplete;
        const QStringList items{"none", "brake", "speed", "speed reverse"};
        combo->setItems(items);
        QVERIFY(w.show());

        // "speed" picked from the drop-down first.
        combo->showPopup();
        // The popup is opened and row 2 clicked just as in comboPickedItemRaisesChange, so the
        // starting item is a real pick.
        QListView *view = qobject_cast<QListView *>(combo->view());
        QVERIFY(view && QTest::qWaitFor([view] { return view->isVisible(); }, 1000));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 0)).center());
        QVERIFY(QTest::qWaitFor([view] { return !view->isVisible(); }, 1000));
        QCOMPARE(combo->ItemIndex(), 2);

        QList<int> seen;
        // The handler is installed after the pick so that pick is not recorded.
        combo->OnChange = [&] { seen << combo->ItemIndex(); };
        QVERIFY(focusOn(combo));
        if (end == "program") {
            combo->setText(typed);
        } else {
            // Selecting all makes the typed text replace "speed" rather than append to it.
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo, typed);
            if (end == "Enter") {
                QTest::keyClick(combo, Qt::Key_Return);
            } else {
                // Leaving and returning ends the typing by a focus move instead of Enter.
                QVERIFY(focusOn(w.other));
                QVERIFY(focusOn(combo));
            }
        }
        // Whichever way the text arrived, it must be shown as typed before the arrow key.
        QCOMPARE(combo->Text(), typed);
        // Drops the changes raised by the typing and Enter, so only the arrow key's change is
        // checked.
        seen.clear();
        // Sent to whatever widget holds the focus, where a person's key would go.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // Exactly one change, raised for the item reached.
        QCOMPARE(seen, QList<int>{reached});
        QCOMPARE(combo->ItemIndex(), reached);
        QCOMPARE(combo->Text(), items[reached]);
    }

    // Value reads a '.' or ',' decimal separator. AsInteger cuts toward zero, so 12.7 gives 12 and
    // -12.7 gives -12. Empty text and a lone sign read as 0.
    void numEditValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("asInteger");
        QTest::newRow("integer") << "42" << 42.0 << 42;
        QTest::newRow("fraction cut off") << "12.7" << 12.7 << 12;
        QTest::newRow("negative fraction cut towards 0") << "-12.7" << -12.7 << -12;
        QTest::newRow("comma") << "3,5" << 3.5 << 3;
        QTest::newRow("empty") << "" << 0.0 << 0;
        QTest::newRow("lone minus") << "-" << 0.0 << 0;
        QTest::newRow("lone plus") << "+" << 0.0 << 0;
    }
    // Needs no shown window: only text is set and read, with no focus involved.
    void numEditValue()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(int, asInteger);
        TPBNumEdit edit;
        edit.setText(text);
        QCOMPARE(edit.Value(), value);
        QCOMPARE(edit.AsInteger(), asInteger);
    }

    // setValue neither runs the exit check nor calls OnExit. 500 above MaxValue 360 and -2.5 below
    // MinValue 1 are kept as given, without a beep.
    void numEditSetValueRaisesAndChecksNothing()
    {
        auto *edit = new TPBNumEdit;
        Window w(edit);
        int exits = 0;
        edit->OnExit = [&] { ++exits; };
        edit->MinValue = 1;
        edit->MaxValue = 360;
        QVERIFY(w.show());
        // The beep count is compared with this baseline, not with zero.
        const int beeps = vcl::BeepCount();
        edit->setValue(500);
        QCOMPARE(edit->AsInteger(), 500);
        edit->setValue(-2.5);
        QCOMPARE(edit->Value(), -2.5);
        QCOMPARE(edit->AsInteger(), -2);
        // Lets any queued exit or beep be delivered before the counts are checked.
        QCoreApplication::processEvents();
        QCOMPARE(exits, 0);
        QCOMPARE(vcl::BeepCount(), beeps);
    }

    // On leaving, a typed value outside [min, max] becomes the bound it crossed, beeps, keeps the
    // focus and skips OnExit. For example, 400 with max 360 becomes 360, and -3 with min 0 becomes
    // 0. With both bounds 0, 99999 passes unchecked.
    void numEditExitCheck_data()
    {
        QTest::addColumn<double>("minValue");
        QTest::addColumn<double>("maxValue");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exitRuns");
        QTest::addColumn<int>("valueAfter");
        QTest::newRow("above: max set") << 1.0 << 360.0 << "400" << false << 360;
        QTest::newRow("below: min set") << 1.0 << 360.0 << "0" << false << 1;
        QTest::newRow("below negative min") << -90.0 << 90.0 << "-100" << false << -90;
        QTest::newRow("only max bound") << 0.0 << 10.0 << "-3" << false << 0;
        QTest::newRow("inside") << 1.0 << 360.0 << "90" << true << 90;
        QTest::newRow("on the bound") << 1.0 << 360.0 << "360" << true << 360;
        QTest::newRow("both bounds 0") << 0.0 << 0.0 << "99999" << true << 99999;
        // No keys are typed; the 180 set by the program lies inside 1..360, so the exit runs.
        QTest::newRow("unchanged") << 1.0 << 360.0 << "" << true << 180;
    }
    void numEditExitCheck()
    {
        QFETCH(double, minValue);
        QFETCH(double, maxValue);
        QFETCH(QString, typed);
        QFETCH(bool, exitRuns);
        QFETCH(int, valueAfter);

        auto *edit = new TPBNumEdit;
        Window w(edit);
        int exits = 0;
        edit->OnExit = [&] { ++exits; };
        edit->MinValue = minValue;
        edit->MaxValue = maxValue;
        // Set from code before showing, so this start value raises nothing.
        edit->setValue(180);
        QVERIFY(w.show());
        QVERIFY(focusOn(edit));
        if (!typed.isEmpty()) {
            // Replaces the 180 instead of appending to it.
            edit->selectAll();
            QTest::keyClicks(edit, typed);
            QCOMPARE(edit->text(), typed);
        }
        // Taken after typing, so only a beep from leaving is counted.
        const int beeps = vcl::BeepCount();

        w.other->setFocus(Qt::TabFocusReason);
        // The move away is requested without waiting for it, so a refusal is seen before a new
        // focus settles.
        QCoreApplication::processEvents(); // the refusal takes the focus back at once
        QCOMPARE(exits, exitRuns ? 1 : 0);
        QCOMPARE(edit->AsInteger(), valueAfter);
        QCOMPARE(vcl::BeepCount(), beeps + (exitRuns ? 0 : 1));
        // A refused exit keeps the focus in the edit; a passed one lets it go.
        QCOMPARE(edit->hasFocus(), !exitRuns);

        // The refusal left the bound's value in the edit, which lies inside the range. The second
        // move therefore runs OnExit once and adds no beep.
        if (!exitRuns) {
            // The bound now stands: leaving again passes.
            w.other->setFocus(Qt::TabFocusReason);
            // Polls because the focus move is delivered asynchronously.
            QTRY_VERIFY_WITH_TIMEOUT(w.other->hasFocus(), 1000);
            QCOMPARE(exits, 1);
            QCOMPARE(vcl::BeepCount(), beeps + 1);
        }
    }
};

QTEST_MAIN(ControlsTest)
#include "platform_controls.moc"
