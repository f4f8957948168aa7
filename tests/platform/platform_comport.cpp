// The serial-port component against pseudo-terminals that the test opens itself.
#include "ComPort.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "TestSupport.h"

#include <QtTest>
#include <atomic>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using vcl::TApdComPort;
using testsupport::ComPortDir;
using testsupport::PtyPeer;

namespace {
// User plus system time in seconds: 1 s and 250000 µs of user time with 0 s and 500000 µs of
// system time give 1.75.
double cpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec)
         + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// A port on COM5 -> a fresh pseudo-terminal, with the counts of its data-available events.
struct Line {
    ComPortDir dir;
    PtyPeer pty;
    TApdComPort port;
    QList<int> counts;

    Line()
    {
        // The link's result is not checked here; ok() checks instead that COM5 exists in the
        // folder.
        dir.link(5, pty.slavePath());
        port.setComNumber(5);
        // Records each count the event reports, so tests compare against lists such as {2, 4, 6}.
        port.OnTriggerAvail = [this](TApdComPort *, uint16_t count) { counts << count; };
    }
    bool ok() const { return dir.ok() && pty.ok() && QFileInfo::exists(dir.path() + "/COM5"); }
};
} // namespace

class ComPortTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test, so a SelectPort responder or the boxes of one test cannot reach the
    // next.
    void cleanup()
    {
        vcl::testing::SetSelectPortResponder({});
        vcl::testing::Boxes().clear();
    }

    void deviceMapping()
    {
        // Unset, the number maps to /dev/ttyS(n-1): COM1 to ttyS0, COM32 to ttyS31; while a
        // ComPortDir lives, COMn is the link in its folder.
        qunsetenv("COM_PORT_DIR");
        QCOMPARE(TApdComPort::DeviceFor(1), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(TApdComPort::DeviceFor(32), QStringLiteral("/dev/ttyS31"));
        ComPortDir dir;
        QCOMPARE(TApdComPort::DeviceFor(3), QDir(dir.path()).filePath("COM3"));
    }

    void openRaisesForMissingDevice()
    {
        // The folder is empty, so opening raises and the port stays closed.
        ComPortDir dir; // holds no COM7
        TApdComPort port;
        port.setComNumber(7);
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, port.setOpen(true));
        QVERIFY(!port.Open());
    }

    // The line a failed opening writes: port, device tried, the system's reason.
    void openFailureLine_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("lacksAccess");
        QTest::addColumn<QString>("line");
        // The dialout hint appears only when lacksAccess is true; a typed path is shown without a
        // COM name, and an empty reason reads "cannot be opened".
        QTest::newRow("refused") << "COM3" << "/dev/ttyUSB0" << "Permission denied" << true
                                 << "COM3 = /dev/ttyUSB0: Permission denied (is the user in group dialout?)";
        QTest::newRow("missing") << "COM1" << "/dev/ttyS0" << "No such file or directory" << false
                                 << "COM1 = /dev/ttyS0: No such file or directory";
        QTest::newRow("busy: no hint") << "COM5" << "/dev/pts/4" << "Device or resource busy" << false
                                       << "COM5 = /dev/pts/4: Device or resource busy";
        QTest::newRow("typed path") << "/dev/ttyACM0" << "/dev/ttyACM0" << "No such file or directory" << false
                                    << "/dev/ttyACM0: No such file or directory";
        QTest::newRow("no reason given") << "COM2" << "/dev/ttyS1" << "" << false << "COM2 = /dev/ttyS1: cannot be opened";
    }
    void openFailureLine()
    {
        QFETCH(QString, port);
        QFETCH(QString, device);
        QFETCH(QString, reason);
        QFETCH(bool, lacksAccess);
        QFETCH(QString, line);
        QCOMPARE(TApdComPort::OpenFailureLine(port, device, reason, lacksAccess), line);
    }

    // Each failed opening writes its line to standard error and hands it on; the
    // exception carries it too.
    void openFailureSaysWhy()
    {
        Line line;
        QVERIFY(line.ok());
        QVERIFY(line.dir.link(6, "/dev/ttyUSB-unplugged")); // the adapter is gone
        // Opened first, so the COM5 case finds the device busy; COM6 links to a path that does not
        // exist and COM7 has no link at all.
        line.port.setOpen(true);
        struct Case {
            int com;
            QString expected;
        };
        const Case cases[] = {
            {7, QStringLiteral("COM7 = %1: No such file or directory").arg(TApdComPort::DeviceFor(7))},
            {6, QStringLiteral("COM6 = /dev/ttyUSB-unplugged: No such file or directory")},
            {5, QStringLiteral("COM5 = %1: Device or resource busy").arg(line.pty.slavePath())}, // line.port holds it
        };
        for (const Case &c : cases) {
            TApdComPort port;
            port.setComNumber(c.com);
            QStringList handed;
            port.OnOpenFailure = [&](const QString &text) { handed << text; };
            QString message;
            // Only setOpen runs under the capture, so written must equal the handed line plus a
            // newline.
            testsupport::StderrCapture captured;
            try {
                port.setOpen(true);
            } catch (const vcl::EComPortError &e) {
                message = e.Message();
            }
            const QString written = captured.text();
            QCOMPARE(handed, QStringList{c.expected});
            QCOMPARE(written, handed[0] + '\n');
            QCOMPARE(message, "Unable to open " + handed[0]);
            // None of these reasons is a refused permission, so none may carry the group hint.
            QVERIFY2(!handed[0].contains("dialout"), qPrintable(handed[0]));
            QVERIFY(!port.Open());
        }
    }

    // A device the user may not open: the line asks about the group.
    void openFailureOnRefusedDevice()
    {
        if (::geteuid() == 0)
            QSKIP("the superuser may open any device");
        ComPortDir dir;
        QTemporaryDir folder;
        const QString device = folder.filePath("ttyUSB0");
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // With no permissions the owner cannot open the file either, so opening through the link
        // fails with Permission denied.
        QVERIFY(file.setPermissions(QFileDevice::Permissions()));
        QVERIFY(dir.link(3, device));
        TApdComPort port;
        port.setComNumber(3);
        QString handed;
        port.OnOpenFailure = [&](const QString &text) { handed = text; };
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, port.setOpen(true));
        QCOMPARE(handed, "COM3 = " + device + ": Permission denied (is the user in group dialout?)");
    }

    void numberZeroAsksSelectPort()
    {
        Line line;
        QVERIFY(line.ok());
        line.port.setComNumber(0);

        QStringList offered;
        // Number 0 makes opening ask SelectPort; this responder keeps the offered entries and
        // answers nothing, which raises and leaves the port closed.
        vcl::testing::SetSelectPortResponder([&](const QStringList &entries) -> std::optional<QString> {
            offered = entries;
            return std::nullopt;
        });
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, line.port.setOpen(true));
        QVERIFY(!line.port.Open());
        QVERIFY(offered.contains("COM5"));

        // A COM number chosen there becomes the port's number.
        vcl::testing::SetSelectPortResponder([](const QStringList &) { return QStringLiteral("COM5"); });
        line.port.setOpen(true);
        QVERIFY(line.port.Open());
        QCOMPARE(line.port.ComNumber(), 5);
        line.port.setOpen(false);

        // A typed device path opens that device.
        line.port.setComNumber(0);
        const QString path = line.pty.slavePath();
        // The slave's own path is accepted; the two bytes sent give one event with count 2.
        vcl::testing::SetSelectPortResponder([&](const QStringList &) { return path; });
        line.port.setOpen(true);
        QVERIFY(line.port.Open());
        QVERIFY(line.pty.send("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(line.counts, QList<int>{2}, 2000);
    }

    void newNumberReopensAtOnce()
    {
        Line line;
        PtyPeer second;
        QVERIFY(line.ok() && second.ok());
        QVERIFY(line.dir.link(6, second.slavePath()));
        line.port.setOpen(true);

        // Changing the number while open closes COM5 and opens COM6 at once, shown by the byte
        // reaching second and by another port opening COM5.
        line.port.setComNumber(6);
        QVERIFY(line.port.Open());
        QCOMPARE(line.port.DeviceName(), TApdComPort::DeviceFor(6));
        line.port.PutChar('x');
        QCOMPARE(second.read(1), QByteArray("x"));
        // The first device is free again.
        TApdComPort other;
        other.setComNumber(5);
        other.setOpen(true);
        QVERIFY(other.Open());

        // A number that cannot be opened raises and leaves the port closed.
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, line.port.setComNumber(9));
        QVERIFY(!line.port.Open());
        // The failed number is kept, not the earlier 6.
        QCOMPARE(line.port.ComNumber(), 9);
    }

    void baudTakesEffectAtOnce()
    {
        Line line;
        QVERIFY(line.ok());
        // 19200 is the default; a change while closed is only stored, and outputSpeed shows it in
        // force after opening, while each change when open reaches the terminal at once.
        QCOMPARE(line.port.Baud(), 19200);
        line.port.setBaud(4800); // closed: used at the next opening
        line.port.setOpen(true);
        QCOMPARE(line.pty.outputSpeed(), speed_t(B4800));
        line.port.setBaud(9600);
        QCOMPARE(line.port.Baud(), 9600);
        QCOMPARE(line.pty.outputSpeed(), speed_t(B9600));
        // Bytes sent just before the change still reach the other end.
        line.port.PutChar('a');
        line.port.setBaud(38400);
        QCOMPARE(line.pty.outputSpeed(), speed_t(B38400));
        QCOMPARE(line.pty.read(1), QByteArray("a"));
    }

    void staleAndUnreadBytesAreDropped()
    {
        Line line;
        QVERIFY(line.ok());
        QVERIFY(line.pty.send("stale"));
        // Waits until the five stale bytes are in the slave's queue, so opening really has
        // something to drop; the first event then counts only the three new bytes.
        QTRY_COMPARE_WITH_TIMEOUT(line.pty.waitingForPort(), 5, 2000);
        line.port.setOpen(true);
        QCOMPARE(line.port.InBuffUsed(), 0);
        QVERIFY(line.pty.send("abc"));
        QTRY_COMPARE_WITH_TIMEOUT(line.counts, QList<int>{3}, 2000);

        // Closing with "abc" unread: the next opening starts empty.
        line.port.setOpen(false);
        line.port.setOpen(true);
        QCOMPARE(line.port.InBuffUsed(), 0);
        QVERIFY(line.pty.send("de"));
        // Counts go 3 then 2: the unread "abc" was dropped at reopening and does not add to the
        // new count.
        QTRY_COMPARE_WITH_TIMEOUT(line.counts, (QList<int>{3, 2}), 2000);
        QCOMPARE(line.port.GetChar(), 'd');
    }

    void reopeningKeepsWhatWasSentBefore()
    {
        // Bytes sent before a close and not yet taken by the other end still reach it:
        // the next opening drops only what came in. More than the other end's terminal
        // holds, so that some are still on their way when the port opens again.
        Line line;
        QVERIFY(line.ok());
        line.port.setOpen(true);
        QByteArray sent(6000, 'y');
        line.port.PutBlock(sent);
        line.port.setOpen(false);
        line.port.setOpen(true);
        line.port.PutChar('Q');
        sent += 'Q';
        // Waits for all 6001 bytes; a byte lost at close or reopen shortens got, and a reordering
        // fails the equality.
        const QByteArray got = line.pty.read(int(sent.size()));
        QCOMPARE(got.size(), sent.size());
        QVERIFY(got == sent);
    }

    void putCharAndGetChar()
    {
        Line line;
        QVERIFY(line.ok());
        // Both calls raise while closed; GetChar raises again below on an empty buffer.
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, line.port.PutChar('x'));
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, line.port.GetChar());
        line.port.setOpen(true);
        // QByteArray("C2\r") holds three bytes without the terminating zero, so three calls.
        for (char c : QByteArray("C2\r"))
            line.port.PutChar(c);
        QCOMPARE(line.pty.read(3), QByteArray("C2\r"));
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, line.port.GetChar());

        // A frame in one write; the peek leaves what it shows waiting.
        line.port.PutBlock(QByteArray("\x49\x02\x0D"));
        QCOMPARE(line.pty.read(3), QByteArray("\x49\x02\x0D"));
        QVERIFY(line.pty.send("QY"));
        QTRY_COMPARE_WITH_TIMEOUT(line.port.InBuffUsed(), 2, 2000);
        // Asking for eight with two waiting returns the two and leaves them for GetChar.
        QCOMPARE(line.port.PeekBlock(8), QByteArray("QY"));
        QCOMPARE(line.port.GetChar(), 'Q');
        // A block is taken whole or not at all.
        QVERIFY(line.pty.send("ZW"));
        QTRY_COMPARE_WITH_TIMEOUT(line.port.InBuffUsed(), 3, 2000);
        // Three bytes YZW wait; asking for four raises and takes none, so GetBlock(3) still gets
        // all three.
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, line.port.GetBlock(4));
        QCOMPARE(line.port.GetBlock(3), QByteArray("YZW"));
        QCOMPARE(line.port.InBuffUsed(), 0);
        line.port.setOpen(false);
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, line.port.PutBlock("x"));
        QCOMPARE(line.port.PeekBlock(8), QByteArray());
    }

    void flushAndReadWaiting()
    {
        Line line;
        QVERIFY(line.ok());
        line.port.setOpen(true);
        // Bytes the port has taken in, and bytes still with the driver, are both dropped.
        QVERIFY(line.pty.send("QY"));
        QTRY_COMPARE_WITH_TIMEOUT(line.port.InBuffUsed(), 2, 2000);
        QVERIFY(line.pty.send("IV"));
        // qSleep runs no events, so IV stays with the driver while QY sits in the port's buffer;
        // FlushInBuffer has to drop both, and the qWait shows no event brings IV back.
        QTest::qSleep(50); // in the driver; no event has run for it
        line.port.FlushInBuffer();
        QCOMPARE(line.port.InBuffUsed(), 0);
        QTest::qWait(100);
        QCOMPARE(line.port.InBuffUsed(), 0);
        // What the driver holds is read at once, and its event runs before the call returns.
        line.counts.clear();
        QVERIFY(line.pty.send("Q1"));
        QTest::qSleep(50);
        QCOMPARE(line.port.InBuffUsed(), 0);
        // Reads the driver's bytes at once and runs OnTriggerAvail before returning; a second call
        // with nothing new runs no event.
        line.port.ReadWaiting();
        QCOMPARE(line.port.InBuffUsed(), 2);
        QCOMPARE(line.counts, QList<int>{2});
        line.port.ReadWaiting(); // nothing more: no event
        QCOMPARE(line.counts, QList<int>{2});
    }

    // Each count is every unread byte, not the new ones: three arrivals of 2 give 2, 4, 6; after
    // GetChar takes one, one new byte gives 6 - 1 + 1 = 6.
    void triggerAvailCountsAllUnreadBytes()
    {
        Line line;
        QVERIFY(line.ok());
        line.port.setOpen(true);
        for (int arrival = 1; arrival <= 3; ++arrival) {
            QVERIFY(line.pty.send("ab"));
            QTRY_COMPARE_WITH_TIMEOUT(line.counts.size(), arrival, 2000);
        }
        QCOMPARE(line.counts, (QList<int>{2, 4, 6}));
        QCOMPARE(line.port.InBuffUsed(), 6);
        // No new bytes, no event, though six are waiting.
        QCoreApplication::processEvents();
        QCOMPARE(line.counts.size(), 3);

        // Taken bytes leave the count.
        QCOMPARE(line.port.GetChar(), 'a');
        QVERIFY(line.pty.send("c"));
        QTRY_COMPARE_WITH_TIMEOUT(line.counts.size(), 4, 2000);
        QCOMPARE(line.counts.last(), 6);
    }

    void secondOpenerFails()
    {
        Line line;
        QVERIFY(line.ok());
        // A second port on the same device fails whether it comes through the COM5 link or the
        // slave's path, and the first port stays open.
        line.port.setOpen(true);
        TApdComPort byNumber;
        byNumber.setComNumber(5);
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, byNumber.setOpen(true));
        QVERIFY(!byNumber.Open());
        // Also under the device's own name.
        TApdComPort byPath;
        const QString path = line.pty.slavePath();
        vcl::testing::SetSelectPortResponder([&](const QStringList &) { return path; });
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, byPath.setOpen(true));
        QVERIFY(line.port.Open());
    }

    void rtsOnPseudoTerminal()
    {
        Line line;
        QVERIFY(line.ok());
        // RTS reads true before opening; on a pseudo-terminal turning it off and on must neither
        // close the port nor stop writing.
        QVERIFY(line.port.RTS());
        line.port.setOpen(true);
        line.port.setRTS(false);
        QVERIFY(!line.port.RTS());
        line.port.setRTS(true);
        QVERIFY(line.port.RTS());
        QVERIFY(line.port.Open());
        line.port.PutChar('r');
        QCOMPARE(line.pty.read(1), QByteArray("r"));
    }

    void hangUpClosesPort()
    {
        Line line;
        QVERIFY(line.ok());
        line.port.setOpen(true);
        QVERIFY(line.pty.send("xy"));
        QTRY_COMPARE_WITH_TIMEOUT(line.counts.size(), 1, 2000);

        // After the master closes, the port must close itself within 2 s, raise no more events,
        // use under 0.3 s of CPU over the next second and show no box.
        const double cpuBefore = cpuSeconds();
        line.pty.closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!line.port.Open(), 2000);
        QTest::qWait(1000);
        QCOMPARE(line.counts.size(), 1);
        const double cpu = cpuSeconds() - cpuBefore;
        QVERIFY2(cpu < 0.3, qPrintable(QString("%1 s of CPU after the hang-up").arg(cpu)));
        QVERIFY_THROWS_EXCEPTION(vcl::EComPortError, line.port.PutChar('x'));
        QVERIFY(vcl::testing::Boxes().empty());
    }

    // Request and reply, as the panel polls: every reply must arrive, however long the run.
    void longRunKeepsReading()
    {
        // The peer thread answers each complete poll; the handler takes a reply once it is whole
        // and sends the next poll, until 5000 replies.
        constexpr int kRounds = 5000;
        const QByteArray poll = "C2\r";
        const QByteArray reply = "AZ=123  EL=045\r\n";
        Line line;
        QVERIFY(line.ok());
        line.port.setOpen(true);

        std::atomic<bool> stop{false};
        std::thread peer([&] {
            QByteArray pending;
            while (!stop) {
                const QByteArray got = line.pty.read(1, 50);
                pending += got;
                qsizetype at;
                // Splits pending at each carriage return; only a part equal to the poll gets a
                // reply, and every part is removed either way.
                while ((at = pending.indexOf('\r')) >= 0) {
                    if (pending.left(at + 1) == poll)
                        line.pty.send(reply);
                    pending.remove(0, at + 1);
                }
            }
        });

        int replies = 0;
        int bad = 0;
        line.port.OnTriggerAvail = [&](TApdComPort *port, uint16_t count) {
            // The reply is 16 bytes; a smaller count is a partial reply, left in the buffer until
            // a later event reports it whole.
            if (count < reply.size())
                return;
            QByteArray got;
            for (int i = 0; i < reply.size(); ++i)
                got += port->GetChar();
            bad += got != reply;
            if (++replies < kRounds)
                for (char c : poll)
                    port->PutChar(c);
        };
        // The first poll starts the exchange; each later one is sent from the handler.
        for (char c : poll)
            line.port.PutChar(c);

        // A real message loop, as in the programs; it ends when done or after 3 s without progress.
        QEventLoop loop;
        QTimer watch;
        int seen = -1;
        int idle = 0;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            // Ticks every 100 ms: 30 ticks with no new reply make 3 s without progress, and the
            // loop also ends at 5000 replies.
            idle = replies == seen ? idle + 1 : 0;
            seen = replies;
            if (replies >= kRounds || idle >= 30)
                loop.quit();
        });
        watch.start(100);
        loop.exec();
        // Set only after the loop ends, then join waits for the peer to see it.
        stop = true;
        peer.join();
        QVERIFY2(replies == kRounds,
                 qPrintable(QString("reading stopped after %1 replies, port %2").arg(replies)
                                .arg(line.port.Open() ? "open" : "closed")));
        QCOMPARE(bad, 0);
        QVERIFY(line.port.Open());
    }
};

QTEST_MAIN(ComPortTest)
#include "platform_comport.moc"
