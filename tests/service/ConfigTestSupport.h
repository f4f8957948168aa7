#pragma once
// What the configuration-record and field-edit tests share: the program attached to a
// port without its own identification, exact replies from a raw peer, and waits on the
// frames and replies that went over the line.
#include "ConfigRecord.h"
#include "Dialogs.h"
#include "Frames.h"
#include "Protocol.h"
#include "ServiceFixture.h"
#include "SysUtils.h"

#include <QtTest>
#include <initializer_list>

// "51 04 02 04 B0 0D" for the given bytes.
inline QString Hex(const QByteArray &bytes)
{
    return HexBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}
inline QString Hex(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> v;
    for (int b : bytes)
        v.push_back(uint8_t(b));
    return HexBytes(v);
}
inline QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

// The request frames of the record, as the line carries them.
inline QString ParameterReadFrame(int k) { return Hex({0x51, k, 0, 0, 0, 0x0D}); }
inline QString ParameterWriteFrame(int k, int v) { return Hex({0x51, k, 1, (v >> 8) & 0xFF, v & 0xFF, 0x0D}); }
inline QString ParameterSetFrame(int k, int v) { return Hex({0x51, k, 2, (v >> 8) & 0xFF, v & 0xFF, 0x0D}); }
inline QString ValueReadFrame(int i) { return Hex({0x59, i, 0, 0, 0, 0, 0, 0x0D}); }
inline QString ValueWriteFrame(int i, int v) { return Hex({0x59, i, 1, (v >> 8) & 0xFF, v & 0xFF, 0, 0, 0x0D}); }
// Not TableReadFrame: the program has a function of that name, and two of one name break the link.
inline QString TableReadHex(int t, int e) { return Hex({0x59, t, 0, 0, e, 0, 0, 0x0D}); }
inline QString TableWriteFrame(int t, int e, int v)
{
    return Hex({0x59, t, 1, (e >> 8) & 0xFF, e & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 0x0D});
}

class ConfigTest : public ServiceTest {
protected:
    // Starts the program on a port without a device, so that its own identification
    // fails at once, and then opens COM com at baud as an identified link would have it.
    void startAttached(int com = 1, int baud = 9600)
    {
        start({QStringLiteral("3"), QStringLiteral("EN"), QStringLiteral("50"), QStringLiteral("50")});
        attach(com, baud);
    }
    void attach(int com, int baud)
    {
        Settings.ComPort = com;
        Form1->ApdComPort1->setComNumber(com);
        Form1->ApdComPort1->setBaud(baud);
        Form1->ApdComPort1->setOpen(true);
        Form1->Timer1->setEnabled(false);
        Form1->Timer2->setEnabled(false);
        vcl::testing::Boxes().clear();
    }
    // The program on a raw peer as COM5, for replies byte by byte.
    void startOnPeer()
    {
        peer = std::make_unique<testsupport::PtyPeer>();
        ASSERT_TRUE(ports->link(5, peer->slavePath()));
        startAttached(5, 9600);
        ASSERT_TRUE(Form1->ApdComPort1->Open());
    }
    // Sends one reply and gives what the program sent in answer: count bytes, or, with
    // count 0, whatever came at once (nothing, as a rule).
    QString answer(const QByteArray &reply, int count)
    {
        peer->take();
        const int before = repliesTaken();
        peer->send(reply);
        if (!testsupport::WaitUntil([&] { return repliesTaken() > before; }))
            return QStringLiteral("(reply not taken)");
        // The answer goes out within the handling that took the reply: it is on the line now.
        QByteArray sent = count ? peer->receive(count, 10000) : QByteArray();
        return Hex(sent + peer->take());
    }

    void showWindow()
    {
        Form1->show();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    }

    int repliesTaken() const
    {
        int n = 0;
        for (const QString &t : logTexts())
            n += t.startsWith(QLatin1String("RXD ")) ? 1 : 0;
        return n;
    }
    // Waits until the program has taken n replies in all and has settled: a sequence may
    // still run on with requests past the n counted.
    bool waitForReplies(int n, int timeoutMs = 10000)
    {
        return testsupport::WaitUntil([&] { return repliesTaken() >= n; }, timeoutMs) && WaitSettled();
    }
    // Starts the read as "Read IXO" does.
    void readConfiguration()
    {
        sim->clearLog();
        Form1->ReadConfiguration();
    }

    std::unique_ptr<testsupport::PtyPeer> peer;
};
