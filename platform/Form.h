#pragma once
// A window of the class library: create, activate, close query, close and destroy events,
// Left/Top, colour, and sizing itself to its visible controls. Controls sit at fixed
// positions, as the window design places them.
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace vcl {

// A control whose leaving is checked, as the class library does on a focus change:
// CheckExit runs before the focus goes on and may refuse (the focus then stays);
// RaiseExit is the control's exit event.
class TExitControl {
public:
    virtual bool CheckExit() = 0;
    virtual void RaiseExit() = 0;

protected:
    ~TExitControl() = default;
};

// A control's focus-out, in the class library's terms: a move to another control of the
// window runs the exit check and, when it passes, the exit event. A refused exit takes
// the focus back at once (the control it touched raises nothing, a click there is
// dropped). A control that lost the focus by being hidden or disabled, or because the
// window was left, raises nothing.
void ControlFocusLeft(QWidget *control, TExitControl &exitControl, Qt::FocusReason reason);

class TForm : public QWidget {
    Q_OBJECT // its class name finds its accessible interface: a frame
public:
    explicit TForm(QWidget *parent = nullptr);

    // The program block calls these: Create runs FormCreate (a failure reaches the default
    // handler, the window exists all the same); Destroy runs FormDestroy once.
    void Create();
    void Destroy();

    int Left() const { return x(); }
    int Top() const { return y(); }
    void setLeft(int left) { move(left, y()); }
    void setTop(int top) { move(x(), top); }

    // The window's caption, shown as it stands.
    void setCaption(const QString &caption);

    void setColorRed();
    void setColorButtonFace();
    // The main window's closing ends the message loop.
    bool IsMainForm = false;
    // Fits the client area to the visible child controls plus a margin.
    void AutoSize(int margin = 8);

protected:
    virtual void FormCreate() {}
    virtual void FormCloseQuery(bool &canClose) { (void)canClose; }
    virtual void FormClose() {}
    virtual void FormDestroy() {}
    // The window became active: when it is shown (once for that showing, whether or not
    // the desktop activates it), and when the user comes back to it.
    virtual void FormActivate() {}

    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    // Tab and Backtab, and Qt's own move on from a control being hidden or disabled: the
    // focused control's exit check comes first; a hidden or disabled control leaves the
    // focus with the window.
    bool focusNextPrevChild(bool next) override;

private:
    bool m_destroyed = false;
    bool m_activationGiven = false; // at showing, before the desktop's activation came
};

// Sets a window's title to caption as it stands: the title's "[*]" placeholder is escaped.
void SetCaption(QWidget *window, const QString &caption);

// Connects a button's click to a handler run through the default exception handler.
void OnClick(QAbstractButton *button, std::function<void()> handler);

// The shell's "open" verb on a file relative to the current directory (tests can watch
// the calls). Where the desktop has nothing to open it with, an error box names the file.
void ShellOpen(const QString &relativePath);
namespace testing {
using ShellWatcher = std::function<void(const QString &absolutePath)>;
void SetShellWatcher(ShellWatcher watcher); // set: the file is not really opened
} // namespace testing

} // namespace vcl
