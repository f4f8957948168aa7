#pragma once
// What window tests share that needs widgets: the tool tip on the screen and what it
// reads, and pasting into a control as a person does it.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

namespace testsupport {

// The tool tip now shown, or nullptr.
inline QLabel *ShownToolTip()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return qobject_cast<QLabel *>(w);
    return nullptr;
}

// The text a tool tip shows: its rich text rendered, or its plain text.
inline QString ToolTipReading(const QLabel *tip)
{
    QTextDocument shown;
    if (Qt::mightBeRichText(tip->text()))
        shown.setHtml(tip->text());
    else
        shown.setPlainText(tip->text());
    return shown.toPlainText();
}

// Gives control the focus and replaces its text by text from the clipboard, with the
// keys a person presses (select all, paste).
inline void PasteInto(QWidget *control, const QString &text)
{
    control->setFocus();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
}

} // namespace testsupport
