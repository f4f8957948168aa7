#include "PersonActions.h"

#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVariant>
#include <QWidget>

namespace testsupport {

bool ShowActive(QWidget *window)
{
    if (window->isActiveWindow())
        return true;
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, Deadline(5000));
}

namespace {
QString NameOf(const QWidget *w)
{
    if (!w)
        return QStringLiteral("nothing");
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    const QVariant text = w->property("text");
    return text.isValid() && !text.toString().isEmpty() ? name + QStringLiteral(" \"") + text.toString() + u'"' : name;
}

// The control is shown on its active window and nothing of the same window covers the
// point a person would click; a failure says why on standard error.
bool ReadyForClick(QWidget *control, QPoint at)
{
    QWidget *window = control->window();
    if (!ShowActive(window)) {
        qWarning("Click: the window of %s is not active", qPrintable(NameOf(control)));
        return false;
    }
    if (!WaitUntil([control] { return control->isVisible(); })) {
        qWarning("Click: %s is not visible", qPrintable(NameOf(control)));
        return false;
    }
    const QPoint p = control->mapTo(window, at);
    QWidget *hit = window->childAt(p);
    if (hit == control || control->isAncestorOf(hit))
        return true;
    qWarning("Click: %s at %d,%d of a window of %dx%d lies under %s", qPrintable(NameOf(control)), p.x(), p.y(),
             window->width(), window->height(), qPrintable(NameOf(hit)));
    return false;
}
} // namespace

bool Click(QWidget *control, QPoint at)
{
    const QPoint local = at.isNull() ? control->rect().center() : at;
    if (!ReadyForClick(control, local))
        return false;
    // Press and release as the window hands them on, with the focus given as a press
    // gives it; events that come after the handler wait for the test's next wait.
    QTest::mouseClick(control, Qt::LeftButton, {}, local);
    return true;
}

bool PickItem(QComboBox *list, int row)
{
    // Through the window, so that the release goes to the drop-down that the press opened.
    const QPoint arrow(list->width() - 6, list->height() / 2);
    if (!ReadyForClick(list, arrow))
        return false;
    ClickOn(list, arrow);
    auto *view = qobject_cast<QListView *>(list->view());
    if (!view || !WaitUntil([view] { return view->isVisible(); }))
        return false;
    const QModelIndex item = view->model()->index(row, 0);
    view->scrollTo(item);
    ClickOn(view->viewport(), view->visualRect(item).center());
    return WaitUntil([view] { return !view->isVisible(); });
}

bool TypeOver(QWidget *field, const QString &text)
{
    auto *list = qobject_cast<QComboBox *>(field);
    QLineEdit *edit = list ? list->lineEdit() : qobject_cast<QLineEdit *>(field);
    if (!edit || !Click(edit))
        return false;
    if (!WaitUntil([field, edit] { return field->hasFocus() || edit->hasFocus(); }))
        return false;
    edit->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), text);
    return true;
}

bool Leave(QWidget *field)
{
    const auto focused = [field] {
        QWidget *f = QApplication::focusWidget();
        return f && (f == field || field->isAncestorOf(f));
    };
    if (!field->window()->isActiveWindow() || !focused())
        return false;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return WaitUntil([&] { return !focused(); });
}

bool Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !focus->window()->isActiveWindow())
        return false;
    QTest::keyClick(focus, key, modifiers);
    return true;
}

bool TabTo(QWidget *target)
{
    for (int i = 0; i < 80 && QApplication::focusWidget() != target; ++i) {
        if (!Press(Qt::Key_Tab))
            return false;
    }
    return QApplication::focusWidget() == target;
}

} // namespace testsupport
