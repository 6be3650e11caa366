#pragma once
// Hands the key events of the application's windows to the global keyboard handlers; an event
// that a handler consumes goes no further.

#include "app/desktop/keyevent.h"

#include <QObject>
#include <optional>

namespace vorta {


class KeyEventBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The key event as the handlers see it; nothing for events that are not key presses or releases.
    static std::optional<KeyEvent> translate(const QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace vorta
