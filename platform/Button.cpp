#include "Button.h"

#include <QKeyEvent>

namespace vcl {

void TButton::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool returnKey = key == Qt::Key_Return || key == Qt::Key_Enter;
    const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeypadModifier;
    if (returnKey && others == Qt::NoModifier && hasFocus() && isEnabled()) {
        // One press for one stroke: a held key does not repeat the click.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace vcl
