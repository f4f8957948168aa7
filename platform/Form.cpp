#include "Form.h"

#include "Application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QHelpEvent>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>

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
} // namespace

TForm::TForm(QWidget *parent) : QWidget(parent, Qt::Window) { installPlainHints(); }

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
    if (event->type() == QEvent::WindowActivate)
        Guarded([this] { FormActivate(); });
    return result;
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
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

namespace testing {
void SetShellWatcher(ShellWatcher watcher) { g_shellWatcher = std::move(watcher); }
} // namespace testing

} // namespace vcl
