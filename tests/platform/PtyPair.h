#pragma once
// A pseudo-terminal in place of a serial cable. The test holds the master end and a slave
// descriptor of its own (so the terminal lives on while the port is closed); the port opens
// the slave through a link COMn in a temporary folder named by COM_PORT_DIR.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <termios.h>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return m_master >= 0 && m_slave >= 0; }
    QString slavePath() const { return m_slavePath; }
    int master() const { return m_master; }

    // What the port is to receive.
    bool send(const QByteArray &bytes);
    // What the port sent: waits up to timeoutMs for count bytes, returns what came.
    QByteArray receive(int count, int timeoutMs = 2000);
    // Bytes sent and not yet read on the port's side.
    int waitingForPort() const;
    // The line speed as the port set it on the slave side.
    speed_t outputSpeed() const;
    // The other end hangs up.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

// The folder of COMn links; sets COM_PORT_DIR for its lifetime.
class ComPortDir {
public:
    ComPortDir();
    ~ComPortDir();
    bool ok() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    bool link(int comNumber, const QString &target);

private:
    QTemporaryDir m_dir;
};
