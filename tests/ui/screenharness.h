#pragma once
// What the screen tests share: the long-lived controllers the screens talk to (with fakes where the
// real ones would reach the desktop or ask for an administrator password), a dialog presenter that
// records what would be asked, and a window that shows one screen offscreen and can be clicked.

#include "app/base/dependencyregistry.h"
#include "app/screens/dialog/dialogpresenter.h"
#include "app/platform/adminlauncher.h"
#include "app/platform/systemproxy.h"
#include "app/platform/urlopener.h"
#include "app/screens/router.h"
#include "support/temphome.h"

#include <QList>
#include <chrono>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <deque>
#include <memory>
#include <optional>

namespace vorta {
class ConfigController;
class CoreController;
class GlobalController;
class ServiceController;
}  // namespace vorta

namespace vorta::test {

// Answers dialogs from a queue (dismissed when it runs dry) and keeps every request. Like a
// person, it takes a moment to answer.
class RecordingDialogs : public DialogPresenter {
public:
    QCoro::Task<std::optional<bool>> present(NormalDialogRequest request) override;

    QList<NormalDialogRequest> shown;
    std::deque<std::optional<bool>> answers;
    std::chrono::milliseconds thinkingTime{100};
};

// Remembers the addresses it was asked to open; refuses the empty one, as a desktop would.
class RecordingUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override;
    QList<QUrl> opened;
};

// A system proxy that is switched without touching the desktop.
class NoSystemProxy : public SystemProxy {
public:
    QCoro::Task<Status> setProxy(Kind, QString, int) override { co_return Status{}; }
    QCoro::Task<Status> cleanProxy() override { co_return Status{}; }
};

// An administrator prompt that never returns: installation or removal stays under way.
class PendingAdminLauncher : public AdminLauncher {
public:
    QCoro::Task<ProcessResult> runAsAdmin(QString, QStringList) override;
};

// A temporary HOME, an empty registry and router, and the long-lived controllers the screens use.
class ScreenEnvironment {
public:
    ScreenEnvironment();
    ~ScreenEnvironment();

    GlobalController &global();
    CoreController &core();
    ConfigController &config();
    ServiceController &serviceController();
    RecordingDialogs &dialogs() { return *m_dialogs; }
    RecordingUrlOpener &urls() { return *m_urls; }

    // Puts `route` on the router's stack (pushed, or as the only entry) and returns its controller,
    // created and initialised by the registry as the route's binding would.
    template <typename T>
    T *openScreen(const QString &route, bool push = false)
    {
        if (push)
            Router::instance().push(route);
        else
            Router::instance().replaceAll(route);
        // Always a new controller, as when the route is entered for the first time.
        auto &registry = DependencyRegistry::instance();
        registry.remove<T>();
        registry.lazyPut<T>([] { return std::make_unique<T>(); });
        return registry.find<T>();
    }

private:
    TempHome m_home;
    std::shared_ptr<RecordingDialogs> m_dialogs;
    RecordingUrlOpener *m_urls = nullptr;
};

// One screen, loaded from the QML module into a 400 x 740 window offscreen.
class ScreenWindow {
public:
    ScreenWindow(const QString &view, QObject *controller);
    ~ScreenWindow();

    QQuickWindow *window() { return m_window.get(); }
    QQuickItem *page() const { return m_page; }
    bool loaded() const { return m_page != nullptr; }
    QString errors() const { return m_errors; }

    // The first item with that object name (visible ones first); null when there is none.
    QQuickItem *find(const QString &objectName) const;
    QList<QQuickItem *> findAll(const QString &objectName) const;
    // The text property of the named item, empty when there is no such item.
    QString text(const QString &objectName) const;
    // A left click in the middle of the item; false when it is missing or not visible.
    bool click(QQuickItem *item);
    bool click(const QString &objectName) { return click(find(objectName)); }
    // Lets bindings, delegates and queued work settle.
    void settle(int milliseconds = 50);

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_page;
    QString m_errors;
};

}  // namespace vorta::test
