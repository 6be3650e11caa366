#pragma once
// The window service over the root view's QWindow.

#include "app/platform/windowservice.h"

#include <QList>
#include <QPointer>
#include <QWindow>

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
    void onVisibilityChanged(QWindow::Visibility visibility);

    QPointer<QWindow> m_window;
    bool m_preventClose = false;
    QWindow::Visibility m_lastVisibility = QWindow::Hidden;
    QList<std::function<void()>> m_readyCallbacks;
};

}  // namespace vorta
