#pragma once
// The class library's label: its caption is shown as it stands. Captions come from the
// language file, configuration files and the line, so nothing in them is read as markup.
#include "AccessibleNames.h"

#include <QLabel>
#include <QPointer>

namespace vcl {

class TLabel : public QLabel {
public:
    explicit TLabel(const QString &caption = {}, QWidget *parent = nullptr) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText); // before the first text, so that none is ever parsed
        setText(caption);
    }
};

// A label that shows a value beside its caption. Assistive technology reads it by both,
// "Firmware: 3.3", and relates it to the caption: the caption label before it in its
// row, or the control given as CaptionControl (a dial the value stands over).
class TValueLabel : public TLabel {
    Q_OBJECT // its class name finds its accessible interface
public:
    using TLabel::TLabel;
    ~TValueLabel() override { DropAccessibleInterface(this); }
    QPointer<QWidget> CaptionControl;
};

} // namespace vcl
