#pragma once
// What assistive technology (a screen reader through AT-SPI) reads of the log memo: an
// editable multi-line text with its lines, the caret and the selection, read from the
// memo's line store. Qt makes the interface when a reader first asks for a memo; the memo
// drops it when it goes.

namespace vcl {

// Lets Qt make the interface for every log memo; the first call does it, later ones nothing.
void InstallLogMemoAccessible();

} // namespace vcl
