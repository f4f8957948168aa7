// Times a full configuration read ("Read IXO") of the service program against the
// simulated controller with wire time on, at each of the four rates, with 36 points on
// both axes. The wire time is taken from the bytes that crossed the line, as the
// simulator counts them.
//
// For comparison it also runs the same chain of requests from a bare client (a raw
// descriptor on the same kind of pseudo-terminal, no window, no log), which writes each
// request in one write as the program does: what that needs beyond the wire time is the
// simulator's and the system's own latency, and the rest of the program's time is its
// own share. Both are timed alike, from the simulator's own time stamps: from the first
// byte of the first request to the last byte of the last reply. For every rate it prints
// the minimum, median and maximum of both, the program's time over the wire time and over
// the bare client's, and the time each side takes to answer a reply.
//
// Then it times firmware updates of a 60 KB image at 38400 baud through the program's
// "Firmware" button and the bootloader kit, against the simulated bootloader with wire
// time on, from the simulator's time stamps of the update's first and last byte, and
// prints that over the wire time of its bytes, with the time the kit takes to answer each
// page's reply (where the rest of the update's time goes).
//   read_bench [runs]   (default 3: reads per rate, and updates)
#include "Bootloader.h"
#include "FirmwareFiles.h"
#include "IxoSimulator.h"
#include "Password.h"
#include "Program.h"
#include "MainWindow.h"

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

// 10 bits a byte.
double wireMs(uint64_t bytes, int rate) { return double(bytes) * 10.0 * 1000.0 / rate; }

// The bytes both ways the simulator has seen so far.
uint64_t crossed(const sim::IxoSimulator &controller) { return controller.bytesReceived() + controller.bytesSent(); }

// Progress goes to stderr, so that the table on stdout stays clean.
void progress(const char *what, int rate, int n, int of)
{
    std::fprintf(stderr, "  %6d baud: %s %d/%d\n", rate, what, n, of);
    std::fflush(stderr);
}

struct Timed {
    double ms = -1;     // the chain of requests to its last reply
    double wireMs = -1; // the wire time of the bytes that crossed meanwhile
    double handlerMs = -1; // time in the program's reply handler meanwhile (program only)
    double answerMs = -1;  // per reply: from its last byte to the next request's first (median)
};

double median(std::vector<double> v) { return spread(std::move(v)).median; }

double msOf(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// A chain of requests and replies on the simulator's clock, since its log was cleared:
// from the first byte of the first request (which came whole, so its first byte arrived
// its wire time before its last) to the last byte of the last reply. -1 without either.
double chainMs(const sim::IxoSimulator &controller, int rate)
{
    const std::vector<sim::LogEntry> log = controller.received();
    const auto first = std::find_if(log.begin(), log.end(),
                                    [](const sim::LogEntry &e) { return e.kind == sim::LogEntry::Kind::Service; });
    const auto answered = controller.answered();
    if (first == log.end() || answered.empty())
        return -1;
    return msOf(answered.back().time) - (msOf(first->time) - wireMs(first->bytes.size(), rate));
}

// From the simulator's timestamps (each request's is the moment its last byte arrived):
// for each reply, the time from its last byte on the wire to the first byte of the next
// request. What the answering side needs for a reply, with the simulator's and the
// system's latency in it.
std::vector<double> answerTimes(const sim::IxoSimulator &controller, int rate)
{
    std::vector<double> gaps;
    const std::vector<sim::LogEntry> log = controller.received();
    const sim::LogEntry *before = nullptr;
    for (const sim::LogEntry &e : log) {
        if (e.kind != sim::LogEntry::Kind::Service)
            continue;
        if (before) {
            const double replied = std::chrono::duration<double, std::milli>(before->time.time_since_epoch()).count()
                                   + wireMs(8, rate);
            const double next = std::chrono::duration<double, std::milli>(e.time.time_since_epoch()).count()
                                - wireMs(e.bytes.size(), rate);
            gaps.push_back(next - replied);
        }
        before = &e;
    }
    return gaps;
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

// The bare client: each request written in one write, as the program does, then its 8
// reply bytes awaited.
Timed bareRead(int rate)
{
    Timed result;
    sim::IxoSimulator controller(rate);
    prepare(controller);
    controller.start();
    const int fd = ::open(controller.slavePath().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return result;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    const speed_t speed = rate == 4800 ? B4800 : rate == 9600 ? B9600 : rate == 19200 ? B19200 : B38400;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd, TCSANOW, &t);
    ::usleep(50000);
    controller.clearLog();
    const uint64_t before = crossed(controller);
    for (const auto &frame : readRequests()) {
        if (::write(fd, frame.data(), frame.size()) != ssize_t(frame.size())) {
            ::close(fd);
            return result;
        }
        int got = 0;
        while (got < 8) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) {
                ::close(fd);
                return result;
            }
            uint8_t buf[16];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            got += r > 0 ? int(r) : 0;
        }
    }
    result.ms = chainMs(controller, rate);
    result.wireMs = wireMs(crossed(controller) - before, rate);
    if (const std::vector<double> gaps = answerTimes(controller, rate); !gaps.empty())
        result.answerMs = median(gaps);
    ::close(fd);
    return result;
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

// "Read IXO", reads times, each timed from the simulator's time stamps; empty when a read
// did not complete.
std::vector<Timed> programReads(int rate, int reads, const QString &startDir, const QString &portDir)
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
    std::vector<Timed> results;
    // Identification and the read that follows it first.
    progress("program, start-up read", rate, 0, reads);
    if (runUntilReplies(1 + Replies, 60000)) {
        for (int r = 0; r < reads; ++r) {
            Form1->Memo1->clear(); // every read starts with the same log
            controller.clearLog();
            handlerNs = 0;
            const uint64_t before = crossed(controller);
            Form1->Button2Click(); // "Read IXO"
            if (!runUntilReplies(Replies, 60000))
                break;
            Timed t;
            t.ms = chainMs(controller, rate);
            t.wireMs = wireMs(crossed(controller) - before, rate);
            t.handlerMs = handlerNs / 1e6;
            if (const std::vector<double> gaps = answerTimes(controller, rate); !gaps.empty())
                t.answerMs = median(gaps);
            results.push_back(t);
            progress("program read", rate, r + 1, reads);
        }
    }
    DestroyForms();
    if (int(results.size()) != reads)
        results.clear();
    return results;
}

// Runs the event loop until the program has identified the controller, read it, and the
// log has stayed as it is for 300 ms; false after timeoutMs.
bool waitSettled(int timeoutMs)
{
    QElapsedTimer clock, quiet;
    clock.start();
    quiet.start();
    QString last;
    while (clock.elapsed() < timeoutMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        const QString log = Form1->Memo1->toPlainText();
        if (log != last) {
            last = log;
            quiet.restart();
        }
        if (Identified == 1 && !Form1->Timer1->Enabled() && !Form1->Timer2->Enabled() && quiet.elapsed() > 300)
            return true;
    }
    return false;
}

// No secret store: the password box offers the factory password.
class NoStore : public SecretStore {
public:
    Result read(QString &) override { return Result::Missing; }
    bool write(const QString &) override { return false; }
};

struct Update {
    double ms = -1;     // from the update's first byte to its last
    double wireMs = -1; // the wire time of the bytes that crossed meanwhile
    uint64_t bytes = 0;
    bool flashed = false;
    double answerMs = -1; // per page written or read: from its reply's last byte to the next request's first (median)
    double answerSumMs = 0; // all of them
    double answerMaxMs = 0;
    int answersOver5Ms = 0, answers = 0;
};

// From the simulator's timestamps, as for a read: for each page written or read, the time
// from the last byte of its reply to the first byte of the next request. The reply's size
// follows from the request (a page read answers with the bytes asked for).
std::vector<double> pageAnswerTimes(const sim::IxoSimulator &controller, int rate)
{
    std::vector<double> gaps;
    const std::vector<sim::LogEntry> log = controller.received();
    const sim::LogEntry *before = nullptr;
    size_t replyBytes = 0;
    for (const sim::LogEntry &e : log) {
        if (e.kind != sim::LogEntry::Kind::Extension)
            continue;
        const std::vector<uint8_t> &f = e.bytes;
        // A whole request in one piece: start byte, command, payload length, payload, CRC.
        const bool whole = f.size() >= 6 && f[0] == 0xA5 && size_t(f[2] | f[3] << 8) + 6 == f.size();
        if (before && whole) {
            const double replied = std::chrono::duration<double, std::milli>(before->time.time_since_epoch()).count()
                                   + wireMs(replyBytes, rate);
            const double next = std::chrono::duration<double, std::milli>(e.time.time_since_epoch()).count()
                                - wireMs(f.size(), rate);
            gaps.push_back(next - replied);
        }
        before = nullptr;
        if (whole && f[1] == 0x04) { // a page written: an empty reply
            before = &e;
            replyBytes = 7;
        } else if (whole && f[1] == 0x05 && f.size() == 12) { // a page read: the bytes asked for
            before = &e;
            replyBytes = 7 + size_t(f[8] | f[9] << 8);
        }
    }
    return gaps;
}

// The update on the simulator's clock: from the first byte of the kit's first request to
// the last byte of its last, or of the answer to it, whichever came later; the program's
// requests after it (it finds and reads the controller again) are not the update's.
void updateSpan(const sim::IxoSimulator &controller, int rate, Update &result)
{
    const std::vector<sim::LogEntry> log = controller.received();
    const sim::LogEntry *first = nullptr, *last = nullptr;
    uint64_t bytes = 0;
    for (const sim::LogEntry &e : log) {
        if (e.kind == sim::LogEntry::Kind::Extension) {
            if (!first)
                first = &e;
            last = &e;
        }
    }
    if (!first)
        return;
    double end = msOf(last->time);
    for (const sim::LogEntry &e : log)
        if (e.time >= first->time && e.time <= last->time)
            bytes += e.bytes.size();
    // Answers before the next request that is not the kit's.
    auto next = std::find_if(log.begin(), log.end(), [&](const sim::LogEntry &e) {
        return e.time > last->time && e.kind != sim::LogEntry::Kind::Extension;
    });
    for (const sim::IxoSimulator::Answer &a : controller.answered()) {
        if (a.time < first->time || (next != log.end() && a.time >= next->time))
            continue;
        end = std::max(end, msOf(a.time));
        bytes += a.bytes;
    }
    result.ms = end - (msOf(first->time) - wireMs(first->bytes.size(), rate));
    result.bytes = bytes;
    result.wireMs = wireMs(bytes, rate);
}

// "Compile" of the image, then "Firmware" with it, timed.
Update programUpdate(int rate, int imageSize, const QString &startDir, const QString &portDir)
{
    Update result;
    sim::IxoSimulator controller(rate);
    controller.setWireTime(true);
    auto bootloader = std::make_shared<sim::BootloaderEmulator>();
    controller.addExtension(bootloader);
    controller.start();
    controller.linkAs(portDir.toStdString(), 1);
    QFile ini(QDir(startDir).filePath("IXO-M.ini"));
    ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ini.write("1\r\nEN\r\n50\r\n50\r\n");
    ini.close();
    const std::vector<uint8_t> image = sim::pattern(size_t(imageSize), 12345);
    const QString hex = QDir(startDir).filePath("bench.hex"), acy = QDir(startDir).filePath("bench.acy");
    QFile hexFile(hex);
    hexFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
    hexFile.write(QByteArray::fromStdString(sim::intelHex(0, image)));
    hexFile.close();
    QStringList answers = {hex, acy, acy};
    vcl::testing::SetFileResponder([&](const vcl::testing::FileDialogRequest &) -> std::optional<QString> {
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    });
    vcl::testing::SetInputResponder(
        [](const vcl::testing::InputRequest &r) -> std::optional<QString> { return r.defaultValue; });
    passwordtesting::SetSecretStore(std::make_shared<NoStore>());

    CreateForms();
    progress("program, start-up read before the update", rate, 0, 1);
    if (waitSettled(60000)) {
        Form1->Button11Click(); // "Compile"; it leaves the port closed
        Form1->Button2Click();  // "Read IXO"
        if (waitSettled(60000)) {
            progress("program, firmware update", rate, 0, 1);
            controller.clearLog();
            Form1->Button1Click(); // "Firmware"
            updateSpan(controller, rate, result);
            if (const std::vector<double> gaps = pageAnswerTimes(controller, rate); !gaps.empty()) {
                result.answerMs = median(gaps);
                result.answers = int(gaps.size());
                for (double g : gaps) {
                    result.answerSumMs += g;
                    result.answerMaxMs = std::max(result.answerMaxMs, g);
                    result.answersOver5Ms += g > 5.0;
                }
            }
            const std::vector<uint8_t> flash = bootloader->flash();
            result.flashed = flash.size() >= image.size() && std::equal(image.begin(), image.end(), flash.begin());
            progress("program, firmware update", rate, 1, 1);
        }
    }
    DestroyForms();
    vcl::testing::SetFileResponder(nullptr);
    vcl::testing::SetInputResponder(nullptr);
    passwordtesting::SetSecretStore(nullptr);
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

    std::printf("full read: %d requests (%d bytes) and %d replies (%d bytes), 36 points on both axes; %d runs each\n",
                Replies, RequestBytes, Replies, ReplyBytes, reads);
    std::printf("times from the simulator's time stamps, first request byte to last reply byte: min / median / max\n");
    std::printf("wire ms: 10 bits a byte for the bytes that crossed; x wire and x bare: the program's median over the"
                " wire time and over the bare client's median\n");
    std::printf("answer ms: per reply, from its last byte to the next request's first, as the simulator saw them"
                " (median)\n");
    struct Row {
        int rate;
        double crossedBytes;
        Spread program, bare;
        double wireMs, handlerMs, answerMs, bareAnswerMs;
    };
    const auto collect = [](const std::vector<Timed> &runs, double Timed::*field) {
        std::vector<double> v;
        for (const Timed &t : runs)
            v.push_back(t.*field);
        return v;
    };
    std::vector<Row> rows;
    for (const int rate : {4800, 9600, 19200, 38400}) {
        const std::vector<Timed> program = programReads(rate, reads, start.path(), ports.path());
        if (program.empty()) {
            std::printf("%6d  no complete read\n", rate);
            return 1;
        }
        std::vector<Timed> bare;
        for (int r = 0; r < reads; ++r) {
            bare.push_back(bareRead(rate));
            if (bare.back().ms < 0) {
                std::printf("%6d  no complete bare read\n", rate);
                return 1;
            }
            progress("bare client read", rate, r + 1, reads);
        }
        Row row{rate,
                0,
                spread(collect(program, &Timed::ms)),
                spread(collect(bare, &Timed::ms)),
                median(collect(program, &Timed::wireMs)),
                median(collect(program, &Timed::handlerMs)),
                median(collect(program, &Timed::answerMs)),
                median(collect(bare, &Timed::answerMs))};
        row.crossedBytes = row.wireMs * rate / 10000.0;
        rows.push_back(row);
    }
    std::printf("%6s %6s %8s %26s %26s %7s %7s %8s %8s %8s\n", "baud", "bytes", "wire ms", "program ms (min med max)",
                "bare ms (min med max)", "x wire", "x bare", "handler", "answer", "bare ans");
    bool wireGoal = true, bareGoal = true;
    for (const Row &r : rows) {
        const double xWire = r.program.median / r.wireMs;
        const double xBare = r.program.median / r.bare.median;
        if (r.rate == 38400 && xWire > 1.10)
            wireGoal = false;
        if (xBare > 1.05)
            bareGoal = false;
        std::printf("%6d %6.0f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %7.3f %7.3f %8.1f %8.3f %8.3f\n", r.rate,
                    r.crossedBytes, r.wireMs, r.program.min, r.program.median, r.program.max, r.bare.min,
                    r.bare.median, r.bare.max, xWire, xBare, r.handlerMs, r.answerMs, r.bareAnswerMs);
    }
    std::printf("goal: program at most 1.10 x wire time at 38400 baud: %s\n", wireGoal ? "met" : "NOT met");
    std::printf("goal: program at most 1.05 x bare client at every rate: %s\n", bareGoal ? "met" : "NOT met");

    constexpr int UpdateRate = 38400, ImageSize = 60 * 1024;
    std::vector<Update> updates;
    for (int r = 0; r < reads; ++r) {
        updates.push_back(programUpdate(UpdateRate, ImageSize, start.path(), ports.path()));
        if (updates.back().ms < 0 || !updates.back().flashed) {
            std::printf("firmware update: %d bytes at %d baud: no complete update\n", ImageSize, UpdateRate);
            return 1;
        }
    }
    std::sort(updates.begin(), updates.end(), [](const Update &a, const Update &b) { return a.ms < b.ms; });
    const Update &u = updates[updates.size() / 2];
    std::printf("firmware update: %d bytes at %d baud, %d runs, from the simulator's time stamps of its first and"
                " last byte\n", ImageSize, UpdateRate, reads);
    std::printf("firmware update: %llu bytes crossed, wire %.1f ms; update ms min %.1f, median %.1f, max %.1f;"
                " x wire min %.3f, median %.3f, max %.3f\n",
                (unsigned long long)u.bytes, u.wireMs, updates.front().ms, u.ms, updates.back().ms,
                updates.front().ms / updates.front().wireMs, u.ms / u.wireMs,
                updates.back().ms / updates.back().wireMs);
    std::printf("firmware update (median run): answer ms per page written or read (%d): median %.3f, longest %.1f,"
                " %d over 5 ms, %.1f ms in all\n",
                u.answers, u.answerMs, u.answerMaxMs, u.answersOver5Ms, u.answerSumMs);
    std::printf("goal: update at most 1.05 x wire time: %s\n", u.ms / u.wireMs <= 1.05 ? "met" : "NOT met");
    return 0;
}
