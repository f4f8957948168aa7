// What the layer gives a person with a keyboard or a screen reader: buttons that Return
// presses, names taken from the captions a window shows, and a program that survives a
// failure leaving any handler and a reader that reads controls while they are destroyed.
#include "AccessibleNames.h"
#include "Application.h"
#include "Button.h"
#include "ComboBox.h"
#include "Dialogs.h"
#include "Form.h"
#include "Label.h"
#include "LogMemo.h"
#include "NumEdit.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLineEdit>
#include <QtTest>
#include <stdexcept>

using namespace vcl;

namespace {
// Returns the Name text of the object's accessibility interface, the text a screen reader
// announces for it.
QString nameOf(QObject *o) { return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name); }

// Fails in its event handler, as a handler of the program might.
class Failing : public QObject {
public:
    // User throws a std::exception and User + 1 a plain int, so both kinds of failure reach the
    // default handler through event delivery; every other event goes to QObject.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("broken handler");
        if (e->type() == QEvent::User + 1)
            throw 42;
        return QObject::event(e);
    }
};

// Counts reads that found a valid interface; the destruction test resets it and only requires it
// to be nonzero.
int g_reads = 0;
// A screen reader's bridge: it reads a control whenever the window says it goes, as the
// bridge reads the controls that its events name.
class Reader : public QObject {
protected:
    // ChildRemoved names the child a parent loses and Hide names the watched widget itself, so a
    // control is read both as its parent lets it go and as it is hidden. Returning false lets
    // every event reach its target.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QObject *control = nullptr;
        if (event->type() == QEvent::ChildRemoved)
            control = static_cast<QChildEvent *>(event)->child();
        else if (event->type() == QEvent::Hide)
            control = watched;
        if (control)
            read(control);
        return false;
    }

private:
    // Touches name, value, state, relations and the whole text, as a bridge would; an absent or
    // invalid interface is skipped and not counted.
    static void read(QObject *control)
    {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(control);
        if (!i || !i->isValid())
            return;
        ++g_reads;
        (void)i->text(QAccessible::Name);
        (void)i->text(QAccessible::Value);
        (void)i->state();
        (void)i->relations();
        if (QAccessibleTextInterface *t = i->textInterface())
            (void)t->text(0, t->characterCount());
    }
};
} // namespace

class AccessTest : public QObject {
    Q_OBJECT
private slots:
    // Clears the boxes recorded by an earlier test, so counts such as BoxTexts().size() start from
    // zero.
    void init()
    {
        testing::Boxes().clear();
        testing::SetAutoClose(0);
    }

    // Clicks traced: Return in the field 0; Return, keypad Enter and a held Return give 1, 2, 3;
    // Ctrl+Return leaves 3; Space gives 4; the disabled button stays at 4.
    void returnPressesTheFocusedButtonOnly()
    {
        TForm form;
        auto *edit = new QLineEdit(&form);
        auto *button = new TButton(QStringLiteral("GO 1"), &form);
        button->move(0, 40);
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(clicks, 0); // the field's Return is its own
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(clicks, 1);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(clicks, 2);
        QTest::keyPress(button, Qt::Key_Return, Qt::NoModifier);
        // The last argument marks the press as auto-repeated; between one press and one release
        // the count rises by one only.
        QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(button, &repeated); // a held key: one press
        QTest::keyRelease(button, Qt::Key_Return, Qt::NoModifier);
        QCOMPARE(clicks, 3);
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks, 3);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks, 4);
        button->setEnabled(false);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(clicks, 4);
    }

    void namesComeFromTheCaptionsShown()
    {
        TForm form;
        form.setCaption(QStringLiteral("Service"));
        QGroupBox *groups[2];
        TPBNumEdit *delays[2];
        for (int g = 0; g < 2; ++g) {
            groups[g] = new QGroupBox(QStringLiteral("Axis %1").arg(g + 1), &form);
            groups[g]->setGeometry(0, 100 * g, 300, 90);
            (new TLabel(QStringLiteral("Delay:"), groups[g]))->setGeometry(10, 20, 80, 20);
            delays[g] = new TPBNumEdit(groups[g]);
            delays[g]->setGeometry(120, 18, 60, 24);
            delays[g]->setToolTip(QStringLiteral("0..5000 ms"));
        }
        auto *portCaption = new TLabel(QStringLiteral("COM &port:"), groups[0]);
        portCaption->setGeometry(10, 50, 80, 20);
        auto *port = new TComboBox(groups[0]);
        port->setItems({QStringLiteral("1"), QStringLiteral("2")});
        port->setItemIndex(1);
        port->setGeometry(120, 48, 60, 24);
        // Measured before naming, so the later comparison shows NameControls left the caption's
        // shown text and size alone.
        const int captionWidth = portCaption->sizeHint().width();
        auto *question = new TLabel(QStringLiteral("Bearing at the end?"), &form);
        question->setWordWrap(true);
        question->setGeometry(10, 200, 200, 20);
        auto *bearing = new TPBNumEdit(&form); // under its caption
        bearing->setGeometry(10, 224, 60, 24);
        auto *target = new TPBNumEdit(&form); // no caption: its hint
        target->setGeometry(240, 300, 60, 24);
        target->setToolTip(QStringLiteral("Position 1"));
        auto *symbol = new TButton(QStringLiteral("|<<"), &form);
        symbol->setToolTip(QStringLiteral("CCW 1"));
        auto *word = new TButton(QStringLiteral("Read"), &form);
        word->setToolTip(QStringLiteral("read it all"));
        auto *versionCaption = new TLabel(QStringLiteral("Firmware:"), groups[1]);
        versionCaption->setGeometry(10, 50, 70, 20);
        auto *version = new TValueLabel(QStringLiteral("3.3"), groups[1]);
        version->setGeometry(120, 50, 40, 20);
        // Called once every control has its place, since the expected names pair each control with
        // the caption beside or above it.
        NameControls(&form);

        QCOMPARE(nameOf(&form), QStringLiteral("Service"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&form)->role(), QAccessible::Window);
        QCOMPARE(nameOf(delays[0]), QStringLiteral("Axis 1, Delay")); // the caption stands in both groups
        QCOMPARE(nameOf(delays[1]), QStringLiteral("Axis 2, Delay"));
        QCOMPARE(QAccessible::queryAccessibleInterface(delays[0])->text(QAccessible::Description),
                 QStringLiteral("0..5000 ms"));
        QCOMPARE(nameOf(port), QStringLiteral("COM &port")); // as it stands: no mnemonic
        QCOMPARE(QAccessible::queryAccessibleInterface(port)->role(), QAccessible::ComboBox);
        QCOMPARE(QAccessible::queryAccessibleInterface(port)->text(QAccessible::Value), QStringLiteral("2"));
        QCOMPARE(nameOf(port->lineEdit()), QStringLiteral("COM &port"));
        QCOMPARE(portCaption->sizeHint().width(), captionWidth); // the caption on screen is unchanged
        QCOMPARE(nameOf(bearing), QStringLiteral("Bearing at the end?"));
        QCOMPARE(nameOf(target), QStringLiteral("Position 1"));
        QCOMPARE(nameOf(symbol), QStringLiteral("CCW 1"));
        QCOMPARE(nameOf(word), QStringLiteral("Read"));
        // A value label's name joins its caption and its current text.
        QCOMPARE(nameOf(version), QStringLiteral("Firmware: 3.3"));
        const auto labels = QAccessible::queryAccessibleInterface(version)->relations(QAccessible::Label);
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.first().first->object(), versionCaption);
        version->setText(QStringLiteral("3.4"));
        QCOMPARE(nameOf(version), QStringLiteral("Firmware: 3.4")); // a value follows by itself

        // Another language: the captions change, and the names with them.
        for (QLabel *l : form.findChildren<QLabel *>())
            if (l->text() == QStringLiteral("Delay:"))
                l->setText(QStringLiteral("Verz\u00F6gerung:"));
        // The second group gets its own wording, so the two groups no longer share a caption;
        // NameControls has to run again to pick up the new texts.
        groups[1]->findChildren<QLabel *>().first()->setText(QStringLiteral("Wartezeit:"));
        NameControls(&form);
        QCOMPARE(nameOf(delays[0]), QStringLiteral("Verz\u00F6gerung")); // no longer repeated
        QCOMPARE(nameOf(delays[1]), QStringLiteral("Wartezeit"));
    }

    // Posted events run from the event loop, so each throw leaves Failing::event inside the
    // application's dispatch; the default handler shows one box per failure, the exception's text
    // with a period, or fixed text when the throw is no std::exception.
    void aFailureLeavingAnyHandlerReachesTheDefaultHandler()
    {
        Failing failing;
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::Type(QEvent::User + 1)));
        // QTRY is needed because posted events are delivered only while the loop spins.
        QTRY_COMPARE(testing::BoxTexts().size(), 2);
        QCOMPARE(testing::BoxTexts(), (QStringList{QStringLiteral("broken handler."), QStringLiteral("Unknown exception.")}));
        // A handler run through Guarded: the same for a failure that is no std::exception.
        Guarded([] { throw 7; });
        // Guarded runs the lambda at once, so the third box exists without waiting.
        QCOMPARE(testing::BoxTexts().size(), 3);
    }

    // Each control is read as it goes, never through members it has destroyed already.
    void aReaderMeetsNoHalfDestroyedControl()
    {
        // Reset, since g_reads is shared by every run of this test.
        g_reads = 0;
        Reader reader;
        auto *form = new TForm;
        auto *memo = new TLogMemo(form);
        memo->setGeometry(0, 0, 200, 100);
        for (int i = 0; i < 100; ++i)
            memo->appendPlainText(QStringLiteral("line %1").arg(i));
        auto *list = new TComboBox(form);
        list->setItems({QStringLiteral("EN"), QStringLiteral("DE")});
        list->setGeometry(0, 110, 80, 24);
        auto *value = new TValueLabel(QStringLiteral("19200"), form);
        value->setGeometry(0, 140, 80, 20);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // The form's filter sees ChildRemoved as each control leaves; the controls' own filters
        // see their Hide events.
        form->installEventFilter(&reader);
        for (QWidget *w : std::initializer_list<QWidget *>{memo, list, value}) {
            QVERIFY(QAccessible::queryAccessibleInterface(w)); // read once, so that it is kept
            w->installEventFilter(&reader);
        }
        // The list and the value are deleted alone and the memo with its form, so a control
        // removed by itself and one destroyed with its parent are both read.
        delete list;
        delete value;
        delete form;
        QVERIFY(g_reads > 0);
    }
};

int main(int argc, char **argv)
{
    // Falls back to offscreen only when no platform is set, so the test runs without a display and
    // an explicit choice is kept.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM")
                                                                            : QByteArray("offscreen"));
    // The program's application class is created before the test object, so failures are handled
    // as in the programs.
    TApplication app(argc, argv);
    AccessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "platform_access.moc"
