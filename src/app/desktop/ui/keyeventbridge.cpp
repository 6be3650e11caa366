#include "app/desktop/ui/keyeventbridge.h"

#include "app/desktop/hardwarekeyboard.h"

#include <QKeyEvent>
#include <QWindow>

namespace vorta {

std::optional<KeyEvent> KeyEventBridge::translate(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return std::nullopt;
    const auto *key = static_cast<const QKeyEvent *>(event);
    KeyEvent translated;
    if (key->isAutoRepeat())
        translated.type = event->type() == QEvent::KeyPress ? KeyEvent::Type::Repeat : KeyEvent::Type::Up;
    else
        translated.type = event->type() == QEvent::KeyPress ? KeyEvent::Type::Down : KeyEvent::Type::Up;
    translated.key = key->key();
    translated.modifiers = key->modifiers();
    return translated;
}

bool KeyEventBridge::eventFilter(QObject *watched, QEvent *event)
{
    // A key event travels from the window on to its items and widgets; it is looked at once, at
    // the window.
    if (watched->isWindowType()) {
        if (const auto key = translate(event); key && HardwareKeyboard::instance().dispatch(*key))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vorta
