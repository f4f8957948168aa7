/*
 * Drives the service window against a simulated controller that sits on a linked pseudo COM port.
 * SetUp prepares a start directory with the language and help data, a port directory, and a
 * simulator at 9600 baud linked as COM1. start writes the settings file and creates the forms;
 * TearDown destroys the forms before the simulator, the ports and the directory go. The log memo
 * is what most checks read: logTexts strips each line's time stamp, and Settled combines the two
 * timers, the port's unread bytes and the last logged request to tell when the program has gone
 * idle. The simulator's received log gives the frames that actually reached the controller.
 */
#include "ServiceFixture.h"

#include "Application.h"
#include "Dialogs.h"
#include "SysUtils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

// The lazy match stops at the first h:mm:ss, with its optional AM/PM and the blank after it, so
// "... 14:03:09 RXD 49 ..." becomes "RXD 49 ...". A line without such a time comes back whole.
QString StripStamp(const QString &line)
{
    // The stamp is today's date and the time now; the time ends in h:mm:ss (maybe AM/PM).
    static const QRegularExpression stamp(QStringLiteral("^.*?\\d{1,2}:\\d{2}:\\d{2}( ?[AaPp][Mm])? "));
    QString text = line;
    const auto m = stamp.match(line);
    if (m.hasMatch())
        text.remove(0, m.capturedLength());
    return text;
}

namespace {
// The last frame the log shows sent has had its answer: a reply or a time-out logged after
// it. A baud change awaits none. The read's table requests run without a time-out, so
// the timers alone do not tell whether a read is still under way.
bool LastRequestAnswered(const vcl::TLogMemo &log)
{
    // Walks back from the last line. A reply or time-out line met first means answered. A send
    // line met first decides on its own: it counts as answered only when it is a baud change (51
    // 01 03). A log with neither counts as answered.
    for (int i = log.lineCount() - 1; i >= 0; --i) {
        const QByteArray line = log.lineBytes(i);
        if (line.contains("RXD ") || line.contains("Timeout "))
            return true;
        const qsizetype tx = line.indexOf("Baud TXD:");
        if (tx >= 0)
            return line.mid(tx + 9).startsWith("51 01 03 ");
    }
    return true;
}
} // namespace

bool Settled()
{
    // Before the forms exist, nothing counts as settled.
    if (!Form1)
        return false;
    const vcl::TApdComPort *port = Form1->ApdComPort1;
    // A closed port counts as having no unread bytes.
    return !Form1->Timer1->Enabled() && !Form1->Timer2->Enabled() && (!port->Open() || port->InBuffUsed() == 0)
           && LastRequestAnswered(*Form1->Memo1);
}

bool WaitSettled(int timeoutMs) { return testsupport::WaitUntil(Settled, timeoutMs); }

// Upper-case two-digit bytes joined by single blanks, with no blank at the end. framesReceived
// compares in this form, unlike the log, which puts a blank after every byte.
QString HexBytes(const std::vector<uint8_t> &bytes)
{
    QStringList parts;
    for (uint8_t b : bytes)
        parts << QStringLiteral("%1").arg(b, 2, 16, QChar('0')).toUpper();
    return parts.join(u' ');
}

void ServiceTest::SetUp()
{
    // The box list is cleared and termination reset, so that no message box or quit from an
    // earlier test carries over.
    vcl::testing::Boxes().clear();
    vcl::testing::SetAutoClose(20);
    vcl::Application::ResetTerminated();
    dir = std::make_unique<testsupport::StartDir>();
    ports = std::make_unique<testsupport::ComPortDir>();
    sim = std::make_unique<sim::IxoSimulator>(9600);
    // The simulator runs at 9600 baud before it is linked as COM1.
    sim->start();
    sim->linkAs(ports->stdPath(), 1);
    dir->copyData(QStringLiteral("IXO-M_language.csv"));
    dir->copyData(QStringLiteral("EN_help"));
    dir->copyData(QStringLiteral("DE_help"));
}

void ServiceTest::TearDown()
{
    // The forms go first, while the simulator and port links they use still exist; the rest goes
    // in the reverse order of SetUp.
    stop();
    sim.reset();
    ports.reset();
    dir.reset();
}

void ServiceTest::start(const QStringList &iniLines)
{
    dir->write(QStringLiteral("IXO-M.ini"), testsupport::CrLf(iniLines));
    // Taken just before CreateForms, so that searchReport counts its times from the program's
    // start.
    startTime = std::chrono::steady_clock::now();
    CreateForms();
}

void ServiceTest::startWithoutSettings()
{
    startTime = std::chrono::steady_clock::now();
    CreateForms();
}

// Counts the identification requests 49 02 0D in each received entry and skips entries with none.
// The result reads, for example, " 2 at 410 ms (line at 9600)" per entry, plus the replies the
// simulator dropped.
std::string ServiceTest::searchReport() const
{
    static const std::vector<uint8_t> request{0x49, 0x02, 0x0D};
    std::string arrivals;
    for (const sim::LogEntry &e : sim->received()) {
        int count = 0;
        for (auto at = e.bytes.begin();
             (at = std::search(at, e.bytes.end(), request.begin(), request.end())) != e.bytes.end(); ++at)
            ++count;
        if (count == 0)
            continue;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(e.time - startTime).count();
        arrivals += (arrivals.empty() ? " " : ", ") + std::to_string(count) + " at " + std::to_string(ms)
                    + " ms (line at " + std::to_string(e.lineRate) + (e.understood ? ")" : ", garbled)");
    }
    const std::string dropped =
        sim->droppedReplies() > 0 ? "; " + std::to_string(sim->droppedReplies())
                                        + " of its replies were due when the program listened at another rate"
                                  : std::string();
    return "the start-up search found no controller (at " + std::to_string(sim->controllerRate())
           + " baud). Its identification requests reached the controller"
           + (arrivals.empty() ? std::string(" not at all") : arrivals) + ", counted from the start" + dropped
           + ". The program moves on to the next rate every 200 ms, so a request that arrived later than"
             " that, or together with the next, was held on its way by a starved machine.";
}

void ServiceTest::startSettled(const QStringList &iniLines)
{
    start(iniLines);
    // On a starved machine the program may give up before the controller has even read
    // its requests; the controller's late answers would then land in the scenario. So the
    // controller must have heard all the program sent, and the program settled after.
    const auto bytesSent = [this] {
        qsizetype n = 0;
        for (const QString &t : logTexts()) {
            const qsizetype at = t.indexOf(QLatin1String("Baud TXD:"));
            if (at >= 0)
                n += t.mid(at + 9).split(u' ', Qt::SkipEmptyParts).size();
        }
        return n;
    };
    const auto bytesHeard = [this] {
        qsizetype n = 0;
        for (const auto &e : sim->received())
            n += qsizetype(e.bytes.size());
        return n;
    };
    // Each round waits for the program to settle and for the controller to have heard as many
    // bytes as the log shows sent (hex pairs after "Baud TXD:"), then waits to settle again.
    for (;;) {
        ASSERT_TRUE(WaitSettled()) << logTexts().join(u'\n').toStdString();
        const qsizetype lines = logTexts().size();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return bytesHeard() >= bytesSent(); }))
            << "the controller heard " << bytesHeard() << " of " << bytesSent() << " bytes";
        ASSERT_TRUE(WaitSettled()) << logTexts().join(u'\n').toStdString();
        // No new log line across the round means the controller's late answers caused no further
        // traffic.
        if (logTexts().size() == lines)
            break;
    }
    // A muted simulator never answers, so identification is checked only when it is not muted.
    if (!sim->muted()) {
        EXPECT_EQ(Identified, 1) << searchReport();
    }
}

void ServiceTest::stop() { DestroyForms(); }

void ServiceTest::expectReadWholeAt(int rate, qsizetype from)
{
    // The read counts as ended once the program has settled and a reply 59 11 00 appears after
    // line from.
    const auto readEnded = [&] {
        return Settled() && !logTexts().mid(from).filter(QStringLiteral("RXD 59 11 00 ")).isEmpty();
    };
    ASSERT_TRUE(testsupport::WaitUntil(readEnded, 30000))
        << "no whole read: " << logTexts().mid(from).join(u'\n').toStdString()
        << (Identified == 1 ? std::string() : "\n" + searchReport());
    const QStringList log = logTexts().mid(from);
    const auto has = [&](const QString &prefix) {
        return std::any_of(log.begin(), log.end(), [&](const QString &t) { return t.startsWith(prefix); });
    };
    // Parameters 0 to 21 and entries 0 to 17 must each have a reply, numbered as two upper-case
    // hex digits.
    for (int k = 0; k < 22; ++k)
        EXPECT_TRUE(has(QStringLiteral("RXD 51 %1 00 ").arg(k, 2, 16, QChar(u'0')).toUpper())) << "parameter " << k;
    for (int i = 0; i < 18; ++i)
        EXPECT_TRUE(has(QStringLiteral("RXD 59 %1 00 ").arg(i, 2, 16, QChar(u'0')).toUpper())) << "value or table " << i;
    EXPECT_TRUE(log.contains(QStringLiteral("COM1 %1Baud TXD:51 00 00 00 00 0D ").arg(rate)));
    EXPECT_FALSE(log.contains(QStringLiteral("Timeout 1")));
    EXPECT_EQ(Form1->ApdComPort1->Baud(), rate);
    EXPECT_EQ(sim->controllerRate(), rate);
    EXPECT_EQ(Form1->Label4->text(), QString::number(rate));
    EXPECT_EQ(Identified, 1);
    for (QGroupBox *g : {Form1->GroupBox4, Form1->GroupBox5, Form1->GroupBox6, Form1->GroupBox7, Form1->GroupBox8})
        EXPECT_TRUE(g->isVisibleTo(Form1)) << g->title().toStdString();
    EXPECT_EQ(boxes(), QStringList());
}

std::string AckName(sim::BaudAck form)
{
    switch (form) {
    case sim::BaudAck::Whole: return "AckWhole";
    case sim::BaudAck::Noise: return "AckNoise";
    case sim::BaudAck::None: return "NoAck";
    }
    // A value outside the three cases gives "?".
    return "?";
}

// 4800 gives 0, 9600 gives 1, 19200 gives 2, and any other rate gives 3.
int BaudRow(int rate) { return rate == 4800 ? 0 : rate == 9600 ? 1 : rate == 19200 ? 2 : 3; }

QStringList ServiceTest::logLines() const
{
    if (!Form1)
        return {};
    const QString text = Form1->Memo1->toPlainText();
    // An empty memo gives an empty list rather than the single empty line that split would return.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QStringList ServiceTest::logTexts() const
{
    QStringList out;
    for (const QString &l : logLines())
        out << StripStamp(l);
    return out;
}

bool ServiceTest::waitForLog(const QString &text, int timeoutMs) const
{
    return testsupport::WaitUntil([&] { return logTexts().contains(text); }, timeoutMs);
}

QStringList ServiceTest::framesReceived() const
{
    QStringList out;
    for (const auto &e : sim->received())
        if (e.kind == sim::LogEntry::Kind::Service)
            out << HexBytes(e.bytes);
    return out;
}

std::vector<sim::LogEntry> ServiceTest::serviceFrames() const
{
    std::vector<sim::LogEntry> out;
    for (const auto &e : sim->received())
        if (e.kind == sim::LogEntry::Kind::Service)
            out.push_back(e);
    return out;
}

QStringList ServiceTest::boxes() const { return vcl::testing::BoxTexts(); }

uint32_t ServiceTest::adapterSeed() const
{
    bool ok = false;
    const uint32_t seed = qEnvironmentVariable("IXO_ADAPTER_SEED").toUInt(&ok);
    // The environment variable sets the seed when it parses as an unsigned number; otherwise the
    // seed is 21.
    return ok ? seed : 21;
}

void ServiceTest::useAdapter(std::vector<size_t> pieces, int latencyMs)
{
    sim->setAdapterDelivery(sim::AdapterOptions{std::chrono::milliseconds(latencyMs), adapterSeed(), std::move(pieces)});
}

QStringList ServiceTest::repliesNotWhole() const
{
    // A whole reply line starts with 49, 51, 59 or 56 and has seven more bytes, each followed by a
    // blank.
    static const QRegularExpression whole(QStringLiteral("^RXD (49|51|59|56)( [0-9A-F]{2}){7} $"));
    QStringList bad;
    for (const QString &t : logTexts())
        if (t.startsWith(QLatin1String("RXD")) && !whole.match(t).hasMatch())
            bad << t;
    return bad;
}

int ServiceTest::repliesLogged() const { return int(logTexts().filter(QStringLiteral("RXD ")).size()); }

QStringList ServiceTest::framesSoFar() const
{
    const qsizetype before = framesReceived().size();
    const auto testReplies = [this] { return logTexts().filter(QStringLiteral("RXD 49 00 ")).size(); };
    const qsizetype repliesBefore = testReplies();
    // The handler of "Test" itself: a probe of the test's, not a person's click, so that it
    // moves no focus and runs no field's exit in the scenario it looks at.
    Form1->Button10Click();
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            const QStringList frames = framesReceived();
            return frames.size() > before && frames.last() == QLatin1String("49 00 0D");
        }));
    // Its reply, when the controller answers, is taken before the test goes on.
    if (!sim->muted())
        testsupport::WaitUntil([&] { return testReplies() > repliesBefore; });
    QStringList frames = framesReceived();
    if (!frames.isEmpty())
        frames.removeLast();
    return frames;
}
