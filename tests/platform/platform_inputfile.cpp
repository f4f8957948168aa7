// Outside files in the layer: what is not a regular file is refused without waiting on
// it, a file larger than its kind can be before it is read; text lines are bounded.
#include "Exceptions.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "TextFile.h"
#include "jpeg/JpegImage.h"
#include "../support/OddFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr qint64 kQuickMs = 5000;      // the refusals take milliseconds; generous under load
constexpr long kMemoryKb = 100 * 1024; // and no memory to speak of

class InputFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    std::string stdPath(const QString &name) const { return path(name).toStdString(); }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void readRefusesWhatIsNoFileOfItsKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("refusal");
        QTest::newRow("named pipe") << int(oddfiles::Kind::Fifo) << int(inputfile::Refusal::NotRegular);
        QTest::newRow("link to /dev/zero") << int(oddfiles::Kind::LinkToDevZero) << int(inputfile::Refusal::NotRegular);
        QTest::newRow("sparse 1 GByte") << int(oddfiles::Kind::Sparse1G) << int(inputfile::Refusal::TooLarge);
    }
    void readRefusesWhatIsNoFileOfItsKind()
    {
        QFETCH(int, kind);
        QFETCH(int, refusal);
        QVERIFY(oddfiles::Make(stdPath("odd"), oddfiles::Kind(kind)));
        const long memoryBefore = oddfiles::PeakMemoryKb();
        QElapsedTimer clock;
        clock.start();
        const inputfile::Contents c = inputfile::Read(stdPath("odd"), 1024 * 1024);
        QCOMPARE(int(c.refusal), refusal);
        QVERIFY(c.bytes.empty());
        QVERIFY(clock.elapsed() < kQuickMs);
        QVERIFY(oddfiles::PeakMemoryKb() - memoryBefore < kMemoryKb);

        // Not opened for writing either: a pipe would hold the program, a device is no file.
        if (kind != int(oddfiles::Kind::Sparse1G)) {
            outputfile::Writer w;
            QVERIFY(!w.Begin(stdPath("odd")));
            QCOMPARE(w.Reason(), std::string("not a regular file"));
        }
    }

    void readTakesAFileUpToItsBound()
    {
        write("four", "1234");
        const struct {
            const char *name;
            std::uint64_t max;
            inputfile::Refusal refusal;
        } cases[] = {
            {"four", 4, inputfile::Refusal::None},
            {"four", 3, inputfile::Refusal::TooLarge},
            {"none", 4, inputfile::Refusal::Missing},
            {".", 4, inputfile::Refusal::NotRegular},
        };
        for (const auto &c : cases) {
            const inputfile::Contents got = inputfile::Read(stdPath(c.name), c.max);
            QCOMPARE(int(got.refusal), int(c.refusal));
            QCOMPARE(QByteArray::fromStdString(got.bytes), QByteArray(c.refusal == inputfile::Refusal::None ? "1234" : ""));
        }
        QCOMPARE(inputfile::Reason(inputfile::Refusal::TooLarge, 4096), std::string("larger than 4096 bytes"));
    }

    // Checked and unchecked text files alike raise the refusal, naming the file.
    void textFilesRaiseTheRefusal()
    {
        const struct {
            oddfiles::Kind kind;
            const char *message;
        } cases[] = {
            {oddfiles::Kind::Fifo, "File \"odd.ini\": not a regular file"},
            {oddfiles::Kind::LinkToDevZero, "File \"odd.ini\": not a regular file"},
            {oddfiles::Kind::Sparse1G, "File \"odd.ini\": larger than 4096 bytes"},
        };
        for (const auto &c : cases)
            for (auto checking : {vcl::TextFile::Checking::Checked, vcl::TextFile::Checking::Unchecked}) {
                QVERIFY(oddfiles::Make(stdPath("odd.ini"), c.kind));
                vcl::TextFile file(checking);
                file.AssignFile(path("odd.ini"), {4096, 64});
                QElapsedTimer clock;
                clock.start();
                try {
                    file.Reset();
                    QFAIL(oddfiles::Name(c.kind));
                } catch (const vcl::EInOutError &e) {
                    QCOMPARE(e.Message(), QString::fromLatin1(c.message));
                }
                QVERIFY(clock.elapsed() < kQuickMs);
                QVERIFY(!file.IsOpen());
            }
    }

    // Writing over a pipe fails as a file that cannot be created does: raised in a checked
    // file, noted in an unchecked one; neither waits for a reader.
    void rewriteOfAPipeFailsAtOnce()
    {
        QVERIFY(oddfiles::Make(stdPath("pipe.ini"), oddfiles::Kind::Fifo));
        vcl::TextFile checked(vcl::TextFile::Checking::Checked);
        checked.AssignFile(path("pipe.ini"));
        QVERIFY_THROWS_EXCEPTION(vcl::EInOutError, checked.Rewrite());
        vcl::TextFile unchecked(vcl::TextFile::Checking::Unchecked);
        unchecked.AssignFile(path("pipe.ini"));
        unchecked.Rewrite();
        QCOMPARE(unchecked.IOResult(), 5);
        unchecked.WriteLn(QStringLiteral("1")); // goes nowhere, unnoticed
        QVERIFY(!unchecked.IsOpen());

        // A regular file is emptied and written as before.
        write("plain.ini", "old contents\r\n");
        checked.AssignFile(path("plain.ini"));
        checked.Rewrite();
        checked.WriteLn(QStringLiteral("1"));
        checked.CloseFile();
        QFile f(path("plain.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("1\r\n"));
    }

    // A line past the limit comes cut one character past it, the rest of it skipped, so
    // that the reader can tell; the lines after it read as they stand.
    void longLinesComeCut()
    {
        write("long.txt", QByteArray(100000, '7') + "\r\nnext\r\n" + QByteArray(11, 'x') + "\n" + QByteArray(10, 'y'));
        vcl::TextFile file(vcl::TextFile::Checking::Checked);
        file.AssignFile(path("long.txt"), {1024 * 1024, 10});
        file.Reset();
        QCOMPARE(file.ReadLn(), QString(11, u'7'));
        QCOMPARE(file.ReadLn(), QStringLiteral("next"));
        QCOMPARE(file.ReadLn(), QString(11, u'x'));
        QCOMPARE(file.ReadLn(), QString(10, u'y'));
        QVERIFY(file.Eof());
        file.CloseFile();
    }

    void picturesRefuseWhatIsNoPictureFile()
    {
        const QString name = path("Windrose_AZ.jpg");
        const struct {
            oddfiles::Kind kind;
            QString message;
        } cases[] = {
            {oddfiles::Kind::Fifo, QStringLiteral("Cannot open file \"%1\"").arg(name)},
            {oddfiles::Kind::LinkToDevZero, QStringLiteral("Cannot open file \"%1\"").arg(name)},
            {oddfiles::Kind::Sparse1G, QStringLiteral("Cannot open file \"%1\": larger than 2097152 bytes").arg(name)},
        };
        for (const auto &c : cases) {
            QVERIFY(oddfiles::Make(name.toStdString(), c.kind));
            const long memoryBefore = oddfiles::PeakMemoryKb();
            QElapsedTimer clock;
            clock.start();
            try {
                vcl::LoadJpegFile(name);
                QFAIL(oddfiles::Name(c.kind));
            } catch (const vcl::EFOpenError &e) {
                QCOMPARE(e.Message(), c.message);
            }
            QVERIFY(clock.elapsed() < kQuickMs);
            QVERIFY(oddfiles::PeakMemoryKb() - memoryBefore < kMemoryKb);
        }
    }
};
} // namespace

QTEST_GUILESS_MAIN(InputFileTest)
#include "platform_inputfile.moc"
