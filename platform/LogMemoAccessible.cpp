/*
 * Gives the memo its accessible interface. LogMemoAccessible answers Qt's text queries by
 * character offset from the memo's LineStore. It moves the caret and selection through the memo's
 * select, which reports each change. Line queries are answered from the store directly. Other
 * boundaries go to a TextPiece holding at most three lines around the offset, and the offsets
 * found are shifted back into whole-text offsets. A factory, installed once, builds the interface
 * for widgets whose class name is vcl::TLogMemo.
 */
#include "LogMemoAccessible.h"
#include "LogMemo.h"
#include "SysUtils.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>

namespace vcl {

// A piece of the memo's text, the lines around an offset, for Qt's own rules of characters,
// words, sentences and paragraphs: they then cost what the piece holds, not the whole log.
class TextPiece : public QAccessibleTextInterface {
public:
    explicit TextPiece(QString text) : m_text(std::move(text)) {}
    // The piece has no selection, caret or geometry: only text and characterCount are given.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Offsets are relative to the piece.
    QString text(int startOffset, int endOffset) const override { return m_text.mid(startOffset, endOffset - startOffset); }
    int characterCount() const override { return int(m_text.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    QString m_text;
};

// What assistive technology (a screen reader through AT-SPI) reads of the memo: an
// editable multi-line text with its lines, the caret and the selection, as Qt's own text
// edits give it. Offsets count characters of the whole text, lines joined by '\n'; every
// byte of the code page is one character.
class LogMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogMemoAccessible(TLogMemo *memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Exposes the text interface; every other interface comes from the widget.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        // Its value is the caret's line: the whole log is read through the text, by range.
        return t == QAccessible::Value ? FromAnsi(memo().lineBytes(memo().caretLine())) : QAccessibleWidget::text(t);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // The memo has one selection at most, index 0.
        if (selectionIndex != 0 || !memo().hasSelection())
            return;
        *startOffset = lines().offsetOf(memo().selectionStart());
        *endOffset = lines().offsetOf(memo().selectionEnd());
    }
    int selectionCount() const override { return memo().hasSelection() ? 1 : 0; }
    // Adding a selection replaces the memo's only one.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            memo().select(memo().caret(), memo().caret());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            memo().select(lines().posAt(startOffset), lines().posAt(endOffset));
    }
    int cursorPosition() const override { return lines().offsetOf(memo().caret()); }
    void setCursorPosition(int position) override
    {
        const TLogMemo::Pos p = lines().posAt(position);
        // Placing the caret also clears any selection.
        memo().select(p, p);
    }

    QString text(int startOffset, int endOffset) const override { return lines().textBetween(startOffset, endOffset); }
    int characterCount() const override { return lines().characterCount(); }

    // Lines directly from the store; characters, words, sentences and paragraphs as Qt
    // finds them in the lines around the offset. A line is given with its line break, the
    // last one without.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset, int *endOffset) const override
    {
        // Offset -2 asks about the caret.
        offset = caretFor(offset);
        if (type == QAccessible::LineBoundary)
            return lineText(lines().posAt(offset).line, startOffset, endOffset);
        return inPiece(offset, type, startOffset, endOffset, &QAccessibleTextInterface::textAtOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        offset = caretFor(offset);
        if (type == QAccessible::LineBoundary)
            return lineText(lines().posAt(offset).line - 1, startOffset, endOffset);
        return inPiece(offset, type, startOffset, endOffset, &QAccessibleTextInterface::textBeforeOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        offset = caretFor(offset);
        if (type == QAccessible::LineBoundary)
            return lineText(lines().posAt(offset).line + 1, startOffset, endOffset);
        return inPiece(offset, type, startOffset, endOffset, &QAccessibleTextInterface::textAfterOffset);
    }

    QRect characterRect(int offset) const override
    {
        const TLogMemo &m = memo();
        if (m.lineCount() == 0)
            return {};
        const TLogMemo::Pos p = lines().posAt(offset);
        const QString line = FromAnsi(m.lineBytes(p.line));
        const QFontMetrics fm = m.fontMetrics();
        // The character's left edge in the viewport. Its width is 0 at the end of the line.
        const int x = TLogMemo::Margin - m.horizontalScrollBar()->value() + fm.horizontalAdvance(line.left(p.column));
        const int width = p.column < line.size() ? fm.horizontalAdvance(line[p.column]) : 0;
        // Lines above the view give a negative top.
        const int top = (p.line - m.verticalScrollBar()->value()) * m.lineHeight();
        return {m.viewport()->mapToGlobal(QPoint(x, top)), QSize(width, m.lineHeight())};
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = memo().viewport()->mapFromGlobal(point);
        // Points outside the viewport give -1.
        if (!memo().viewport()->rect().contains(local))
            return -1;
        return lines().offsetOf(memo().positionAt(local));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        (void)endIndex;
        // Only the line of startIndex is scrolled into view.
        memo().showLine(lines().posAt(startIndex).line);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        (void)offset;
        *startOffset = 0; // one run without attributes
        *endOffset = characterCount();
        return {};
    }

private:
    TLogMemo &memo() const { return *static_cast<TLogMemo *>(widget()); }
    const LineStore &lines() const { return memo().lines_; }
    // Offset -2 stands for the caret.
    int caretFor(int offset) const { return offset == -2 ? cursorPosition() : offset; }
    using BoundaryRule = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *, int *) const;
    QString inPiece(int offset, QAccessible::TextBoundaryType type, int *startOffset, int *endOffset,
                    BoundaryRule rule) const
    {
        const LineStore &m = lines();
        if (type == QAccessible::NoBoundary || m.lineCount() == 0) { // the whole text, as asked
            *startOffset = 0;
            *endOffset = m.characterCount();
            return m.textBetween(0, *endOffset);
        }
        const int line = m.posAt(offset).line;
        const int first = std::max(0, line - 1);
        const int last = std::min(m.lineCount() - 1, line + 1);
        const int from = m.offsetOf({first, 0});
        const int to = m.offsetOf({last, m.lineLength(last)}) + (last + 1 < m.lineCount() ? 1 : 0);
        const TextPiece piece(m.textBetween(from, to));
        // Clamped to the text before it is made relative to the piece.
        const int inside = std::clamp(offset, 0, m.characterCount()) - from;
        const QString found = (piece.*rule)(inside, type, startOffset, endOffset);
        // Negative offsets, which mean nothing was found, are passed on unshifted.
        if (*startOffset >= 0) {
            *startOffset += from;
            *endOffset += from;
        }
        return found;
    }
    QString lineText(int line, int *startOffset, int *endOffset) const
    {
        const LineStore &m = lines();
        if (line < 0 || line >= m.lineCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        const bool last = line + 1 == m.lineCount();
        *startOffset = m.offsetOf({line, 0});
        *endOffset = *startOffset + m.lineLength(line) + (last ? 0 : 1);
        // A line includes its line break, except for the last line.
        return FromAnsi(m.lineBytes(line)) + (last ? QString() : QStringLiteral("\n"));
    }
};

namespace {
QAccessibleInterface *logMemoAccessible(const QString &className, QObject *object)
{
    // Matches the class name with its namespace, as Q_OBJECT records it.
    if (className == QLatin1String("vcl::TLogMemo") && object && object->isWidgetType())
        return new LogMemoAccessible(static_cast<TLogMemo *>(object));
    return nullptr;
}
} // namespace

void InstallLogMemoAccessible()
{
    // A static's initialiser runs once, so the factory is installed once however many memos are
    // built.
    static const bool installed = (QAccessible::installFactory(logMemoAccessible), true);
    (void)installed;
}

} // namespace vcl
