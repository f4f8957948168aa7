// Both programs ended from outside as the desktop ends them: SIGTERM at logout, SIGHUP when
// the terminal closes, SIGINT for Ctrl+C close the main window as its close box does:
// the settings are stored, the port is closed and its lock file is gone, so that another
// program can open it at once. A second signal while the close runs ends the program at
// once; a program killed outright leaves its earlier files as they were.
#include "IxoSimulator.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Program {
    const char *name;
    const char *exe;
    const char *settingsFile;
    QStringList settings; // as stored at start, and as the close stores them again
    QStringList dataFiles;
};

const QStringList kPanelData = {"QV_M_language.csv", "Windrose_AZ.jpg", "Windrose_EL.jpg"};
const Program kPanel{"panel", PANEL_EXE, "QV_M.ini", {"1", "EN", "200", "10", "0", "0", "2", "50", "50"}, kPanelData};
const Program kPanelDebug{"diagnostic panel", PANEL_DEBUG_EXE, "QV_M.ini",
                          {"1", "EN", "200", "10", "0", "0", "2", "50", "50"}, kPanelData};
const Program kService{"service program", SERVICE_EXE, "IXO-M.ini", {"1", "EN", "50", "50"}, {"IXO-M_language.csv"}};

// The lock files that name the device, wherever the serial port puts them.
QStringList lockFilesOf(const QString &device)
{
    const QString tail = QString(device).remove(QRegularExpression("^/dev/")).replace(u'/', u'_');
    QStringList found;
    for (const QString &folder : QStringList{"/var/lock", "/run/lock", "/tmp", "/var/tmp", QDir::tempPath()})
        for (const QString &name : QDir(folder).entryList({"LCK..*"}, QDir::Files | QDir::Hidden | QDir::System))
            if (name == "LCK.." + tail)
                found << QDir(folder).filePath(name);
    found.removeDuplicates();
    return found;
}

class ProgramEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::make_unique<testsupport::StartDir>();
        ports = std::make_unique<testsupport::ComPortDir>();
        ASSERT_TRUE(ports->ok());
        sim = std::make_unique<sim::IxoSimulator>(9600);
        sim->start();
        sim->linkAs(ports->stdPath(), 1);
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(testsupport::Deadline(10000));
        }
        sim.reset();
        ports.reset();
        dir.reset();
    }

    // Starts the program in the start directory and waits until the controller has heard
    // it, count frames or commands in all.
    void startProgram(const Program &p, size_t heard = 3)
    {
        for (const QString &name : p.dataFiles)
            dir->copyData(name);
        dir->write(p.settingsFile, testsupport::CrLf(p.settings));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("COM_PORT_DIR", ports->path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir->path());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromLatin1(p.exe), {});
        ASSERT_TRUE(process.waitForStarted(testsupport::Deadline(10000)));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return sim->receivedCount() >= heard; }, 30000))
            << p.name << " never talked to the controller";
    }

    void signal(int s) { ASSERT_EQ(::kill(pid_t(process.processId()), s), 0); }
    bool ended() { return testsupport::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000); }
    QString device() const { return QString::fromStdString(sim->slavePath()); }

    std::unique_ptr<testsupport::StartDir> dir;
    std::unique_ptr<testsupport::ComPortDir> ports;
    std::unique_ptr<sim::IxoSimulator> sim;
    QProcess process;
};

TEST_F(ProgramEndTest, ASignalClosesTheProgramAsItsCloseBoxDoes)
{
    const struct Case {
        const Program *program;
        int signal;
    } cases[] = {
        {&kPanel, SIGTERM}, {&kService, SIGTERM}, {&kPanelDebug, SIGTERM}, {&kPanel, SIGHUP}, {&kService, SIGINT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program->name) + ", signal " + std::to_string(c.signal));
        TearDown();
        SetUp();
        dir->write("QV_M.log", "the earlier position log\r\n");
        startProgram(*c.program);
        // The port is held, with its lock file, while the program runs.
        ASSERT_FALSE(lockFilesOf(device()).isEmpty());
        // What the close stores shows in the file: it is gone before the signal.
        ASSERT_TRUE(QFile::remove(dir->file(c.program->settingsFile)));

        signal(c.signal);
        ASSERT_TRUE(ended());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(testsupport::ReadLines(dir->file(c.program->settingsFile)), c.program->settings);
        EXPECT_EQ(lockFilesOf(device()), QStringList());
        QSerialPort other(device());
        EXPECT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
        other.close();
        // The diagnostic panel's position log of this run is in place, whole.
        const QStringList log = testsupport::ReadLines(dir->file("QV_M.log"));
        if (c.program == &kPanelDebug) {
            ASSERT_FALSE(log.isEmpty());
            EXPECT_NE(log.first(), "the earlier position log");
        } else {
            EXPECT_EQ(log, QStringList({"the earlier position log"}));
        }
        // Nothing half written is left beside the files.
        EXPECT_EQ(QDir(dir->path()).entryList({".*.new"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// The close of a panel whose port list is empty fails with the conversion message, and
// its box waits for a person; a second signal meanwhile ends the program at once.
TEST_F(ProgramEndTest, ASecondSignalDuringTheCloseEndsAtOnce)
{
    ASSERT_TRUE(ports->link(40, device())); // port 40 leaves the list empty, and is opened all the same
    QStringList settings = kPanel.settings;
    settings[0] = "40";
    const Program panel40{"panel on port 40", PANEL_EXE, "QV_M.ini", settings, kPanelData};
    startProgram(panel40);
    signal(SIGTERM);
    // The program goes on under the close's error box: its polls keep coming.
    const size_t heard = sim->receivedCount();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim->receivedCount() >= heard + 3; }, 30000));
    ASSERT_EQ(process.state(), QProcess::Running);
    signal(SIGTERM);
    ASSERT_TRUE(ended());
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(testsupport::ReadLines(dir->file("QV_M.ini")), settings); // the failed save wrote nothing
}

// Killed outright, the diagnostic panel leaves the earlier position log as it was: this
// run's log was never put in its place.
TEST_F(ProgramEndTest, AProgramKilledLeavesItsEarlierFiles)
{
    dir->write("QV_M.log", "the earlier position log\r\n");
    startProgram(kPanelDebug, 5);
    process.kill();
    ASSERT_TRUE(ended());
    EXPECT_EQ(testsupport::ReadBytes(dir->file("QV_M.log")), QByteArray("the earlier position log\r\n"));
    EXPECT_EQ(testsupport::ReadLines(dir->file("QV_M.ini")), kPanelDebug.settings);
}

} // namespace
