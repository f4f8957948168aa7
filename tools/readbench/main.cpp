// Times a full configuration read ("Read IXO") of the service program against the
// simulated controller with wire time on, at each of the four rates, with 36 points on
// both axes, and prints it beside the wire time of the frames and replies it moves.
//
// For comparison it also runs the same chain of requests from a bare client (a raw
// descriptor on the same kind of pseudo-terminal, no window, no log): what that needs
// beyond the wire time is the simulator's and the system's own latency, and the rest of
// the program's time is its own share.
//   read_bench [reads per rate]   (default 3; medians are reported)
#include "IxoSimulator.h"
#include "Program.h"
#include "MainWindow.h"

#include "Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {
// 22 parameters (6-byte requests), 14 values and 4 x 36 table entries (8-byte requests),
// each answered by an 8-byte reply.
constexpr int Parameters = 22, Values = 14, Entries = 4 * 36;
constexpr int Replies = Parameters + Values + Entries;
constexpr int RequestBytes = Parameters * 6 + (Values + Entries) * 8;
constexpr int ReplyBytes = Replies * 8;

double wireMs(int rate) { return (RequestBytes + ReplyBytes) * 10.0 * 1000.0 / rate; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void prepare(sim::IxoSimulator &controller)
{
    controller.setWireTime(true);
    controller.setCalibrationValue(6, 36);
    controller.setCalibrationValue(13, 36);
    for (int t = 14; t <= 17; ++t)
        for (int e = 1; e <= 36; ++e)
            controller.setTableEntry(t, e, t * 100 + e);
}

// The read's requests, as the program sends them.
std::vector<std::vector<uint8_t>> readRequests()
{
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < Parameters; ++k)
        frames.push_back({0x51, uint8_t(k), 0, 0, 0, 0x0D});
    for (int i = 0; i < Values; ++i)
        frames.push_back({0x59, uint8_t(i), 0, 0, 0, 0, 0, 0x0D});
    for (int t = 14; t <= 17; ++t)
        for (int e = 1; e <= 36; ++e)
            frames.push_back({0x59, uint8_t(t), 0, 0, uint8_t(e), 0, 0, 0x0D});
    return frames;
}

// The bare client: each request written byte by byte, then its 8 reply bytes awaited.
double bareReadMs(int rate)
{
    sim::IxoSimulator controller(rate);
    prepare(controller);
    controller.start();
    const int fd = ::open(controller.slavePath().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    const speed_t speed = rate == 4800 ? B4800 : rate == 9600 ? B9600 : rate == 19200 ? B19200 : B38400;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd, TCSANOW, &t);
    ::usleep(50000);
    const auto start = std::chrono::steady_clock::now();
    for (const auto &frame : readRequests()) {
        for (uint8_t b : frame)
            if (::write(fd, &b, 1) != 1)
                return -1;
        int got = 0;
        while (got < 8) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) {
                ::close(fd);
                return -1;
            }
            uint8_t buf[16];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            got += r > 0 ? int(r) : 0;
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    return ms;
}

// The event loop of the running measurement; the reply intake ends it at its goal.
QEventLoop *g_loop = nullptr;
int g_taken = 0, g_goal = 0;

// Runs the event loop until the program has taken count more replies; false on time-out.
bool runUntilReplies(int count, int timeoutMs)
{
    g_goal = g_taken + count;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    g_loop = &loop;
    loop.exec();
    g_loop = nullptr;
    return g_taken >= g_goal;
}

struct ProgramRead {
    double ms = -1;        // "Read IXO" to the last reply handled
    double handlerMs = -1; // time spent in the reply handler meanwhile
};

ProgramRead programReadMs(int rate, int reads, const QString &startDir, const QString &portDir)
{
    sim::IxoSimulator controller(rate);
    prepare(controller);
    controller.start();
    controller.linkAs(portDir.toStdString(), 1);
    QFile ini(QDir(startDir).filePath("IXO-M.ini"));
    ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ini.write("1\r\nEN\r\n50\r\n50\r\n");
    ini.close();

    CreateForms();
    g_taken = 0;
    qint64 handlerNs = 0;
    auto intake = Form1->ApdComPort1->OnTriggerAvail;
    Form1->ApdComPort1->OnTriggerAvail = [&](vcl::TApdComPort *cp, uint16_t count) {
        const bool reply = count == 8 || count == 10 || count == 11;
        QElapsedTimer inHandler;
        inHandler.start();
        intake(cp, count);
        handlerNs += inHandler.nsecsElapsed();
        if (reply && ++g_taken >= g_goal && g_loop)
            g_loop->quit();
    };
    ProgramRead result;
    // Identification and the read that follows it first.
    if (runUntilReplies(1 + Replies, 60000)) {
        std::vector<double> times, handlerTimes;
        for (int r = 0; r < reads; ++r) {
            Form1->Memo1->clear(); // every read starts with the same log
            controller.clearLog();
            handlerNs = 0;
            QElapsedTimer clock;
            clock.start();
            Form1->Button2Click(); // "Read IXO"
            if (!runUntilReplies(Replies, 60000))
                break;
            times.push_back(clock.nsecsElapsed() / 1e6);
            handlerTimes.push_back(handlerNs / 1e6);
        }
        if (int(times.size()) == reads) {
            result.ms = median(times);
            result.handlerMs = median(handlerTimes);
        }
    }
    DestroyForms();
    return result;
}
} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir start, ports;
    QFile::copy(QDir(QStringLiteral(IXO_DATA_DIR)).filePath("IXO-M_language.csv"),
                QDir(start.path()).filePath("IXO-M_language.csv"));
    QDir::setCurrent(start.path());
    qputenv("COM_PORT_DIR", ports.path().toLocal8Bit());
    vcl::testing::SetAutoClose(0);

    std::printf("full read: %d requests (%d bytes) and %d replies (%d bytes), 36 points on both axes\n",
                Replies, RequestBytes, Replies, ReplyBytes);
    std::printf("%6s %9s %9s %7s %11s %7s %11s\n", "baud", "wire ms", "read ms", "ratio", "handler ms", "bare ms",
                "bare ratio");
    double ratioAt38400 = 0;
    for (const int rate : {4800, 9600, 19200, 38400}) {
        const ProgramRead read = programReadMs(rate, reads, start.path(), ports.path());
        std::vector<double> bare;
        for (int r = 0; r < reads; ++r)
            bare.push_back(bareReadMs(rate));
        const double bareMs = median(bare);
        if (read.ms < 0) {
            std::printf("%6d  no complete read\n", rate);
            return 1;
        }
        const double wire = wireMs(rate), ratio = read.ms / wire;
        if (rate == 38400)
            ratioAt38400 = ratio;
        std::printf("%6d %9.1f %9.1f %7.3f %11.1f %7.1f %11.3f\n", rate, wire, read.ms, ratio, read.handlerMs, bareMs,
                    bareMs / wire);
    }
    std::printf("goal at 38400 baud: at most 1.100 x wire time: %s (%.3f)\n", ratioAt38400 <= 1.1 ? "met" : "NOT met",
                ratioAt38400);
    return 0;
}
