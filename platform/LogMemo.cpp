#include "LogMemo.h"
#include "SysUtils.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace vcl {

namespace {
constexpr int Margin = 4; // pixels left of the text, as a plain text edit has
}

TLogMemo::TLogMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    updateScrollRanges();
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

QString TLogMemo::toPlainText() const
{
    QByteArray all;
    all.reserve(bytes_.size() + qsizetype(starts_.size()));
    for (int i = 0; i < lineCount(); ++i) {
        if (i)
            all += '\n';
        all += QByteArrayView(bytes_.constData() + starts_[size_t(i)], lineLength(i));
    }
    return FromAnsi(all);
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
}

void TLogMemo::clear()
{
    bytes_.clear();
    bytes_.squeeze();
    starts_.clear();
    starts_.shrink_to_fit();
    widest_ = 0;
    caretLine_ = caretColumn_ = 0;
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
    for (int i = first; i < last; ++i) {
        const int top = (i - first) * h;
        painter.drawText(x, top + fm.ascent(), FromAnsi(lineBytes(i)));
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

void TLogMemo::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (lineCount() == 0)
        return;
    const QPoint p = event->position().toPoint();
    caretLine_ = std::clamp(verticalScrollBar()->value() + p.y() / lineHeight(), 0, lineCount() - 1);
    // The column whose left edge is nearest to the click.
    const QString text = FromAnsi(lineBytes(caretLine_));
    const QFontMetrics fm = fontMetrics();
    const int x = p.x() - Margin + horizontalScrollBar()->value();
    caretColumn_ = int(text.size());
    for (int c = 0; c < text.size(); ++c) {
        const int left = fm.horizontalAdvance(text.left(c));
        const int right = fm.horizontalAdvance(text.left(c + 1));
        if (x < (left + right) / 2) {
            caretColumn_ = c;
            break;
        }
    }
    viewport()->update();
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

void TLogMemo::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool printable =
        !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (lineCount() == 0) {
        if (!printable && !newLine) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        starts_.push_back(0); // typing into an empty memo starts its first line
    }
    caretLine_ = std::clamp(caretLine_, 0, lineCount() - 1);
    caretColumn_ = std::clamp(caretColumn_, 0, lineLength(caretLine_));
    const int line = caretLine_, column = caretColumn_;
    switch (event->key()) {
    case Qt::Key_Left:
        if (column > 0)
            --caretColumn_;
        else if (line > 0)
            caretColumn_ = lineLength(--caretLine_);
        break;
    case Qt::Key_Right:
        if (column < lineLength(line))
            ++caretColumn_;
        else if (line + 1 < lineCount())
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
    case Qt::Key_Return:
    case Qt::Key_Enter:
        splitLine(line, column);
        ++caretLine_, caretColumn_ = 0;
        break;
    case Qt::Key_Backspace:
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
        if (column < lineLength(line)) {
            QByteArray text = lineBytes(line);
            setLine(line, text.remove(column, 1));
        } else if (line + 1 < lineCount()) {
            joinWithNext(line);
        }
        break;
    default: {
        if (!printable) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        QByteArray text = lineBytes(line);
        const QByteArray bytes = ToAnsi(typed);
        setLine(line, text.insert(column, bytes));
        caretColumn_ += int(bytes.size());
        break;
    }
    }
    caretColumn_ = std::clamp(caretColumn_, 0, lineLength(caretLine_));
    updateScrollRanges();
    showCaret();
    viewport()->update();
}

void TLogMemo::showCaret()
{
    QScrollBar *bar = verticalScrollBar();
    if (caretLine_ < bar->value())
        bar->setValue(caretLine_);
    else if (caretLine_ >= bar->value() + visibleRows())
        bar->setValue(caretLine_ - visibleRows() + 1);
}

} // namespace vcl
