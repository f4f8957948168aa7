/*
 * Each function makes one control of a design in a single call, sets its place, caption, colour,
 * bounds or items and hint, and returns it to the caller. The parent passed in holds each control.
 */
#include "ControlFactory.h"

#include "Button.h"
#include "Label.h"

namespace vcl {

QLabel *NewLabel(QWidget *parent, const QString &caption, int x, int y)
{
    auto *l = new TLabel(caption, parent);
    l->move(x, y);
    // Sized after the move, so the label keeps its corner at (x, y) and fits its caption.
    l->adjustSize();
    return l;
}

QLabel *NewValueLabel(QWidget *parent, const QString &caption, int x, int y, const QColor &colour)
{
    auto *l = new TValueLabel(caption, parent);
    l->move(x, y);
    // Only this label's own palette copy takes the colour.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->adjustSize();
    return l;
}

QPushButton *NewButton(QWidget *parent, const QString &caption, QRect r, const QString &hint)
{
    auto *b = new TButton(caption, parent);
    b->setGeometry(r);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    // A click focuses it as Tab does.
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

TPBNumEdit *NewNumEdit(QWidget *parent, QRect r, const QString &hint, double minValue, double maxValue)
{
    auto *e = new TPBNumEdit(parent);
    e->setGeometry(r);
    e->setToolTip(hint);
    e->MinValue = minValue;
    e->MaxValue = maxValue;
    return e;
}

TComboBox *NewComboBox(QWidget *parent, const QStringList &items, QRect r, const QString &hint,
                       const std::optional<QString> &text)
{
    auto *c = new TComboBox(parent);
    c->setItems(items);
    // Set after setItems, which empties the edit text; the other way round, the text would be
    // lost.
    if (text)
        c->setText(*text);
    c->setGeometry(r);
    c->setToolTip(hint);
    return c;
}

} // namespace vcl
