/*
 * A right-aligned line edit held by its validator to signed decimal text and read as a double with
 * '.' or ',' as the point; each focus loss goes on, with its reason, to ControlFocusLeft.
 */
#include "NumEdit.h"

#include "Application.h"

#include <QFocusEvent>
#include <QRegularExpressionValidator>
#include <cmath>
#include <limits>

namespace vcl {

TPBNumEdit::TPBNumEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[+-]?[0-9]*([.,][0-9]*)?")), this));
    setValue(0);
}

double TPBNumEdit::Value() const
{
    QString t = text().trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

void TPBNumEdit::setValue(double value)
{
    // 3.0 shows as "3"; fractions and values from 1e15 up get 15 significant digits.
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        setText(QString::number(static_cast<long long>(value)));
    else
        setText(QString::number(value, 'g', 15));
}

int TPBNumEdit::AsInteger() const
{
    const double v = std::trunc(Value());
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

bool TPBNumEdit::CheckExit()
{
    const double v = Value();
    // Both bounds 0 means no bound; with 1..10, 12 becomes 10 and -3 becomes 1.
    if ((MinValue != 0 || MaxValue != 0) && (v < MinValue || v > MaxValue)) {
        setValue(v < MinValue ? MinValue : MaxValue);
        Beep();
        return false;
    }
    return true;
}

void TPBNumEdit::RaiseExit()
{
    if (OnExit)
        Guarded(OnExit);
}

void TPBNumEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    ControlFocusLeft(this, *this, event->reason());
}

} // namespace vcl
