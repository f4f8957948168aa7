#pragma once
// The class library's label: its caption is shown as it stands. Captions come from the
// language file, configuration files and the line, so nothing in them is read as markup.
#include "AccessibleNames.h"

#include <QEvent>
#include <QHash>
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

    // Shows text, when it is not the one shown, at the size adjustSize gives it. A label
    // of readings comes back to the same few texts: the size each takes is worked out
    // (a text layout) only the first time, for the label's font and style as they are.
    void setTextFitted(const QString &text)
    {
        if (text == this->text())
            return;
        ensurePolished();
        if (m_fittedFont != font()) {
            m_fitted.clear();
            m_fittedFont = font();
        }
        setText(text);
        auto hint = m_fitted.constFind(text);
        if (hint == m_fitted.constEnd()) {
            if (m_fitted.size() >= MaxFittedTexts) // texts from the line: the sizes kept stay bounded
                m_fitted.clear();
            hint = m_fitted.insert(text, sizeHint());
        }
        if (hint->isValid())
            resize(*hint); // what adjustSize does for a label without children
        else
            adjustSize();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::ContentsRectChange)
            m_fitted.clear();
        TLabel::changeEvent(event);
    }

private:
    static constexpr qsizetype MaxFittedTexts = 1024;
    QHash<QString, QSize> m_fitted;
    QFont m_fittedFont;
};

} // namespace vcl
