// Files written whole or not at all: the new content goes beside the file and takes its
// place only when complete; a failure, or an end of the program before that, leaves the
// earlier file byte for byte and is reported.
#include "Exceptions.h"
#include "OutputFile.h"
#include "TextFile.h"
#include "../support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QByteArray kEarlier = "the earlier file\r\nwith two lines\r\n";
const QStringList kNewLines = {QStringLiteral("a new file"), QStringLiteral("longer than the limit the test sets"),
                               QStringLiteral("third line")};

// The three ways a program writes: the whole content at once ("S", a configuration file),
// and a text file line by line, checked (the panel) or unchecked (the service program).
enum class Way { Whole, CheckedText, UncheckedText };

// Writes kNewLines as name in one of the ways; gives the failure's message, empty on success.
QString writeAs(Way way, const QString &name)
{
    if (way == Way::Whole) {
        std::string reason;
        const std::string bytes = (kNewLines.join("\r\n") + "\r\n").toStdString();
        return outputfile::WriteWhole(QFile::encodeName(name).toStdString(), bytes, reason)
                   ? QString()
                   : QString::fromStdString(reason);
    }
    vcl::TextFile file(way == Way::CheckedText ? vcl::TextFile::Checking::Checked : vcl::TextFile::Checking::Unchecked);
    file.AssignFile(name);
    try {
        file.Rewrite();
        for (const QString &line : kNewLines)
            file.WriteLn(line);
        file.CloseFile();
    } catch (const vcl::EInOutError &e) {
        return e.Message();
    }
    const QString message = file.IOMessage();
    return file.IOResult() != 0 ? message : QString();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
} // namespace

class OutputFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    void put(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // Nothing but the named files stands in the folder: no half file is left beside them.
    void onlyThese(const QStringList &names)
    {
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), names);
    }

private slots:
    void init()
    {
        for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QFileInfo(path(name)).isDir() && !QFileInfo(path(name)).isSymLink() ? (void)QDir(path(name)).removeRecursively()
                                                                                  : (void)QFile::remove(path(name));
    }

    void ways_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("whole") << int(Way::Whole);
        QTest::newRow("checked text file") << int(Way::CheckedText);
        QTest::newRow("unchecked text file") << int(Way::UncheckedText);
    }

    // A complete write replaces the file; a link stays a link to it, and the file keeps its
    // permissions.
    void replacesTheFileWhole_data() { ways_data(); }
    void replacesTheFileWhole()
    {
        QFETCH(int, way);
        put("file.ini", kEarlier);
        QVERIFY(::chmod(QFile::encodeName(path("file.ini")).constData(), 0640) == 0);
        QVERIFY(QFile::link(path("file.ini"), path("link.ini")));
        QCOMPARE(writeAs(Way(way), path("link.ini")), QString());
        QCOMPARE(readAll(path("file.ini")), kNewLines.join("\r\n").toLatin1() + "\r\n");
        QVERIFY(QFileInfo(path("link.ini")).isSymLink());
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(path("file.ini")).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 0777), 0640);
        onlyThese({"file.ini", "link.ini"});
    }

    // A full disk (a file-size limit), a folder under the name, a missing folder: the
    // earlier file stays byte for byte, and the failure names its reason.
    void aFailedWriteLeavesTheEarlierFile_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        const struct {
            const char *what;
            const char *target;
            const char *reason;
        } cases[] = {
            {"full disk", "file.ini", "File too large"},
            {"a folder under the name", "folder", "not a regular file"},
            {"missing folder", "gone/file.ini", "No such file or directory"},
        };
        const struct {
            const char *name;
            Way way;
        } ways[] = {{"whole", Way::Whole}, {"checked", Way::CheckedText}, {"unchecked", Way::UncheckedText}};
        for (const auto &c : cases)
            for (const auto &w : ways)
                QTest::addRow("%s, %s", c.what, w.name) << int(w.way) << c.target << c.reason;
    }
    void aFailedWriteLeavesTheEarlierFile()
    {
        QFETCH(int, way);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        put("file.ini", kEarlier);
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QString message;
        {
            testsupport::FileSizeLimit limit(kEarlier.size());
            QVERIFY(limit.ok());
            message = writeAs(Way(way), path(target));
        }
        QVERIFY2(message.contains(reason), qPrintable(message));
        if (way != int(Way::Whole)) // the text file's message names the file
            QVERIFY2(message.startsWith(QStringLiteral("File \"%1\" could not be written: ").arg(QFileInfo(target).fileName())),
                     qPrintable(message));
        QCOMPARE(readAll(path("file.ini")), kEarlier);
        onlyThese({"file.ini", "folder"});
    }

    // A program that ends after the new file was written, before it took the name, leaves
    // the earlier file as it was.
    void anEndBeforeTheReplaceLeavesTheEarlierFile_data() { ways_data(); }
    void anEndBeforeTheReplaceLeavesTheEarlierFile()
    {
        QFETCH(int, way);
        put("file.ini", kEarlier);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            outputfile::testing::SetBeforeReplace([] { ::_exit(0); });
            writeAs(Way(way), path("file.ini"));
            ::_exit(3); // not reached: the write ends in the hook
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readAll(path("file.ini")), kEarlier);
        // What the ended program wrote stays beside it under a hidden name, complete.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".file.ini.");
        QCOMPARE(left.size(), 1);
        QCOMPARE(readAll(path(left.first())), kNewLines.join("\r\n").toLatin1() + "\r\n");
    }

    // A text file dropped without CloseFile is never put in place.
    void aTextFileNotClosedIsNotPutInPlace()
    {
        put("file.ini", kEarlier);
        {
            vcl::TextFile file(vcl::TextFile::Checking::Checked);
            file.AssignFile(path("file.ini"));
            file.Rewrite();
            file.WriteLn("half");
        }
        QCOMPARE(readAll(path("file.ini")), kEarlier);
        onlyThese({"file.ini"});
    }
};

QTEST_GUILESS_MAIN(OutputFileTest)
#include "platform_outputfile.moc"
