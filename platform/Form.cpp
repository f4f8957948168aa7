#include "Form.h"

#include "AccessibleNames.h"
#include "Application.h"
#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <utility>

namespace vcl {

namespace {
// Hints come from the language file too. A tool tip that looks like markup would be
// rendered as rich text, so such a hint is shown escaped: every hint reads as it stands.
class PlainHints : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const QString hint = widget->toolTip();
        if (hint.isEmpty() || !Qt::mightBeRichText(hint))
            return false; // shown as plain text already
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(hint, Qt::WhiteSpaceNoWrap), widget,
                           {}, widget->toolTipDuration());
        return true;
    }
};

void installPlainHints()
{
    static QPointer<PlainHints> installed;
    if (installed || !qApp)
        return;
    installed = new PlainHints(qApp);
    qApp->installEventFilter(installed);
}

// The control that is taking the focus back after a refused exit.
QPointer<QWidget> g_takingBack;

// Drops the mouse click whose press moved the focus out of a control that refused its
// exit: the clicked control neither keeps the focus nor acts.
class ClickDropper : public QObject {
public:
    // The press under way is delivered right after the focus change it caused; a focus
    // change made another way leaves no press to drop, and the next one is kept.
    void dropCurrentClick()
    {
        m_dropPress = true;
        QTimer::singleShot(0, this, [this] { m_dropPress = false; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType()) // the window routes the click to the widget
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!m_dropPress)
                return false;
            m_dropPress = false;
            m_dropRelease = true;
            return true;
        case QEvent::MouseButtonRelease:
            if (!m_dropRelease)
                return false;
            m_dropRelease = false;
            return true;
        default:
            return false;
        }
    }

private:
    bool m_dropPress = false;
    bool m_dropRelease = false;
};

ClickDropper &clickDropper()
{
    static ClickDropper *dropper = [] {
        auto *d = new ClickDropper;
        d->setParent(qApp);
        qApp->installEventFilter(d);
        return d;
    }();
    return *dropper;
}

// The exit-checked control behind a focus widget: the control itself, or the list whose
// edit field holds the focus.
TExitControl *exitControlOf(QWidget *w)
{
    if (!w)
        return nullptr;
    if (auto *c = dynamic_cast<TExitControl *>(w))
        return c;
    if (auto *combo = qobject_cast<QComboBox *>(w->parentWidget()); combo && combo->lineEdit() == w)
        return dynamic_cast<TExitControl *>(combo);
    return nullptr;
}
} // namespace

void ControlFocusLeft(QWidget *control, TExitControl &exitControl, Qt::FocusReason reason)
{
    // Only a move to another control of the window counts as leaving the control.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (g_takingBack) // the focus only passed through here on its way back
        return;
    if (!control->isVisible() || !control->isEnabled())
        return;
    if (!exitControl.CheckExit()) {
        g_takingBack = control;
        control->setFocus(Qt::OtherFocusReason);
        g_takingBack = nullptr;
        if (reason == Qt::MouseFocusReason)
            clickDropper().dropCurrentClick();
        return;
    }
    exitControl.RaiseExit();
}

TForm::TForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    installPlainHints();
    InstallAccessibleInterfaces();
}

void TForm::setCaption(const QString &caption) { SetCaption(this, caption); }

void SetCaption(QWidget *window, const QString &caption)
{
    // A doubled placeholder shows as one "[*]"; a single one would be hidden.
    window->setWindowTitle(QString(caption).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void TForm::Create()
{
    Guarded([this] { FormCreate(); });
}

void TForm::Destroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    Guarded([this] { FormDestroy(); });
}

void TForm::setColorRed()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 0, 0));
    setPalette(p);
    setAutoFillBackground(true);
}

void TForm::setColorButtonFace()
{
    setPalette(QPalette());
    setAutoFillBackground(true);
}

void TForm::AutoSize(int margin)
{
    int right = 0, bottom = 0;
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || w->isHidden() || w->property("vclOverlay").toBool())
            continue;
        right = std::max(right, w->geometry().right() + 1);
        bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    setFixedSize(right + margin, bottom + margin);
}

void TForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    bool failed = false;
    try {
        FormCloseQuery(canClose);
    } catch (const std::exception &error) {
        HandleException(error);
        failed = true;
    }
    if (failed || !canClose) {
        event->ignore();
        return;
    }
    try {
        FormClose();
    } catch (const std::exception &error) {
        HandleException(error);
        event->ignore(); // the window stays open
        return;
    }
    event->accept();
    if (IsMainForm)
        Application::Terminate();
}

bool TForm::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // A shown window is the active one at once, as the class library's windows are,
        // also where the desktop activates it late or not at all: the activation is given
        // here, and the desktop's own activation of this showing is the same one.
        if (event->spontaneous() || isActiveWindow())
            break;
        activateWindow();
        m_activationGiven = true;
        Guarded([this] { FormActivate(); });
        break;
    case QEvent::WindowActivate:
        if (std::exchange(m_activationGiven, false))
            break;
        Guarded([this] { FormActivate(); });
        break;
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        m_activationGiven = false;
        break;
    default:
        break;
    }
    return result;
}

bool TForm::focusNextPrevChild(bool next)
{
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused->window() == this) {
        if (!focused->isVisible() || !focused->isEnabled()) {
            setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (TExitControl *c = exitControlOf(focused); c && !c->CheckExit())
            return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void OnClick(QAbstractButton *button, std::function<void()> handler)
{
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [handler = std::move(handler)] { Guarded(handler); });
}

namespace {
testing::ShellWatcher g_shellWatcher;
}

void ShellOpen(const QString &relativePath)
{
    const QString path = QDir::current().absoluteFilePath(QDir::fromNativeSeparators(relativePath));
    if (g_shellWatcher) {
        g_shellWatcher(path);
        return;
    }
    // A desktop without a browser or launcher opens nothing: that is said, not only on
    // standard error. Whether the file exists is the browser's to show.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        ShowErrorBox(QStringLiteral("Unable to open %1: no browser or launcher (xdg-open) was found.")
                         .arg(QDir::toNativeSeparators(path)));
}

namespace testing {
void SetShellWatcher(ShellWatcher watcher) { g_shellWatcher = std::move(watcher); }
} // namespace testing

} // namespace vcl
