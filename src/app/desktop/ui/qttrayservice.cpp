/*
 * Puts the tray service onto QSystemTrayIcon. Trigger and Context activations become mouseDown and
 * rightMouseDown signals. Menu entries are stored and turned into a QMenu only when the menu is
 * first asked for, and later setContextMenu calls refill that same menu. After destroy() the icon
 * is gone and the icon setters do nothing.
 */
#include "app/desktop/ui/qttrayservice.h"

#include "app/settings/paths.h"

#include <QCoro/QCoroSignal>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace vorta {

QtTrayService::QtTrayService(QObject *parent)
    : TrayService(parent), m_icon(std::make_unique<QSystemTrayIcon>())
{
    // Other activation reasons, such as a double or middle click, emit nothing.
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit mouseDown();
        else if (reason == QSystemTrayIcon::Context)
            emit rightMouseDown();
    });
}

QtTrayService::~QtTrayService() = default;

void QtTrayService::setIcon(const QString &path)
{
    if (!m_icon)
        return;
    // Relative paths name files of the asset tree, e.g. "assets/images/logo/logo.ico".
    QString file = path;
    if (QFileInfo(path).isRelative()) {
        const QDir assets(Paths::assets());
        // Example: with assets at /opt/x/assets, "assets/images/logo/logo.ico" becomes
        // /opt/x/assets/images/logo/logo.ico because the "../" steps back over the repeated
        // folder. "logo.ico" becomes /opt/x/assets/logo.ico.
        file = path.startsWith(QLatin1String("assets/")) ? QDir::cleanPath(assets.filePath(QStringLiteral("../") + path))
                                                         : assets.filePath(path);
    }
    m_icon->setIcon(QIcon(file));
    m_icon->show();
}

void QtTrayService::setToolTip(const QString &text)
{
    if (m_icon)
        m_icon->setToolTip(text);
}

void QtTrayService::setContextMenu(QList<TrayMenuItem> items)
{
    m_items = std::move(items);
    if (m_menu)
        fill(m_menu.get(), m_items);
}

QMenu *QtTrayService::menu()
{
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        fill(m_menu.get(), m_items);
    }
    return m_menu.get();
}

void QtTrayService::fill(QMenu *menu, const QList<TrayMenuItem> &items)
{
    // clear() deletes the menu's own actions but not the sub-menus (their actions belong to them).
    menu->clear();
    qDeleteAll(menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
    for (const TrayMenuItem &item : items) {
        if (item.type == TrayMenuItem::Type::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = nullptr;
        if (item.type == TrayMenuItem::Type::Submenu) {
            auto *sub = new QMenu(item.label, menu);
            fill(sub, item.submenu);
            action = menu->addMenu(sub);
        } else {
            action = menu->addAction(item.label);
            if (item.type == TrayMenuItem::Type::Checkbox) {
                action->setCheckable(true);
                action->setChecked(item.checked);
            }
            // The item is captured by value, so the callback gets the entry as it was at fill
            // time, including its checked flag then.
            if (item.onClick)
                connect(action, &QAction::triggered, this, [item] { item.onClick(item); });
        }
        // This also covers sub-menu entries, through the action that addMenu returned.
        action->setEnabled(!item.disabled);
    }
}

QCoro::Task<void> QtTrayService::popUpContextMenu()
{
    QPointer<QMenu> menu = this->menu();
    // menu() builds the menu here on first use. An empty entry list shows nothing.
    if (menu->isEmpty())
        co_return;
    menu->popup(QCursor::pos());
    // popup() returns at once. The coroutine waits for aboutToHide only while the menu still
    // exists and is showing.
    if (menu && menu->isVisible())
        co_await qCoro(menu.data(), &QMenu::aboutToHide);
}

bool QtTrayService::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTrayService::darkMenuBar() const
{
    // GNOME-style top bars are dark whatever the theme; elsewhere the bar follows the palette.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    for (const char *name : {"GNOME", "Unity", "Pantheon"}) {
        if (desktop.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void QtTrayService::destroy()
{
    if (m_icon)
        m_icon->hide();
    m_icon.reset();
}

}  // namespace vorta
