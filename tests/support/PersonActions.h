#pragma once
// A person's actions on a window, for every window test of both programs. Copy this style.
//
// Each action works on the control's window shown and active, and gives whether it could
// be done as a person does it (use it as ASSERT_TRUE(Click(button))). Mouse and keys go
// through QTest onto the window, so the focus moves, the field left runs its exit, and
// events come in the order a person causes them.
//
//   a button, a check box, a dial     Click(control) or Click(control, point)
//   an item of a drop-down list       PickItem(list, row)
//   a new text in a field or a list   TypeOver(field, text), then Leave(field) or
//                                     Press(Qt::Key_Return) to finish it
//   leave a field (its exit runs)     Leave(field): Tab to the next control
//   a key on the focused control      Press(key) or Press(key, modifiers)
//   move the focus with the keyboard  TabTo(control): Tab until it has the focus
//   paste into a field                PasteInto(field, text) (Widgets.h)
//
// Wait for what the action causes with WaitUntil; never for a fixed time.
//
// Call a handler (Button1Click(), ComboBox4Change()) or emit a signal only where that code
// path itself is what the test is about, never for a person, and say so in a comment there:
// such a call moves no focus and runs no exit, so a test that stands for a person would
// not see a focus fault.
#include <QPoint>
#include <QString>
#include <Qt>

class QComboBox;
class QWidget;

namespace testsupport {

// Shows the window and makes it the active one, with real focus; gives whether it is.
[[nodiscard]] bool ShowActive(QWidget *window);

// A left click at the control's centre (or at the given point of the control) on its
// shown, active window, once the control is visible and is what lies under that point.
// The click's handler has run when it returns; nothing after it has yet.
[[nodiscard]] bool Click(QWidget *control, QPoint at = {});

// Opens the list's drop-down with a click on its arrow and clicks the item in row; gives
// whether the drop-down opened and closed again.
[[nodiscard]] bool PickItem(QComboBox *list, int row);

// Clicks into the field (a line edit, or the text of an editable list), selects its text
// and types text over it, key by key; gives whether the field had the focus.
[[nodiscard]] bool TypeOver(QWidget *field, const QString &text);

// Leaves the focused field with Tab, as a person does: the focus moves on and the field's
// exit runs. Gives whether the field had the focus and has lost it.
[[nodiscard]] bool Leave(QWidget *field);

// Presses the key on the control that has the focus in the active window; gives whether
// there was one.
[[nodiscard]] bool Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Presses Tab on the focused control until the target has the focus, as a keyboard user
// does (at most 80 times); gives whether it has.
[[nodiscard]] bool TabTo(QWidget *target);

} // namespace testsupport
