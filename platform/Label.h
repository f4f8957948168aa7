#pragma once
// The class library's label: its caption is shown as it stands. Captions come from the
// language file, configuration files and the line, so nothing in them is read as markup.
#include <QLabel>

namespace vcl {

class TLabel : public QLabel {
public:
    explicit TLabel(const QString &caption = {}, QWidget *parent = nullptr) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText); // before the first text, so that none is ever parsed
        setText(caption);
    }
};

} // namespace vcl
