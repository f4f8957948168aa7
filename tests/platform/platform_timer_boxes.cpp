// The timer, the modal boxes' nested message loop, the plain wait and the default
// exception handler.
#include "Application.h"
#include "ComPort.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "Timer.h"

#include <QElapsedTimer>
#include <QtTest>

using vcl::TTimer;
using testsupport::ComPortDir;
using testsupport::PtyPeer;

namespace {
// A timer with the times of its ticks, measured from the moment the fixture was made.
struct TickLog {
    // The timer starts with the defaults checked in timerDefaults, so it runs from construction.
    TTimer timer;
    QElapsedTimer clock;
    QList<qint64> ticks;
    // The callback is set before the clock starts, so each tick logs its time since the fixture
    // was made.
    TickLog()
    {
        timer.OnTimer = [this] { ticks << clock.elapsed(); };
        clock.start();
    }
    // Spins the event loop until n ticks are logged or the timeout passes, and reports which
    // happened.
    bool waitTicks(int n, int timeoutMs = 3000)
    {
        return QTest::qWaitFor([&] { return ticks.size() >= n; }, timeoutMs);
    }
    // Waits until the fixture's clock reaches ms, or not at all if that time has passed: at 180 ms
    // elapsed, waitUntil(200) waits 20 ms.
    void waitUntil(qint64 ms) { QTest::qWait(int(std::max<qint64>(0, ms - clock.elapsed()))); }
};
} // namespace

class TimerBoxesTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        vcl::testing::Boxes().clear();
        vcl::testing::SetAutoClose(0);
    }

    void timerDefaults()
    {
        TTimer timer;
        QCOMPARE(timer.Interval(), 1000);
        QVERIFY(timer.Enabled());
        QVERIFY(timer.Running());
    }

    void newIntervalRestartsPeriod()
    {
        TickLog log;
        // With the interval at 300 ms, no tick has come by 200 ms. Changing it to 301 ms then
        // restarts the period from the change, so a change at 200 ms puts the first tick at 501 ms
        // or later, not at 300 ms.
        log.timer.setInterval(300);
        log.waitUntil(200);
        QVERIFY(log.ticks.isEmpty());
        const qint64 changedAt = log.clock.elapsed();
        log.timer.setInterval(301);
        QVERIFY(log.waitTicks(1));
        QVERIFY2(log.ticks[0] >= changedAt + 301, qPrintable(QString::number(log.ticks[0])));
    }

    void sameIntervalChangesNothing()
    {
        TickLog log;
        log.timer.setInterval(400);
        log.waitUntil(250);
        QVERIFY(log.ticks.isEmpty());
        // Setting the same value leaves the running period alone, so the tick still comes near 400
        // ms.
        log.timer.setInterval(400);
        QVERIFY(log.waitTicks(1));
        // A restart would put the tick at 650 ms or later.
        QVERIFY2(log.ticks[0] < 600, qPrintable(QString::number(log.ticks[0])));
    }

    void intervalZeroNeverTicks()
    {
        TickLog log;
        log.timer.setInterval(20);
        QVERIFY(log.waitTicks(1));
        // Interval 0 stops the timer; processEvents gives any pending tick a chance to fire, and
        // none must.
        log.timer.setInterval(0);
        QVERIFY(!log.timer.Running());
        const auto ticks = log.ticks.size();
        QCoreApplication::processEvents();
        QCOMPARE(log.ticks.size(), ticks);
        // Switching it off and on again does not start a timer whose interval is 0.
        log.timer.setEnabled(false);
        log.timer.setEnabled(true);
        QVERIFY(!log.timer.Running()); // switched on, but with nothing to count
        QCoreApplication::processEvents();
        QCOMPARE(log.ticks.size(), ticks);
    }

    void switchingOnRestarts()
    {
        TickLog log;
        // A disabled timer stays stopped while its interval is set.
        log.timer.setEnabled(false);
        log.timer.setInterval(300);
        QVERIFY(!log.timer.Running());
        log.timer.setEnabled(true);
        log.waitUntil(200);
        // Toggling at 200 ms restarts the period, so the tick comes 300 ms after switching on,
        // near 500 ms, instead of at 300 ms.
        log.timer.setEnabled(false);
        log.timer.setEnabled(true);
        const qint64 onAt = log.clock.elapsed();
        QVERIFY(log.waitTicks(1));
        QVERIFY2(log.ticks[0] >= onAt + 300, qPrintable(QString::number(log.ticks[0])));
    }

    void switchingOnWhileOnChangesNothing()
    {
        TickLog log;
        log.timer.setInterval(400);
        log.waitUntil(250);
        // Enabling a timer that is already enabled does not restart it.
        log.timer.setEnabled(true);
        QVERIFY(log.waitTicks(1));
        QVERIFY2(log.ticks[0] < 600, qPrintable(QString::number(log.ticks[0])));
    }

    void failureInTickReachesDefaultHandler()
    {
        TickLog log;
        log.timer.setInterval(20);
        // Replaces the logging callback; only the first tick throws.
        log.timer.OnTimer = [&] {
            log.ticks << log.clock.elapsed();
            if (log.ticks.size() == 1)
                throw vcl::EConvertError("'x' is not a valid integer value");
        };
        // Three ticks prove the timer kept going after the failure; only one box is recorded, for
        // the failing tick.
        QVERIFY(log.waitTicks(3));
        QCOMPARE(vcl::testing::BoxTexts(), QStringList{"'x' is not a valid integer value."});
        QCOMPARE(vcl::testing::Boxes().front().kind, vcl::testing::BoxKind::Error);
        QVERIFY(log.timer.Running());
    }

    void boxLetsTicksAndSerialEventsRun()
    {
        ComPortDir dir;
        PtyPeer pty;
        // Links COM number 2 to the pseudo-terminal, so the port reads whatever pty sends.
        QVERIFY(dir.ok() && pty.ok() && dir.link(2, pty.slavePath()));
        vcl::TApdComPort port;
        port.setComNumber(2);
        port.setOpen(true);
        bool inBox = false;
        QList<int> countsInBox;
        // Counts are kept only while the box is open, so they show what the box's nested loop
        // delivered.
        port.OnTriggerAvail = [&](vcl::TApdComPort *, uint16_t count) {
            if (inBox)
                countsInBox << count;
        };
        TTimer timer;
        timer.setInterval(10);
        int ticksInBox = 0;
        timer.OnTimer = [&] { ticksInBox += inBox; };

        vcl::testing::SetAutoClose(200);
        QVERIFY(pty.send("AZ"));
        inBox = true;
        // ShowErrorBox blocks in a nested loop; ticks and serial events keep running inside it.
        vcl::ShowErrorBox("Port error");
        inBox = false;
        QCOMPARE(vcl::testing::BoxTexts(), QStringList{"Port error"});
        QVERIFY2(ticksInBox >= 3, qPrintable(QString::number(ticksInBox)));
        // The two bytes "AZ" arrive as one event with a count of 2.
        QCOMPARE(countsInBox, QList<int>{2});
    }

    void sleepBlocksTicksAndSerialEvents()
    {
        ComPortDir dir;
        PtyPeer pty;
        QVERIFY(dir.ok() && pty.ok() && dir.link(2, pty.slavePath()));
        vcl::TApdComPort port;
        port.setComNumber(2);
        port.setOpen(true);
        QList<int> counts;
        port.OnTriggerAvail = [&](vcl::TApdComPort *, uint16_t count) { counts << count; };
        TTimer timer;
        timer.setInterval(10);
        int ticks = 0;
        timer.OnTimer = [&] { ++ticks; };

        QVERIFY(pty.send("AZ"));
        QElapsedTimer clock;
        clock.start();
        // Sleep blocks without running the event loop, so no tick and no serial event can run
        // during it.
        vcl::Sleep(150);
        QVERIFY(clock.elapsed() >= 150);
        QCOMPARE(ticks, 0);
        QVERIFY(counts.isEmpty());
        // They run as soon as the handler returns to the loop.
        QTRY_COMPARE_WITH_TIMEOUT(counts, QList<int>{2}, 2000);
        QVERIFY(ticks >= 1);
    }

    void guardedShowsMessageAndGoesOn_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A period is added only when the message lacks one; a degree sign passes through
        // unchanged.
        QTest::newRow("period added") << "'' is not a valid integer value"
                                      << "'' is not a valid integer value.";
        QTest::newRow("period kept") << "File not found." << "File not found.";
        QTest::newRow("degree sign") << "Angle 400\u00B0 out of range"
                                     << "Angle 400\u00B0 out of range.";
    }
    void guardedShowsMessageAndGoesOn()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        bool rest = false;
        // Guarded catches the exception; the lambda ends at the throw and the test goes on after
        // the call.
        vcl::Guarded([&] {
            throw vcl::Exception(message);
            rest = true;
        });
        QVERIFY(!rest); // the handler ended there; the caller goes on here
        vcl::Guarded([&] { throw std::runtime_error(message.toStdString()); });
        QCOMPARE(vcl::testing::BoxTexts(), (QStringList{shown, shown}));
        // HandleException called directly with a serial port error also shows the message as an
        // Error box.
        vcl::HandleException(vcl::EComPortError(message));
        QCOMPARE(vcl::testing::BoxTexts().last(), shown);
        QCOMPARE(vcl::testing::Boxes().back().kind, vcl::testing::BoxKind::Error);
    }
};

QTEST_MAIN(TimerBoxesTest)
#include "platform_timer_boxes.moc"
