// Windows' events and the file dialogs.
#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "Form.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A window whose handlers count their calls and fail or refuse on request.
class Probe : public vcl::TForm {
public:
    int creates = 0, closeQueries = 0, closes = 0, destroys = 0, activates = 0;
    bool failCreate = false, failClose = false, refuseClose = false;

protected:
    // Throws when failCreate is set. failingCreateReachesDefaultHandler expects Create to catch
    // the exception and show its message in a box.
    void FormCreate() override
    {
        ++creates;
        if (failCreate)
            throw vcl::EInOutError("File not found", 2);
    }
    // Counted on every close attempt; refuseClose makes the close fail before FormClose runs.
    void FormCloseQuery(bool &canClose) override
    {
        ++closeQueries;
        if (refuseClose)
            canClose = false;
    }
    // Throwing here makes close() return false with the window still shown, as the closing test
    // checks.
    void FormClose() override
    {
        ++closes;
        if (failClose)
            throw vcl::EConvertError("'abc' is not a valid integer value");
    }
    void FormDestroy() override { ++destroys; }
    void FormActivate() override { ++activates; }
};

// Returns false if the window is not active within qWaitForWindowActive's timeout.
bool showActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}
} // namespace

class FormsTest : public QObject {
    Q_OBJECT
private:
    // Several file dialog tests change the current directory; cleanup restores this one.
    QString m_startDir;

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    // Runs before each test function: clears the recorded boxes, resets the auto-close setting and
    // the terminated flag so every test starts alike.
    void init()
    {
        vcl::testing::Boxes().clear();
        vcl::testing::SetAutoClose(0);
        vcl::Application::ResetTerminated();
    }
    void cleanup()
    {
        // Some responders capture test locals by reference, so one must not outlive its test.
        vcl::testing::SetFileResponder({});
        QDir::setCurrent(m_startDir);
    }

    // The exception from FormCreate does not escape Create. Its message is shown once, with a full
    // stop added, and the window can still be shown.
    void failingCreateReachesDefaultHandler()
    {
        Probe form;
        form.failCreate = true;
        form.Create();
        QCOMPARE(form.creates, 1);
        QCOMPARE(vcl::testing::BoxTexts(), QStringList{"File not found."});
        QVERIFY(showActive(form)); // the window exists all the same
    }

    // Three closes. The refused one runs only FormCloseQuery. The failing one runs FormClose and
    // shows its message, yet the window stays. The third hides the window without ending the
    // program.
    void closing()
    {
        Probe form;
        QVERIFY(showActive(form));

        form.refuseClose = true;
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(form.closeQueries, 1);
        QCOMPARE(form.closes, 0);

        form.refuseClose = false;
        form.failClose = true;
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(form.closes, 1);
        QCOMPARE(vcl::testing::BoxTexts(), QStringList{"'abc' is not a valid integer value."});

        // Not the main window: closing it does not end the program.
        form.failClose = false;
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QVERIFY(!vcl::Application::Terminated());
    }

    // Terminated is set only by a main form's close that succeeds; a refused one leaves it unset.
    void mainFormCloseTerminates()
    {
        Probe form;
        form.IsMainForm = true;
        QVERIFY(showActive(form));
        form.refuseClose = true;
        QVERIFY(!form.close());
        QVERIFY(!vcl::Application::Terminated());
        form.refuseClose = false;
        QVERIFY(form.close());
        QVERIFY(vcl::Application::Terminated());

        // Outside the message loop nothing is stopped: modal loops still run afterwards.
        vcl::Application::ResetTerminated();
        // The responder answers the query with "1234" and is removed right after the call.
        vcl::testing::SetInputResponder([](const vcl::testing::InputRequest &) {
            return std::optional<QString>("1234");
        });
        QString entry;
        const bool answered = vcl::InputQuery("Password", "Password:", entry, true);
        vcl::testing::SetInputResponder({});
        QVERIFY(answered);
        QCOMPARE(entry, QStringLiteral("1234"));
    }

    void mainFormCloseEndsMessageLoop()
    {
        // With this window still open, ending the loop cannot be the work of the last window
        // closing.
        Probe other; // still open: not the last window's closing ends the loop here
        other.show();
        Probe form;
        form.IsMainForm = true;
        QVERIFY(showActive(form));
        // Queued so the close runs inside exec below.
        QTimer::singleShot(0, &form, [&] { form.close(); });
        QTimer guard;
        guard.setSingleShot(true);
        // If the loop is still running after 5000 ms, it exits with 1, failing the check instead
        // of hanging.
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(5000);
        // Returning 0 means the main form's close ended the loop itself.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(vcl::Application::Terminated());
        QVERIFY(!form.isVisible());
        QVERIFY(other.isVisible());
        QCOMPARE(form.destroys, 0); // the program block destroys the windows afterwards
    }

    void destroyRunsOnce()
    {
        Probe form;
        // The second Destroy must not run FormDestroy again.
        form.Destroy();
        form.Destroy();
        QCOMPARE(form.destroys, 1);
    }

    // A desktop that never activates a new window (no window manager, or one that holds
    // back focus): the window is activated when it is shown all the same.
    void activateAtShowWithoutDesktopActivation()
    {
        struct NoActivation : QObject {
            // Returning true drops every WindowActivate, so the desktop's activation never reaches
            // the form. The single activation must come from show itself.
            bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::WindowActivate; }
        } noActivation;
        Probe form;
        form.installEventFilter(&noActivation);
        form.show();
        QCOMPARE(form.activates, 1);
        // Any activation queued by the desktop is processed here; the count must stay 1.
        QCoreApplication::processEvents();
        QCOMPARE(form.activates, 1);
    }

    // Where the desktop activates the shown window too, that is the same activation; a
    // return to the window is a new one, and so is the next showing.
    void activateOnceForShowing()
    {
        // Waiting for the desktop's activation after show still counts one activation. Returning
        // from the other window gives 2, and hiding and showing again gives 3.
        Probe form;
        QVERIFY(showActive(form));
        QCOMPARE(form.activates, 1);
        QWidget other;
        QVERIFY(showActive(other));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.activates, 2);
        form.hide();
        QVERIFY(showActive(form));
        QCOMPARE(form.activates, 3);
    }

    void activateAlsoAfterModalBox()
    {
        Probe form;
        QVERIFY(showActive(form));
        QTRY_COMPARE_WITH_TIMEOUT(form.activates, 1, 1000);
        // The error box closes by itself once this is set; the form must be activated again when
        // the box is gone.
        vcl::testing::SetAutoClose(50);
        vcl::ShowErrorBox("Port error");
        QTRY_COMPARE_WITH_TIMEOUT(form.activates, 2, 2000);
        QVERIFY(form.isActiveWindow());
    }

    void fileDialogConfirmed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid() && QDir(dir.path()).mkdir("configs"));
        const QString folder = QDir(dir.path()).filePath("configs");
        const QString chosen = QDir(folder).filePath("station.ixo");
        // Filled by the responder with the request the dialog made.
        vcl::testing::FileDialogRequest asked{};
        vcl::testing::SetFileResponder([&](const vcl::testing::FileDialogRequest &request) {
            asked = request;
            return std::optional<QString>(chosen);
        });
        vcl::TOpenDialog dialog;
        dialog.Filter = "IXO files|*.ixo";
        dialog.DefaultExt = "ixo";
        QVERIFY(dialog.Execute());
        // The kind and the filter string reach the request unchanged.
        QCOMPARE(asked.kind, vcl::TFileDialog::Kind::Open);
        QCOMPARE(asked.filter, QStringLiteral("IXO files|*.ixo"));
        QCOMPARE(dialog.FileName, chosen);
        // Confirming sets the current directory to the folder of the chosen file.
        QCOMPARE(QDir::currentPath(), QDir(folder).canonicalPath());
    }

    void fileDialogDefaultExt_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        // DefaultExt is added only when the file name has no extension. The dot in the folder
        // "v1.2" does not count, so "v1.2/station" becomes "v1.2/station.ixo".
        QTest::newRow("no extension") << "station" << "station.ixo";
        QTest::newRow("own extension kept") << "station.txt" << "station.txt";
        QTest::newRow("dotted folder") << "v1.2/station" << "v1.2/station.ixo";
    }
    void fileDialogDefaultExt()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid() && QDir(dir.path()).mkdir("v1.2"));
        vcl::testing::SetFileResponder([&](const vcl::testing::FileDialogRequest &) {
            return std::optional<QString>(QDir(dir.path()).filePath(answer));
        });
        vcl::TSaveDialog dialog;
        dialog.DefaultExt = "ixo";
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName, QDir(dir.path()).filePath(expected));
    }

    // The responder returns the request's file name, the relative "backup". The dialog resolves it
    // against InitialDir, adds ".ixo", and makes InitialDir current.
    void fileDialogRelativeAnswerUsesInitialDir()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        vcl::testing::SetFileResponder([](const vcl::testing::FileDialogRequest &request) {
            return std::optional<QString>(request.fileName);
        });
        vcl::TSaveDialog dialog;
        dialog.InitialDir = dir.path();
        dialog.FileName = "backup";
        dialog.DefaultExt = "ixo";
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.FileName, QDir(dir.path()).filePath("backup.ixo"));
        QCOMPARE(QDir::currentPath(), QDir(dir.path()).canonicalPath());
    }

    void fileDialogCancelChangesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // An empty optional is a cancel. Execute returns false, and FileName and the current
        // directory stay as they were.
        vcl::testing::SetFileResponder([](const vcl::testing::FileDialogRequest &) {
            return std::optional<QString>();
        });
        const QString before = QDir::currentPath();
        vcl::TOpenDialog dialog;
        dialog.FileName = "previous.ixo";
        dialog.InitialDir = dir.path();
        QVERIFY(!dialog.Execute());
        QCOMPARE(dialog.FileName, QStringLiteral("previous.ixo"));
        QCOMPARE(QDir::currentPath(), before);
    }

    // A name typed into the dialog is one name, also with quotes in it (Qt's own dialog
    // reads "a" "b" as a list): the file chosen is the one typed, and the overwrite
    // question names it.
    void fileDialogTakesATypedNameAsOneName_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("exists");
        const int save = int(vcl::TFileDialog::Kind::Save), open = int(vcl::TFileDialog::Kind::Open);
        // Both quote kinds stay part of the one name. "x\"y\"" has no extension, so ".ixo" is
        // added. The exists rows create the file first, so only the Save row among them is asked
        // about overwriting.
        QTest::newRow("save, quotes") << save << "a\"b'c.ixo" << "a\"b'c.ixo" << false;
        QTest::newRow("save, quotes, default extension") << save << "x\"y\"" << "x\"y\".ixo" << false;
        QTest::newRow("save over an existing file, confirmed") << save << "a\"b'c.ixo" << "a\"b'c.ixo" << true;
        QTest::newRow("open an existing file") << open << "q\"uoted.ixo" << "q\"uoted.ixo" << true;
        QTest::newRow("save, plain name") << save << "plain" << "plain.ixo" << false;
    }
    void fileDialogTakesATypedNameAsOneName()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (exists) {
            // An empty file is enough for the dialog to find an existing file.
            QFile f(QDir(dir.path()).filePath(chosen));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // With no responder, Execute shows a real QFileDialog, which the timer below drives.
        vcl::testing::SetFileResponder(nullptr);
        vcl::testing::SetAutoClose(-1);
        Probe owner;
        QVERIFY(showActive(owner));
        // Set only when a visible question names the chosen file.
        bool asked = false;
        // A person types the name into the dialog and presses Return; a question over it
        // is answered with a click on Yes.
        QTimer typist;
        // Execute blocks in the dialog's modal loop, so this timer, firing every 20 ms inside that
        // loop, acts in the dialog's place.
        typist.setInterval(20);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            // Whichever of the file dialog and the overwrite question is on top.
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                asked = box->isVisible() && box->text().contains(chosen);
                if (asked)
                    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && dialog->isActiveWindow()) {
                // If the file name field is not found, this tick does nothing and a later one
                // tries again.
                auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
                if (!edit)
                    return;
                // The field is clicked first; typing waits for a later tick when it has the focus.
                if (!edit->hasFocus()) {
                    QTest::mouseClick(edit, Qt::LeftButton);
                    return;
                }
                // Keys go where a person's keys go: to the completer's list while it is
                // open (it hands them on to the field).
                const auto keyTarget = [edit]() -> QWidget * {
                    QWidget *popup = QApplication::activePopupWidget();
                    return popup ? popup : edit;
                };
                // One click per character, with the target looked up each time, because the
                // completer's list may open or close between characters.
                for (const QChar c : typed)
                    QTest::keyClicks(keyTarget(), QString(c));
                // Return from the loop, not from this tick: the question it may raise is
                // answered by a later tick.
                typist.stop();
                // The timer is restarted before Return because the overwrite question's modal loop
                // begins inside keyClick, and a later tick must answer it.
                QTimer::singleShot(0, edit, [&typist, keyTarget] {
                    typist.start();
                    QTest::keyClick(keyTarget(), Qt::Key_Return);
                });
            }
        });
        typist.start();
        vcl::TFileDialog dialog{vcl::TFileDialog::Kind(kind)};
        dialog.InitialDir = dir.path();
        dialog.DefaultExt = "ixo";
        dialog.Filter = "IXO files|*.ixo";
        dialog.OverwritePrompt = true;
        // Returns true only when the dialog was accepted; the owner is the shown Probe.
        QVERIFY(dialog.Execute(&owner));
        // Stopped before the checks so no later tick acts on another modal widget.
        typist.stop();
        QCOMPARE(dialog.FileName, QDir(dir.path()).filePath(chosen));
        // The overwrite question is expected only when saving over a file that exists.
        QCOMPARE(asked, exists && kind == int(vcl::TFileDialog::Kind::Save));
        vcl::testing::SetAutoClose(50);
    }
};

QTEST_MAIN(FormsTest)
#include "platform_forms.moc"
