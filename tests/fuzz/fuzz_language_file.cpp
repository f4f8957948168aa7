// The language-file reader both programs use, through a checked file (the panel) and an
// unchecked one (the service program). Any bytes as the file: the file is closed on every
// way out. The input as entries (code, number, text): the file written from them gives
// back, for each code, the last text written for each number, and leaves the other entries
// as they were; padded to the size limit exactly it reads the same, one byte past the
// limit it gives no entry at all.
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "LanguageFile.h"
#include "SysUtils.h"

#include <QFile>
#include <map>
#include <utility>

namespace {

const QString kUnset = QStringLiteral("(unset)");

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Reads code from path through a fresh file; gives whether it raised.
bool Read(const QString &path, const QString &code, vcl::TextFile::Checking checking, LanguageTextTable &texts)
{
    vcl::TextFile file(checking);
    bool raised = false;
    try {
        ReadLanguageFile(file, path, code, texts);
    } catch (const vcl::Exception &) {
        raised = true;
    }
    Check(!file.IsOpen()); // closed on every way out
    return raised;
}

// A text byte of the input as a printable Windows-1252 character (no control character,
// none of the five the code page leaves undefined).
char TextByte(uint8_t b)
{
    if (b < 0x20)
        return char(b + 0x20);
    if (b >= 0x7F && b < 0xA0)
        return char(b + 0x21);
    return char(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList codes = LanguageCodes();
    const QString path = fuzz::WriteInput(QStringLiteral("language.csv"), data, size);
    for (const QString &code : codes)
        for (auto checking : {vcl::TextFile::Checking::Checked, vcl::TextFile::Checking::Unchecked}) {
            LanguageTextTable texts;
            Read(path, code, checking, texts);
        }

    // The round trip: entries of [code, number, length, text...] from the input.
    if (size < 1)
        return 0;
    const bool padded = (data[0] & 0xE0) == 0xE0; // one input in eight: a large file is slow to read
    QByteArray file;
    std::map<std::pair<int, int>, QString> written;
    for (size_t i = 1; i + 3 <= size;) {
        const int code = data[i] % 3, number = data[i + 1] % 100;
        size_t length = data[i + 2] % 101;
        i += 3;
        QByteArray text;
        for (; length > 0 && i < size; --length)
            text += TextByte(data[i++]);
        file += codes[code].toLatin1() + ';' + QByteArray::number(number).rightJustified(2, '0') + ';' + text + "\r\n";
        written[{code, number}] = vcl::FromAnsi(text);
    }
    const qint64 limit = LanguageFileLimits.maxSize;
    if (padded) {
        const QByteArray comment = ";" + QByteArray(77, '-') + "\r\n"; // 80 bytes, no entry
        while (file.size() + comment.size() <= limit)
            file += comment;
        const qint64 gap = limit - file.size(); // under one comment line
        if (gap >= 2)
            file += QByteArray(gap - 2, ';') + "\r\n";
        else if (gap == 1)
            file += ';'; // a last line without its end
    }
    if (file.size() > limit)
        return 0; // more entries than a file may hold
    Check(!padded || file.size() == limit);

    const QString roundTrip = fuzz::WriteInput(QStringLiteral("written.csv"), reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()));
    for (int code = 0; code < 3; ++code)
        for (auto checking : {vcl::TextFile::Checking::Checked, vcl::TextFile::Checking::Unchecked}) {
            if (padded && code != data[0] % 3)
                continue; // at the limit one code is enough
            LanguageTextTable texts;
            texts.fill(kUnset);
            Check(!Read(roundTrip, codes[code], checking, texts));
            for (int n = 0; n < 100; ++n) {
                const auto it = written.find({code, n});
                Check(texts[size_t(n)] == (it == written.end() ? kUnset : it->second));
            }
            Check(texts[100] == kUnset);
        }

    if (padded) { // one byte past the limit: refused whole
        file += ';';
        const QString over = fuzz::WriteInput(QStringLiteral("over.csv"), reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()));
        LanguageTextTable texts;
        texts.fill(kUnset);
        Read(over, codes[0], vcl::TextFile::Checking::Unchecked, texts);
        for (const QString &t : texts)
            Check(t == kUnset);
    }
    return 0;
}
