#pragma once
// An editable combo box with the class library's change semantics: a picked item raises
// OnChange, so does every change of a typed text (keystroke by keystroke); a selection
// or text that the program sets raises nothing.
#include <QComboBox>
#include <functional>

namespace vcl {

class TComboBox : public QComboBox {
public:
    explicit TComboBox(QWidget *parent = nullptr);

    // -1 when no item is selected: after a typed text that matches no item, or from design.
    int ItemIndex() const { return m_itemIndex; }
    void setItemIndex(int index);
    QString Text() const { return currentText(); }
    void setText(const QString &text);
    void setItems(const QStringList &items);

    std::function<void()> OnChange;

private:
    int m_itemIndex = -1;
};

} // namespace vcl
