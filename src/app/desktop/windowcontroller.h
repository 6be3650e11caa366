#pragma once
// The main window's behaviour: it follows the window's visibility, hides the window instead of
// closing it (the client lives on in the tray), and treats the quit shortcut as a close request.
// Without a system tray, hiding would leave no way back: the window then stays and closing it
// asks whether to quit.

#include "app/base/controllerbase.h"
#include "app/desktop/keyevent.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QString>

namespace vorta {

class WindowController : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(bool windowVisible READ windowVisible NOTIFY windowVisibleChanged)
public:
    explicit WindowController(QObject *parent = nullptr);
    ~WindowController() override;

    bool windowVisible() const { return m_windowVisible; }

    // Listens to the window's events, reads its visibility and adds the quit shortcut to the
    // application's keyboard handlers.
    QCoro::Task<void> initWindow();
    QCoro::Task<void> showWindow();
    QCoro::Task<void> hideWindow();
    // Asks the window to close; as closing is prevented, this arrives as onWindowClose().
    QCoro::Task<void> closeWindow();
    // Removes the listeners and the keyboard handler.
    void dispose();

    // Ctrl+Q (Command+Q on macOS, where Qt reports Command as Control) hides the window.
    bool _handleKeyEvent(const KeyEvent &event);

    void onWindowEvent(const QString &name);
    QCoro::Task<void> onWindowClose();

signals:
    void windowVisibleChanged();

private:
    void setWindowVisible(bool visible);
    static bool trayAvailable();

    bool m_windowVisible = false;
    QList<QMetaObject::Connection> m_subscriptions;
    int m_keyHandler = 0;
    bool m_askingToQuit = false;
};

}  // namespace vorta
