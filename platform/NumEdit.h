#pragma once
// The numeric edit: a number with an optional fraction. Its value reads as an integer
// with the fraction cut off (empty text or a lone sign is 0). Leaving it while either
// bound is not 0 and the value lies outside them sets the nearer bound, beeps, keeps
// the focus and raises no OnExit; otherwise OnExit runs, changed or not. The check runs
// before the focus moves on, so a refused exit touches no other control.
#include "Form.h"

#include <QLineEdit>
#include <functional>

namespace vcl {

class TPBNumEdit : public QLineEdit, public TExitControl {
public:
    explicit TPBNumEdit(QWidget *parent = nullptr);

    double Value() const;
    void setValue(double value); // no event, no bounds check
    int AsInteger() const;

    double MinValue = 0;
    double MaxValue = 0;

    std::function<void()> OnExit;

    bool CheckExit() override;
    void RaiseExit() override;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace vcl
