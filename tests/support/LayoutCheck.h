#pragma once
// Whether a window shows every caption whole: each caption's text fits the room its
// control gives it (font metrics), and no two controls of one group overlap.
#include <QStringList>

class QWidget;

namespace testsupport {

// One line per fault, naming the control (its object name, else its text) and the sizes.
QStringList LayoutFaults(const QWidget *window);

} // namespace testsupport
