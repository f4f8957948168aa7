#pragma once
// The log memo's lines, without a window: 8-bit Windows-1252 text held in one byte store
// with where each line begins (a few bytes of bookkeeping a line), so appending costs the
// same for the first line and the twenty-thousandth. A place in the text is a line and a
// column, or an offset into the whole text with the lines joined by '\n' (every byte of
// the code page is one character).
#include <QByteArray>
#include <QString>

#include <compare>
#include <cstddef>
#include <vector>

namespace vcl {

class LineStore {
public:
    // A place between two characters: a line and a column in it.
    struct Pos {
        int line = 0;
        int column = 0;
        auto operator<=>(const Pos &) const = default;
    };

    // Appends text given in the code page as new lines, one for each '\n'-separated piece,
    // and hands each piece to added as it is held.
    template <typename Added>
    void append(const QByteArray &text, Added &&added);
    void append(const QByteArray &text)
    {
        append(text, [](const QByteArray &) {});
    }
    // Removes every line and gives the memory back.
    void clear();

    int lineCount() const { return int(starts_.size()); }
    // Line i (0 .. lineCount()-1) in the code page, exactly as held; empty for any other i.
    QByteArray lineBytes(int i) const;
    // Bytes of line i, which must exist.
    int lineLength(int i) const;
    // The code-page text from one place to a later one, lines joined by '\n'.
    QByteArray bytesBetween(Pos from, Pos to) const;
    // All lines joined by '\n', as Unicode text; empty for an empty store.
    QString toPlainText() const;
    // The bytes the store holds, bookkeeping included.
    size_t storeBytes() const;

    // Places as offsets: the characters of the whole text, the offset of a place, the
    // place of an offset (clamped to the text), and the text between two offsets (empty
    // unless the first is before the second).
    int characterCount() const;
    int offsetOf(Pos p) const { return lineCount() == 0 ? 0 : starts_[size_t(p.line)] + p.line + p.column; }
    Pos posAt(int offset) const;
    QString textBetween(int from, int to) const;

    // Editing: replaces line i by text; splits line i at column; joins line i and the
    // next; removes the text from one place to a later one, the lines it ends inside
    // becoming one.
    void setLine(int i, const QByteArray &text);
    void splitLine(int i, int column);
    void joinWithNext(int i);
    void removeBetween(Pos from, Pos to);

private:
    QByteArray bytes_;        // every line's bytes, one after the other
    std::vector<int> starts_; // where each line begins in bytes_
};

template <typename Added>
void LineStore::append(const QByteArray &text, Added &&added)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype nl = text.indexOf('\n', from);
        const QByteArray piece = text.mid(from, nl < 0 ? -1 : nl - from);
        starts_.push_back(int(bytes_.size()));
        bytes_ += piece;
        added(piece);
        if (nl < 0)
            break;
        from = nl + 1;
    }
}

} // namespace vcl
