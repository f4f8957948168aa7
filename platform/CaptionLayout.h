#pragma once
// Captions whose text is longer than the window design planned for (another language):
// each control keeps its design place while the caption before it fits; otherwise it
// moves to just after that caption, and the rest of its row with it.
#include <vector>

class QWidget;

namespace vcl {

struct RowItem {
    int x;         // design place
    int width;     // what the control needs: a caption its text
    bool caption;  // a text of the window (label), which may have grown
};

// The places of one row of controls, given left to right: the design place, unless a
// caption or a moved control before it reaches within gap of it; then gap after that.
// When a row with moved controls would then end past right, it is set tight from the
// first control's place instead, gap after each control.
std::vector<int> PlaceRow(const std::vector<RowItem> &row, int right, int gap = 6);

// Fits every row of controls inside container, and inside its group boxes and panels:
// captions (labels) grow to their text, then PlaceRow. The first call takes the design
// places, so a later call (after a language change) starts from them again.
void FitCaptions(QWidget *container);

} // namespace vcl
