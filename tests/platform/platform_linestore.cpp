// The log memo's line store on its own, without a window: lines appended in the code page,
// places as offsets and back, text between places, and the edits typing makes.
#include "LineStore.h"
#include "SysUtils.h"

#include <QtTest>

using vcl::LineStore;
using Pos = LineStore::Pos;

namespace {
// Each line's bytes in hex, so that code-page bytes show as they are held.
QStringList heldLines(const LineStore &store)
{
    QStringList out;
    for (int i = 0; i < store.lineCount(); ++i)
        out << QString::fromLatin1(store.lineBytes(i).toHex(' '));
    return out;
}
// Decodes each line from the code page, so rows can compare readable text where heldLines compares
// bytes.
QStringList textLines(const LineStore &store)
{
    QStringList out;
    for (int i = 0; i < store.lineCount(); ++i)
        out << vcl::FromAnsi(store.lineBytes(i));
    return out;
}
// A store holding these lines (none for an empty list), appended as one text.
LineStore storeOf(const QStringList &lines)
{
    LineStore store;
    if (!lines.isEmpty())
        store.append(vcl::ToAnsi(lines.join(u'\n')));
    return store;
}
// The offsets run a 0, b 1, break 2, the empty line's break 3, c 4, degree sign 5, e 6 and end 7.
// The degree sign is one byte and one character.
const QStringList threeLines{u"ab"_qs, QString(), u"c\u00B0e"_qs}; // "ab\n\nc°e": 7 characters
} // namespace

class LineStoreTest : public QObject {
    Q_OBJECT
private slots:
    // Each append starts a new line, so an empty piece adds one empty line while no append at all
    // leaves no line.
    void appendingSplitsAtLineBreaks_data()
    {
        QTest::addColumn<QStringList>("appended"); // each converted to the code page, then appended
        QTest::addColumn<QStringList>("held");     // each line's bytes in hex
        QTest::addColumn<QString>("plain");
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QString();
        QTest::newRow("one empty piece") << QStringList{""} << QStringList{""} << QString();
        QTest::newRow("a line break inside") << QStringList{"ab\ncd"} << QStringList{"61 62", "63 64"} << "ab\ncd";
        QTest::newRow("line breaks at both ends") << QStringList{"\nx\n"} << QStringList{"", "78", ""} << "\nx\n";
        QTest::newRow("only line breaks") << QStringList{"\n\n"} << QStringList{"", "", ""} << "\n\n";
        QTest::newRow("appends follow one another")
            << QStringList{"ab", "", "c\nd"} << QStringList{"61 62", "", "63", "64"} << "ab\n\nc\nd";
        // The degree sign, euro and Y with diaeresis are each held as one byte of the code page,
        // so bytes and characters stay equal. In the next row each character the code page lacks
        // is held as 3f, a question mark. The character outside the basic plane gives two of them,
        // one per half.
        QTest::newRow("code page letters") << QStringList{u"90\u00B0 \u20AC \u0178"_qs}
                                           << QStringList{"39 30 b0 20 80 20 9f"} << u"90\u00B0 \u20AC \u0178"_qs;
        // A check mark, a character outside the basic plane (two halves), a control
        // character the code page has no place for, a letter beyond it.
        QTest::newRow("what the code page cannot hold") << QStringList{u"\u2713 \U0001F600 \u0080 \u0100"_qs}
                                                        << QStringList{"3f 20 3f 3f 20 3f 20 3f"} << "? ?? ? ?";
    }
    void appendingSplitsAtLineBreaks()
    {
        QFETCH(QStringList, appended);
        QFETCH(QStringList, held);
        QFETCH(QString, plain);
        LineStore store;
        QStringList pieces;
        // The callback gets each line the append creates. Collecting them in hex lets them be
        // compared with the held lines.
        for (const QString &a : appended)
            store.append(vcl::ToAnsi(a), [&](const QByteArray &piece) { pieces << QString::fromLatin1(piece.toHex(' ')); });
        QCOMPARE(heldLines(store), held);
        QCOMPARE(pieces, held); // each new line is handed on once, as held
        QCOMPARE(store.toPlainText(), plain);
        // Characters and bytes count the same because the code page spends one byte per character,
        // and each line break counts as one.
        QCOMPARE(store.characterCount(), int(plain.size()));
        QCOMPARE(store.textBetween(0, store.characterCount()), plain);
        // Every line begins one past the end of the line before and its line break.
        int start = 0;
        // Each line break takes one offset, so the next start is the line's length plus one. For
        // "\nx\n" the starts are 0, 1 and 3.
        for (int i = 0; i < store.lineCount(); ++i) {
            QCOMPARE(store.offsetOf({i, 0}), start);
            QCOMPARE(store.posAt(start), (Pos{i, 0}));
            QCOMPARE(store.lineLength(i), int(store.lineBytes(i).size()));
            start += store.lineLength(i) + 1;
        }
        // Indices outside the lines give an empty array instead of failing.
        QCOMPARE(store.lineBytes(-1), QByteArray());
        QCOMPARE(store.lineBytes(store.lineCount()), QByteArray());

        // Cleared, the store starts over.
        store.clear();
        QCOMPARE(store.lineCount(), 0);
        QCOMPARE(store.characterCount(), 0);
        QCOMPARE(store.toPlainText(), QString());
        store.append("x");
        QCOMPARE(heldLines(store), QStringList{"78"});
        // After clearing, offsets start again at 0, and the place after the single x is offset 1.
        QCOMPARE(store.offsetOf({0, 1}), 1);
    }

    // Rows for posAt and back through offsetOf. An offset outside the text is clamped to its start
    // or end, so the offset found back can differ from the one given.
    void offsetsGivePlacesAndBack_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("back"); // the offset of the place found
        QTest::newRow("the start") << threeLines << 0 << 0 << 0 << 0;
        QTest::newRow("inside the first line") << threeLines << 1 << 0 << 1 << 1;
        QTest::newRow("the first line's end, before its break") << threeLines << 2 << 0 << 2 << 2;
        QTest::newRow("an empty line") << threeLines << 3 << 1 << 0 << 3;
        QTest::newRow("the last line's start") << threeLines << 4 << 2 << 0 << 4;
        QTest::newRow("after a code page letter") << threeLines << 6 << 2 << 2 << 6;
        QTest::newRow("the text's end") << threeLines << 7 << 2 << 3 << 7;
        QTest::newRow("before the text, clamped") << threeLines << -3 << 0 << 0 << 0;
        QTest::newRow("past the text, clamped") << threeLines << 50 << 2 << 3 << 7;
        // An empty store has no line, yet it still answers {0, 0} for any offset, and offset 0 for
        // that place.
        QTest::newRow("an empty store") << QStringList{} << 5 << 0 << 0 << 0;
        QTest::newRow("one empty line") << QStringList{""} << 1 << 0 << 0 << 0;
    }
    // A round trip: the place found for an offset, then the offset of that place.
    void offsetsGivePlacesAndBack()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, offset);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(int, back);
        const LineStore store = storeOf(lines);
        const Pos p = store.posAt(offset);
        QCOMPARE(p, (Pos{line, column}));
        QCOMPARE(store.offsetOf(p), back);
    }

    // textBetween takes a half-open range of offsets, clamped to the text. A range that is empty
    // or runs backwards gives an empty string.
    void textBetweenTwoOffsets_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("text");
        QTest::newRow("within a line") << threeLines << 0 << 1 << "a";
        QTest::newRow("a line with its break") << threeLines << 0 << 3 << "ab\n";
        // Offsets 1 to 5 run from b through both line breaks to c, stopping before the degree
        // sign.
        QTest::newRow("across an empty line") << threeLines << 1 << 5 << "b\n\nc";
        QTest::newRow("a code page letter") << threeLines << 5 << 6 << u"\u00B0"_qs;
        QTest::newRow("the whole text") << threeLines << 0 << 7 << u"ab\n\nc\u00B0e"_qs;
        QTest::newRow("beyond both ends, clamped") << threeLines << -5 << 99 << u"ab\n\nc\u00B0e"_qs;
        QTest::newRow("one place") << threeLines << 3 << 3 << "";
        QTest::newRow("backwards") << threeLines << 5 << 1 << "";
        QTest::newRow("an empty store") << QStringList{} << 0 << 5 << "";
    }
    void textBetweenTwoOffsets()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, text);
        QCOMPARE(storeOf(lines).textBetween(from, to), text);
    }

    // Each edit on "ab", "cd", "ef"; a line appended afterwards must land after the
    // edited lines, so a line start left wrong shows.
    void editsKeepTheLinesInStep_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QList<int>>("at");
        QTest::addColumn<QByteArray>("text"); // for setLine
        QTest::addColumn<QStringList>("after");
        // setLine with a longer line. The z appended afterwards shows whether later lines followed
        // the two extra bytes.
        QTest::newRow("a longer line") << "set" << QList<int>{1} << QByteArray("WXYZ") << QStringList{"ab", "WXYZ", "ef"};
        QTest::newRow("the first line emptied") << "set" << QList<int>{0} << QByteArray() << QStringList{"", "cd", "ef"};
        QTest::newRow("the last line shorter") << "set" << QList<int>{2} << QByteArray("g") << QStringList{"ab", "cd", "g"};
        // splitLine(line, column) breaks the line before that column, so "cd" split at column 1
        // gives "c" and "d".
        QTest::newRow("split inside a line") << "split" << QList<int>{1, 1} << QByteArray() << QStringList{"ab", "c", "d", "ef"};
        QTest::newRow("split at a line's start") << "split" << QList<int>{0, 0} << QByteArray()
                                                 << QStringList{"", "ab", "cd", "ef"};
        QTest::newRow("split at the text's end") << "split" << QList<int>{2, 2} << QByteArray()
                                                 << QStringList{"ab", "cd", "ef", ""};
        // joinWithNext(line) puts the next line onto the end of this one, dropping the break
        // between them.
        QTest::newRow("join the first two") << "join" << QList<int>{0} << QByteArray() << QStringList{"abcd", "ef"};
        QTest::newRow("join the last two") << "join" << QList<int>{1} << QByteArray() << QStringList{"ab", "cdef"};
        // removeBetween takes two places, each a line and a column. Removing from {0, 1} to {0, 2}
        // takes out b.
        QTest::newRow("remove within a line") << "remove" << QList<int>{0, 1, 0, 2} << QByteArray()
                                              << QStringList{"a", "cd", "ef"};
        QTest::newRow("remove a line break") << "remove" << QList<int>{0, 2, 1, 0} << QByteArray()
                                             << QStringList{"abcd", "ef"};
        // From after a to before f removes b, both breaks, "cd" and e, leaving the single line
        // "af".
        QTest::newRow("remove across lines") << "remove" << QList<int>{0, 1, 2, 1} << QByteArray() << QStringList{"af"};
        // Removing everything leaves one empty line, not an empty store.
        QTest::newRow("remove everything") << "remove" << QList<int>{0, 0, 2, 2} << QByteArray() << QStringList{""};
        QTest::newRow("remove nothing") << "remove" << QList<int>{1, 1, 1, 1} << QByteArray()
                                        << QStringList{"ab", "cd", "ef"};
    }
    // at holds the edit's numbers in order: a line, a line and a column, or two places for
    // removeBetween.
    void editsKeepTheLinesInStep()
    {
        QFETCH(QString, edit);
        QFETCH(QList<int>, at);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, after);
        LineStore store = storeOf({"ab", "cd", "ef"});
        if (edit == u"set")
            store.setLine(at[0], text);
        else if (edit == u"split")
            store.splitLine(at[0], at[1]);
        else if (edit == u"join")
            store.joinWithNext(at[0]);
        else
            store.removeBetween({at[0], at[1]}, {at[2], at[3]});
        QCOMPARE(textLines(store), after);
        QCOMPARE(store.toPlainText(), after.join(u'\n'));
        QCOMPARE(store.characterCount(), int(after.join(u'\n').size()));

        // z comes in as a new line after the edited ones. Its offset and the break before it show
        // that line starts kept up with each edit.
        store.append("z");
        QCOMPARE(textLines(store), after + QStringList{"z"});
        const int end = store.characterCount();
        // The offset just before the end is z itself, at column 0 of the last line.
        QCOMPARE(store.posAt(end - 1), (Pos{store.lineCount() - 1, 0}));
        QCOMPARE(store.textBetween(end - 2, end), u"\nz"_qs);
    }
};

QTEST_APPLESS_MAIN(LineStoreTest)
#include "platform_linestore.moc"
