// Pushes accepted replies through the real panel window from the simulated controller and
// prints the time per reply and the growth of resident memory.
//   panel_bench [replies]   (default 100000)
#include "IxoSimulator.h"
#include "ControlPanelWindow.h"

#include "Application.h"
#include "Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// CPU time, user and system: of the calling thread (RUSAGE_THREAD) or of the whole process.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
double threadCpuSeconds() { return cpuSeconds(RUSAGE_THREAD); }
double processCpuSeconds() { return cpuSeconds(RUSAGE_SELF); }

void copyFile(const QString &from, const QString &to) { QFile::copy(from, to); }
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM") : "offscreen");
    QApplication app(argc, argv);
    const long replies = argc > 1 ? std::atol(argv[1]) : 100000;

    QTemporaryDir start, ports;
    const QString data = QStringLiteral(IXO_DATA_DIR);
    for (const char *f : {"QV_M_language.csv", "Windrose_AZ.jpg", "Windrose_EL.jpg"})
        copyFile(QDir(data).filePath(f), QDir(start.path()).filePath(f));
    QFile ini(QDir(start.path()).filePath("QV_M.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("1\r\nEN\r\n1\r\n10\r\n0\r\n0\r\n2\r\n50\r\n50\r\n"); // poll every millisecond
    ini.close();
    QDir::setCurrent(start.path());
    qputenv("COM_PORT_DIR", ports.path().toLocal8Bit());

    sim::IxoSimulator controller(9600);
    controller.start();
    controller.linkAs(ports.path().toStdString(), 1);
    vcl::testing::SetAutoClose(0);

    auto *form = new TForm1;
    form->Create();
    int accepted = 0;
    int lastPosition = -1;
    // Every accepted reply changes the shown azimuth: the controller is moved between polls.
    long done = 0;
    const long warmup = 1000;
    QElapsedTimer wall;
    double cpuStart = 0, processCpuStart = 0;
    long rssStart = 0;
    auto onReply = form->ApdComPort1->OnTriggerAvail;
    form->ApdComPort1->OnTriggerAvail = [&](vcl::TApdComPort *cp, uint16_t count) {
        onReply(cp, count);
        if (AxisPositions[0] != lastPosition) {
            lastPosition = AxisPositions[0];
            ++accepted;
            ++done;
            controller.setPosition(done % 360, (done / 360) % 90);
            if (done % 1000 == 0)
                controller.clearLog(); // the simulator's own log is not the panel's memory
            if (done == warmup) {
                wall.start();
                cpuStart = threadCpuSeconds();
                processCpuStart = processCpuSeconds();
                rssStart = residentKiB();
            }
            if (done > warmup && (done - warmup) % std::max(1L, replies / 10) == 0) {
                // Progress on stderr, so that the figures on stdout stay clean.
                std::fprintf(stderr, "  %ld/%ld replies\n", done - warmup, replies);
                std::fflush(stderr);
            }
            if (done == warmup + replies)
                QCoreApplication::exit(0);
        }
    };
    app.exec();
    const double cpu = threadCpuSeconds() - cpuStart;
    const double processCpu = processCpuSeconds() - processCpuStart;
    const double seconds = wall.elapsed() / 1000.0;
    const long rssGrowth = residentKiB() - rssStart;
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("replies: %ld\n", replies);
    std::printf("wall time: %.2f s (%.3f ms per reply, bounded by the 1 ms poll)\n", seconds, 1000 * seconds / replies);
    std::printf("panel thread CPU: %.2f s (%.4f ms per reply; goal under 0.5 ms)\n", cpu, 1000 * cpu / replies);
    std::printf("process CPU, all threads (the simulator's and Qt's too): %.2f s (%.4f ms per reply)\n", processCpu,
                1000 * processCpu / replies);
    std::printf("resident memory growth: %.2f MB (goal under 5 MB)\n", rssGrowth / 1024.0);
    form->Destroy();
    delete form;
    return 0;
}
