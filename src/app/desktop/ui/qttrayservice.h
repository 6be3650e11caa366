#pragma once
// The tray service over QSystemTrayIcon, with a QMenu built from the tray controller's entries.

#include "app/platform/trayservice.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

namespace vorta {

class QtTrayService final : public TrayService {
    Q_OBJECT
public:
    explicit QtTrayService(QObject *parent = nullptr);
    ~QtTrayService() override;

    void setIcon(const QString &path) override;
    void setToolTip(const QString &text) override;
    void setContextMenu(QList<TrayMenuItem> items) override;
    QCoro::Task<void> popUpContextMenu() override;
    void destroy() override;
    bool isAvailable() const override;
    bool darkMenuBar() const override;

    // The menu widget, built at its first use: until the user opens it, its styles and
    // widgets need not be loaded.
    QMenu *menu();

private:
    void fill(QMenu *menu, const QList<TrayMenuItem> &items);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    QList<TrayMenuItem> m_items;
    // Once built, one menu object for the rest of the run, refilled in place, so a pop-up being
    // awaited never loses the object it waits on.
    std::unique_ptr<QMenu> m_menu;
};

}  // namespace vorta
