#pragma once
// An editable combo box with the class library's change semantics: a picked item raises
// OnChange, so does every change of a typed text (keystroke by keystroke); a selection
// or text that the program sets raises nothing.
//
// With ChangeOnCompleteText a typed text raises OnChange once, when it is complete
// (Enter, or leaving the list), and only when it is one of the items; picks from the
// drop-down still raise it at once.
#include "Form.h"

#include <QComboBox>
#include <functional>

namespace vcl {

class TComboBox : public QComboBox, public TExitControl {
    Q_OBJECT // its class name finds its accessible interface
public:
    explicit TComboBox(QWidget *parent = nullptr);
    ~TComboBox() override;

    // -1 when no item is selected: after a typed text that matches no item, or from design.
    int ItemIndex() const { return m_itemIndex; }
    void setItemIndex(int index);
    QString Text() const { return currentText(); }
    void setText(const QString &text);
    void setItems(const QStringList &items);

    std::function<void()> OnChange;
    bool ChangeOnCompleteText = false;

    bool CheckExit() override { return true; }
    void RaiseExit() override { commitTypedText(); }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void commitTypedText();
    void followShownText();

    int m_itemIndex = -1;
    bool m_typedPending = false; // a typed text not acted on yet
};

} // namespace vcl
