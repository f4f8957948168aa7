#pragma once
// The serial-port component. Port n is $COM_PORT_DIR/COMn when that variable is set,
// else /dev/ttyS(n-1). 8 data bits, no parity, 1 stop bit, no flow control.
//  - ComNumber: a new number on an open port closes it and opens the new one at once.
//  - Baud: takes effect at once (bytes already sent leave at the old rate first, as a
//    UART drains its transmitter).
//  - Open: raises EComPortError when the port cannot be opened; with number 0 the
//    "Select Port" dialog asks for a port first. Opening discards stale bytes; closing
//    discards unread ones. A hang-up of the other end closes the port.
//  - OnTriggerAvail(port, count): count of all unread bytes (receive buffer of 8192),
//    raised only when new bytes have arrived.
//  - A failed opening also writes one line to standard error, the port, the device tried
//    and the system's reason (OpenFailureLine), and hands the same line to OnOpenFailure.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QSerialPort;

namespace vcl {

class TApdComPort : public QObject {
public:
    explicit TApdComPort(QObject *parent = nullptr);
    ~TApdComPort() override;

    int ComNumber() const { return m_comNumber; }
    void setComNumber(int number);
    int Baud() const { return m_baud; }
    void setBaud(int baud);
    bool Open() const;
    void setOpen(bool open);
    bool RTS() const { return m_rts; }
    void setRTS(bool on);

    void PutChar(char c); // raises EComPortError when the port refuses it
    // The bytes of one frame in one write, out at once: with a USB adapter every write is
    // a transfer of its own. Raises EComPortError when the port refuses them.
    void PutBlock(const QByteArray &bytes);
    char GetChar(); // raises EComPortError when nothing is waiting
    // The next count unread bytes, taken at once; raises EComPortError, taking none, when
    // fewer are waiting.
    QByteArray GetBlock(int count);
    // Up to count of the unread bytes, without taking them.
    QByteArray PeekBlock(int count);
    int InBuffUsed() const;
    // Drops every unread byte, those the driver still holds included.
    void FlushInBuffer();
    // Bytes the driver holds but the port has not read yet are read now, and the
    // data-available event runs for them before this returns.
    void ReadWaiting();

    std::function<void(TApdComPort *, uint16_t)> OnTriggerAvail;
    std::function<void(const QString &line)> OnOpenFailure;

    // "COM3 = /dev/ttyUSB0: Permission denied (is the user in group dialout?)": the
    // port, the device tried and the system's reason; the hint only when the user may
    // not use the device.
    static QString OpenFailureLine(const QString &port, const QString &device, const QString &reason,
                                   bool userLacksAccess);

    static QString DeviceFor(int comNumber);
    QString DeviceName() const { return m_device; }

    static constexpr int kBufferSize = 8192;

private:
    void openDevice();
    [[noreturn]] void reportOpenFailure(const QString &device, const QString &target);
    void closeDevice();
    void onReadyRead();
    void drainTransmitter();
    void handToPort(const QByteArray &bytes); // into the port's write buffer
    void noteSent(qsizetype count);            // when the line is busy until

    QSerialPort *m_port;
    int m_comNumber = 0;
    int m_baud = 19200;
    bool m_rts = true;
    QString m_device;
    std::chrono::steady_clock::time_point m_txBusyUntil{};
};

namespace testing {
// Answers the "Select Port" dialog: a COM number as "COMn" or a device path; nothing for
// Cancel. Called with the entries the dialog would list.
using SelectPortResponder = std::function<std::optional<QString>(const QStringList &entries)>;
void SetSelectPortResponder(SelectPortResponder responder);
} // namespace testing

} // namespace vcl
