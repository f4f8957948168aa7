#include "Dialogs.h"

#include "Application.h"
#include "Exceptions.h"
#include "Form.h"
#include "SysUtils.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace vcl {

namespace {
// Room a title bar takes beside its caption: the icon and three buttons, with margins.
constexpr int kTitleBarButtonsWidth = 160;
int g_autoCloseMs = -1;
testing::FileResponder g_fileResponder;
testing::InputResponder g_inputResponder;
int g_beeps = 0;
bool g_terminated = false;
// The longest message the default handler shows; whoever throws quotes outside text
// shortly already, this keeps any other message from making a box that lays out for ages.
constexpr qsizetype kMessageLimit = 512;

void runBox(QMessageBox::Icon icon, const QString &caption, const QString &text, testing::BoxKind kind)
{
    testing::Boxes().push_back({kind, text});
    const QPointer<QWidget> owner = QApplication::activeWindow();
    QMessageBox box(icon, QString(), QString(), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText); // boxes quote outside text: none of it is markup
    box.setText(text);
    SetCaption(&box, caption);
    if (g_autoCloseMs >= 0)
        QTimer::singleShot(g_autoCloseMs, &box, &QDialog::accept);
    box.exec();
    // The owner becomes active again, as the system does it when a box closes (there may
    // be no window manager to do it).
    if (owner && owner->isVisible())
        owner->activateWindow();
}

// Runs fn inside a nested message loop, as a modal dialog would.
template <class F> auto inNestedLoop(F &&fn)
{
    QEventLoop loop;
    decltype(fn()) result{};
    QTimer::singleShot(0, &loop, [&] {
        result = fn();
        loop.quit();
    });
    loop.exec();
    return result;
}

// A box over a file dialog, with the dialog's own words; the name in it is plain text.
bool askOverDialog(QWidget *dialog, const QString &text, bool question)
{
    QMessageBox box(QMessageBox::Warning, dialog->windowTitle(), QString(),
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, dialog);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (question)
        box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Qt's own file dialog reads a typed name holding a double quote as a list of quoted
// names ("a" "b") and takes one piece of it: a"b'c.ixo became b'c.ixo. These dialogs pick
// one file, so what is typed is one name, taken as it stands.
class OneNameFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString typedName; // the full name of a typed entry that Qt would have split

protected:
    void accept() override
    {
        auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString text = edit && edit->isVisible() ? edit->text() : QString();
        if (!text.contains(u'"'))
            return QFileDialog::accept();
        const QFileInfo info(QDir(directory()), text);
        if (info.isDir()) {
            setDirectory(info.absoluteFilePath());
            edit->clear();
            return;
        }
        QString name = info.absoluteFilePath();
        if (acceptMode() == AcceptOpen && fileMode() == ExistingFile && !info.exists()) {
            askOverDialog(this, QCoreApplication::translate("QFileDialog", "%1\nFile not found.\nPlease verify the "
                                                            "correct file name was given.").arg(info.fileName()), false);
            return;
        }
        if (acceptMode() == AcceptSave && !defaultSuffix().isEmpty() && info.suffix().isEmpty())
            name += u'.' + defaultSuffix();
        if (acceptMode() == AcceptSave && !testOption(DontConfirmOverwrite) && QFileInfo::exists(name)
            && !askOverDialog(this, QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to "
                                                                "replace it?").arg(QFileInfo(name).fileName()), true))
            return;
        typedName = name;
        QDialog::accept();
    }
};

// "IXO files|*.ixo" into "IXO files (*.ixo)".
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
    return out.join(QStringLiteral(";;"));
}
} // namespace

void HandleException(const std::exception &error)
{
    // The stored message, not what(): a NUL inside a quoted entry must not end the text.
    const auto *own = dynamic_cast<const Exception *>(&error);
    QString text = Shortened(own ? own->Message() : QString::fromUtf8(error.what()), kMessageLimit);
    if (!text.endsWith(u'.'))
        text += u'.';
    runBox(QMessageBox::Critical, QApplication::applicationName(), text, testing::BoxKind::Error);
}

void HandleUnknownException()
{
    runBox(QMessageBox::Critical, QApplication::applicationName(), QStringLiteral("Unknown exception."),
           testing::BoxKind::Error);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        try {
            HandleException(error);
        } catch (...) { // a failure of the box itself stops here too
        }
    } catch (...) {
        try {
            HandleUnknownException();
        } catch (...) {
        }
    }
    return false;
}

void ShowErrorBox(const QString &text)
{
    runBox(QMessageBox::Critical, QStringLiteral("Error"), text, testing::BoxKind::Error);
}

void ShowInformationBox(const QString &text)
{
    runBox(QMessageBox::Information, QStringLiteral("Information"), text,
           testing::BoxKind::Information);
}

bool InputQuery(const QString &caption, const QString &prompt, QString &value, bool masked)
{
    if (g_inputResponder) {
        const testing::InputRequest request{caption, prompt, value, masked};
        auto answer = inNestedLoop([&] { return g_inputResponder(request); });
        if (!answer)
            return false;
        value = *answer;
        return true;
    }
    QInputDialog dialog(QApplication::activeWindow());
    SetCaption(&dialog, caption);
    dialog.setLabelText(QString()); // makes the prompt's label, which is plain before it gets text
    for (QLabel *label : dialog.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // The entry field shows the whole value offered, masked or not (a password of 32
    // characters): not only its end, with the first characters cut off at the left.
    if (auto *edit = dialog.findChild<QLineEdit *>()) {
        const QFontMetrics fm = edit->fontMetrics();
        // The field's frame and margins: its usual width less the 17 characters it is for.
        const int margins = edit->sizeHint().width() - 17 * fm.horizontalAdvance(u'x');
        const int caret = edit->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, edit) + 1;
        edit->setMinimumWidth(std::max(edit->sizeHint().width(), fm.horizontalAdvance(edit->displayText()) + margins + caret));
    }
    // The window manager draws the caption beside its buttons and cuts what does not fit;
    // the box's own contents may be narrower than that. The box sizes itself to its
    // layout, so the prompt's label carries the width.
    const QFontMetrics titleFont(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    if (auto *label = dialog.findChild<QLabel *>())
        label->setMinimumWidth(titleFont.horizontalAdvance(caption) + kTitleBarButtonsWidth);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

bool TFileDialog::Execute(QWidget *owner)
{
    std::optional<QString> chosen;
    if (g_fileResponder) {
        const testing::FileDialogRequest request{m_kind, FileName, InitialDir, Filter, DefaultExt,
                                                 OverwritePrompt, m_kind == Kind::Open && FileMustExist};
        chosen = inNestedLoop([&] { return g_fileResponder(request); });
    } else {
        OneNameFileDialog dialog(owner ? owner : QApplication::activeWindow());
        // Qt's own dialog on every desktop, so that a typed name is read the one way above.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(m_kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(m_kind == Kind::Open && FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
        if (!Filter.isEmpty())
            dialog.setNameFilter(qtFilter(Filter));
        if (!DefaultExt.isEmpty())
            dialog.setDefaultSuffix(DefaultExt);
        dialog.setDirectory(InitialDir.isEmpty() ? QDir::currentPath() : InitialDir);
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.typedName.isEmpty())
            chosen = dialog.typedName;
        else if (dialog.result() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (!chosen || chosen->isEmpty())
        return false;
    QString name = *chosen;
    if (QFileInfo(name).isRelative())
        name = QDir(InitialDir.isEmpty() ? QDir::currentPath() : InitialDir).filePath(name);
    if (!DefaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += u'.' + DefaultExt;
    FileName = QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
    QDir::setCurrent(QFileInfo(name).absolutePath());
    return true;
}

namespace testing {
std::vector<ShownBox> &Boxes()
{
    static std::vector<ShownBox> boxes;
    return boxes;
}
QStringList BoxTexts()
{
    QStringList texts;
    for (const auto &box : Boxes())
        texts << box.text;
    return texts;
}
void SetAutoClose(int ms) { g_autoCloseMs = ms; }
int AutoClose() { return g_autoCloseMs; }
void SetFileResponder(FileResponder responder) { g_fileResponder = std::move(responder); }
void SetInputResponder(InputResponder responder) { g_inputResponder = std::move(responder); }
} // namespace testing

namespace Application {
void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
void Terminate()
{
    g_terminated = true;
    // Outside any message loop (a test that closes the main window) there is nothing to
    // stop, and exit() would make every later modal loop return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}
bool Terminated() { return g_terminated; }
void ResetTerminated() { g_terminated = false; }

bool LoadQtTranslations(const QLocale &locale)
{
    static QTranslator *loaded = nullptr;
    if (loaded) {
        QCoreApplication::removeTranslator(loaded);
        delete loaded;
        loaded = nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false; // English, or no translation installed: Qt's own English texts
    loaded = translator.release();
    QCoreApplication::installTranslator(loaded);
    return true;
}
bool LoadQtTranslations() { return LoadQtTranslations(QLocale::system()); }
} // namespace Application

void Beep()
{
    ++g_beeps;
    QApplication::beep();
}
int BeepCount() { return g_beeps; }

} // namespace vcl
