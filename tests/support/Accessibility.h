#pragma once
// What assistive technology (a screen reader through AT-SPI) reads of a window's
// controls, through the same interfaces it reads: role, name, description and the
// control's label.
#include "Image.h"
#include "Label.h"
#include "LogMemo.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace testsupport {

inline QString RoleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Window: return QStringLiteral("frame");
    case QAccessible::Client: return QStringLiteral("filler");
    case QAccessible::PushButton: return QStringLiteral("button");
    case QAccessible::EditableText: return QStringLiteral("text");
    case QAccessible::ComboBox: return QStringLiteral("list");
    case QAccessible::StaticText: return QStringLiteral("label");
    case QAccessible::Graphic: return QStringLiteral("graphic");
    default: return QString::number(int(role));
    }
}

struct AccessibleReading {
    QString role, name, description, label; // label: the name of the first Label relation
};

inline AccessibleReading ReadAccessible(QObject *control)
{
    AccessibleReading r;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    if (!iface)
        return r;
    r.role = RoleName(iface->role());
    r.name = iface->text(QAccessible::Name);
    r.description = iface->text(QAccessible::Description);
    const auto labels = iface->relations(QAccessible::Label);
    if (!labels.isEmpty() && labels.first().first)
        r.label = labels.first().first->text(QAccessible::Name);
    return r;
}

// The controls of a window a person meets: buttons, edits, lists, value labels, pictures
// and memos, shown or not.
inline QList<QWidget *> PersonsControls(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window)
            continue;
        const bool edit = qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w->parentWidget());
        if (edit || qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<vcl::TValueLabel *>(w) || qobject_cast<vcl::TImage *>(w)
            || qobject_cast<vcl::TLogMemo *>(w) || qobject_cast<QPlainTextEdit *>(w))
            out << w;
    }
    return out;
}

} // namespace testsupport
