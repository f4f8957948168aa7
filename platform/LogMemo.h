#pragma once
// A memo for long logs. Its lines are held as 8-bit Windows-1252 text in one byte store
// (a few bytes of bookkeeping a line), and only the lines in view are drawn, so appending
// costs the same for the first line and the twenty-thousandth. It can be edited: a click
// places the caret, typed characters, Backspace, Delete and Return change the text, the
// arrow keys, Home and End move the caret.
#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace vcl {

class TLogMemo : public QAbstractScrollArea {
public:
    explicit TLogMemo(QWidget *parent = nullptr);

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

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int lineLength(int i) const;
    int lineHeight() const;
    int visibleRows() const;
    void noteWidth(const QByteArray &line);
    void updateScrollRanges();
    void showCaret();
    // Editing: replaces line i by text; splits line i at column; joins line i and the next.
    void setLine(int i, const QByteArray &text);
    void splitLine(int i, int column);
    void joinWithNext(int i);

    QByteArray bytes_;          // every line's bytes, one after the other
    std::vector<int> starts_;   // where each line begins in bytes_
    int widest_ = 0;            // pixels of the widest line seen
    int caretLine_ = 0;
    int caretColumn_ = 0;
};

} // namespace vcl
