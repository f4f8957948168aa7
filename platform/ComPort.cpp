#include "ComPort.h"

#include "Application.h"
#include "Exceptions.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QComboBox>
#include <QApplication>
#include <QEventLoop>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vcl {

namespace {
testing::SelectPortResponder g_selectResponder;

QStringList selectableEntries()
{
    QStringList entries;
    for (int n = 1; n <= 32; ++n) {
        const QString device = TApdComPort::DeviceFor(n);
        if (QFileInfo::exists(device))
            entries << QStringLiteral("COM%1").arg(n);
    }
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        if (!entries.contains(info.systemLocation()))
            entries << info.systemLocation();
    return entries;
}

// The "Select Port" dialog: the ports of this machine, or a typed COMn or device path.
std::optional<QString> selectPort()
{
    const QStringList entries = selectableEntries();
    if (g_selectResponder) {
        QEventLoop loop;
        std::optional<QString> answer;
        QTimer::singleShot(0, &loop, [&] {
            answer = g_selectResponder(entries);
            loop.quit();
        });
        loop.exec();
        return answer;
    }
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Select Port"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Port:"), &dialog));
    auto *combo = new QComboBox(&dialog);
    combo->setEditable(true);
    combo->addItems(entries);
    layout->addWidget(combo);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted || combo->currentText().trimmed().isEmpty())
        return std::nullopt;
    return combo->currentText().trimmed();
}
} // namespace

TApdComPort::TApdComPort(QObject *parent) : QObject(parent), m_port(new QSerialPort(this))
{
    m_port->setReadBufferSize(kBufferSize);
    connect(m_port, &QSerialPort::readyRead, this, &TApdComPort::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // The device is gone (adapter unplugged, other end hung up): close once, quietly.
        if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && m_port->isOpen())
            QTimer::singleShot(0, this, [this] { closeDevice(); });
    });
}

TApdComPort::~TApdComPort() { closeDevice(); }

QString TApdComPort::DeviceFor(int comNumber)
{
    const QByteArray dir = qgetenv("COM_PORT_DIR");
    if (!dir.isEmpty())
        return QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("COM%1").arg(comNumber));
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

bool TApdComPort::Open() const { return m_port->isOpen(); }

void TApdComPort::setComNumber(int number)
{
    if (number == m_comNumber)
        return;
    m_comNumber = number;
    if (m_port->isOpen()) {
        closeDevice();
        openDevice();
    }
}

void TApdComPort::setBaud(int baud)
{
    if (m_port->isOpen() && baud != m_baud) {
        drainTransmitter();
        m_port->setBaudRate(baud);
    }
    m_baud = baud;
}

void TApdComPort::setOpen(bool open)
{
    if (open == m_port->isOpen())
        return;
    if (open)
        openDevice();
    else
        closeDevice();
}

void TApdComPort::setRTS(bool on)
{
    m_rts = on;
    if (m_port->isOpen() && !m_port->setRequestToSend(on))
        m_port->clearError(); // pseudo-terminals have no modem lines
}

void TApdComPort::openDevice()
{
    QString device;
    if (m_comNumber == 0) {
        const std::optional<QString> choice = selectPort();
        if (!choice)
            throw EComPortError(QStringLiteral("No serial port selected"));
        int n = 0;
        if (choice->startsWith(QStringLiteral("COM"), Qt::CaseInsensitive)
            && (n = choice->mid(3).toInt()) > 0) {
            m_comNumber = n;
            device = DeviceFor(n);
        } else {
            device = *choice;
        }
    } else {
        device = DeviceFor(m_comNumber);
    }
    // Open the device behind a link under its own name, so that its lock is the device's.
    const QFileInfo info(device);
    const QString target = info.exists() ? info.canonicalFilePath() : device;
    m_port->setPortName(target);
    m_port->setBaudRate(m_baud);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite))
        reportOpenFailure(device, target);
    m_device = device;
    // Stale bytes received before the opening are not ours. What was sent before (by this
    // program or the kit, before they closed) is left alone: on a pseudo-terminal an output
    // flush also throws away what the other end has not read yet.
    m_port->clear(QSerialPort::Input);
    if (!m_port->setDataTerminalReady(true) || !m_port->setRequestToSend(m_rts))
        m_port->clearError(); // pseudo-terminals have no modem lines
}

QString TApdComPort::OpenFailureLine(const QString &port, const QString &device, const QString &reason,
                                     bool userLacksAccess)
{
    QString line = port;
    if (device != port)
        line += QStringLiteral(" = ") + device;
    line += QStringLiteral(": ") + (reason.isEmpty() ? QStringLiteral("cannot be opened") : reason);
    if (userLacksAccess)
        line += QStringLiteral(" (is the user in group dialout?)");
    return line;
}

void TApdComPort::reportOpenFailure(const QString &device, const QString &target)
{
    const QSerialPort::SerialPortError error = m_port->error();
    QString reason = m_port->errorString();
    m_port->clearError();
    // Show where a COMn link leads, also when its device is gone (adapter unplugged).
    const QFileInfo info(device);
    const QString tried = info.isSymLink() ? info.symLinkTarget() : target;
    // A port that another program holds (its lock file is taken) also reads as a
    // permission error: ask the device itself which of the two it is.
    bool lacksAccess = false;
    if (error == QSerialPort::PermissionError) {
        const QByteArray path = QFile::encodeName(target);
        lacksAccess = ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES;
        reason = QString::fromLocal8Bit(std::strerror(lacksAccess ? EACCES : EBUSY));
    }
    const QString port = m_comNumber ? QStringLiteral("COM%1").arg(m_comNumber) : device;
    const QString line = OpenFailureLine(port, tried, reason, lacksAccess);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    if (OnOpenFailure)
        OnOpenFailure(line);
    throw EComPortError(QStringLiteral("Unable to open ") + line);
}

void TApdComPort::closeDevice()
{
    if (m_port->isOpen())
        m_port->close(); // discards unread bytes
    m_port->clearError();
}

void TApdComPort::drainTransmitter()
{
    // Bytes handed to the line still leave at the old rate: wait until the driver has
    // sent them (tcdrain), and at least until a UART would have shifted them out, plus a
    // little for the other end to take them (an adapter's own buffer is not seen by
    // tcdrain; a pseudo-terminal tells nothing of what its other end has read).
    if (m_port->handle() >= 0)
        ::tcdrain(m_port->handle());
    const auto now = std::chrono::steady_clock::now();
    if (now < m_txBusyUntil + std::chrono::milliseconds(5))
        std::this_thread::sleep_until(m_txBusyUntil + std::chrono::milliseconds(5));
}

void TApdComPort::PutChar(char c) { PutBlock(QByteArray(1, c)); }

void TApdComPort::PutBlock(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        throw EComPortError(QStringLiteral("Port not open"));
    if (bytes.isEmpty())
        return;
    // Nothing waiting before them: the bytes go to the device at once, in the write the
    // port's flush would make, without its write notifier being armed and disarmed again
    // (each a turn of the event loop). What the device does not take now waits in the
    // port for the line, as after the flush; a refused write goes the port's way, which
    // reports it.
    if (m_port->handle() >= 0 && m_port->bytesToWrite() == 0) {
        ssize_t n;
        do
            n = ::write(m_port->handle(), bytes.constData(), size_t(bytes.size()));
        while (n < 0 && errno == EINTR);
        if (n >= 0) {
            if (n < bytes.size())
                handToPort(bytes.mid(n));
            noteSent(bytes.size());
            return;
        }
    }
    handToPort(bytes);
    m_port->flush(); // out now, also when a plain wait follows
    noteSent(bytes.size());
}

void TApdComPort::handToPort(const QByteArray &bytes)
{
    if (m_port->write(bytes) != bytes.size()) {
        const QString reason = m_port->errorString();
        m_port->clearError();
        throw EComPortError(QStringLiteral("Write to serial port failed: %1").arg(reason));
    }
}

void TApdComPort::noteSent(qsizetype count)
{
    const auto now = std::chrono::steady_clock::now();
    const auto perByte = std::chrono::microseconds(10'000'000 / std::max(m_baud, 1));
    m_txBusyUntil = std::max(now, m_txBusyUntil) + perByte * count;
}

char TApdComPort::GetChar()
{
    char c = 0;
    if (!m_port->isOpen() || !m_port->getChar(&c))
        throw EComPortError(QStringLiteral("Receive buffer is empty"));
    return c;
}

QByteArray TApdComPort::GetBlock(int count)
{
    if (count <= 0)
        return {};
    if (!m_port->isOpen() || m_port->bytesAvailable() < count)
        throw EComPortError(QStringLiteral("Receive buffer is empty"));
    return m_port->read(count);
}

QByteArray TApdComPort::PeekBlock(int count)
{
    return m_port->isOpen() && count > 0 ? m_port->peek(count) : QByteArray();
}

int TApdComPort::InBuffUsed() const
{
    return m_port->isOpen() ? static_cast<int>(m_port->bytesAvailable()) : 0;
}

void TApdComPort::FlushInBuffer()
{
    if (m_port->isOpen())
        m_port->clear(QSerialPort::Input);
}

void TApdComPort::ReadWaiting()
{
    int pending = 0;
    if (!m_port->isOpen() || m_port->handle() < 0 || ::ioctl(m_port->handle(), FIONREAD, &pending) != 0
        || pending <= 0)
        return;
    // Bytes are there, so this waits for nothing; it reads them and raises readyRead.
    if (!m_port->waitForReadyRead(0))
        m_port->clearError();
}

void TApdComPort::onReadyRead()
{
    if (!OnTriggerAvail)
        return;
    const auto count = static_cast<uint16_t>(std::min<qint64>(m_port->bytesAvailable(), 65535));
    if (count > 0)
        Guarded([&] { OnTriggerAvail(this, count); });
}

namespace testing {
void SetSelectPortResponder(SelectPortResponder responder) { g_selectResponder = std::move(responder); }
} // namespace testing

} // namespace vcl
