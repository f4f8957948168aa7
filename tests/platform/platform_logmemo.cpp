// The log memo: lines held in the code page, what it shows, what typing does to it,
// selecting and copying.
#include "LogMemo.h"
#include "SysUtils.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using vcl::TLogMemo;

// Each test builds its own memo. Those that use a Window show it, act through simulated mouse and
// keys, then read back bytes, the clipboard, scroll bars, grabbed pixels or the accessibility
// interface.
class LogMemoTest : public QObject {
    Q_OBJECT
private:
    // Gives each line's bytes in hex, as the memo holds them in the code page.
    static QStringList lines(const TLogMemo &memo)
    {
        QStringList out;
        for (int i = 0; i < memo.lineCount(); ++i)
            out << QString::fromLatin1(memo.lineBytes(i).toHex(' '));
        return out;
    }

    // Pixels of the text colour in the viewport's rows top..top+height.
    static int inkIn(TLogMemo &memo, int top, int height)
    {
        // Only pixels of exactly the text colour count, so anti-aliased edges in other shades are
        // left out. The rows are clamped to the grabbed image.
        const QImage image = memo.viewport()->grab().toImage();
        const QColor ink = memo.palette().color(QPalette::Text);
        int n = 0;
        for (int y = std::max(0, top); y < std::min(image.height(), top + height); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, y)) == ink ? 1 : 0;
        return n;
    }

    // Pixels of one colour in the viewport, and how far left and right they reach.
    struct Spread {
        // A value of -1 in left, right, top or bottom means no pixel of the colour was found.
        int count = 0;
        int left = -1;
        int right = -1;
        int top = -1;
        int bottom = -1;
    };
    static Spread colourIn(TLogMemo &memo, const QColor &colour, int top, int height)
    {
        const QImage image = memo.viewport()->grab().toImage();
        Spread s;
        for (int y = std::max(0, top); y < std::min(image.height(), top + height); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == colour) {
                    ++s.count;
                    s.left = s.left < 0 ? x : std::min(s.left, x);
                    s.right = std::max(s.right, x);
                    // Rows are scanned from the top, so the first match fixes top and each later
                    // match moves bottom down.
                    s.top = s.top < 0 ? y : s.top;
                    s.bottom = y;
                }
        return s;
    }

    static constexpr int Margin = 4; // pixels left of the memo's text
    // The highlight colours differ from the blue text and from each other, so a pixel's colour
    // alone tells band, selected letters and ink apart.
    static const QColor &highlight()
    {
        static const QColor c(255, 200, 0);
        return c;
    }
    static const QColor &highlightedText()
    {
        static const QColor c(160, 0, 160);
        return c;
    }

    // The left edge of a column in the viewport, in the middle of its line's row.
    static QPoint at(const TLogMemo &memo, int line, int column)
    {
        // x is the margin plus the width of the line's first columns, decoded from the code page
        // to measure what is drawn. y takes the vertical scroll bar's value as the first line
        // shown.
        const int h = memo.fontMetrics().lineSpacing();
        const QString text = vcl::FromAnsi(memo.lineBytes(line));
        return {Margin + memo.fontMetrics().horizontalAdvance(text.left(column)),
                (line - memo.verticalScrollBar()->value()) * h + h / 2};
    }

    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

    // In the first line, TXD takes columns 20 to 22, 59 takes 24 and 25, and 0E takes 27 and 28,
    // 29 characters in all. The fourth line has the degree sign at column 7 and three code page
    // letters at columns 9 to 11.
    static const QStringList &sample()
    {
        static const QStringList lines{QStringLiteral("16.12.2026 10:35:16 TXD 59 0E"), QStringLiteral("second line"),
                                       QString(), u"fourth \u00B0 \u00E9t\u00E9"_qs};
        return lines;
    }

    // The open context menu, once it shows.
    static QMenu *contextMenu()
    {
        // Waits up to ten seconds for the active popup to be a visible menu. Otherwise it returns
        // null, which the callers' QVERIFY reports.
        QMenu *menu = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            },
            10000);
        return shown ? menu : nullptr;
    }
    static QAction *action(QMenu *menu, const QString &text)
    {
        // The ampersands marking a shortcut letter are dropped before comparing, so "Copy" matches
        // "&Copy".
        for (QAction *a : menu->actions())
            if (a->text().remove(u'&') == text)
                return a;
        return nullptr;
    }

    // A 400 by 200 window holding the memo above a line edit.
    struct Window {
        QWidget window;
        TLogMemo *memo;
        QLineEdit *other;
        Window()
        {
            auto *layout = new QVBoxLayout(&window);
            memo = new TLogMemo;
            layout->addWidget(memo);
            other = new QLineEdit;
            layout->addWidget(other);
            window.resize(400, 200);
            // The text is blue and the highlight and highlighted text take the colours above, so
            // every pixel check knows what to look for.
            QPalette p = memo->palette();
            p.setColor(QPalette::Text, QColor(0, 0, 255));
            p.setColor(QPalette::Highlight, highlight());
            p.setColor(QPalette::HighlightedText, highlightedText());
            memo->setPalette(p);
        }
        // Shown and active, holding the sample lines, with the caret clicked at a line and
        // column; the clipboard holds "before".
        bool showSample(QPoint caret = {})
        {
            // A copy that finds nothing selected leaves this text, and rows expecting no selection
            // name it as the clipboard's content.
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            for (const QString &line : sample())
                memo->appendPlainText(line);
            if (!show())
                return false;
            // The caret point is line then column: x is the line, y is the column.
            QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, at(*memo, caret.x(), caret.y()));
            return QTest::qWaitFor([&] { return memo->hasFocus(); }, 10000);
        }
        // Tests send clicks and keys only after this reports the window active.
        bool show()
        {
            window.show();
            window.activateWindow();
            return QTest::qWaitForWindowActive(&window);
        }
    };

private slots:
    // Each appended text starts a new line and its own breaks split it further. A trailing break
    // leaves an empty last line.
    void appendingKeepsTheCodePageBytes_data()
    {
        QTest::addColumn<QStringList>("appended");
        QTest::addColumn<QStringList>("held"); // each line's bytes in hex
        QTest::addColumn<QString>("plain");
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QString();
        QTest::newRow("one empty line") << QStringList{""} << QStringList{""} << QString();
        QTest::newRow("two lines") << QStringList{"ab", "c"} << QStringList{"61 62", "63"} << "ab\nc";
        QTest::newRow("a line break inside") << QStringList{"a\nb"} << QStringList{"61", "62"} << "a\nb";
        QTest::newRow("a trailing line break") << QStringList{"a\n"} << QStringList{"61", ""} << "a\n";
        QTest::newRow("code page letters") << QStringList{u"90\u00B0 \u20AC"_qs} << QStringList{"39 30 b0 20 80"}
                                           << u"90\u00B0 \u20AC"_qs;
        // The check mark has no place in the code page and is held as 3f, a question mark.
        QTest::newRow("what the code page cannot hold") << QStringList{u"\u2713"_qs} << QStringList{"3f"} << "?";
    }
    void appendingKeepsTheCodePageBytes()
    {
        QFETCH(QStringList, appended);
        QFETCH(QStringList, held);
        QFETCH(QString, plain);
        TLogMemo memo;
        // Each text goes in through appendPlainText, converted to the code page.
        for (const QString &a : appended)
            memo.appendPlainText(a);
        QCOMPARE(lines(memo), held);
        QCOMPARE(memo.toPlainText(), plain);
        // Clearing leaves no line at all, not one empty line.
        memo.clear();
        QCOMPARE(memo.lineCount(), 0);
        QCOMPARE(memo.toPlainText(), QString());
    }

    void theStoreCostsTheSameForEveryLine()
    {
        // A logged frame is about 50 characters: well under a hundred bytes a line held,
        // the same for the first ten thousand lines and the second.
        TLogMemo memo;
        // The line is 47 bytes. At under 100 bytes a line, 20000 lines must keep the store below
        // 2000000 bytes.
        const QByteArray line = "16.12.2026 10:35:16 TXD 59 0E 00 00 01 00 00 0D";
        for (int i = 0; i < 10000; ++i)
            memo.appendAnsiLine(line);
        const size_t first = memo.storeBytes();
        for (int i = 0; i < 10000; ++i)
            memo.appendAnsiLine(line);
        const size_t both = memo.storeBytes();
        QVERIFY2(both < 20000 * 100, qPrintable(QString::number(both)));
        QVERIFY2(first < 10000 * 100, qPrintable(QString::number(first)));
        memo.clear();
        // After clearing, storeBytes falls below 1000, so the store does not keep the space of the
        // lines it held.
        QVERIFY(memo.storeBytes() < 1000);
    }

    // 500 lines overflow the 200-pixel window, so the view must scroll.
    void theNewestLineIsDrawnAndScrollingShowsTheFirst()
    {
        Window w;
        QVERIFY(w.show());
        for (int i = 0; i < 500; ++i)
            w.memo->appendPlainText(i == 0 ? QStringLiteral("IIIIIIIIIIIIIIIIIIIIIIII") : QStringLiteral("line %1").arg(i));
        TLogMemo &memo = *w.memo;
        QScrollBar *bar = memo.verticalScrollBar();
        // Appending keeps the view at the bottom, where the newest line is.
        QTRY_COMPARE(bar->value(), bar->maximum());
        QVERIFY(bar->maximum() > 0);
        const int h = memo.fontMetrics().lineSpacing();
        // Counts full rows only; a partly visible row at the bottom does not count.
        const int rows = memo.viewport()->height() / h;
        // The last line is in the bottom full row, with ink; below the last line none.
        QTRY_VERIFY(inkIn(memo, (rows - 1) * h, h) > 0);
        // Nothing is drawn below the last full row, so the last line is never left half shown.
        QCOMPARE(inkIn(memo, rows * h, memo.viewport()->height()), 0);

        // A click in the view and Page Up until the top, as a person scrolls back: the
        // first line's long row of "I" is drawn in the top row.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, QPoint(2, h / 2));
        QTRY_VERIFY(memo.hasFocus());
        // At most 600 presses, more than 500 lines need. A view that never reaches the top then
        // fails instead of hanging.
        for (int i = 0; i < 600 && bar->value() > 0; ++i)
            QTest::keyClick(&memo, Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(memo.caretLine(), 0);
        QTRY_VERIFY(inkIn(memo, 0, h) > inkIn(memo, h, h));
        // A line appended while the view is scrolled back leaves it where it is.
        memo.appendPlainText(QStringLiteral("late"));
        QCOMPARE(bar->value(), 0);
    }

    // The view scrolls sideways as far as the widest line reaches once the lines are in; a
    // key pressed right after an append finds that line's width already, and a cleared
    // memo scrolls no more.
    void theWidestLineSetsHowFarTheViewScrollsSideways()
    {
        Window w;
        QVERIFY(w.show());
        TLogMemo &memo = *w.memo;
        QScrollBar *bar = memo.horizontalScrollBar();
        // How far the scroll bar can go: the widest line's width plus the margin on each side,
        // less the viewport's width, or 0 when it fits.
        const auto reach = [&](const QString &widest) {
            return std::max(0, memo.fontMetrics().horizontalAdvance(widest) + 2 * Margin - memo.viewport()->width());
        };
        // 120 and 200 W's; the wider one is appended later, after the memo has focus.
        const QString wide(120, u'W'), wider(200, u'W');
        memo.appendPlainText(QStringLiteral("short"));
        // The wide line sits between two short ones in one append. The maximum must therefore come
        // from the widest line, not the last.
        memo.appendPlainText(wide + QStringLiteral("\nshort"));
        QTRY_COMPARE(bar->maximum(), reach(wide));
        QVERIFY(bar->maximum() > 0);

        // A click on the first line gives the memo focus, so it receives keys.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at(memo, 0, 0));
        QTRY_VERIFY(memo.hasFocus());
        memo.appendPlainText(wider);
        QTest::keyClick(&memo, Qt::Key_End);
        // Compared at once, not retried: the key is handled straight after the append, and the
        // maximum must already count the wider line.
        QCOMPARE(bar->maximum(), reach(wider));

        memo.clear();
        // With no lines left, the maximum goes back to 0.
        QTRY_COMPARE(bar->maximum(), 0);
    }

    void typingEditsTheLines()
    {
        Window w;
        QVERIFY(w.show());
        TLogMemo &memo = *w.memo;
        memo.appendPlainText(QStringLiteral("abc"));
        memo.appendPlainText(QStringLiteral("def"));
        // A click at the start of the first line places the caret there.
        const int h = memo.fontMetrics().lineSpacing();
        // x = 2 is inside the 4-pixel margin, left of the first character, so the caret lands at
        // column 0.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, QPoint(2, h / 2));
        QTRY_VERIFY(memo.hasFocus());
        QCOMPARE(memo.caretLine(), 0);
        QCOMPARE(memo.caretColumn(), 0);

        QTest::keyClicks(&memo, QStringLiteral("x\u00B0"));
        QCOMPARE(memo.toPlainText(), u"x\u00B0abc\ndef"_qs);
        // The literal is split so the hex escape ends at B0. Written as one string, the escape
        // would swallow the letters abc that follow, since they are hex digits.
        QCOMPARE(memo.lineBytes(0), QByteArray("x\xB0" "abc"));
        QTest::keyClick(&memo, Qt::Key_End);
        // End puts the caret after c, and Backspace removes c.
        QTest::keyClick(&memo, Qt::Key_Backspace);
        QCOMPARE(memo.toPlainText(), u"x\u00B0ab\ndef"_qs);
        // Left moves before b, and Return splits "x°ab" into "x°a" and "b", with the caret on the
        // new line.
        QTest::keyClick(&memo, Qt::Key_Left);
        QTest::keyClick(&memo, Qt::Key_Return);
        QCOMPARE(memo.toPlainText(), u"x\u00B0a\nb\ndef"_qs);
        QCOMPARE(memo.caretLine(), 1);
        QTest::keyClick(&memo, Qt::Key_Backspace); // joins the line with the one above
        QCOMPARE(memo.toPlainText(), u"x\u00B0ab\ndef"_qs);
        QTest::keyClick(&memo, Qt::Key_End);
        QTest::keyClick(&memo, Qt::Key_Delete); // joins the next line
        QCOMPARE(memo.toPlainText(), u"x\u00B0abdef"_qs);
        QTest::keyClick(&memo, Qt::Key_Home);
        // Home then Delete removes the first character, x, leaving the degree sign as the line's
        // first byte.
        QTest::keyClick(&memo, Qt::Key_Delete);
        QCOMPARE(memo.toPlainText(), u"\u00B0abdef"_qs);
        QCOMPARE(memo.lineCount(), 1);

        // Moving about in an empty memo leaves it empty; typing into it starts its first line.
        memo.clear();
        // Neither a caret key nor a lone modifier creates a line in an empty memo.
        QTest::keyClick(&memo, Qt::Key_Down);
        QTest::keyClick(&memo, Qt::Key_Shift);
        QCOMPARE(memo.lineCount(), 0);
        QTest::keyClicks(&memo, QStringLiteral("new"));
        QCOMPARE(memo.toPlainText(), QStringLiteral("new"));
        QCOMPARE(memo.lineCount(), 1);
    }

    // Where the mouse is pressed and released, a column of -1 being far right of the line.
    void draggingSelectsAndCtrlCCopies_data()
    {
        // Points hold the line in x and the column in y, as the at helper takes them.
        QTest::addColumn<QPoint>("from"); // line, column
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("copied");
        QTest::newRow("within a line") << QPoint(0, 20) << QPoint(0, 23) << "TXD";
        QTest::newRow("backwards") << QPoint(0, 23) << QPoint(0, 20) << "TXD";
        QTest::newRow("across a line break") << QPoint(0, 27) << QPoint(1, 6) << "0E\nsecond";
        QTest::newRow("over an empty line") << QPoint(1, 7) << QPoint(3, 6) << "line\n\nfourth";
        QTest::newRow("a code page letter") << QPoint(3, 7) << QPoint(3, 8) << u"\u00B0"_qs;
        QTest::newRow("past the end of the line") << QPoint(1, 0) << QPoint(1, -1) << "second line";
        QTest::newRow("below the last line") << QPoint(3, 0) << QPoint(5, 0) << sample().at(3);
        // No drag means no selection, so Ctrl+C leaves the clipboard as showSample set it.
        QTest::newRow("pressed and released in one place") << QPoint(0, 5) << QPoint(0, 5) << "before";
    }
    void draggingSelectsAndCtrlCCopies()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QString, copied);
        Window w;
        QVERIFY(w.showSample());
        TLogMemo &memo = *w.memo;
        const int h = memo.fontMetrics().lineSpacing();
        // A negative column, or a line past the last, maps near the viewport's right edge on that
        // line's row, beyond any text. Rows are counted from the top because the sample is not
        // scrolled.
        const auto point = [&](QPoint p) {
            if (p.y() < 0 || p.x() >= memo.lineCount())
                return QPoint(memo.viewport()->width() - 2, p.x() * h + h / 2);
            return at(memo, p.x(), p.y());
        };
        QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, point(from));
        // A move to the halfway point before the last one, so the memo sees the drag pass between
        // the two ends.
        QTest::mouseMove(memo.viewport(), (point(from) + point(to)) / 2);
        QTest::mouseMove(memo.viewport(), point(to));
        QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, point(to));
        // Ctrl+C goes to the memo, and the clipboard is compared with retries.
        QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(clipboard(), copied);
    }

    void shiftWithCaretKeysSelects_data()
    {
        QTest::addColumn<QPoint>("caret"); // line, column clicked first
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("copied");
        // From column 20, three Shift+Right presses select columns 20 to 22.
        QTest::newRow("Shift+Right") << QPoint(0, 20) << QKeySequence("Shift+Right, Shift+Right, Shift+Right") << "TXD";
        QTest::newRow("Shift+Left") << QPoint(0, 23) << QKeySequence("Shift+Left, Shift+Left") << "XD";
        QTest::newRow("Shift+Right over a line break") << QPoint(0, 27) << QKeySequence("Shift+End, Shift+Right")
                                                       << "0E\n";
        QTest::newRow("Shift+End") << QPoint(0, 24) << QKeySequence("Shift+End") << "59 0E";
        QTest::newRow("Shift+Home") << QPoint(0, 10) << QKeySequence("Shift+Home") << "16.12.2026";
        // Shift+Down from column 27 lands at the end of the 11-character second line, since the
        // column is past its end.
        QTest::newRow("Shift+Down") << QPoint(0, 27) << QKeySequence("Shift+Down") << "0E\nsecond line";
        QTest::newRow("Shift+Up") << QPoint(1, 6) << QKeySequence("Shift+Up")
                                  << "2026 10:35:16 TXD 59 0E\nsecond";
        QTest::newRow("Shift+PgDn") << QPoint(1, 0) << QKeySequence("Shift+PgDown") << "second line\n\n";
        // From column 3 of the last line, Shift+PgUp goes to column 3 of the first, keeping the
        // column.
        QTest::newRow("Shift+PgUp") << QPoint(3, 3) << QKeySequence("Shift+PgUp")
                                    << "12.2026 10:35:16 TXD 59 0E\nsecond line\n\nfou";
        QTest::newRow("Ctrl+A") << QPoint(1, 3) << QKeySequence("Ctrl+A") << sample().join(u'\n');
        // With a selection, Left puts the caret at the selection's start, column 20, without
        // moving further. Shift+Right then selects T.
        QTest::newRow("Left leaves the selection at its start")
            << QPoint(0, 20) << QKeySequence("Shift+Right, Shift+Right, Left, Shift+Right") << "T";
        // Right puts the caret at the selection's end, column 22, so Shift+Right then selects D.
        QTest::newRow("Right leaves it at its end")
            << QPoint(0, 20) << QKeySequence("Shift+Right, Shift+Right, Right, Shift+Right") << "D";
        // An empty selection copies nothing, so the clipboard keeps "before".
        QTest::newRow("back to where it began") << QPoint(0, 20) << QKeySequence("Shift+Right, Shift+Left")
                                                << "before";
        QTest::newRow("a key without Shift ends it") << QPoint(0, 20) << QKeySequence("Shift+Right, Down")
                                                     << "before";
    }
    void shiftWithCaretKeysSelects()
    {
        QFETCH(QPoint, caret);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, copied);
        Window w;
        QVERIFY(w.showSample(caret));
        TLogMemo &memo = *w.memo;
        QTest::keySequence(&memo, keys);
        QTest::keyClick(&memo, Qt::Key_Shift); // a modifier alone keeps the selection
        QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(clipboard(), copied);
        QCOMPARE(memo.toPlainText(), sample().join(u'\n')); // selecting and copying change nothing
    }

    void aDoubleClickSelectsAWord_data()
    {
        QTest::addColumn<QPoint>("clicked"); // line, column of the character clicked
        QTest::addColumn<QString>("copied");
        // Column 21 is the X inside TXD, and the word runs between the spaces around it.
        QTest::newRow("a word") << QPoint(0, 21) << "TXD";
        QTest::newRow("the first") << QPoint(0, 0) << "16";
        QTest::newRow("the last") << QPoint(0, 28) << "0E";
        // Column 10 is the t between two é, which count as letters of the word.
        QTest::newRow("code page letters") << QPoint(3, 10) << u"\u00E9t\u00E9"_qs;
        // The degree sign at column 7 is no word, so nothing is selected and the clipboard keeps
        // "before".
        QTest::newRow("a sign") << QPoint(3, 7) << "before";
        QTest::newRow("an empty line") << QPoint(2, 0) << "before";
    }
    void aDoubleClickSelectsAWord()
    {
        QFETCH(QPoint, clicked);
        QFETCH(QString, copied);
        Window w;
        QVERIFY(w.showSample());
        TLogMemo &memo = *w.memo;
        // One pixel right of the character's left edge, so the click falls on that character and
        // not on its boundary with the one before.
        const QPoint p = at(memo, clicked.x(), clicked.y()) + QPoint(1, 0);
        // A single click first, then a double click, as a window system delivers them.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, p);
        QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(clipboard(), copied);
    }

    void aShiftClickExtendsTheSelection()
    {
        Window w;
        QVERIFY(w.showSample());
        TLogMemo &memo = *w.memo;
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at(memo, 0, 24));
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(memo, 1, 6));
        QCOMPARE(memo.selectedText(), QStringLiteral("59 0E\nsecond"));
        // The anchor stays at column 24, so a Shift+click before it selects backwards over columns
        // 20 to 23.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(memo, 0, 20));
        QCOMPARE(memo.selectedText(), QStringLiteral("TXD "));
        // A click without Shift drops the selection.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at(memo, 0, 20));
        QCOMPARE(memo.selectedText(), QString());
    }

    // Keys that select, then keys that edit, and what the memo then holds.
    void typingReplacesTheSelection_data()
    {
        QTest::addColumn<QPoint>("caret");
        QTest::addColumn<QKeySequence>("select");
        QTest::addColumn<QString>("typed"); // text typed, or one of "<BS>", "<Del>", "<Ret>"
        QTest::addColumn<QString>("held");
        QTest::addColumn<QPoint>("caretAfter"); // line, column
        // The sample joined with breaks. Each row's expected text is this with one piece replaced.
        const QString s = sample().join(u'\n');
        // Typing R replaces the selected TXD, then X and D are typed normally. The caret ends
        // after them at column 23.
        QTest::newRow("a letter") << QPoint(0, 20) << QKeySequence("Shift+Right, Shift+Right, Shift+Right") << "RXD"
                                  << QString(s).replace("TXD", "RXD") << QPoint(0, 23);
        QTest::newRow("a code page letter") << QPoint(0, 20) << QKeySequence("Shift+End") << u"\u00B0"_qs
                                            << QString(s).replace("TXD 59 0E", u"\u00B0"_qs) << QPoint(0, 21);
        QTest::newRow("Backspace across a line break")
            << QPoint(0, 27) << QKeySequence("Shift+Down, Shift+Home, Shift+Right") << "<BS>"
            << QString(s).replace("0E\ns", "") << QPoint(0, 27);
        QTest::newRow("Delete over an empty line") << QPoint(1, 6) << QKeySequence("Shift+Down, Shift+Down, Shift+Home")
                                                   << "<Del>" << QString(s).replace(" line\n\n", "") << QPoint(1, 6);
        // Return replaces the selected space with a line break, leaving the caret at the start of
        // the new line.
        QTest::newRow("Return") << QPoint(1, 6) << QKeySequence("Shift+Right") << "<Ret>"
                                << QString(s).replace("second line", "second\nline") << QPoint(2, 0);
        // Typing over everything leaves one line, "x", with the caret after it.
        QTest::newRow("all of it") << QPoint(1, 2) << QKeySequence("Ctrl+A") << "x" << "x" << QPoint(0, 1);
        QTest::newRow("all of it, Delete") << QPoint(1, 2) << QKeySequence("Ctrl+A") << "<Del>" << QString()
                                           << QPoint(0, 0);
        QTest::newRow("backwards") << QPoint(1, 6) << QKeySequence("Shift+Up, Shift+End") << "<BS>"
                                   << QString(s).replace("\nsecond", "") << QPoint(0, 29);
    }
    void typingReplacesTheSelection()
    {
        QFETCH(QPoint, caret);
        QFETCH(QKeySequence, select);
        QFETCH(QString, typed);
        QFETCH(QString, held);
        QFETCH(QPoint, caretAfter);
        Window w;
        QVERIFY(w.showSample(caret));
        TLogMemo &memo = *w.memo;
        QTest::keySequence(&memo, select);
        // Checks that the keys did select something, so a row cannot pass with nothing replaced.
        QVERIFY(!memo.selectedText().isEmpty());
        if (typed == "<BS>")
            QTest::keyClick(&memo, Qt::Key_Backspace);
        else if (typed == "<Del>")
            QTest::keyClick(&memo, Qt::Key_Delete);
        else if (typed == "<Ret>")
            QTest::keyClick(&memo, Qt::Key_Return);
        else
            QTest::keyClicks(&memo, typed);
        // After the edit, checks the held text, the caret as line and column, and that no
        // selection remains.
        QCOMPARE(memo.toPlainText(), held);
        QCOMPARE(QPoint(memo.caretLine(), memo.caretColumn()), caretAfter);
        QCOMPARE(memo.selectedText(), QString());
        // The lines are held in the code page as before.
        for (int i = 0; i < memo.lineCount(); ++i)
            QCOMPARE(vcl::FromAnsi(memo.lineBytes(i)), held.split(u'\n').value(i));
    }

    void theSelectionIsDrawnInTheHighlightColours()
    {
        Window w;
        QVERIFY(w.showSample());
        TLogMemo &memo = *w.memo;
        const int h = memo.fontMetrics().lineSpacing();
        // Before any selection, no pixel has the highlight colour.
        QCOMPARE(colourIn(memo, highlight(), 0, memo.viewport()->height()).count, 0);

        // "TXD" on the first line: a band from its left edge to its right, its letters in
        // the highlighted-text colour, none in the text colour; the rest of the line as before.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at(memo, 0, 20));
        QTest::keySequence(&memo, QKeySequence("Shift+Right, Shift+Right, Shift+Right"));
        // The band should run from column 20's left edge to just before column 23's.
        const int left = at(memo, 0, 20).x(), right = at(memo, 0, 23).x();
        QTRY_VERIFY(colourIn(memo, highlight(), 0, h).count > 0);
        const Spread band = colourIn(memo, highlight(), 0, h);
        QCOMPARE(band.left, left);
        // right is the left edge of column 23, so the band's last pixel is the one before it.
        QCOMPARE(band.right, right - 1);
        QCOMPARE(band.top, 0);
        // The band fills the line's full height, rows 0 to h - 1.
        QCOMPARE(band.bottom, h - 1);
        const Spread letters = colourIn(memo, highlightedText(), 0, h);
        QVERIFY(letters.count > 0);
        QVERIFY(letters.left >= left && letters.right < right);
        const Spread ink = colourIn(memo, memo.palette().color(QPalette::Text), 0, h);
        // Text colour appears on both sides of the band, so the rest of the line is drawn as
        // before.
        QVERIFY(ink.left < left && ink.right >= right);
        QImage image = memo.viewport()->grab().toImage();
        for (int y = 0; y < h; ++y)
            for (int x = left; x < right; ++x)
                QVERIFY(QColor(image.pixel(x, y)) != memo.palette().color(QPalette::Text));
        // No band appears in the rows below the first line.
        QCOMPARE(colourIn(memo, highlight(), h, memo.viewport()->height()).count, 0);

        // From the second line to the fourth: the empty line between shows a selected break.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at(memo, 1, 7));
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(memo, 3, 3));
        QTRY_VERIFY(colourIn(memo, highlight(), 2 * h, h).count > 0);
        // On the empty line, the band starts at the margin, where the selected break is drawn.
        QCOMPARE(colourIn(memo, highlight(), 2 * h, h).left, Margin);
        QCOMPARE(colourIn(memo, highlight(), 3 * h, h).right, at(memo, 3, 3).x() - 1);
        QCOMPARE(colourIn(memo, highlight(), 0, h).count, 0);

        // A click without Shift ends the selection; nothing is highlighted.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at(memo, 0, 0));
        QTRY_COMPARE(colourIn(memo, highlight(), 0, memo.viewport()->height()).count, 0);
        QCOMPARE(colourIn(memo, highlightedText(), 0, memo.viewport()->height()).count, 0);
    }

    void draggingPastTheBottomScrollsOn()
    {
        Window w;
        // The 300 lines are appended before the window shows.
        for (int i = 0; i < 300; ++i)
            w.memo->appendPlainText(QStringLiteral("line %1").arg(i));
        QVERIFY(w.show());
        TLogMemo &memo = *w.memo;
        QScrollBar *bar = memo.verticalScrollBar();
        // A bounded number of PageUp presses to reach the top.
        for (int i = 0; i < 600 && bar->value() > 0; ++i)
            QTest::keyClick(&memo, Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);
        // Pressed at the start of the first line, which becomes the drag's anchor.
        QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, at(memo, 0, 0));
        // A point 5 pixels below the viewport.
        const QPoint below(10, memo.viewport()->height() + 5);
        // The moves alternate one pixel sideways, so each comes at a new position while held below
        // the bottom.
        for (int i = 0; i < 20; ++i)
            QTest::mouseMove(memo.viewport(), below + QPoint(i % 2, 0));
        QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, below);
        QVERIFY(bar->value() > 0);
        // The caret ends on the last full row shown: the first line shown plus the number of full
        // rows, less one.
        QCOMPARE(memo.caretLine(), bar->value() + memo.viewport()->height() / memo.fontMetrics().lineSpacing() - 1);
        QVERIFY(memo.selectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
        QCOMPARE(memo.selectedText().count(u'\n'), memo.caretLine());
    }

    // A screen reader reads the memo through Qt's accessibility interface, as it reads a
    // plain text edit: every line, the caret and the selection, and it can move them.
    void assistiveTechnologyReadsLinesCaretAndSelection()
    {
        Window w;
        QVERIFY(w.showSample({1, 3}));
        TLogMemo &memo = *w.memo;
        // The interface Qt's accessibility layer gives for the memo widget.
        QAccessibleInterface *memoAccess = QAccessible::queryAccessibleInterface(&memo);
        QVERIFY(memoAccess);
        // Role and state as a plain text edit reports them: editable, multi-line and focused.
        QCOMPARE(memoAccess->role(), QAccessible::EditableText);
        QVERIFY(memoAccess->state().multiLine);
        QVERIFY(memoAccess->state().focused);
        QAccessibleTextInterface *text = memoAccess->textInterface();
        QVERIFY(text);

        const QString all = sample().join(u'\n');
        // Offsets count each line break as one, as in the joined text.
        QCOMPARE(text->characterCount(), all.size());
        QCOMPARE(text->text(0, text->characterCount()), all);
        QCOMPARE(memoAccess->text(QAccessible::Value), sample()[1]); // its value: the caret's line
        QCOMPARE(text->text(all.indexOf(u'\u00B0'), all.indexOf(u'\u00B0') + 1), u"\u00B0"_qs); // one character

        // Line by line, as a reader walks them; each with its line break but the last.
        QStringList read;
        int offset = 0;
        for (int i = 0; i < sample().size(); ++i) {
            int start = -1, end = -1;
            // Each line's end is the next line's start, so walking the offsets visits every line
            // once.
            read << text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
            QCOMPARE(start, offset);
            offset = end;
        }
        QCOMPARE(offset, all.size());
        QCOMPARE(read, (QStringList{sample()[0] + '\n', sample()[1] + '\n', "\n", sample()[3]}));
        // The second line starts at offset 30: the first line's 29 characters plus its break.
        const int second = int(sample()[0].size()) + 1;
        int start = -1, end = -1;
        // At offset 34, inside "second line", the line before is the first with its break. The
        // line after is the empty line, read as its break.
        QCOMPARE(text->textBeforeOffset(second + 4, QAccessible::LineBoundary, &start, &end), sample()[0] + '\n');
        QCOMPARE(start, 0);
        QCOMPARE(text->textAfterOffset(second + 4, QAccessible::LineBoundary, &start, &end), u"\n"_qs);
        // Nothing follows the end of the text.
        QCOMPARE(text->textAfterOffset(all.size(), QAccessible::LineBoundary, &start, &end), QString());

        // The caret where the click put it, then where the keys move it.
        QCOMPARE(text->cursorPosition(), second + 3);
        QCOMPARE(text->selectionCount(), 0);
        // End moves the caret from 33, where the click put it, to 41, after the second line's 11
        // characters.
        QTest::keyClick(&memo, Qt::Key_End);
        QCOMPARE(text->cursorPosition(), second + int(sample()[1].size()));
        // Shift+Up moves the caret to column 11 of the first line, offset 11. The selection runs
        // from 11 to 41, with the caret at its start.
        QTest::keyClick(&memo, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(text->text(start, end), memo.selectedText());
        QCOMPARE(text->text(start, end), sample()[0].mid(sample()[1].size()) + '\n' + sample()[1]);
        QCOMPARE(text->cursorPosition(), start);

        // Moved through the interface, the memo's caret and selection follow.
        text->setSelection(0, 0, 10);
        // setSelection(0, 0, 10) selected offsets 0 to 10, the first ten characters of the first
        // line.
        QCOMPARE(memo.selectedText(), u"16.12.2026"_qs);
        text->setCursorPosition(all.size());
        QCOMPARE(text->selectionCount(), 0);
        QCOMPARE(memo.caretLine(), 3);
        QCOMPARE(memo.caretColumn(), sample()[3].size());

        // Where a character is drawn, and back.
        const QRect cell = text->characterRect(5);
        QVERIFY(cell.width() > 0);
        // A point left of the character's centre but inside its cell maps back to offset 5.
        QCOMPARE(text->offsetAtPoint(cell.center() - QPoint(cell.width() / 4, 0)), 5);

        // Lines added later and typed text are read as well.
        memo.appendPlainText(QStringLiteral("RXD 59 0E"));
        // An offset at the end of the text reads the newly appended last line, and start becomes
        // its first offset.
        QCOMPARE(text->textAtOffset(text->characterCount(), QAccessible::LineBoundary, &start, &end),
                 u"RXD 59 0E"_qs);
        // The line before the new one is the former last line, which now ends with a break.
        QCOMPARE(text->textBeforeOffset(start, QAccessible::LineBoundary, &start, &end), sample()[3] + '\n');
        // The caret is still at the end of the former last line, so "ok" is typed there, before
        // that line's new break.
        QTest::keyClicks(&memo, "ok");
        QCOMPARE(text->text(all.size() - 2, all.size() + 3), sample()[3].right(2) + "ok\n");
    }

    // A reader asks for pieces of a long log often: each answer costs what it holds, not
    // what the whole log holds. Words and characters are found in the lines around them.
    void assistiveTechnologyReadsALongLogByThePiece()
    {
        TLogMemo memo;
        // 200000 lines go in with one append. The last break is cut so that no empty line follows.
        constexpr int kLines = 200000;
        QByteArray block;
        for (int i = 0; i < kLines; ++i)
            block += "16.12.2026 10:15:" + QByteArray::number(i % 60) + " TXD 49 02 0D line " + QByteArray::number(i) + '\n';
        block.chop(1);
        memo.appendAnsiLine(block);
        QCOMPARE(memo.lineCount(), kLines);
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&memo);
        QAccessibleTextInterface *text = access->textInterface();
        QVERIFY(text);
        const int count = text->characterCount();
        // The text is all ASCII, one character per byte, so the count equals the bytes appended.
        QCOMPARE(count, int(block.size()));

        // lineStart is the start of the line holding the middle byte, and lineEnd is the offset of
        // its break.
        const int lineStart = int(block.lastIndexOf('\n', block.size() / 2)) + 1;
        const int lineEnd = int(block.indexOf('\n', lineStart));
        const QString middle = QString::fromLatin1(block.mid(lineStart, lineEnd - lineStart));
        int start = -1, end = -1;
        QCOMPARE(text->textAtOffset(lineStart + 3, QAccessible::LineBoundary, &start, &end), middle + '\n');
        QCOMPARE(start, lineStart);
        // The last word of a line, the first of the next, one character, a paragraph.
        QCOMPARE(text->textAtOffset(lineEnd - 1, QAccessible::WordBoundary, &start, &end),
                 middle.section(u' ', -1));
        // The last word, the line's number, ends at the break.
        QCOMPARE(end, lineEnd);
        // At the next line's first offset, the word runs to the first space, dots included.
        QCOMPARE(text->textAtOffset(lineEnd + 1, QAccessible::WordBoundary, &start, &end), u"16.12.2026"_qs);
        QCOMPARE(start, lineEnd + 1);
        // lineStart - 1 is the previous line's break, so lineStart - 2 is its last character, and
        // before is where its last word starts.
        const int before = int(block.lastIndexOf(' ', lineStart - 2)) + 1;
        QCOMPARE(text->textAtOffset(lineStart - 2, QAccessible::WordBoundary, &start, &end),
                 QString::fromLatin1(block.mid(before, lineStart - 1 - before)));
        QCOMPARE(start, before);
        QCOMPARE(text->textAtOffset(lineStart, QAccessible::CharBoundary, &start, &end), u"1"_qs);
        QCOMPARE(start, lineStart);
        // A paragraph here is one line, trimmed to drop any break the answer carries.
        QCOMPARE(text->textAtOffset(lineStart + 2, QAccessible::ParagraphBoundary, &start, &end).trimmed(), middle);
        text->setCursorPosition(lineStart + 4);
        QCOMPARE(text->cursorPosition(), lineStart + 4);
        // The value is the caret's line, as in the short memo.
        QCOMPARE(access->text(QAccessible::Value), middle);

        // Many answers at offsets all over the log, each within a few milliseconds.
        constexpr int kAsks = 200;
        QElapsedTimer clock;
        clock.start();
        qint64 chars = 0;
        for (int k = 0; k < kAsks; ++k) {
            // Two large multipliers, taken modulo the count in 64 bits, scatter the offsets over
            // the log; k = 0 gives offset 0.
            const int at = int((qint64(k) * 7919 * 104729) % count);
            // A range of 400 characters, clamped at the end of the text.
            chars += text->text(at, std::min(count, at + 400)).size();
            // Every answer adds to chars, so each result is used.
            chars += text->characterCount();
            chars += text->textAtOffset(at, QAccessible::LineBoundary, &start, &end).size();
            chars += text->textAtOffset(at, QAccessible::WordBoundary, &start, &end).size();
            chars += text->textAtOffset(at, QAccessible::CharBoundary, &start, &end).size();
            chars += text->cursorPosition();
            chars += access->text(QAccessible::Value).size();
        }
        // The average time for one round of seven questions.
        const double perAsk = double(clock.elapsed()) / kAsks;
        QVERIFY(chars > 0);
        // A range of 400 characters and the rest take microseconds; the whole log takes
        // about a hundred milliseconds. The bound leaves room for sanitizers and a busy machine.
        qInfo("%.3f ms for one round of answers in a log of %d lines", perAsk, kLines);
        // One round must take under 5 ms on average.
        QVERIFY2(perAsk < 5.0, qPrintable(QStringLiteral("%1 ms for one round of answers").arg(perAsk)));
    }

    void theContextMenuCopiesAndSelectsAll()
    {
        Window w;
        QVERIFY(w.showSample());
        TLogMemo &memo = *w.memo;
        // A right-click as the window system delivers it.
        const auto rightClick = [&](QPoint p) {
            // The viewport point is mapped to window coordinates and the click sent to the window
            // handle, so the memo gets it through the window's event path.
            QTest::mouseClick(w.window.windowHandle(), Qt::RightButton, {}, memo.viewport()->mapTo(&w.window, p));
            return contextMenu();
        };
        const auto choose = [](QMenu *menu, QAction *a) {
            // Clicks the centre of the action's place in the menu.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        };

        // With nothing selected, Copy is offered but cannot be chosen.
        QMenu *menu = rightClick(at(memo, 0, 3));
        QVERIFY(menu);
        QAction *copy = action(menu, "Copy");
        QVERIFY(copy && action(menu, "Select All"));
        // With nothing selected, Copy is disabled while Select All stays enabled.
        QVERIFY(!copy->isEnabled());
        QVERIFY(action(menu, "Select All")->isEnabled());
        // Escape closes the menu, and the next line waits until no popup is open.
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());

        // Selected by dragging, copied from the menu; the right-click leaves the selection.
        QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, at(memo, 1, 0));
        QTest::mouseMove(memo.viewport(), at(memo, 1, 6));
        QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, at(memo, 1, 6));
        menu = rightClick(at(memo, 1, 3));
        QVERIFY(menu);
        QVERIFY(action(menu, "Copy")->isEnabled());
        choose(menu, action(menu, "Copy"));
        QTRY_COMPARE(clipboard(), QStringLiteral("second"));
        QTRY_VERIFY(!QApplication::activePopupWidget());

        // Select All, then copied with the keys; every row is highlighted.
        menu = rightClick(at(memo, 0, 3));
        QVERIFY(menu);
        // Select All is chosen by clicking it. The menu then closes and focus returns to the memo
        // before Ctrl+C.
        choose(menu, action(menu, "Select All"));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY(memo.hasFocus());
        QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(clipboard(), sample().join(u'\n'));
        const int h = memo.fontMetrics().lineSpacing();
        for (int row = 0; row < memo.lineCount(); ++row)
            QVERIFY2(colourIn(memo, highlight(), row * h, h).count > 0, qPrintable(QString::number(row)));
    }
};

QTEST_MAIN(LogMemoTest)
#include "platform_logmemo.moc"
