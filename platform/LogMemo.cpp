/*
 * Draws and edits a log held in lines_ as a scroll area. Its vertical bar counts whole lines, and
 * its horizontal bar counts pixels up to widest_, the widest line measured. Appends only count
 * lines in unmeasured_ and post one NoteWidthsEvent, so widths are measured later in one batch.
 * Resizes and key presses measure the pending lines first. The caret and anchor_ form the
 * selection. Mouse and key handlers move them, repaint, and pass the old caret and anchor to
 * notifyCaret. keyPressEvent also reports the text an edit replaced.
 */
#include "LogMemo.h"
#include "LogMemoAccessible.h"
#include "SysUtils.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>

#include <algorithm>

namespace vcl {

namespace {
// Posted by an append: the new lines' widths are noted once the event that appended them is over.
const QEvent::Type NoteWidthsEvent = QEvent::Type(QEvent::registerEventType());
} // namespace

TLogMemo::TLogMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Installs, at most once per process, the factory that builds this widget's accessible
    // interface.
    InstallLogMemoAccessible();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Gives the bars the ranges of an empty memo, with nothing to scroll.
    updateScrollRanges();
}

// Assistive technology must not read the lines once they are gone.
TLogMemo::~TLogMemo()
{
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void TLogMemo::select(Pos anchor, Pos caretPos)
{
    const Pos oldCaret = caret(), oldAnchor = anchor_;
    anchor_ = anchor;
    setCaret(caretPos);
    // Scrolls vertically until the caret's line is in view.
    showCaret();
    viewport()->update();
    notifyCaret(oldCaret, oldAnchor);
}

void TLogMemo::notifyCaret(Pos oldCaret, Pos oldAnchor)
{
    if (!QAccessible::isActive())
        return;
    if (anchor_ != oldAnchor || caret() != oldCaret) {
        const bool selected = hasSelection();
        // A selection event goes out while there is a selection or there was one before, so a
        // cleared selection is reported with offsets of -1. Moving a bare caret sends none.
        if (selected || oldAnchor != oldCaret) {
            QAccessibleTextSelectionEvent event(this, selected ? lines_.offsetOf(selectionStart()) : -1,
                                                selected ? lines_.offsetOf(selectionEnd()) : -1);
            event.setCursorPosition(lines_.offsetOf(caret()));
            QAccessible::updateAccessibility(&event);
        }
    }
    if (caret() != oldCaret) {
        QAccessibleTextCursorEvent event(this, lines_.offsetOf(caret()));
        QAccessible::updateAccessibility(&event);
    }
}

QString TLogMemo::selectedText() const
{
    return hasSelection() ? FromAnsi(lines_.bytesBetween(selectionStart(), selectionEnd())) : QString();
}

void TLogMemo::selectAll()
{
    if (lineCount() == 0)
        return;
    const Pos oldCaret = caret(), oldAnchor = anchor_;
    anchor_ = {};
    // The anchor goes to the very start and the caret to the end of the last line.
    setCaret({lineCount() - 1, lines_.lineLength(lineCount() - 1)});
    viewport()->update();
    notifyCaret(oldCaret, oldAnchor);
}

void TLogMemo::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TLogMemo::appendPlainText(const QString &text)
{
    appendAnsiLine(ToAnsi(text));
}

void TLogMemo::appendAnsiLine(const QByteArray &line)
{
    QScrollBar *bar = verticalScrollBar();
    // The view follows new lines only if it was already at the end before they changed the range.
    const bool atEnd = bar->value() >= bar->maximum();
    // The old character count is the insert offset. For a memo that already has lines, the new
    // text begins with the '\n' that now joins it to the former last line, hence the leading '\n'
    // in the insert event.
    const int insertedAt = lines_.characterCount();
    const bool first = lineCount() == 0;
    // Measured once this event is over: a reply's line comes just before its answer is written.
    if (unmeasured_ == 0)
        QCoreApplication::postEvent(this, new QEvent(NoteWidthsEvent), Qt::HighEventPriority);
    // Each appended piece counts as one unmeasured line. One posted event is pending while any
    // line is unmeasured, and it measures them all in noteNewWidths.
    lines_.append(line, [this](const QByteArray &) { ++unmeasured_; });
    updateScrollRanges();
    if (atEnd)
        bar->setValue(bar->maximum());
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent event(this, insertedAt, (first ? QString() : QStringLiteral("\n")) + FromAnsi(line));
        QAccessible::updateAccessibility(&event);
    }
}

void TLogMemo::clear()
{
    if (QAccessible::isActive() && lineCount() > 0) {
        // Reported before the lines go, while the removed text can still be given.
        QAccessibleTextRemoveEvent event(this, 0, toPlainText());
        QAccessible::updateAccessibility(&event);
    }
    lines_.clear();
    widest_ = 0;
    // Pending widths are dropped along with the lines they belong to.
    unmeasured_ = 0;
    caretLine_ = caretColumn_ = 0;
    anchor_ = {};
    updateScrollRanges();
    viewport()->update();
}

// At least 1, so the divisions in visibleRows and positionAt never divide by zero.
int TLogMemo::lineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

// Counts whole rows only, and at least one even when the viewport is shorter than a line.
int TLogMemo::visibleRows() const { return std::max(1, viewport()->height() / lineHeight()); }

void TLogMemo::noteNewWidths()
{
    if (unmeasured_ == 0)
        return;
    for (int i = lineCount() - unmeasured_; i < lineCount(); ++i)
        noteWidth(lineBytes(i));
    unmeasured_ = 0;
    // The horizontal range may have grown with the new widths.
    updateScrollRanges();
}

void TLogMemo::customEvent(QEvent *event)
{
    if (event->type() == NoteWidthsEvent)
        noteNewWidths();
}

void TLogMemo::noteWidth(const QByteArray &line)
{
    // The widest line sets how far the view scrolls sideways.
    const int w = fontMetrics().horizontalAdvance(FromAnsi(line));
    // widest_ only grows. A line that gets shorter leaves it as it is until a font change measures
    // every line again.
    widest_ = std::max(widest_, w);
}

void TLogMemo::updateScrollRanges()
{
    const int rows = visibleRows();
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setSingleStep(1);
    // Vertical values are line indices of the top line shown. Example: 100 lines and 20 visible
    // rows give 0..80, which puts the last line on the bottom row.
    verticalScrollBar()->setRange(0, std::max(0, lineCount() - rows));
    const int width = viewport()->width();
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    // Horizontal values are pixels: the widest line plus a margin on each side, less the viewport
    // width. Example: widest 900, margin 4, width 600 gives 0..308.
    horizontalScrollBar()->setRange(0, std::max(0, widest_ + 2 * Margin - width));
}

void TLogMemo::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics fm = fontMetrics();
    const int h = lineHeight();
    const int first = verticalScrollBar()->value();
    const int x = Margin - horizontalScrollBar()->value();
    // One row beyond the visible rows, so a line cut by the bottom edge is still drawn.
    const int last = std::min(lineCount(), first + visibleRows() + 1);
    const Pos from = selectionStart(), to = selectionEnd();
    for (int i = first; i < last; ++i) {
        const int top = (i - first) * h;
        const QString text = FromAnsi(lineBytes(i));
        // Lines outside the selection are drawn once, in the text colour.
        if (!hasSelection() || i < from.line || i > to.line) {
            painter.drawText(x, top + fm.ascent(), text);
            continue;
        }
        // The selected part of the line: a band in the highlight colour, its text drawn
        // in the highlighted-text colour. A selected line break shows as a blank's width.
        const int a = i == from.line ? from.column : 0;
        const int b = i == to.line ? to.column : int(text.size());
        const int left = x + fm.horizontalAdvance(text.left(a));
        // The band ends one blank past the text when the selection continues onto the next line.
        const int right = x + fm.horizontalAdvance(text.left(b)) + (i < to.line ? fm.horizontalAdvance(u' ') : 0);
        const QRect band(left, top, right - left, h);
        painter.fillRect(band, palette().color(QPalette::Highlight));
        // The text is drawn twice: outside the band in the normal colour, then clipped to the band
        // in the highlighted colour. A glyph cut by the band's edge shows both colours.
        painter.setClipRegion(QRegion(0, top, viewport()->width(), h).subtracted(band));
        painter.drawText(x, top + fm.ascent(), text);
        painter.setClipRect(band);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawText(x, top + fm.ascent(), text);
        // Restores clipping and pen so the following lines draw normally.
        painter.setClipping(false);
        painter.setPen(palette().color(QPalette::Text));
    }
    // The caret shows only while the widget has focus and its line is in view. The focus handlers
    // repaint so it appears and disappears.
    if (hasFocus() && caretLine_ >= first && caretLine_ < last) {
        const int top = (caretLine_ - first) * h;
        const int cx = x + fm.horizontalAdvance(FromAnsi(lineBytes(caretLine_).left(caretColumn_)));
        painter.drawLine(cx, top, cx, top + h - 1);
    }
}

void TLogMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Pending lines are measured first so the new horizontal range counts them.
    noteNewWidths();
    QScrollBar *bar = verticalScrollBar();
    // As with appending, a view at the end stays at the end after the range changes.
    const bool atEnd = bar->value() >= bar->maximum();
    updateScrollRanges();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TLogMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Every width was taken in the old font. All lines are measured again, pending ones
        // included, so nothing is left for a posted event.
        widest_ = 0;
        unmeasured_ = 0;
        for (int i = 0; i < lineCount(); ++i)
            noteWidth(lineBytes(i));
        updateScrollRanges();
    }
}

void TLogMemo::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so the caret is drawn now that the widget has focus.
    viewport()->update();
}

void TLogMemo::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

TLogMemo::Pos TLogMemo::positionAt(QPoint point) const
{
    if (lineCount() == 0)
        return {};
    // Rows above the view (a drag past its top edge) count as negative.
    const int h = lineHeight();
    // Rounds down for negative y, with h the line height. y = -1 and y = -h give row -1, and y =
    // -h-1 gives row -2.
    const int row = point.y() >= 0 ? point.y() / h : -1 - (-point.y() - 1) / h;
    Pos pos;
    pos.line = std::clamp(verticalScrollBar()->value() + row, 0, lineCount() - 1);
    // The column whose left edge is nearest to the point.
    const QString text = FromAnsi(lineBytes(pos.line));
    const QFontMetrics fm = fontMetrics();
    // Converts x to text coordinates by removing the margin and adding the horizontal scroll.
    const int x = point.x() - Margin + horizontalScrollBar()->value();
    pos.column = int(text.size());
    for (int c = 0; c < text.size(); ++c) {
        const int left = fm.horizontalAdvance(text.left(c));
        const int right = fm.horizontalAdvance(text.left(c + 1));
        // A point left of a character's midpoint puts the column before that character. Example: a
        // character spanning 10 to 18 px has midpoint 14, so x = 13 gives column c and x = 14 goes
        // on. Past every midpoint, the column is the end of the line.
        if (x < (left + right) / 2) {
            pos.column = c;
            break;
        }
    }
    return pos;
}

void TLogMemo::mousePressEvent(QMouseEvent *event)
{
    const Pos oldCaret = caret(), oldAnchor = anchor_;
    // The guard reports to assistive technology on every return path, the early ones included.
    const auto notify = qScopeGuard([&] { notifyCaret(oldCaret, oldAnchor); });
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (lineCount() == 0)
        return;
    setCaret(positionAt(event->position().toPoint()));
    // Without Shift, the anchor follows the caret and any selection is cleared. With Shift, the
    // old anchor stays and the click extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = caret();
    viewport()->update();
}

void TLogMemo::mouseMoveEvent(QMouseEvent *event)
{
    const Pos oldCaret = caret(), oldAnchor = anchor_;
    const auto notify = qScopeGuard([&] { notifyCaret(oldCaret, oldAnchor); });
    if (!(event->buttons() & Qt::LeftButton) || lineCount() == 0) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // A drag moves only the caret; the anchor stays where the press put it.
    setCaret(positionAt(event->position().toPoint()));
    // Scrolls when the drag goes past an edge, since positionAt gives rows outside the view.
    showCaret();
    viewport()->update();
}

void TLogMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    const Pos oldCaret = caret(), oldAnchor = anchor_;
    const auto notify = qScopeGuard([&] { notifyCaret(oldCaret, oldAnchor); });
    if (event->button() != Qt::LeftButton || lineCount() == 0) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // Selects the run of letters, digits and underscores around the place clicked.
    const Pos at = positionAt(event->position().toPoint());
    const QString text = FromAnsi(lineBytes(at.line));
    const auto inWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    int a = at.column, b = at.column;
    // Widens from the clicked column both ways while the neighbouring characters are word
    // characters. A click on a non-word character selects nothing.
    while (a > 0 && inWord(text[a - 1]))
        --a;
    while (b < text.size() && inWord(text[b]))
        ++b;
    anchor_ = {at.line, a};
    setCaret({at.line, b});
    viewport()->update();
}

void TLogMemo::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    // The menu deletes itself once closed, and popup does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("&Copy"), this, [this] { copy(); })->setEnabled(hasSelection());
    menu->addAction(QStringLiteral("Select &All"), this, [this] { selectAll(); })->setEnabled(lineCount() > 0);
    menu->popup(event->globalPos());
}

void TLogMemo::removeSelection()
{
    if (!hasSelection())
        return;
    // The lines the selection ends inside become one.
    const Pos from = selectionStart(), to = selectionEnd();
    lines_.removeBetween(from, to);
    setCaret(from);
    anchor_ = from;
    // The merged line may be wider than either part.
    noteWidth(lineBytes(from.line));
}

bool TLogMemo::moveCaret(int key, bool extend)
{
    const int line = caretLine_, column = caretColumn_;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (hasSelection() && !extend) // leaves the selection at its start or end
            setCaret(key == Qt::Key_Left ? selectionStart() : selectionEnd());
        else if (key == Qt::Key_Left && column > 0)
            --caretColumn_;
        else if (key == Qt::Key_Left && line > 0)
            caretColumn_ = lines_.lineLength(--caretLine_);
        else if (key == Qt::Key_Right && column < lines_.lineLength(line))
            ++caretColumn_;
        else if (key == Qt::Key_Right && line + 1 < lineCount())
            ++caretLine_, caretColumn_ = 0;
        break;
    case Qt::Key_Up:
        // Up and Down keep the column; it is clamped to the new line below.
        caretLine_ = std::max(0, line - 1);
        break;
    case Qt::Key_Down:
        caretLine_ = std::min(lineCount() - 1, line + 1);
        break;
    case Qt::Key_PageUp:
        // Page keys move by the number of whole visible rows.
        caretLine_ = std::max(0, line - visibleRows());
        break;
    case Qt::Key_PageDown:
        caretLine_ = std::min(lineCount() - 1, line + visibleRows());
        break;
    case Qt::Key_Home:
        caretColumn_ = 0;
        break;
    case Qt::Key_End:
        caretColumn_ = lines_.lineLength(line);
        break;
    default:
        return false;
    }
    // Example: moving Up from column 30 onto a 12-byte line leaves the caret at column 12.
    caretColumn_ = std::clamp(caretColumn_, 0, lines_.lineLength(caretLine_));
    // Without extend, the anchor joins the caret and any selection ends.
    if (!extend)
        anchor_ = caret();
    return true;
}

void TLogMemo::keyPressEvent(QKeyEvent *event)
{
    noteNewWidths(); // edits measure only the lines they change
    const Pos oldCaret = caret(), oldAnchor = anchor_;
    // With no listener, handleKey runs without the cost of comparing text before and after.
    if (!QAccessible::isActive()) {
        handleKey(event);
        return;
    }
    // An edit changes the text only from the selection's start, or the character before
    // the caret, to the selection's end, or the character after it.
    const int before = lines_.characterCount();
    const int from = std::max(0, lines_.offsetOf(selectionStart()) - 1);
    // Example: caret at offset 10 with no selection takes offsets 9 to 11. A Backspace then makes
    // grown -1, and the new text is offsets 9 to 10.
    const int to = std::min(before, lines_.offsetOf(selectionEnd()) + 1);
    const QString oldText = lines_.textBetween(from, to);
    handleKey(event);
    const int grown = lines_.characterCount() - before;
    const QString newText = lines_.textBetween(from, to + grown);
    // Sent only when the edit changed something.
    if (grown != 0 || newText != oldText) {
        QAccessibleTextUpdateEvent update(this, from, oldText, newText);
        update.setCursorPosition(lines_.offsetOf(caret()));
        QAccessible::updateAccessibility(&update);
    }
    notifyCaret(oldCaret, oldAnchor);
}

void TLogMemo::handleKey(QKeyEvent *event)
{
    // Ctrl+A and Ctrl+C are checked first, so their control characters never reach the typing
    // path.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    const QString typed = event->text();
    const bool printable =
        !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool edit = printable || newLine || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // In an empty memo, only typing or Return can start the first line; other keys go to the base
    // class.
    if (lineCount() == 0) {
        if (!printable && !newLine) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        lines_.append({}); // typing into an empty memo starts its first line
    }
    caretLine_ = std::clamp(caretLine_, 0, lineCount() - 1);
    // Keeps the caret inside the store before moveCaret and the edits index it.
    caretColumn_ = std::clamp(caretColumn_, 0, lines_.lineLength(caretLine_));
    const bool moved = moveCaret(event->key(), event->modifiers() & Qt::ShiftModifier);
    // Keys that neither move the caret nor edit go to the base class.
    if (!moved && !edit) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (!moved) {
        // An edit: it replaces the selection, or without one works at the caret.
        const bool selected = hasSelection();
        removeSelection();
        const int line = caretLine_, column = caretColumn_;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return at column 3 of "abcdef" leaves "abc" and starts a new line "def".
            lines_.splitLine(line, column);
            ++caretLine_, caretColumn_ = 0;
            break;
        case Qt::Key_Backspace:
            if (selected)
                break;
            if (column > 0) {
                QByteArray text = lineBytes(line);
                // text.remove changes text in place, so the shortened bytes are both stored and
                // measured.
                lines_.setLine(line, text.remove(column - 1, 1));
                noteWidth(text);
                --caretColumn_;
            } else if (line > 0) {
                caretColumn_ = lines_.lineLength(line - 1);
                // The caret goes to the end of the previous line, where the joined text begins.
                lines_.joinWithNext(--caretLine_);
                noteWidth(lineBytes(caretLine_));
            }
            break;
        case Qt::Key_Delete:
            if (selected)
                break;
            if (column < lines_.lineLength(line)) {
                QByteArray text = lineBytes(line);
                lines_.setLine(line, text.remove(column, 1));
                noteWidth(text);
            } else if (line + 1 < lineCount()) {
                lines_.joinWithNext(line);
                noteWidth(lineBytes(line));
            }
            break;
        default: {
            QByteArray text = lineBytes(line);
            const QByteArray bytes = ToAnsi(typed);
            lines_.setLine(line, text.insert(column, bytes));
            noteWidth(text);
            // The caret advances by the bytes inserted, one for each code-page character.
            caretColumn_ += int(bytes.size());
            break;
        }
        }
        // After an edit, nothing is selected.
        anchor_ = caret();
    }
    caretColumn_ = std::clamp(caretColumn_, 0, lines_.lineLength(caretLine_));
    // The vertical range follows the line count, which Return and joins change.
    updateScrollRanges();
    showCaret();
    viewport()->update();
}

void TLogMemo::showCaret() { showLine(caretLine_); }

void TLogMemo::showLine(int line)
{
    QScrollBar *bar = verticalScrollBar();
    // Scrolls as little as needed: the line goes to the top when above the view, or to the bottom
    // row when below it.
    if (line < bar->value())
        bar->setValue(line);
    else if (line >= bar->value() + visibleRows())
        bar->setValue(line - visibleRows() + 1);
}

} // namespace vcl
