#pragma once
// The tray: puts the icon up, follows its clicks, and builds the context menu from the client's
// state each time it opens. The menu is a snapshot; it is not rebuilt while it stays closed.

#include "app/base/controllerbase.h"
#include "app/desktop/traymenu.h"
#include "app/desktop/traymenuentry.h"
#include "app/account/records/nodemode.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QLocale>
#include <QMetaObject>
#include <optional>

namespace vorta {

struct TrayMenuItem;

class TrayController : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(bool tunChecked READ tunChecked NOTIFY tunCheckedChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)
    Q_PROPERTY(bool consoleEnabled READ consoleEnabled NOTIFY consoleEnabledChanged)
    Q_PROPERTY(bool consoleShown READ consoleShown NOTIFY consoleShownChanged)
public:
    explicit TrayController(QObject *parent = nullptr);
    ~TrayController() override;

    bool tunChecked() const { return m_tunChecked; }
    bool menuOpen() const { return m_menuOpen; }
    bool consoleEnabled() const { return m_consoleEnabled; }
    bool consoleShown() const { return m_consoleShown; }

    // Icon, first menu and click events; the menu is built without being waited for.
    QCoro::Task<void> initTray();
    // Builds the menu from the current state and hands it to the tray service.
    QCoro::Task<void> updateTray();
    // Lets go of the tray's events (shutdown).
    void dispose();

    // What the menu would show now.
    TrayMenuState currentState() const;
    QList<TrayMenuEntry> buildMenu(const QLocale &locale = QLocale()) const;
    // The menu as it was last handed to the tray service.
    const QList<TrayMenuEntry> &menu() const { return m_menu; }
    // The entries in the tray service's form, each click bound to handleClick().
    QList<TrayMenuItem> toServiceItems(const QList<TrayMenuEntry> &entries);

    // Tray events.
    void onMouseDown();
    QCoro::Task<void> onRightMouseDown();

    // A click on an entry runs its action; each action sees the entry as the menu was built.
    QCoro::Task<void> handleClick(TrayMenuEntry entry);
    QCoro::Task<void> handleClickShow(TrayMenuEntry entry);
    QCoro::Task<void> handleClickProxieItem(NodeMode node);
    QCoro::Task<void> handleClickSetAsSystemProxy(TrayMenuEntry entry);
    QCoro::Task<void> handleClickAllowLan(TrayMenuEntry entry);
    QCoro::Task<void> handleClickSetAsTunProxy(TrayMenuEntry entry);
    QCoro::Task<void> handleClickServiceModeSwitch(TrayMenuEntry entry);
    QCoro::Task<void> handleClickCopyCommandLineProxy(TrayMenuEntry entry);
    QCoro::Task<void> handleClickConsole(TrayMenuEntry entry);
    QCoro::Task<void> handleClickExit(TrayMenuEntry entry);

    // Puts up the mark that suits the menu bar and the connection.
    void refreshIcon();

signals:
    void tunCheckedChanged();
    void menuOpenChanged();
    void consoleEnabledChanged();
    void consoleShownChanged();

private:
    void setTunChecked(bool checked);
    void setMenuOpen(bool open);
    void setConsoleEnabled(bool enabled);
    void setConsoleShown(bool shown);

    bool m_tunChecked = false;
    bool m_menuOpen = false;
    // The console entry works from the start: a log view helps whoever runs into trouble.
    bool m_consoleEnabled = true;
    bool m_consoleShown = false;
    QList<TrayMenuEntry> m_menu;
    QList<QMetaObject::Connection> m_subscriptions;
};

}  // namespace vorta
