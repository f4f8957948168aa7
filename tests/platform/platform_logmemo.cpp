// The log memo: lines held in the code page, what it shows, what typing does to it.
#include "LogMemo.h"
#include "SysUtils.h"

#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using vcl::TLogMemo;

class LogMemoTest : public QObject {
    Q_OBJECT
private:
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
        const QImage image = memo.viewport()->grab().toImage();
        const QColor ink = memo.palette().color(QPalette::Text);
        int n = 0;
        for (int y = std::max(0, top); y < std::min(image.height(), top + height); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, y)) == ink ? 1 : 0;
        return n;
    }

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
            QPalette p = memo->palette();
            p.setColor(QPalette::Text, QColor(0, 0, 255));
            memo->setPalette(p);
        }
        bool show()
        {
            window.show();
            window.activateWindow();
            return QTest::qWaitForWindowActive(&window);
        }
    };

private slots:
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
        QTest::newRow("what the code page cannot hold") << QStringList{u"\u2713"_qs} << QStringList{"3f"} << "?";
    }
    void appendingKeepsTheCodePageBytes()
    {
        QFETCH(QStringList, appended);
        QFETCH(QStringList, held);
        QFETCH(QString, plain);
        TLogMemo memo;
        for (const QString &a : appended)
            memo.appendPlainText(a);
        QCOMPARE(lines(memo), held);
        QCOMPARE(memo.toPlainText(), plain);
        memo.clear();
        QCOMPARE(memo.lineCount(), 0);
        QCOMPARE(memo.toPlainText(), QString());
    }

    void theStoreCostsTheSameForEveryLine()
    {
        // A logged frame is about 50 characters: well under a hundred bytes a line held,
        // the same for the first ten thousand lines and the second.
        TLogMemo memo;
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
        QVERIFY(memo.storeBytes() < 1000);
    }

    void theNewestLineIsDrawnAndScrollingShowsTheFirst()
    {
        Window w;
        QVERIFY(w.show());
        for (int i = 0; i < 500; ++i)
            w.memo->appendPlainText(i == 0 ? QStringLiteral("IIIIIIIIIIIIIIIIIIIIIIII") : QStringLiteral("line %1").arg(i));
        TLogMemo &memo = *w.memo;
        QScrollBar *bar = memo.verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());
        QVERIFY(bar->maximum() > 0);
        const int h = memo.fontMetrics().lineSpacing();
        const int rows = memo.viewport()->height() / h;
        // The last line is in the bottom full row, with ink; below the last line none.
        QTRY_VERIFY(inkIn(memo, (rows - 1) * h, h) > 0);
        QCOMPARE(inkIn(memo, rows * h, memo.viewport()->height()), 0);

        // A click in the view and Page Up until the top, as a person scrolls back: the
        // first line's long row of "I" is drawn in the top row.
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, QPoint(2, h / 2));
        QTRY_VERIFY(memo.hasFocus());
        for (int i = 0; i < 600 && bar->value() > 0; ++i)
            QTest::keyClick(&memo, Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(memo.caretLine(), 0);
        QTRY_VERIFY(inkIn(memo, 0, h) > inkIn(memo, h, h));
        // A line appended while the view is scrolled back leaves it where it is.
        memo.appendPlainText(QStringLiteral("late"));
        QCOMPARE(bar->value(), 0);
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
        QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, QPoint(2, h / 2));
        QTRY_VERIFY(memo.hasFocus());
        QCOMPARE(memo.caretLine(), 0);
        QCOMPARE(memo.caretColumn(), 0);

        QTest::keyClicks(&memo, QStringLiteral("x\u00B0"));
        QCOMPARE(memo.toPlainText(), u"x\u00B0abc\ndef"_qs);
        QCOMPARE(memo.lineBytes(0), QByteArray("x\xB0" "abc"));
        QTest::keyClick(&memo, Qt::Key_End);
        QTest::keyClick(&memo, Qt::Key_Backspace);
        QCOMPARE(memo.toPlainText(), u"x\u00B0ab\ndef"_qs);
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
        QTest::keyClick(&memo, Qt::Key_Delete);
        QCOMPARE(memo.toPlainText(), u"\u00B0abdef"_qs);
        QCOMPARE(memo.lineCount(), 1);

        // Moving about in an empty memo leaves it empty; typing into it starts its first line.
        memo.clear();
        QTest::keyClick(&memo, Qt::Key_Down);
        QTest::keyClick(&memo, Qt::Key_Shift);
        QCOMPARE(memo.lineCount(), 0);
        QTest::keyClicks(&memo, QStringLiteral("new"));
        QCOMPARE(memo.toPlainText(), QStringLiteral("new"));
        QCOMPARE(memo.lineCount(), 1);
    }
};

QTEST_MAIN(LogMemoTest)
#include "platform_logmemo.moc"
