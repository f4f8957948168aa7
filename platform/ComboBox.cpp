#include "ComboBox.h"

#include "AccessibleNames.h"
#include "Application.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace vcl {

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    InstallAccessibleInterfaces();
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // no inline completion: the typed text is the text
    setEditText(QString());
    // Leaving the box or pressing Enter is no pick: Qt would select an item matching the
    // text there and report it as activated.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    connect(this, &QComboBox::activated, this, [this](int index) {
        m_typedPending = false;
        m_itemIndex = index;
        if (OnChange)
            Guarded(OnChange);
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        m_itemIndex = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        followShownText();
        if (ChangeOnCompleteText) {
            m_typedPending = true;
            return;
        }
        if (OnChange)
            Guarded(OnChange);
    });
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { commitTypedText(); });
}

TComboBox::~TComboBox() { DropAccessibleInterface(this); }

void TComboBox::followShownText()
{
    // Up and Down step from the list's current item: it is the item the text shows, or
    // none when the text matches no item.
    if (currentIndex() == m_itemIndex)
        return;
    QLineEdit *edit = lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const QSignalBlocker block(this);
    setCurrentIndex(m_itemIndex);
    if (edit->text() != text) { // no current item empties the edit field
        edit->setText(text);
        edit->setCursorPosition(cursor);
    }
}

void TComboBox::commitTypedText()
{
    if (!m_typedPending)
        return;
    m_typedPending = false;
    const int index = findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return; // no item: no choice
    m_itemIndex = index;
    followShownText();
    if (OnChange)
        Guarded(OnChange);
}

void TComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    ControlFocusLeft(this, *this, event->reason());
}

void TComboBox::setItems(const QStringList &items)
{
    const QSignalBlocker block(this);
    m_typedPending = false;
    clear();
    addItems(items);
    m_itemIndex = -1;
    setEditText(QString());
}

void TComboBox::setItemIndex(int index)
{
    const QSignalBlocker block(this);
    m_typedPending = false;
    if (index < 0 || index >= count()) {
        m_itemIndex = -1;
        setCurrentIndex(-1);
        setEditText(QString());
        return;
    }
    m_itemIndex = index;
    setCurrentIndex(index);
    setEditText(itemText(index));
}

void TComboBox::setText(const QString &text)
{
    const QSignalBlocker block(this);
    m_typedPending = false;
    m_itemIndex = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    setEditText(text);
    followShownText();
}

} // namespace vcl
