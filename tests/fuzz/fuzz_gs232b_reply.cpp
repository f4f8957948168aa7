// The panel's GS232B reply intake, fed over a real pseudo-terminal: the input arrives at
// the window's open port and the window's own handler takes it, as it takes the
// controller's replies. What a handler leaves waiting is drained before the next input.
#include "ControlPanelWindow.h"
#include "ComPort.h"
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>

namespace {
TForm1 *form;
PtyPair *pty;
ComPortDir *ports;
qsizetype consumed = 0;

// The pseudo-terminal buffers a few KByte; more would block the writer.
constexpr size_t MaxInput = 2048;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::StartApplication();
    pty = new PtyPair;
    ports = new ComPortDir;
    if (!pty->ok() || !ports->ok() || !ports->link(1, pty->slavePath()))
        std::abort();
    form = new TForm1;
    StartDirectory = fuzz::WorkFolder(); // after the window, which sets up the unit's state
    vcl::TApdComPort *port = form->ApdComPort1;
    port->OnTriggerAvail = [](vcl::TApdComPort *cp, uint16_t count) {
        const int before = cp->InBuffUsed();
        form->ApdComPort1TriggerAvail(cp, count);
        consumed += before - cp->InBuffUsed();
    };
    port->setBaud(9600);
    port->setComNumber(1);
    port->setOpen(true);
    if (!port->Open())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > MaxInput)
        return -1;
    vcl::TApdComPort *port = form->ApdComPort1;
    consumed = 0;
    if (!pty->send(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        std::abort();
    QElapsedTimer clock;
    clock.start();
    while (consumed + port->InBuffUsed() < qsizetype(size)) {
        if (clock.elapsed() > 10000)
            std::abort(); // the bytes never reached the port
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    try {
        while (port->InBuffUsed() > 0)
            port->GetChar();
    } catch (const vcl::Exception &) {
    }
    return 0;
}
