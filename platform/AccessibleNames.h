#pragma once
// What assistive technology (a screen reader) reads of a window's controls, taken from
// what the window shows; no text on the screen changes:
// - an edit, a list or a memo is named by the caption label beside it (left in its row, else just
//   above it), its hint is its description; where the same caption stands in more than
//   one group of the window, the group's title comes first: "Configuration axis 1,
//   Delay before move". A field without a caption is named by its hint.
// - a value label (TValueLabel) reads as its caption and its value, "Firmware: 3.3",
//   with a Label relation to the caption;
// - a button whose caption is a symbol or a single character ("|<<", "X") is named by its
//   hint;
// - a window (TForm) is a frame; a picture (TImage) a graphic, named as the program names it.
class QObject;
class QWidget;
class QString;

namespace vcl {

// Names the edits, lists, memos and symbol buttons of window from its captions as they read now.
// Run it once the window is built and again whenever captions or hints change (a
// language load); value labels, lists and windows follow their texts by themselves.
void NameControls(QWidget *window);

// The name a control's caption gives it ("" when it has none), as NameControls gives it.
QString CaptionName(const QWidget *control);

// Drops the accessible interface of a control that is being destroyed, from its own
// destructor: one whose interface reads the control's own members, so that assistive
// technology never reads a half-destroyed control.
void DropAccessibleInterface(QObject *control);

// Registers the interfaces of the layer's own controls (done by the first window).
void InstallAccessibleInterfaces();

} // namespace vcl
