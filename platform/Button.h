#pragma once
// The class library's button: Space presses it, and so do Return and Enter while it has
// the focus, in any window (a plain Qt button answers Return only as a dialog's default).
#include <QPushButton>

namespace vcl {

class TButton : public QPushButton {
public:
    explicit TButton(const QString &caption = {}, QWidget *parent = nullptr) : QPushButton(caption, parent) {}

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace vcl
