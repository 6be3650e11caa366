#pragma once
// The window service over the root view's QWindow. It places the window itself: centred on its
// screen at the first show, and afterwards where the user left it, also in the next run.

#include "app/platform/windowservice.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWindow>
#include <optional>

namespace vorta {

class QtWindowService final : public WindowService {
    Q_OBJECT
public:
    using WindowService::WindowService;

    void attachWindow(QObject *window) override;
    void whenReadyToShow(std::function<void()> callback) override;
    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    bool isPreventClose() const override { return m_preventClose; }
    void show() override;
    void hide() override;
    void focus() override;
    void close() override;
    bool isVisible() const override;
    void startDragging() override;
    void destroy() override;

    QWindow *window() const { return m_window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A tray application spends most of its life hidden: the scene's nodes, textures and glyph
    // caches, and the heap pages they held, are given back while the window is hidden; the scene
    // is built again when it is shown.
    void giveBackWhileHidden();
    void onVisibilityChanged(QWindow::Visibility visibility);
    void place();
    void rememberPlace();

    QPointer<QWindow> m_window;
    bool m_preventClose = false;
    QWindow::Visibility m_lastVisibility = QWindow::Hidden;
    QList<std::function<void()>> m_readyCallbacks;
    std::optional<QPoint> m_lastPosition;
};

}  // namespace vorta
