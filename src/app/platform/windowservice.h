#pragma once
// The desktop window service: the one main window, its visibility and its events.
//
// Events are reported by name through windowEvent(): "focus", "blur", "minimize", "restore",
// "maximize", "unmaximize" and "close". A close request while closing is prevented is reported
// first as windowEvent("close") and then as windowClose(), and the window stays as it is.

#include <QObject>
#include <QString>
#include <functional>

namespace vorta {

class WindowService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The root view hands its window over once it has been created. Calls before that are
    // remembered (prevent-close, ready callbacks) or do nothing (show, hide).
    virtual void attachWindow(QObject *window) = 0;
    // Calls `callback` once the window has been created and can be shown.
    virtual void whenReadyToShow(std::function<void()> callback) = 0;

    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
    // Lets the user move the window with the pointer that is down now.
    virtual void startDragging() = 0;
    // Takes the window off the screen for good (exit).
    virtual void destroy() = 0;

signals:
    void windowEvent(const QString &name);
    void windowClose();
};

}  // namespace vorta
