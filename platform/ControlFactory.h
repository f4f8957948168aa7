#pragma once
// The controls of a window design, each made in one call: its parent, its caption or
// items, its place and its hint. Both programs' main windows build their designs with them.
#include "ComboBox.h"
#include "NumEdit.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <optional>

namespace vcl {

// A caption at (x, y), as large as its text.
QLabel *NewLabel(QWidget *parent, const QString &caption, int x, int y);

// A value in the given colour at (x, y), as large as its text; assistive technology reads
// it by its caption and the value (TValueLabel).
QLabel *NewValueLabel(QWidget *parent, const QString &caption, int x, int y, const QColor &colour);

// A button that Return presses while it has the focus; a click gives it the focus, as Tab
// does. No hint leaves it without a tooltip.
QPushButton *NewButton(QWidget *parent, const QString &caption, QRect r, const QString &hint = {});

// A numeric edit with its bounds (both 0: unbounded).
TPBNumEdit *NewNumEdit(QWidget *parent, QRect r, const QString &hint, double minValue = 0, double maxValue = 0);

// An editable list of the items. With a text, the list shows it as the program sets a
// text (selecting the item it names, or none); without, it stays as setItems leaves it.
TComboBox *NewComboBox(QWidget *parent, const QStringList &items, QRect r, const QString &hint,
                       const std::optional<QString> &text = std::nullopt);

} // namespace vcl
