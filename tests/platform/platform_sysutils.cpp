// Integer conversion, 8-bit text and Pascal-style text files.
#include "Exceptions.h"
#include "SysUtils.h"
#include "TextFile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using vcl::TextFile;

namespace {
// Returns the marker "<missing>" when the file cannot be opened, so comparing it with any expected
// bytes fails visibly instead of quietly matching empty content.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// Succeeds only if the file opened and every byte was written. WriteOnly truncates an existing
// file, so the file ends up holding exactly these bytes.
bool writeAll(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

class SysUtilsTest : public QObject {
    Q_OBJECT
private:
    // One temporary directory serves the whole test case and is removed with the test object;
    // every file name goes through path() so nothing lands outside it.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Every file test depends on this directory, so a failure here is reported before any of them
    // runs.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void strToIntAccepts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("12") << "12" << 12;
        QTest::newRow("-7") << "-7" << -7;
        QTest::newRow("+5") << "+5" << 5;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("max") << "2147483647" << 2147483647;
        // The literal 2147483648 does not fit in int, so the lowest int is built from a 64-bit
        // literal and narrowed.
        QTest::newRow("min") << "-2147483648" << int(-2147483648LL);
    }
    void strToIntAccepts()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(vcl::StrToInt(text), value);
    }

    void strToIntRejects_data()
    {
        QTest::addColumn<QString>("text");
        // Covers surrounding spaces, a sign alone or trailing, a decimal point, a currency sign,
        // hex notation, one past each end of the int range, a 20-digit overflow and a character
        // outside ASCII. A row cannot be named by an empty string, so that row is called "empty".
        for (const char *text : {"", " 1", "1 ", "x", "1.5", "$10", "0x10", "2147483648",
                                 "-2147483649", "99999999999999999999", "-", "+", "1-", "\u0661"})
            QTest::newRow(*text ? text : "empty") << QString::fromUtf8(text);
    }
    // Each rejected text goes through both entry points: the throwing one and the Try one must
    // agree on what is invalid.
    void strToIntRejects()
    {
        QFETCH(QString, text);
        try {
            vcl::StrToInt(text);
            QFAIL("no exception");
        } catch (const vcl::EConvertError &e) {
            // The message quotes the input as given, e.g. "1.5" gives "'1.5' is not a valid
            // integer value". Every row here is short enough to be quoted whole.
            QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
        // The sentinel 42 shows that a failed TryStrToInt leaves its output argument untouched.
        int value = 42;
        QVERIFY(!vcl::TryStrToInt(text, value));
        QCOMPARE(value, 42);
    }

    void ansiConversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "AZ=123" << QByteArray("AZ=123");
        QTest::newRow("degree") << "90\u00B0" << QByteArray("90\xB0");
        QTest::newRow("euro") << "\u20AC" << QByteArray("\x80");
        QTest::newRow("umlauts") << "\u00E4\u00F6\u00FC\u00DF" << QByteArray("\xE4\xF6\xFC\xDF");
        QTest::newRow("0x80-0x9F range") << "\u201E\u2122\u0178" << QByteArray("\x84\x99\x9F");
    }
    // Each row is checked in both directions, so the 8-bit mapping must round-trip exactly.
    void ansiConversion()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(vcl::ToAnsi(text), bytes);
        QCOMPARE(vcl::FromAnsi(bytes), text);
    }

    // A character with no 8-bit form becomes '?'. Only this direction is checked, because the
    // original character cannot come back.
    void ansiUnmappable() { QCOMPARE(vcl::ToAnsi("a\u03A9b"), QByteArray("a?b")); }

    // The log's stamp is the local date and time of the moment it is asked for, also when
    // it is asked for many times a second and the second changes in between.
    void nowStampFollowsTheClock()
    {
        // Builds the expected stamp from a given moment the same way: date, one space, time.
        const auto stampOf = [](const QDateTime &t) { return vcl::DateToStr(t.date()) + u' ' + vcl::TimeToStr(t.time()); };
        QStringList seen;
        QElapsedTimer clock;
        clock.start();
        // Collects three distinct stamps, so at least two changes of stamp must be seen; it gives
        // up after 10 s.
        while (seen.size() < 3 && clock.elapsed() < 10000) {
            const QDateTime before = QDateTime::currentDateTime();
            const QString stamp = vcl::NowStamp();
            const QDateTime after = QDateTime::currentDateTime();
            // Reading the clock just before and just after the call brackets it, so a second that
            // changes during the call still matches one side.
            QVERIFY2(stamp == stampOf(before) || stamp == stampOf(after), qPrintable(stamp));
            // Only changes are recorded, so repeated calls within the same stamp do not count.
            if (seen.isEmpty() || seen.last() != stamp)
                seen << stamp;
        }
        QCOMPARE(seen.size(), 3);
    }

    void readLines_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::newRow("checked") << true;
        QTest::newRow("unchecked") << false;
    }
    void readLines()
    {
        QFETCH(bool, checked);
        const QString name = path("lines.txt");
        // Mixes CRLF, bare LF, a lone CR inside a line, an empty line, a byte above 0x7F, and a
        // byte after "last" that ends the text, so "hidden" must never be read.
        QVERIFY(writeAll(name, "crlf\r\nlf\nlone\rcr\r\n\r\n45\xB0\r\nlast\x1Ahidden\r\n"));
        // Both checking modes must read the same lines from a good file.
        TextFile f(checked ? TextFile::Checking::Checked : TextFile::Checking::Unchecked);
        f.AssignFile(name);
        f.Reset();
        QStringList lines;
        while (!f.Eof())
            lines << f.ReadLn();
        // The lone CR is dropped rather than treated as a line break, so "lone\rcr" reads as
        // "lonecr".
        QCOMPARE(lines, (QStringList{"crlf", "lf", "lonecr", "", "45\u00B0", "last"}));
        // Reading past the end gives an empty string without throwing, even in Checked mode.
        QCOMPARE(f.ReadLn(), QString()); // past the end
        QVERIFY(f.Eof());
        f.CloseFile();
        // After a clean read and close, no error is recorded.
        QCOMPARE(f.IOResult(), 0);
    }

    void writeLines()
    {
        const QString name = path("out.txt");
        // Old content is put there first to prove that Rewrite empties the file.
        QVERIFY(writeAll(name, "old content that must go\r\n"));
        TextFile f(TextFile::Checking::Checked);
        f.AssignFile(name);
        f.Rewrite();
        f.WriteLn("Configuration");
        f.WriteLn("");
        f.WriteLn("-45\u00B0 \u20AC");
        f.CloseFile();
        // WriteLn ends every line with CRLF and writes 8-bit bytes; an empty line becomes a bare
        // CRLF.
        QCOMPARE(readAll(name), QByteArray("Configuration\r\n\r\n-45\xB0 \x80\r\n"));
    }

    void missingFileChecked()
    {
        TextFile f(TextFile::Checking::Checked);
        f.AssignFile(path("missing.ini"));
        try {
            f.Reset();
            QFAIL("no exception");
        } catch (const vcl::EInOutError &e) {
            // 2 is the code this test expects for a file that is not there.
            QCOMPARE(e.ErrorCode, 2);
        }
        // A failed Reset leaves the file closed.
        QVERIFY(!f.IsOpen());
        f.AssignFile(path("no-such-folder/out.txt"));
        // Rewrite into a folder that does not exist throws too.
        QVERIFY_THROWS_EXCEPTION(vcl::EInOutError, f.Rewrite());
    }

    void missingFileUnchecked()
    {
        TextFile f(TextFile::Checking::Unchecked);
        f.AssignFile(path("missing.ini"));
        // In Unchecked mode the failure does not throw; it is recorded in IOResult, and the file
        // then reads as if it were at its end.
        f.Reset();
        QVERIFY(f.IOResult() != 0);
        QVERIFY(f.Eof());
        // Repeated reads keep returning empty strings and stay at Eof.
        QCOMPARE(f.ReadLn(), QString());
        QCOMPARE(f.ReadLn(), QString());
        QVERIFY(f.Eof());
        f.CloseFile();

        f.AssignFile(path("no-such-folder/out.txt"));
        // A failed Rewrite does not throw either; the following WriteLn is dropped and no file is
        // created.
        f.Rewrite();
        f.WriteLn("lost");
        f.CloseFile();
        // IOResult is still nonzero after the write and the close that followed the failed
        // Rewrite.
        QVERIFY(f.IOResult() != 0);
        QVERIFY(!QFile::exists(path("no-such-folder/out.txt")));
    }
};

QTEST_MAIN(SysUtilsTest)
#include "platform_sysutils.moc"
