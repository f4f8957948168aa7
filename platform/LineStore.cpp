/*
 * Keeps every line's bytes back to back in bytes_, with no separator bytes, and keeps the offset
 * where each line begins in starts_. A line's length is the gap to the next start, or to the end
 * of bytes_ for the last line. Splitting or joining lines therefore only inserts or erases a
 * start. Changing or removing bytes shifts every later start. Whole-text offsets add one '\n' for
 * each earlier line.
 */
#include "LineStore.h"
#include "SysUtils.h"

#include <algorithm>

namespace vcl {

void LineStore::clear()
{
    bytes_.clear();
    // squeeze and shrink_to_fit hand back the capacity that storeBytes counts; clear alone would
    // keep it.
    bytes_.squeeze();
    starts_.clear();
    starts_.shrink_to_fit();
}

int LineStore::lineLength(int i) const
{
    const size_t next = size_t(i) + 1;
    // Example: starts_ {0, 5, 5} over 8 bytes gives lengths 5, 0 and 3.
    const int end = next < starts_.size() ? starts_[next] : int(bytes_.size());
    return end - starts_[size_t(i)];
}

QByteArray LineStore::lineBytes(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    return bytes_.mid(starts_[size_t(i)], lineLength(i));
}

QByteArray LineStore::bytesBetween(Pos from, Pos to) const
{
    QByteArray out;
    // Reserves the bytes between the two places, plus one '\n' for each line crossed.
    out.reserve(starts_[size_t(to.line)] + to.column - starts_[size_t(from.line)] - from.column
                + to.line - from.line);
    for (int i = from.line; i <= to.line; ++i) {
        const int a = i == from.line ? from.column : 0;
        const int b = i == to.line ? to.column : lineLength(i);
        if (i > from.line)
            out += '\n';
        // Takes columns a to b of each line: the first line from from.column, the last line up to
        // to.column, and whole lines between.
        out += QByteArrayView(bytes_.constData() + starts_[size_t(i)] + a, b - a);
    }
    return out;
}

QString LineStore::toPlainText() const
{
    if (lineCount() == 0)
        return {};
    return FromAnsi(bytesBetween({}, {lineCount() - 1, lineLength(lineCount() - 1)}));
}

size_t LineStore::storeBytes() const
{
    return size_t(bytes_.capacity()) + starts_.capacity() * sizeof(int);
}

int LineStore::characterCount() const
{
    // Adds one '\n' between each pair of lines. A store with no lines has no text at all, not one
    // empty line.
    return lineCount() == 0 ? 0 : int(bytes_.size()) + lineCount() - 1;
}

LineStore::Pos LineStore::posAt(int offset) const
{
    if (lineCount() == 0)
        return {};
    offset = std::clamp(offset, 0, characterCount());
    // The last line that begins at or before the offset.
    int lo = 0, hi = lineCount() - 1;
    while (lo < hi) {
        // mid rounds up, so lo = mid always makes progress when hi is lo + 1.
        const int mid = (lo + hi + 1) / 2;
        if (offsetOf({mid, 0}) <= offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    return {lo, std::min(offset - offsetOf({lo, 0}), lineLength(lo))};
}

QString LineStore::textBetween(int from, int to) const
{
    if (lineCount() == 0)
        return {};
    const Pos a = posAt(from), b = posAt(to);
    return a < b ? FromAnsi(bytesBetween(a, b)) : QString();
}

void LineStore::setLine(int i, const QByteArray &text)
{
    const int start = starts_[size_t(i)];
    const int delta = int(text.size()) - lineLength(i);
    bytes_.replace(start, lineLength(i), text);
    for (size_t k = size_t(i) + 1; k < starts_.size(); ++k)
        starts_[k] += delta;
}

void LineStore::splitLine(int i, int column)
{
    // No bytes move: the new line begins column bytes into line i, and line i now ends there.
    starts_.insert(starts_.begin() + i + 1, starts_[size_t(i)] + column);
}

void LineStore::joinWithNext(int i)
{
    // Dropping the next line's start makes its bytes the tail of line i.
    starts_.erase(starts_.begin() + i + 1);
}

void LineStore::removeBetween(Pos from, Pos to)
{
    // Lines follow one another in the store without separators, so the text between two
    // places is one run of bytes.
    const int begin = starts_[size_t(from.line)] + from.column;
    const int removed = starts_[size_t(to.line)] + to.column - begin;
    bytes_.remove(begin, removed);
    // The starts of lines from.line+1 through to.line go, so what is left of to.line joins
    // from.line.
    starts_.erase(starts_.begin() + from.line + 1, starts_.begin() + to.line + 1);
    for (size_t k = size_t(from.line) + 1; k < starts_.size(); ++k)
        starts_[k] -= removed;
}

} // namespace vcl
