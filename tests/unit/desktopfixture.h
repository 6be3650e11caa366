/*
 * Builds a temporary home where the application's long-lived controllers run against recording
 * doubles. The constructor first clears the process-wide registries, then installs the tray,
 * window and clipboard doubles in PlatformServices and creates the controllers. It wires
 * ClashService and ServiceController to the config and core controllers, makes the global
 * controller follow both, and registers each controller in controllers(). Tests act through the
 * controller getters and inspect the doubles' public fields and logs. The destructor disposes the
 * tray and window controllers and clears the same registries, so the next fixture starts from
 * empty ones.
 */
#pragma once
// The long-lived controllers wired to recording stand-ins for the desktop: tray, window, clipboard,
// system proxy, administrator prompt and dialog. Shared by the tray, window and console tests.

#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/connection/controllers.h"
#include "app/engine/corecontroller.h"
#include "app/screens/dialog/dialogcontroller.h"
#include "app/screens/dialog/dialogpresenter.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/desktop/traycontroller.h"
#include "app/desktop/windowcontroller.h"
#include "app/platform/adminlauncher.h"
#include "app/platform/clipboard.h"
#include "app/platform/platformservices.h"
#include "app/platform/systemproxy.h"
#include "app/platform/trayservice.h"
#include "app/platform/windowservice.h"
#include "app/platform/console/methodchannels.h"
#include "app/platform/console/zobasehelpplatform.h"
#include "support/temphome.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

namespace vorta::test {

class RecordingTray final : public TrayService {
public:
    void setIcon(const QString &path) override { icons << path; }
    void setToolTip(const QString &text) override { toolTip = text; }
    void setContextMenu(QList<TrayMenuItem> menu) override { items = std::move(menu); }
    QCoro::Task<void> popUpContextMenu() override
    {
        ++popUps;
        // Runs inside the coroutine before it completes, so a test can act while the pop-up is
        // still being awaited.
        if (duringPopUp)
            duringPopUp();
        co_return;
    }
    void destroy() override { destroyed = true; }
    bool isAvailable() const override { return available; }
    bool darkMenuBar() const override { return dark; }

    QStringList icons;
    QString toolTip;
    QList<TrayMenuItem> items;
    int popUps = 0;
    std::function<void()> duringPopUp;  // runs while the menu is "open"
    bool destroyed = false;
    bool available = true;
    bool dark = false;
};

// Behaves like the desktop window with closing prevented: close() reports "close" and windowClose.
class RecordingWindow final : public WindowService {
public:
    void attachWindow(QObject *) override {}
    // Calls the callback at once, so code that waits for the window to be ready goes on
    // synchronously.
    void whenReadyToShow(std::function<void()> callback) override { callback(); }
    void setPreventClose(bool prevent) override { preventClose = prevent; }
    bool isPreventClose() const override { return preventClose; }
    void show() override
    {
        calls << QStringLiteral("show");
        visible = true;
    }
    void hide() override
    {
        calls << QStringLiteral("hide");
        visible = false;
    }
    void focus() override { calls << QStringLiteral("focus"); }
    // Records the call, then emits windowEvent("close") before windowClose. It neither hides the
    // window nor clears visible, which leaves that to whatever listens.
    void close() override
    {
        calls << QStringLiteral("close");
        emit windowEvent(QStringLiteral("close"));
        emit windowClose();
    }
    bool isVisible() const override { return visible; }
    void startDragging() override {}
    void destroy() override { calls << QStringLiteral("destroy"); }

    bool visible = false;
    // Starts true, matching the closing-prevented window this class imitates.
    bool preventClose = true;
    QStringList calls;
};

class RecordingClipboard final : public Clipboard {
public:
    void setText(const QString &value) override { content = value; }
    QString text() const override { return content; }
    QString content;
};

class RecordingSystemProxy final : public SystemProxy {
public:
    explicit RecordingSystemProxy(QStringList *log) : m_log(log) {}
    // Socks breaks out to the shared return, so the switch lists every Kind while the function
    // still ends in a return.
    static QString kindName(Kind kind)
    {
        switch (kind) {
        case Kind::Http:
            return QStringLiteral("http");
        case Kind::Https:
            return QStringLiteral("https");
        case Kind::Socks:
            break;
        }
        return QStringLiteral("socks");
    }
    QCoro::Task<Status> setProxy(Kind kind, QString host, int port) override
    {
        *m_log << QStringLiteral("set %1 %2:%3").arg(kindName(kind), host).arg(port);
        co_return Status{};
    }
    QCoro::Task<Status> cleanProxy() override
    {
        *m_log << QStringLiteral("clean");
        co_return Status{};
    }

private:
    // Points into the fixture's proxyCalls. That field is declared before m_global, so it is
    // destroyed after the controller that owns this object.
    QStringList *m_log;
};

// An administrator prompt that the user refuses; remembers what it was asked to run.
class RefusingAdminLauncher final : public AdminLauncher {
public:
    explicit RefusingAdminLauncher(QList<QStringList> *log) : m_log(log) {}
    QCoro::Task<ProcessResult> runAsAdmin(QString, QStringList arguments) override
    {
        *m_log << arguments;
        // Reports a process that started but exited with code 1, with a cancel message on stderr;
        // the arguments are logged first.
        ProcessResult result;
        result.started = true;
        result.exitCode = 1;
        result.stdErr = QStringLiteral("User canceled.");
        co_return result;
    }

private:
    QList<QStringList> *m_log;
};

class AnsweringDialogs final : public DialogPresenter {
public:
    // Answers from the queue in order; once the queue is empty, every request gets an empty
    // optional.
    QCoro::Task<std::optional<bool>> present(NormalDialogRequest request) override
    {
        asked << request;
        std::optional<bool> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    QList<NormalDialogRequest> asked;
    std::deque<std::optional<bool>> answers;
};

// Every long-lived controller the tray and the window reach, in a temporary HOME.
class DesktopFixture {
public:
    DesktopFixture()
    {
        m_home.makeAssets();
        // The registries are process-wide, so they are cleared before anything is installed.
        // Otherwise setting a field left filled by an earlier test would throw.
        controllers().resetForTests();
        PlatformServices::reset();
        MethodChannels::instance().reset();
        ZoBaseHelpPlatform::setInstance(nullptr);

        auto trayService = std::make_unique<RecordingTray>();
        auto windowService = std::make_unique<RecordingWindow>();
        auto clipboardService = std::make_unique<RecordingClipboard>();
        // Raw pointers are taken before ownership moves into PlatformServices, so tests can still
        // read the doubles afterwards.
        tray = trayService.get();
        window = windowService.get();
        clipboard = clipboardService.get();
        PlatformServices::setTray(std::move(trayService));
        PlatformServices::setWindow(std::move(windowService));
        PlatformServices::setClipboard(std::move(clipboardService));

        m_tray = std::make_unique<TrayController>();
        m_window = std::make_unique<WindowController>();
        m_core = std::make_unique<CoreController>();
        m_config = std::make_unique<ConfigController>();
        // The proxy switch is a lambda that reads m_global only when called, because m_global is
        // created after m_clash.
        m_clash = std::make_unique<ClashService>(*m_config, *m_core,
                                                 GlobalController::proxySwitchOf([this] { return m_global.get(); }));
        m_service = std::make_unique<ServiceController>(*m_config, *m_core, *m_clash,
                                                        std::make_unique<RefusingAdminLauncher>(&adminRuns));
        // The global controller gets the recording proxy, so every set or clean call lands in
        // proxyCalls.
        m_global = std::make_unique<GlobalController>(std::make_unique<RecordingSystemProxy>(&proxyCalls));
        // Both hosts must already exist before the global controller follows them, which is why
        // these calls come after their construction.
        m_global->followHost(*m_clash);
        m_global->followHost(*m_service);
        m_dialog = std::make_unique<DialogController>();
        // The presenter is shared, so the test keeps its own handle through dialogs to queue
        // answers and read what was asked.
        m_dialog->setPresenter(dialogs);

        auto &all = controllers();
        all.setTray(m_tray.get());
        all.setWindow(m_window.get());
        all.setCore(m_core.get());
        all.setConfig(m_config.get());
        all.setService(m_clash.get());
        all.setCcService(m_service.get());
        all.setGlobal(m_global.get());
        all.setDialog(m_dialog.get());

        // Cuts ServiceController's pauses to one millisecond and its service wait to 50 ms so
        // tests do not sit through real delays. The 500 ms timeout bounds each request.
        ServiceController::Pauses quick;
        quick.afterCoreStop = quick.beforePorts = quick.beforeInitConfig = quick.beforeCoreStart =
            std::chrono::milliseconds(1);
        quick.serviceWait = std::chrono::milliseconds(50);
        m_service->setPauses(quick);
        m_service->setRequestTimeout(std::chrono::milliseconds(500));
    }

    ~DesktopFixture()
    {
        // The tray and window controllers are disposed while the registries and platform services
        // they use are still installed; only then are those cleared.
        m_tray->dispose();
        m_window->dispose();
        controllers().resetForTests();
        PlatformServices::reset();
        MethodChannels::instance().reset();
        ZoBaseHelpPlatform::setInstance(nullptr);
    }

    TrayController &trayController() { return *m_tray; }
    WindowController &windowController() { return *m_window; }
    GlobalController &global() { return *m_global; }
    ServiceController &service() { return *m_service; }
    CoreController &core() { return *m_core; }
    ConfigController &config() { return *m_config; }

    RecordingTray *tray = nullptr;
    RecordingWindow *window = nullptr;
    RecordingClipboard *clipboard = nullptr;
    QStringList proxyCalls;
    QList<QStringList> adminRuns;
    std::shared_ptr<AnsweringDialogs> dialogs = std::make_shared<AnsweringDialogs>();

private:
    // Declared before the controllers, so it is destroyed after them and the temporary home
    // outlives everything that may touch it.
    TempHome m_home;
    std::unique_ptr<TrayController> m_tray;
    std::unique_ptr<WindowController> m_window;
    std::unique_ptr<CoreController> m_core;
    std::unique_ptr<ConfigController> m_config;
    std::unique_ptr<ClashService> m_clash;
    std::unique_ptr<ServiceController> m_service;
    std::unique_ptr<GlobalController> m_global;
    std::unique_ptr<DialogController> m_dialog;
};

}  // namespace vorta::test
