#pragma once
// A memo for long logs. Its lines are held as 8-bit Windows-1252 text in one byte store
// (a few bytes of bookkeeping a line), and only the lines in view are drawn, so appending
// costs the same for the first line and the twenty-thousandth. It can be edited: a click
// places the caret, typed characters, Backspace, Delete and Return change the text, the
// arrow keys, Home, End, Page Up and Page Down move the caret. Text is selected by dragging
// the mouse, a double-click on a word, Shift with a click or a caret key, or Ctrl+A; Ctrl+C
// and the context menu copy it, and typing replaces it. Assistive technology reads it as
// an editable multi-line text: its lines, the caret and the selection.
#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <vector>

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

    int lineCount() const { return int(starts_.size()); }
    // Line i (0 .. lineCount()-1) in the code page, exactly as held.
    QByteArray lineBytes(int i) const;
    // All lines joined by '\n', as Unicode text; empty for an empty memo.
    QString toPlainText() const;
    // The bytes the store holds, bookkeeping included.
    size_t storeBytes() const;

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

private:
    friend class LogMemoAccessible;

    // A place between two characters: a line and a column in it.
    struct Pos {
        int line = 0;
        int column = 0;
        auto operator<=>(const Pos &) const = default;
    };
    Pos caret() const { return {caretLine_, caretColumn_}; }
    void setCaret(Pos p) { caretLine_ = p.line, caretColumn_ = p.column; }
    bool hasSelection() const { return anchor_ != caret(); }
    Pos selectionStart() const { return std::min(anchor_, caret()); }
    Pos selectionEnd() const { return std::max(anchor_, caret()); }
    // The code-page text from one place to a later one, lines joined by '\n'.
    QByteArray bytesBetween(Pos from, Pos to) const;
    // The place nearest to a point of the viewport.
    Pos positionAt(QPoint point) const;
    // Moves the caret for a caret key; false for any other key.
    bool moveCaret(int key, bool extend);

    int lineLength(int i) const;
    int lineHeight() const;
    int visibleRows() const;
    void noteWidth(const QByteArray &line);
    void updateScrollRanges();
    void showCaret();
    void showLine(int line);
    void handleKey(QKeyEvent *event);
    // Editing: replaces line i by text; splits line i at column; joins line i and the next.
    void setLine(int i, const QByteArray &text);
    void splitLine(int i, int column);
    void joinWithNext(int i);
    // Removes the selected text and leaves the caret where it began.
    void removeSelection();

    // Places as offsets into the whole text (lines joined by '\n'), for assistive
    // technology; an offset out of range is clamped.
    int offsetOf(Pos p) const { return lineCount() == 0 ? 0 : starts_[size_t(p.line)] + p.line + p.column; }
    Pos posAt(int offset) const;
    int characterCount() const;
    QString textBetween(int from, int to) const;
    // Selects from anchor to caret (equal: no selection) and tells assistive technology.
    void select(Pos anchor, Pos caret);
    // Tells assistive technology, while one listens, where the caret and the selection
    // went from before.
    void notifyCaret(Pos oldCaret, Pos oldAnchor);

    QByteArray bytes_;          // every line's bytes, one after the other
    std::vector<int> starts_;   // where each line begins in bytes_
    int widest_ = 0;            // pixels of the widest line seen
    int caretLine_ = 0;
    int caretColumn_ = 0;
    Pos anchor_;                // the other end of the selection; equal to the caret when none
};

} // namespace vcl
