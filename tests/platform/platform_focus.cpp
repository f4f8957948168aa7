// Focus moves in a window as a person makes them: Tab, Backtab and clicks on the controls'
// positions. The exit check of a control runs before the focus goes on; a refused exit
// touches no other control; hiding or disabling the focused control raises no exit.
#include "Application.h"
#include "ComboBox.h"
#include "Form.h"
#include "NumEdit.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QtTest>

using vcl::TComboBox;
using vcl::TPBNumEdit;

namespace {
// Counts what each control saw: exits, changes, focus-ins.
struct Counts {
    // Keyed by objectName. Incrementing a missing key first inserts 0, so an empty map means
    // nothing was seen.
    QMap<QString, int> exits, changes, focusIns;
};

// Event filter that counts FocusIn per watched object's name into the shared Counts. It returns
// false so the control still receives the event.
class FocusInCounter : public QObject {
public:
    explicit FocusInCounter(Counts &counts) : m_counts(counts) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            ++m_counts.focusIns[watched->objectName()];
        return false;
    }

private:
    // Refers to the Window's counts; the filter is parented to that Window, so both live for the
    // same span.
    Counts &m_counts;
};

// Two groups of the kind the service window has: edits with bounds, a list, a button.
class Window : public vcl::TForm {
public:
    // Tests reset this with w.counts = {} after setup, so focus-ins and changes caused by setup
    // are not counted.
    Counts counts;
    QGroupBox *group1, *group2;
    TPBNumEdit *edit1, *edit2, *edit3;
    TComboBox *list1, *list2;
    QPushButton *button;
    int clicks = 0;

    // Controls are placed with absolute geometry and no layouts. Tab goes from edit1 to edit2,
    // which passedExitRunsOnce relies on.
    Window()
    {
        group1 = new QGroupBox(QStringLiteral("one"), this);
        group1->setGeometry(8, 8, 300, 130);
        edit1 = numEdit(QStringLiteral("edit1"), group1, 24);
        edit2 = numEdit(QStringLiteral("edit2"), group1, 56);
        list1 = list(QStringLiteral("list1"), group1, 88);
        group2 = new QGroupBox(QStringLiteral("two"), this);
        group2->setGeometry(8, 146, 300, 100);
        edit3 = numEdit(QStringLiteral("edit3"), group2, 24);
        list2 = list(QStringLiteral("list2"), group2, 56);
        button = new QPushButton(QStringLiteral("Button"), this);
        button->setObjectName(QStringLiteral("button"));
        button->setGeometry(8, 254, 100, 28);
        vcl::OnClick(button, [this] { ++clicks; });
        resize(320, 290);
        // One filter serves all six controls and is deleted with the window. The group boxes are
        // not watched.
        auto *counter = new FocusInCounter(counts);
        counter->setParent(this);
        for (QWidget *w : std::initializer_list<QWidget *>{edit1, edit2, edit3, list1, list2, button})
            w->installEventFilter(counter);
    }

    bool showActive()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    // A click where a person would click: on the window, at the control's centre.
    void clickOn(QWidget *control)
    {
        // Clicks the window's QWindow at the control's centre mapped into window coordinates. Qt
        // then decides which widget receives the click, as with a real click, instead of the event
        // going straight to the control. The control must be a descendant of this window.
        QTest::mouseClick(windowHandle(), Qt::LeftButton, {}, control->mapTo(this, control->rect().center()));
    }

private:
    // Each edit allows 0..5000, and its OnExit counts under the edit's name, which is captured by
    // value.
    TPBNumEdit *numEdit(const QString &name, QWidget *parent, int y)
    {
        auto *e = new TPBNumEdit(parent);
        e->setObjectName(name);
        e->setGeometry(10, y, 120, 26);
        e->MinValue = 0;
        e->MaxValue = 5000;
        e->OnExit = [this, name] { ++counts.exits[name]; };
        return e;
    }
    // ChangeOnCompleteText is on, so typing alone raises nothing. OnChange counts under the list's
    // name and records the index it saw in lastIndex.
    TComboBox *list(const QString &name, QWidget *parent, int y)
    {
        auto *c = new TComboBox(parent);
        c->setObjectName(name);
        c->setGeometry(10, y, 200, 26);
        c->setItems({QStringLiteral("none"), QStringLiteral("brake"), QStringLiteral("speed"),
                     QStringLiteral("speed reverse")});
        c->ChangeOnCompleteText = true;
        c->OnChange = [this, name, c] { counts.changes[name] += 1, lastIndex[name] = c->ItemIndex(); };
        return c;
    }

public:
    // The last ItemIndex each list's OnChange saw; it is meaningful only when that list's change
    // count is nonzero.
    QMap<QString, int> lastIndex;
};

bool focusOn(QWidget *w)
{
    w->setFocus(Qt::OtherFocusReason);
    // Waits up to 2000 ms for the asynchronous focus change; returns false on timeout.
    return QTest::qWaitFor([w] { return w->hasFocus(); }, 2000);
}

// Selects the current text so the typed text replaces it. Keys go to the focus widget, not to w,
// so w must already have the focus.
void typeInto(QWidget *w, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        combo->lineEdit()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// Sums a Counts map; an empty map gives 0.
int total(const QMap<QString, int> &m)
{
    int n = 0;
    for (int v : m)
        n += v;
    return n;
}
} // namespace

class FocusTest : public QObject {
    Q_OBJECT
private slots:
    // A value beyond the bounds and a move away: the bound, a beep, the focus kept, and
    // no other control touched, whichever way the person tried to leave.
    void refusedExitTouchesNoOtherControl_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Tab") << "tab";
        QTest::newRow("Backtab") << "backtab";
        QTest::newRow("click on the next edit") << "click edit2";
        QTest::newRow("click on an edit of the other group") << "click edit3";
        QTest::newRow("click on a list") << "click list1";
        QTest::newRow("click on a button") << "click button";
    }
    // edit2 and edit3 are set from code outside 0..5000. Any exit check reaching them would change
    // their text, so unchanged text proves no other control was touched.
    void refusedExitTouchesNoOtherControl()
    {
        QFETCH(QString, how);
        Window w;
        w.edit2->setValue(9999); // beyond its bounds, as a read or a load may leave it
        w.edit3->setValue(-7);
        QVERIFY(w.showActive());
        QVERIFY(focusOn(w.edit1));
        // 6000 exceeds edit1's max of 5000.
        typeInto(w.edit1, QStringLiteral("6000"));
        // Drops the focus-ins from focusOn, so only events caused by leaving are counted.
        w.counts = {};
        const int beeps = vcl::BeepCount();

        // For click rows, mid(6) drops the six characters of "click " to get the objectName:
        // "click edit2" gives "edit2".
        auto leave = [&] {
            if (how == "tab")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            else if (how == "backtab")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            else
                w.clickOn(w.findChild<QWidget *>(how.mid(6)));
        };
        leave();
        // The refusal takes the focus back at once, so one round of event processing suffices.
        QCoreApplication::processEvents();
        // The typed 6000 became the max bound 5000.
        QCOMPARE(w.edit1->text(), QStringLiteral("5000"));
        QCOMPARE(vcl::BeepCount(), beeps + 1);
        QVERIFY(w.edit1->hasFocus());
        QCOMPARE(total(w.counts.exits), 0);
        QCOMPARE(total(w.counts.changes), 0);
        // edit1 may receive a focus-in when the focus is taken back, so only focus-ins of other
        // controls must be zero.
        QCOMPARE(total(w.counts.focusIns) - w.counts.focusIns.value("edit1"), 0);
        QCOMPARE(w.edit2->text(), QStringLiteral("9999"));
        QCOMPARE(w.edit3->text(), QStringLiteral("-7"));
        QCOMPARE(w.clicks, 0);
        // The click on list1 must not have opened its drop-down.
        QVERIFY(!w.list1->view()->isVisible());

        // The bound now stands: the same move leaves the edit and raises its exit once.
        leave();
        // Polls because the focus move is asynchronous.
        QTRY_VERIFY_WITH_TIMEOUT(!w.edit1->hasFocus(), 2000);
        QCOMPARE(w.counts.exits, (QMap<QString, int>{{"edit1", 1}}));
        QCOMPARE(vcl::BeepCount(), beeps + 1);
        // Even when edit2 is the control the focus reaches, its out-of-range 9999 is left as set.
        QCOMPARE(w.edit2->text(), QStringLiteral("9999"));
    }

    // A value inside the bounds: each move raises the exit of the control left, once.
    void passedExitRunsOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("Tab") << "tab" << "edit2";
        QTest::newRow("click") << "click edit3" << "edit3";
        QTest::newRow("click on a button") << "click button" << "button";
    }
    // 1200 is inside 0..5000, so each way of leaving passes the check.
    void passedExitRunsOnce()
    {
        QFETCH(QString, how);
        QFETCH(QString, focusAfter);
        Window w;
        QVERIFY(w.showActive());
        QVERIFY(focusOn(w.edit1));
        typeInto(w.edit1, QStringLiteral("1200"));
        w.counts = {};
        if (how == "tab")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            w.clickOn(w.findChild<QWidget *>(how.mid(6)));
        // Polls for the asynchronous move and compares the new focus widget by objectName.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget()->objectName(), focusAfter, 2000);
        QCOMPARE(w.counts.exits, (QMap<QString, int>{{"edit1", 1}}));
        // Clicking the button both moves the focus there and runs its OnClick once.
        QCOMPARE(w.clicks, how == "click button" ? 1 : 0);
    }

    // Hiding or disabling the group that holds the focused control: no exit, no change,
    // and the focus stays with the window instead of wandering along the tab chain.
    void hiddenFocusedControlRaisesNothing_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("action");
        QTest::newRow("edit, group hidden") << "edit3" << "hide";
        QTest::newRow("list, group hidden") << "list2" << "hide";
        QTest::newRow("edit, group disabled") << "edit3" << "disable";
        QTest::newRow("edit itself hidden") << "edit3" << "hide self";
        QTest::newRow("edit itself disabled") << "edit3" << "disable self";
        QTest::newRow("list of the first group, both hidden") << "list1" << "hide both";
    }
    void hiddenFocusedControlRaisesNothing()
    {
        QFETCH(QString, focused);
        QFETCH(QString, action);
        Window w;
        QVERIFY(w.showActive());
        auto *control = w.findChild<QWidget *>(focused);
        QVERIFY(focusOn(control));
        // For a list, the test types "brake" without ending it. In complete-text mode a change is
        // then pending, and hiding or disabling must not complete it.
        if (auto *list = dynamic_cast<TComboBox *>(control))
            typeInto(list, QStringLiteral("brake")); // typed, not acted on yet
        // Drops the focus-ins and changes caused by setup and typing.
        w.counts = {};
        if (action == "hide")
            w.group2->hide();
        else if (action == "disable")
            w.group2->setEnabled(false);
        else if (action == "hide self")
            control->hide();
        else if (action == "disable self")
            control->setEnabled(false);
        else {
            // "hide both" hides both groups, leaving only the button as a visible control.
            w.group1->hide();
            w.group2->hide();
        }
        QCoreApplication::processEvents();
        QCOMPARE(total(w.counts.exits), 0);
        QCOMPARE(total(w.counts.changes), 0);
        // No control received a focus-in, so the focus did not move along the tab chain.
        QCOMPARE(total(w.counts.focusIns), 0);
        QWidget *now = QApplication::focusWidget();
        // The focus is either on no widget or on the window itself. The message names wherever
        // else it went.
        QVERIFY2(!now || now == &w, qPrintable(now ? now->objectName() : QString()));
        QVERIFY(w.isActiveWindow());
    }

    // A typed list text acts once when complete, and only when it is an item.
    void typedListTextActsWhenComplete_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("index");
        // "speed" is both an item and a prefix of "speed reverse"; Enter takes the exact item, 2.
        // "spe", "speed rev" and "Brake" match no item exactly, so nothing is raised and the index
        // stays -1.
        QTest::newRow("Enter, longest item") << "speed reverse" << "enter" << 1 << 3;
        QTest::newRow("Enter, a prefix that is an item") << "speed" << "enter" << 1 << 2;
        QTest::newRow("Tab") << "speed reverse" << "tab" << 1 << 3;
        QTest::newRow("click elsewhere") << "brake" << "click" << 1 << 1;
        QTest::newRow("no item, Enter") << "spe" << "enter" << 0 << -1;
        QTest::newRow("no item, Tab") << "speed rev" << "tab" << 0 << -1;
        QTest::newRow("other case is no item") << "Brake" << "tab" << 0 << -1;
        QTest::newRow("Enter twice acts once") << "none" << "enter enter" << 1 << 0;
        QTest::newRow("Enter, then leaving acts once") << "none" << "enter tab" << 1 << 0;
    }
    void typedListTextActsWhenComplete()
    {
        QFETCH(QString, typed);
        QFETCH(QString, end);
        QFETCH(int, changes);
        QFETCH(int, index);
        Window w;
        // "brake" is selected first, so index -1 in the no-item rows shows the typed text cleared
        // the old selection.
        w.list1->setItemIndex(1);
        QVERIFY(w.showActive());
        QVERIFY(focusOn(w.list1));
        w.list1->lineEdit()->selectAll();
        // Clears the text before counts are reset, so anything the deletion raises is not counted.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        w.counts = {};
        QTest::keyClicks(QApplication::focusWidget(), typed);
        // The text is exactly what was typed; no item completion replaced it.
        QCOMPARE(w.list1->Text(), typed);
        QCOMPARE(total(w.counts.changes), 0); // nothing while typing
        // end holds one or two space-separated steps. Each step is followed by event processing,
        // so a second Enter or Tab meets an already settled list.
        for (const QString &step : end.split(u' ')) {
            if (step == "enter")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else if (step == "tab")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            else
                w.clickOn(w.edit3);
            // Delivers the events queued by the step before the next step or the checks.
            QCoreApplication::processEvents();
        }
        QCOMPARE(w.counts.changes.value("list1"), changes);
        QCOMPARE(w.list1->ItemIndex(), index);
        // lastIndex is checked only when a change happened, since otherwise it holds no entry for
        // list1.
        if (changes)
            QCOMPARE(w.lastIndex.value("list1"), index);
    }

    // A pick from the drop-down acts at once, by mouse and by keyboard.
    void dropDownPickActsAtOnce()
    {
        Window w;
        w.list1->setItemIndex(0);
        QVERIFY(w.showActive());
        QVERIFY(focusOn(w.list1));
        // A click on the arrow opens the drop-down.
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {},
                          w.list1->mapTo(&w, QPoint(w.list1->width() - 6, w.list1->height() / 2)));
        // Clicking 6 px from the right edge at half height hits the drop-down arrow.
        auto *view = qobject_cast<QListView *>(w.list1->view());
        QVERIFY(QTest::qWaitFor([&] { return view->isVisible(); }, 1000));
        // The popup is a separate top-level window, so the item's centre is mapped from the
        // viewport into that window and clicked through its handle.
        const QPoint item = view->visualRect(view->model()->index(2, 0)).center();
        QTest::mouseClick(view->window()->windowHandle(), Qt::LeftButton, {},
                          view->viewport()->mapTo(view->window(), item));
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 1000);
        // The pick raises exactly once, with index 2.
        QCOMPARE(w.counts.changes.value("list1"), 1);
        QCOMPARE(w.lastIndex.value("list1"), 2);

        // Leaving after the pick raises nothing more.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab after a pick must not raise the same change again in complete-text mode.
        QCoreApplication::processEvents();
        QCOMPARE(w.counts.changes.value("list1"), 1);

        QVERIFY(focusOn(w.list1));
        // Alt+Down opens the drop-down from the keyboard. Down then moves from row 2 to row 3, and
        // Return picks it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
        QVERIFY(QTest::qWaitFor([&] { return view->isVisible(); }, 1000));
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 1000);
        // The keyboard pick is the second change, with index 3.
        QCOMPARE(w.counts.changes.value("list1"), 2);
        QCOMPARE(w.lastIndex.value("list1"), 3);
    }
};

QTEST_MAIN(FocusTest)
#include "platform_focus.moc"
