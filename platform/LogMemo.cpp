#include "LogMemo.h"
#include "SysUtils.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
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
constexpr int Margin = 4; // pixels left of the text, as a plain text edit has
}

// A piece of the memo's text, the lines around an offset, for Qt's own rules of characters,
// words, sentences and paragraphs: they then cost what the piece holds, not the whole log.
class TextPiece : public QAccessibleTextInterface {
public:
    explicit TextPiece(QString text) : m_text(std::move(text)) {}
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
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
        if (selectionIndex != 0 || !memo().hasSelection())
            return;
        *startOffset = memo().offsetOf(memo().selectionStart());
        *endOffset = memo().offsetOf(memo().selectionEnd());
    }
    int selectionCount() const override { return memo().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            memo().select(memo().caret(), memo().caret());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            memo().select(memo().posAt(startOffset), memo().posAt(endOffset));
    }
    int cursorPosition() const override { return memo().offsetOf(memo().caret()); }
    void setCursorPosition(int position) override
    {
        const TLogMemo::Pos p = memo().posAt(position);
        memo().select(p, p);
    }

    QString text(int startOffset, int endOffset) const override { return memo().textBetween(startOffset, endOffset); }
    int characterCount() const override { return memo().characterCount(); }

    // Lines directly from the store; characters, words, sentences and paragraphs as Qt
    // finds them in the lines around the offset. A line is given with its line break, the
    // last one without.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset, int *endOffset) const override
    {
        offset = caretFor(offset);
        if (type == QAccessible::LineBoundary)
            return lineText(memo().posAt(offset).line, startOffset, endOffset);
        return inPiece(offset, type, startOffset, endOffset, &QAccessibleTextInterface::textAtOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        offset = caretFor(offset);
        if (type == QAccessible::LineBoundary)
            return lineText(memo().posAt(offset).line - 1, startOffset, endOffset);
        return inPiece(offset, type, startOffset, endOffset, &QAccessibleTextInterface::textBeforeOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        offset = caretFor(offset);
        if (type == QAccessible::LineBoundary)
            return lineText(memo().posAt(offset).line + 1, startOffset, endOffset);
        return inPiece(offset, type, startOffset, endOffset, &QAccessibleTextInterface::textAfterOffset);
    }

    QRect characterRect(int offset) const override
    {
        const TLogMemo &m = memo();
        if (m.lineCount() == 0)
            return {};
        const TLogMemo::Pos p = m.posAt(offset);
        const QString line = FromAnsi(m.lineBytes(p.line));
        const QFontMetrics fm = m.fontMetrics();
        const int x = Margin - m.horizontalScrollBar()->value() + fm.horizontalAdvance(line.left(p.column));
        const int width = p.column < line.size() ? fm.horizontalAdvance(line[p.column]) : 0;
        const int top = (p.line - m.verticalScrollBar()->value()) * m.lineHeight();
        return {m.viewport()->mapToGlobal(QPoint(x, top)), QSize(width, m.lineHeight())};
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = memo().viewport()->mapFromGlobal(point);
        if (!memo().viewport()->rect().contains(local))
            return -1;
        return memo().offsetOf(memo().positionAt(local));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        (void)endIndex;
        memo().showLine(memo().posAt(startIndex).line);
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
    // Offset -2 stands for the caret.
    int caretFor(int offset) const { return offset == -2 ? cursorPosition() : offset; }
    using BoundaryRule = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *, int *) const;
    QString inPiece(int offset, QAccessible::TextBoundaryType type, int *startOffset, int *endOffset,
                    BoundaryRule rule) const
    {
        const TLogMemo &m = memo();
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
        const int inside = std::clamp(offset, 0, m.characterCount()) - from;
        const QString found = (piece.*rule)(inside, type, startOffset, endOffset);
        if (*startOffset >= 0) {
            *startOffset += from;
            *endOffset += from;
        }
        return found;
    }
    QString lineText(int line, int *startOffset, int *endOffset) const
    {
        const TLogMemo &m = memo();
        if (line < 0 || line >= m.lineCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        const bool last = line + 1 == m.lineCount();
        *startOffset = m.offsetOf({line, 0});
        *endOffset = *startOffset + m.lineLength(line) + (last ? 0 : 1);
        return FromAnsi(m.lineBytes(line)) + (last ? QString() : QStringLiteral("\n"));
    }
};

namespace {
QAccessibleInterface *logMemoAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("vcl::TLogMemo") && object && object->isWidgetType())
        return new LogMemoAccessible(static_cast<TLogMemo *>(object));
    return nullptr;
}
} // namespace

TLogMemo::TLogMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    static const bool accessible = (QAccessible::installFactory(logMemoAccessible), true);
    (void)accessible;
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    updateScrollRanges();
}

// Assistive technology must not read the lines once they are gone.
TLogMemo::~TLogMemo()
{
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

int TLogMemo::lineLength(int i) const
{
    const size_t next = size_t(i) + 1;
    const int end = next < starts_.size() ? starts_[next] : int(bytes_.size());
    return end - starts_[size_t(i)];
}

QByteArray TLogMemo::lineBytes(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    return bytes_.mid(starts_[size_t(i)], lineLength(i));
}

int TLogMemo::characterCount() const
{
    return lineCount() == 0 ? 0 : int(bytes_.size()) + lineCount() - 1;
}

TLogMemo::Pos TLogMemo::posAt(int offset) const
{
    if (lineCount() == 0)
        return {};
    offset = std::clamp(offset, 0, characterCount());
    // The last line that begins at or before the offset.
    int lo = 0, hi = lineCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (offsetOf({mid, 0}) <= offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    return {lo, std::min(offset - offsetOf({lo, 0}), lineLength(lo))};
}

QString TLogMemo::textBetween(int from, int to) const
{
    if (lineCount() == 0)
        return {};
    const Pos a = posAt(from), b = posAt(to);
    return a < b ? FromAnsi(bytesBetween(a, b)) : QString();
}

void TLogMemo::select(Pos anchor, Pos caretPos)
{
    const Pos oldCaret = caret(), oldAnchor = anchor_;
    anchor_ = anchor;
    setCaret(caretPos);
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
        if (selected || oldAnchor != oldCaret) {
            QAccessibleTextSelectionEvent event(this, selected ? offsetOf(selectionStart()) : -1,
                                                selected ? offsetOf(selectionEnd()) : -1);
            event.setCursorPosition(offsetOf(caret()));
            QAccessible::updateAccessibility(&event);
        }
    }
    if (caret() != oldCaret) {
        QAccessibleTextCursorEvent event(this, offsetOf(caret()));
        QAccessible::updateAccessibility(&event);
    }
}

QByteArray TLogMemo::bytesBetween(Pos from, Pos to) const
{
    QByteArray out;
    out.reserve(starts_[size_t(to.line)] + to.column - starts_[size_t(from.line)] - from.column
                + to.line - from.line);
    for (int i = from.line; i <= to.line; ++i) {
        const int a = i == from.line ? from.column : 0;
        const int b = i == to.line ? to.column : lineLength(i);
        if (i > from.line)
            out += '\n';
        out += QByteArrayView(bytes_.constData() + starts_[size_t(i)] + a, b - a);
    }
    return out;
}

QString TLogMemo::toPlainText() const
{
    if (lineCount() == 0)
        return {};
    return FromAnsi(bytesBetween({}, {lineCount() - 1, lineLength(lineCount() - 1)}));
}

QString TLogMemo::selectedText() const
{
    return hasSelection() ? FromAnsi(bytesBetween(selectionStart(), selectionEnd())) : QString();
}

void TLogMemo::selectAll()
{
    if (lineCount() == 0)
        return;
    const Pos oldCaret = caret(), oldAnchor = anchor_;
    anchor_ = {};
    setCaret({lineCount() - 1, lineLength(lineCount() - 1)});
    viewport()->update();
    notifyCaret(oldCaret, oldAnchor);
}

void TLogMemo::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

size_t TLogMemo::storeBytes() const
{
    return size_t(bytes_.capacity()) + starts_.capacity() * sizeof(int);
}

void TLogMemo::appendPlainText(const QString &text)
{
    appendAnsiLine(ToAnsi(text));
}

void TLogMemo::appendAnsiLine(const QByteArray &line)
{
    QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    const int insertedAt = characterCount();
    const bool first = lineCount() == 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype nl = line.indexOf('\n', from);
        const QByteArray piece = line.mid(from, nl < 0 ? -1 : nl - from);
        starts_.push_back(int(bytes_.size()));
        bytes_ += piece;
        noteWidth(piece);
        if (nl < 0)
            break;
        from = nl + 1;
    }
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
        QAccessibleTextRemoveEvent event(this, 0, toPlainText());
        QAccessible::updateAccessibility(&event);
    }
    bytes_.clear();
    bytes_.squeeze();
    starts_.clear();
    starts_.shrink_to_fit();
    widest_ = 0;
    caretLine_ = caretColumn_ = 0;
    anchor_ = {};
    updateScrollRanges();
    viewport()->update();
}

int TLogMemo::lineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int TLogMemo::visibleRows() const { return std::max(1, viewport()->height() / lineHeight()); }

void TLogMemo::noteWidth(const QByteArray &line)
{
    // The widest line sets how far the view scrolls sideways.
    const int w = fontMetrics().horizontalAdvance(FromAnsi(line));
    widest_ = std::max(widest_, w);
}

void TLogMemo::updateScrollRanges()
{
    const int rows = visibleRows();
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setRange(0, std::max(0, lineCount() - rows));
    const int width = viewport()->width();
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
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
    const int last = std::min(lineCount(), first + visibleRows() + 1);
    const Pos from = selectionStart(), to = selectionEnd();
    for (int i = first; i < last; ++i) {
        const int top = (i - first) * h;
        const QString text = FromAnsi(lineBytes(i));
        if (!hasSelection() || i < from.line || i > to.line) {
            painter.drawText(x, top + fm.ascent(), text);
            continue;
        }
        // The selected part of the line: a band in the highlight colour, its text drawn
        // in the highlighted-text colour. A selected line break shows as a blank's width.
        const int a = i == from.line ? from.column : 0;
        const int b = i == to.line ? to.column : int(text.size());
        const int left = x + fm.horizontalAdvance(text.left(a));
        const int right = x + fm.horizontalAdvance(text.left(b)) + (i < to.line ? fm.horizontalAdvance(u' ') : 0);
        const QRect band(left, top, right - left, h);
        painter.fillRect(band, palette().color(QPalette::Highlight));
        painter.setClipRegion(QRegion(0, top, viewport()->width(), h).subtracted(band));
        painter.drawText(x, top + fm.ascent(), text);
        painter.setClipRect(band);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawText(x, top + fm.ascent(), text);
        painter.setClipping(false);
        painter.setPen(palette().color(QPalette::Text));
    }
    if (hasFocus() && caretLine_ >= first && caretLine_ < last) {
        const int top = (caretLine_ - first) * h;
        const int cx = x + fm.horizontalAdvance(FromAnsi(lineBytes(caretLine_).left(caretColumn_)));
        painter.drawLine(cx, top, cx, top + h - 1);
    }
}

void TLogMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    QScrollBar *bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    updateScrollRanges();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TLogMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        widest_ = 0;
        for (int i = 0; i < lineCount(); ++i)
            noteWidth(lineBytes(i));
        updateScrollRanges();
    }
}

void TLogMemo::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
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
    const int row = point.y() >= 0 ? point.y() / h : -1 - (-point.y() - 1) / h;
    Pos pos;
    pos.line = std::clamp(verticalScrollBar()->value() + row, 0, lineCount() - 1);
    // The column whose left edge is nearest to the point.
    const QString text = FromAnsi(lineBytes(pos.line));
    const QFontMetrics fm = fontMetrics();
    const int x = point.x() - Margin + horizontalScrollBar()->value();
    pos.column = int(text.size());
    for (int c = 0; c < text.size(); ++c) {
        const int left = fm.horizontalAdvance(text.left(c));
        const int right = fm.horizontalAdvance(text.left(c + 1));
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
    const auto notify = qScopeGuard([&] { notifyCaret(oldCaret, oldAnchor); });
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (lineCount() == 0)
        return;
    setCaret(positionAt(event->position().toPoint()));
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
    setCaret(positionAt(event->position().toPoint()));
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("&Copy"), this, [this] { copy(); })->setEnabled(hasSelection());
    menu->addAction(QStringLiteral("Select &All"), this, [this] { selectAll(); })->setEnabled(lineCount() > 0);
    menu->popup(event->globalPos());
}

void TLogMemo::setLine(int i, const QByteArray &text)
{
    const int start = starts_[size_t(i)];
    const int delta = int(text.size()) - lineLength(i);
    bytes_.replace(start, lineLength(i), text);
    for (size_t k = size_t(i) + 1; k < starts_.size(); ++k)
        starts_[k] += delta;
    noteWidth(text);
}

void TLogMemo::splitLine(int i, int column)
{
    starts_.insert(starts_.begin() + i + 1, starts_[size_t(i)] + column);
}

void TLogMemo::joinWithNext(int i)
{
    starts_.erase(starts_.begin() + i + 1);
    noteWidth(lineBytes(i));
}

void TLogMemo::removeSelection()
{
    if (!hasSelection())
        return;
    // Lines follow one another in the store without separators, so the selection is one
    // run of bytes, and the lines it ends inside become one.
    const Pos from = selectionStart(), to = selectionEnd();
    const int begin = starts_[size_t(from.line)] + from.column;
    const int removed = starts_[size_t(to.line)] + to.column - begin;
    bytes_.remove(begin, removed);
    starts_.erase(starts_.begin() + from.line + 1, starts_.begin() + to.line + 1);
    for (size_t k = size_t(from.line) + 1; k < starts_.size(); ++k)
        starts_[k] -= removed;
    setCaret(from);
    anchor_ = from;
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
            caretColumn_ = lineLength(--caretLine_);
        else if (key == Qt::Key_Right && column < lineLength(line))
            ++caretColumn_;
        else if (key == Qt::Key_Right && line + 1 < lineCount())
            ++caretLine_, caretColumn_ = 0;
        break;
    case Qt::Key_Up:
        caretLine_ = std::max(0, line - 1);
        break;
    case Qt::Key_Down:
        caretLine_ = std::min(lineCount() - 1, line + 1);
        break;
    case Qt::Key_PageUp:
        caretLine_ = std::max(0, line - visibleRows());
        break;
    case Qt::Key_PageDown:
        caretLine_ = std::min(lineCount() - 1, line + visibleRows());
        break;
    case Qt::Key_Home:
        caretColumn_ = 0;
        break;
    case Qt::Key_End:
        caretColumn_ = lineLength(line);
        break;
    default:
        return false;
    }
    caretColumn_ = std::clamp(caretColumn_, 0, lineLength(caretLine_));
    if (!extend)
        anchor_ = caret();
    return true;
}

void TLogMemo::keyPressEvent(QKeyEvent *event)
{
    const Pos oldCaret = caret(), oldAnchor = anchor_;
    if (!QAccessible::isActive()) {
        handleKey(event);
        return;
    }
    // An edit changes the text only from the selection's start, or the character before
    // the caret, to the selection's end, or the character after it.
    const int before = characterCount();
    const int from = std::max(0, offsetOf(selectionStart()) - 1);
    const int to = std::min(before, offsetOf(selectionEnd()) + 1);
    const QString oldText = textBetween(from, to);
    handleKey(event);
    const int grown = characterCount() - before;
    const QString newText = textBetween(from, to + grown);
    if (grown != 0 || newText != oldText) {
        QAccessibleTextUpdateEvent update(this, from, oldText, newText);
        update.setCursorPosition(offsetOf(caret()));
        QAccessible::updateAccessibility(&update);
    }
    notifyCaret(oldCaret, oldAnchor);
}

void TLogMemo::handleKey(QKeyEvent *event)
{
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
    if (lineCount() == 0) {
        if (!printable && !newLine) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        starts_.push_back(0); // typing into an empty memo starts its first line
    }
    caretLine_ = std::clamp(caretLine_, 0, lineCount() - 1);
    caretColumn_ = std::clamp(caretColumn_, 0, lineLength(caretLine_));
    const bool moved = moveCaret(event->key(), event->modifiers() & Qt::ShiftModifier);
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
            splitLine(line, column);
            ++caretLine_, caretColumn_ = 0;
            break;
        case Qt::Key_Backspace:
            if (selected)
                break;
            if (column > 0) {
                QByteArray text = lineBytes(line);
                setLine(line, text.remove(column - 1, 1));
                --caretColumn_;
            } else if (line > 0) {
                caretColumn_ = lineLength(line - 1);
                joinWithNext(--caretLine_);
            }
            break;
        case Qt::Key_Delete:
            if (selected)
                break;
            if (column < lineLength(line)) {
                QByteArray text = lineBytes(line);
                setLine(line, text.remove(column, 1));
            } else if (line + 1 < lineCount()) {
                joinWithNext(line);
            }
            break;
        default: {
            QByteArray text = lineBytes(line);
            const QByteArray bytes = ToAnsi(typed);
            setLine(line, text.insert(column, bytes));
            caretColumn_ += int(bytes.size());
            break;
        }
        }
        anchor_ = caret();
    }
    caretColumn_ = std::clamp(caretColumn_, 0, lineLength(caretLine_));
    updateScrollRanges();
    showCaret();
    viewport()->update();
}

void TLogMemo::showCaret() { showLine(caretLine_); }

void TLogMemo::showLine(int line)
{
    QScrollBar *bar = verticalScrollBar();
    if (line < bar->value())
        bar->setValue(line);
    else if (line >= bar->value() + visibleRows())
        bar->setValue(line - visibleRows() + 1);
}

} // namespace vcl
