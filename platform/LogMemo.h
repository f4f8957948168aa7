#pragma once
// A memo for long logs. Its lines are held as 8-bit Windows-1252 text in a line store
// (LineStore.h), and only the lines in view are drawn, so appending costs the same for the
// first line and the twenty-thousandth. It can be edited: a click places the caret, typed
// characters, Backspace, Delete and Return change the text, the arrow keys, Home, End,
// Page Up and Page Down move the caret. Text is selected by dragging the mouse, a
// double-click on a word, Shift with a click or a caret key, or Ctrl+A; Ctrl+C and the
// context menu copy it, and typing replaces it. Assistive technology reads it as an
// editable multi-line text: its lines, the caret and the selection (LogMemoAccessible.h).
#include "LineStore.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>

namespace vcl {

class TLogMemo : public QAbstractScrollArea {
    Q_OBJECT // its class name finds its accessible interface
public:
    explicit TLogMemo(QWidget *parent = nullptr);
    ~TLogMemo() override;

    // Appends text as new lines (one for each '\n'-separated piece), converted to the
    // code page; what it cannot hold becomes "?". Keeps the newest line in view while
    // the view was at the end.
    void appendPlainText(const QString &text);
    // Appends text given in the code page already, one line for each '\n'-separated piece.
    void appendAnsiLine(const QByteArray &line);
    void clear();

    int lineCount() const { return lines_.lineCount(); }
    // Line i (0 .. lineCount()-1) in the code page, exactly as held.
    QByteArray lineBytes(int i) const { return lines_.lineBytes(i); }
    // All lines joined by '\n', as Unicode text; empty for an empty memo.
    QString toPlainText() const { return lines_.toPlainText(); }
    // The bytes the store holds, bookkeeping included.
    size_t storeBytes() const { return lines_.storeBytes(); }

    // The caret: line and column (in characters of the code page).
    int caretLine() const { return caretLine_; }
    int caretColumn() const { return caretColumn_; }

    // The selection, as Unicode text with '\n' between lines; empty when nothing is selected.
    QString selectedText() const;
    void selectAll();
    // Puts the selection on the clipboard; nothing happens while nothing is selected.
    void copy() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    friend class LogMemoAccessible;

    using Pos = LineStore::Pos;
    static constexpr int Margin = 4; // pixels left of the text, as a plain text edit has

    Pos caret() const { return {caretLine_, caretColumn_}; }
    void setCaret(Pos p) { caretLine_ = p.line, caretColumn_ = p.column; }
    bool hasSelection() const { return anchor_ != caret(); }
    Pos selectionStart() const { return std::min(anchor_, caret()); }
    Pos selectionEnd() const { return std::max(anchor_, caret()); }
    // The place nearest to a point of the viewport.
    Pos positionAt(QPoint point) const;
    // Moves the caret for a caret key; false for any other key.
    bool moveCaret(int key, bool extend);

    int lineHeight() const;
    int visibleRows() const;
    void noteWidth(const QByteArray &line);
    // Notes the widths of the lines appended since the last look.
    void noteNewWidths();
    void updateScrollRanges();
    void showCaret();
    void showLine(int line);
    void handleKey(QKeyEvent *event);
    // Removes the selected text and leaves the caret where it began.
    void removeSelection();

    // Selects from anchor to caret (equal: no selection) and tells assistive technology.
    void select(Pos anchor, Pos caret);
    // Tells assistive technology, while one listens, where the caret and the selection
    // went from before.
    void notifyCaret(Pos oldCaret, Pos oldAnchor);

    LineStore lines_;
    int widest_ = 0;            // pixels of the widest line seen
    int unmeasured_ = 0;        // lines at the end whose widths are still to be noted
    int caretLine_ = 0;
    int caretColumn_ = 0;
    Pos anchor_;                // the other end of the selection; equal to the caret when none
};

} // namespace vcl
