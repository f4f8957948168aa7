// Polls the simulated controller through the real panel window at the poll intervals a
// user sets (1000, 250 and 100 ms) and flat out (1 ms), and prints for each the CPU of
// the panel's whole process per accepted reply and its share of a core, with the rotator
// turning (every reply a new azimuth: a label and a needle change) and standing still
// (every reply the same: what the panel costs while nothing happens). The simulator runs
// in a process of its own, so that the figures are the panel's alone, as for the real
// panel beside the simulator. Each figure is measured in several runs and printed as
// minimum, median and maximum; then the growth of resident memory while flat out.
//   panel_bench [seconds per measurement] [runs] [intervals] [states]
//   (default 10, 3, 1000,250,100,1 and ms: m turning, s still); fewer intervals or one
//   state measure only those, as for a profile of one case.
#include "IxoSimulator.h"
#include "ControlPanelWindow.h"
#include "DisplayOptions.h"
#include "PositionReply.h"

#include "Dialogs.h"
#include "../Spread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// CPU time, user and system, of all the process's threads.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The simulator's process: the controller on COM1 in portDir. A command byte on commands
// sets the rotator turning ('m': a new azimuth after every poll) or standing ('s'); the
// end of commands ends it. One byte on ready once the port is there.
[[noreturn]] void runSimulator(const std::string &portDir, int commands, int ready)
{
    {
        sim::IxoSimulator controller(9600);
        std::atomic<bool> turning{false};
        long step = 0;
        controller.setLogSink([&](const sim::LogEntry &e) {
            if (e.kind != sim::LogEntry::Kind::Gs232b)
                return;
            if (++step % 1000 == 0)
                controller.clearLog(); // the log is not what is measured
            if (turning)
                controller.setPosition(double(step % 360), double((step / 360) % 90));
        });
        controller.start();
        controller.linkAs(portDir, 1);
        [[maybe_unused]] auto w = ::write(ready, "r", 1);
        char c = 0;
        while (::read(commands, &c, 1) == 1)
            turning = c == 'm';
    }
    ::_exit(0);
}


// One measurement: from an accepted reply to the first accepted reply after the time is up.
struct Measured {
    long replies = 0;
    double cpuMs = 0, wallMs = 0;
    long rssGrowthKiB = 0;
};

int g_replies = 0; // accepted replies so far
QEventLoop *g_loop = nullptr;
int g_goal = 0;

// Runs the event loop until count more replies have been accepted; false after timeoutMs.
bool waitReplies(int count, int timeoutMs)
{
    g_goal = g_replies + count;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    g_loop = &loop;
    loop.exec();
    g_loop = nullptr;
    return g_replies >= g_goal;
}

Measured measure(double seconds, int intervalMs)
{
    Measured m;
    const int timeout = 10000 + 3 * intervalMs;
    if (!waitReplies(2, timeout)) // settled at the new interval and state
        return m;
    const int first = g_replies;
    const double cpu = processCpuSeconds();
    const long rss = residentKiB();
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < seconds * 1000)
        if (!waitReplies(1, timeout))
            return m;
    m.replies = g_replies - first;
    m.cpuMs = (processCpuSeconds() - cpu) * 1000;
    m.wallMs = double(wall.nsecsElapsed()) / 1e6;
    m.rssGrowthKiB = residentKiB() - rss;
    return m;
}
} // namespace

int main(int argc, char *argv[])
{
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<int> intervals;
    for (const QByteArray &part : QByteArray(argc > 3 ? argv[3] : "1000,250,100,1").split(','))
        if (const int ms = part.toInt(); ms > 0)
            intervals.push_back(ms);
    std::string states;
    for (const char c : std::string(argc > 4 ? argv[4] : "ms"))
        if ((c == 'm' || c == 's') && states.find(c) == std::string::npos)
            states += c;
    if (intervals.empty() || states.empty())
        return 2;
    const int count = static_cast<int>(intervals.size());

    QTemporaryDir start, ports;
    int commands[2], ready[2];
    if (::pipe(commands) != 0 || ::pipe(ready) != 0)
        return 1;
    // Before any thread starts: the simulator's process forks off the bare program.
    const pid_t simulator = ::fork();
    if (simulator < 0)
        return 1;
    if (simulator == 0) {
        ::close(commands[1]);
        ::close(ready[0]);
        runSimulator(ports.path().toStdString(), commands[0], ready[1]);
    }
    ::close(commands[0]);
    ::close(ready[1]);
    char c = 0;
    if (::read(ready[0], &c, 1) != 1)
        return 1;

    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM") : "offscreen");
    ChooseDisplayOptions(); // as the panel's program block does
    QApplication app(argc, argv);
    const QString data = QStringLiteral(IXO_DATA_DIR);
    for (const char *f : {"QV_M_language.csv", "Windrose_AZ.jpg", "Windrose_EL.jpg"})
        QFile::copy(QDir(data).filePath(f), QDir(start.path()).filePath(f));
    QFile ini(QDir(start.path()).filePath("QV_M.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("1\r\nEN\r\n1000\r\n10\r\n0\r\n0\r\n2\r\n50\r\n50\r\n"); // both axes, azimuth and elevation
    ini.close();
    QDir::setCurrent(start.path());
    qputenv("COM_PORT_DIR", ports.path().toLocal8Bit());
    vcl::testing::SetAutoClose(0);

    auto *form = new TForm1;
    form->Create();
    auto onReply = form->ApdComPort1->OnTriggerAvail;
    form->ApdComPort1->OnTriggerAvail = [&](vcl::TApdComPort *cp, uint16_t count) {
        onReply(cp, count);
        // The simulator answers every poll with a reply the panel accepts.
        if (count >= PositionReplyMinimum && ++g_replies >= g_goal && g_loop)
            g_loop->quit();
    };

    struct Row {
        std::vector<double> turningPerReply, turningShare, stillPerReply, stillShare, rate;
        long rssGrowthKiB = 0;
        long replies = 0;
    };
    std::vector<Row> rows(intervals.size());
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < count; ++i) {
            form->Timer1->setInterval(intervals[i]);
            for (const char state : states) {
                if (::write(commands[1], &state, 1) != 1)
                    return 1;
                const Measured m = measure(seconds, intervals[i]);
                if (m.replies == 0) {
                    std::printf("poll every %d ms: no replies\n", intervals[i]);
                    return 1;
                }
                Row &r = rows[i];
                (state == 'm' ? r.turningPerReply : r.stillPerReply).push_back(m.cpuMs / double(m.replies));
                (state == 'm' ? r.turningShare : r.stillShare).push_back(100 * m.cpuMs / m.wallMs);
                if (state == states.front()) { // turning, or still when that is all
                    r.rate.push_back(1000.0 * double(m.replies) / m.wallMs);
                    r.rssGrowthKiB = std::max(r.rssGrowthKiB, m.rssGrowthKiB);
                    r.replies = std::max(r.replies, m.replies);
                }
                // Progress on stderr, so that the figures on stdout stay clean.
                std::fprintf(stderr, "  run %d/%d: every %d ms, %s: %ld replies, %.3f ms CPU each\n", run + 1, runs,
                             intervals[i], state == 'm' ? "turning" : "still", m.replies,
                             m.cpuMs / double(m.replies));
                std::fflush(stderr);
            }
        }
    }
    ::close(commands[1]);
    waitpid(simulator, nullptr, 0);

    std::printf("platform: %s; %d runs of %.0f s at each poll interval and state; min / median / max\n",
                qPrintable(QGuiApplication::platformName()), runs, seconds);
    std::printf("CPU: the panel's whole process, all threads (the simulator runs apart); %% of a core: CPU over wall"
                " time\n");
    std::printf("%9s %9s %27s %20s %27s %20s\n", "poll", "replies/s", "turning: ms CPU per reply",
                "turning: % of core", "still: ms CPU per reply", "still: % of core");
    double goalFigure = -1;
    for (int i = 0; i < count; ++i) {
        const Row &r = rows[i];
        const Spread tp = spread(r.turningPerReply), ts = spread(r.turningShare), sp = spread(r.stillPerReply),
                     ss = spread(r.stillShare);
        char poll[16];
        std::snprintf(poll, sizeof poll, intervals[i] == 1 ? "flat out" : "%d ms", intervals[i]);
        std::printf("%9s %9.1f %8.3f %8.3f %8.3f %6.2f %6.2f %6.2f %8.3f %8.3f %8.3f %6.2f %6.2f %6.2f\n", poll,
                    spread(r.rate).median, tp.min, tp.median, tp.max, ts.min, ts.median, ts.max, sp.min, sp.median,
                    sp.max, ss.min, ss.median, ss.max);
        if (intervals[i] == 100)
            goalFigure = std::max(tp.median, sp.median);
    }
    if (const auto flatOut = std::find(intervals.begin(), intervals.end(), 1); flatOut != intervals.end()) {
        const Row &r = rows[flatOut - intervals.begin()];
        std::printf("resident memory growth flat out: %.2f MB over %ld replies at most (goal under 5 MB): %s\n",
                    r.rssGrowthKiB / 1024.0, r.replies, r.rssGrowthKiB < 5 * 1024 ? "met" : "NOT met");
    }
    if (goalFigure >= 0)
        std::printf("goal: at most 0.5 ms CPU per reply at 100 ms polling, turning and still (the goal holds under"
                    " Xvfb): %.3f, %s\n",
                    goalFigure, goalFigure <= 0.5 ? "met" : "NOT met");
    form->Destroy();
    delete form;
    return 0;
}
