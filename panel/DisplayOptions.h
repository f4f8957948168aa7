#pragma once
// What the panel asks of the window system, before its application object is made.
#include <QByteArray>
#include <QtGlobal>

// At every poll the panel repaints a few small pieces of its window. Under X, Qt hands a
// window's pixels to the server in shared memory, and before it paints again where it
// has just handed some over it waits for the server: a round trip, and a wake-up of its
// event thread, at every reply. For pieces this small, sending the pixels along with the
// request costs less and needs no answer. What is shown is the same, pixel for pixel.
// A choice the user made in the environment stays.
inline void ChooseDisplayOptions()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));
}
