#pragma once
// The tray icon with its context menu and click events.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace vorta {

struct TrayMenuItem {
    enum class Type { Normal, Checkbox, Separator, Submenu };

    Type type = Type::Normal;
    QString label;
    bool checked = false;
    bool disabled = false;
    QList<TrayMenuItem> submenu;
    // Runs when the entry is clicked; receives the entry as it was when the menu was built.
    std::function<void(const TrayMenuItem &)> onClick;
};

class TrayService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // `path` is an image file (absolute, or relative to the asset folder).
    virtual void setIcon(const QString &path) = 0;
    virtual void setToolTip(const QString &text) = 0;
    // Replaces the context menu; it is shown by popUpContextMenu().
    virtual void setContextMenu(QList<TrayMenuItem> items) = 0;
    // Shows the context menu at the pointer and completes when it has closed.
    virtual QCoro::Task<void> popUpContextMenu() = 0;
    // Removes the icon for good (exit).
    virtual void destroy() = 0;
    // Whether the desktop shows tray icons at all (a bare X server has no tray).
    virtual bool isAvailable() const { return true; }
    // Whether the bar holding the icon is dark, so that the light mark suits it.
    virtual bool darkMenuBar() const { return false; }

signals:
    void mouseDown();       // left button on the icon
    void rightMouseDown();  // right button (context request) on the icon
};

}  // namespace vorta
