#pragma once
// The service program started in a temporary start directory, with the simulated
// controller on COM1: all three windows, as the program block creates them.
#include "IxoSimulator.h"
#include "PersonActions.h"
#include "Program.h"
#include "TestSupport.h"
#include "MainWindow.h"

#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "IXO-M.ini" from lines (none: a first start) and creates the windows.
    void start(const QStringList &iniLines = {QStringLiteral("1"), QStringLiteral("EN"), QStringLiteral("50"),
                                              QStringLiteral("50")});
    void startWithoutSettings();
    // start(), then waits until the program has settled (see Settled) and the controller
    // has heard all it sent.
    void startSettled(const QStringList &iniLines = {QStringLiteral("1"), QStringLiteral("EN"),
                                                     QStringLiteral("50"), QStringLiteral("50")});
    void stop(); // destroys the windows as the program's end does
    // When the program's identification requests reached the controller: why the start-up
    // search found nothing.
    std::string searchReport() const;

    // The log memo's lines, and the same without their date and time.
    QStringList logLines() const;
    QStringList logTexts() const;
    // Waits until the log holds a line whose text (without date and time) is text.
    bool waitForLog(const QString &text, int timeoutMs = 10000) const;
    // Service frames the controller received, each as "49 02 0D" (bytes in hex).
    QStringList framesReceived() const;
    // The same frames as the controller logged them, with their arrival times.
    std::vector<sim::LogEntry> serviceFrames() const;
    // The same, once a test request sent now has come after them: whatever the program
    // sent before it has arrived by then. The test request itself is left out.
    QStringList framesSoFar() const;
    QStringList boxes() const;
    // The controller's replies handed on as a USB serial adapter does: random splits from
    // a seed ($IXO_ADAPTER_SEED repeats a run), or the given piece sizes for each burst.
    void useAdapter(std::vector<size_t> pieces = {}, int latencyMs = 4);
    uint32_t adapterSeed() const;
    // "RXD" lines of the log that are no whole reply (8 bytes led by a reply letter), and
    // the count of those that are.
    QStringList repliesNotWhole() const;
    int repliesLogged() const;
    // The controller at rate, the program's port too, and the whole configuration read
    // there: waits for the read to end after the log's line from, then checks that every
    // parameter and value and all four tables came, with no time-out and no box.
    void expectReadWholeAt(int rate, qsizetype from = 0);
    QStringList iniFile() const { return testsupport::ReadLines(dir->file(QStringLiteral("IXO-M.ini"))); }

    std::unique_ptr<testsupport::StartDir> dir;
    std::unique_ptr<testsupport::ComPortDir> ports;
    std::unique_ptr<sim::IxoSimulator> sim;
    std::chrono::steady_clock::time_point startTime; // the windows' creation
};

// The three forms in which a baud change's acknowledgement reaches the program, as a
// test name's part.
inline const sim::BaudAck AllAckForms[] = {sim::BaudAck::Whole, sim::BaudAck::Noise, sim::BaudAck::None};
std::string AckName(sim::BaudAck form);
// The row of a rate in the baud list.
int BaudRow(int rate);

// Input as a person gives it, on the control's shown and active window (PersonActions.h).
using testsupport::Click;
using testsupport::Leave;
using testsupport::PickItem;
using testsupport::Press;
using testsupport::ShowActive;
using testsupport::TabTo;
using testsupport::TypeOver;

// The program has settled: the start-up identification and the read after it have
// finished or given up: neither the identification timer nor the reply time-out runs,
// the last request the log shows has had its reply or its time-out, and nothing waits
// unread in the port. A scenario starts from here.
bool Settled();
// Waits until Settled() holds; the deadline only bounds a program that never settles.
bool WaitSettled(int timeoutMs = 30000);

// A log line without its date and time.
QString StripStamp(const QString &line);
// "49 02 0D" for the given bytes.
QString HexBytes(const std::vector<uint8_t> &bytes);
