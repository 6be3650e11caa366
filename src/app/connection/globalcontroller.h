#pragma once
// The application-wide state: proxy and route mode, node list and selection, connection flag,
// status line and the one-shot error, with the small operations that act on them.

#include "app/account/records/nodemode.h"
#include "app/settings/networkjournal.h"
#include "app/base/asyncmutex.h"
#include "app/base/controllerbase.h"
#include "app/base/result.h"
#include "app/engine/clashservice.h"
#include "app/engine/coremodes.h"
#include "app/i18n/i18n.h"
#include "app/platform/systemproxy.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace vorta {

class StartupReconciler;
class CoreHost;
class ZoBaseHelp;

// What start-up and exit do to the tray and the window. The desktop part sits above this one, so
// start-up hands these in (startup/longlivedobjects.cpp); without them those steps are skipped.
struct DesktopSteps {
    std::function<QCoro::Task<void>()> initTray;
    std::function<void()> initWindow;
    std::function<void()> dispose;
};

class GlobalController : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(bool systemProxyOn READ systemProxyOn NOTIFY systemProxyOnChanged)
    Q_PROPERTY(QStringList modes READ modes CONSTANT)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QString routeMode READ routeMode NOTIFY routeModeChanged)
    Q_PROPERTY(QString proxyMode READ proxyMode NOTIFY proxyModeChanged)
    Q_PROPERTY(QVariantList nodes READ nodesForUi NOTIFY nodesChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(qint64 errorCode READ errorCode NOTIFY errorCodeChanged)
    Q_PROPERTY(qint64 currentNodeId READ currentNodeId NOTIFY currentNodeIdChanged)
    Q_PROPERTY(QString platformText READ platformText NOTIFY platformTextChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QVariantMap selectedNode READ selectedNodeForUi NOTIFY selectedNodeChanged)
public:
    // `proxyManager` defaults to the platform's system-proxy backend.
    explicit GlobalController(std::unique_ptr<SystemProxy> proxyManager = nullptr, QObject *parent = nullptr);
    ~GlobalController() override;

    // --- state ---
    bool systemProxyOn() const { return m_systemProxyOn; }
    QStringList modes() const { return {QStringLiteral("rule"), QStringLiteral("global")}; }
    QString statusMessage() const { return m_statusMessage; }
    QString routeMode() const { return m_routeMode; }
    QString proxyMode() const { return m_proxyMode; }
    // Both modes, as the core engine takes them.
    CoreModes coreModes() const { return {m_proxyMode, m_routeMode}; }
    const QList<NodeMode> &nodes() const { return m_nodes; }
    void setNodes(QList<NodeMode> nodes);
    QString errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &message);  // same text again does not notify
    qint64 errorCode() const { return m_errorCode; }
    qint64 currentNodeId() const { return m_currentNodeId; }
    void setCurrentNodeId(qint64 id);
    QString platformText() const { return m_platformText; }
    void setPlatformText(const QString &text);
    QString versionText() const;
    bool connected() const { return m_connected; }
    void setConnected(bool connected);
    const std::optional<NodeMode> &selectedNode() const { return m_selectedNode; }
    void setSelectedNode(std::optional<NodeMode> node);

    QVariantList nodesForUi() const;
    QVariantMap selectedNodeForUi() const;
    static QVariantMap nodeToVariant(const NodeMode &node);

    SystemProxy &proxyManager() { return *m_proxyManager; }
    // What this client changed on the machine and has not put back yet.
    NetworkJournal &journal() { return m_journal; }
    // Where the system-proxy backend remembers the user's own settings.
    static QString proxyMemoryFile();
    // The start-up repair of what an earlier run left; none until init() has begun.
    StartupReconciler *startupReconciler() const { return m_reconciler; }
    ZoBaseHelp &consoleHelper() { return *m_consoleHelper; }

    // The status texts and errors of a core host go to the status line and the error text; what
    // it changes on the machine goes into the journal.
    void followHost(CoreHost &host);
    // The system-proxy switch of the core the client runs itself, bound to the global state that
    // `find` gives at the time of each use (the core process is created before it).
    static DesktopProxySwitch proxySwitchOf(std::function<GlobalController *()> find);

    // --- operations ---
    Q_INVOKABLE void updateMsg(const QString &text);
    QCoro::Task<Status> openProxy();
    QCoro::Task<Status> closeProxy();
    QCoro::Task<Status> systemProxySwitch(bool on);
    QCoro::Task<void> TunProxySwitch(bool on);
    // Whether the core's mixed port and DNS listener are open to the local network (a stored
    // preference, off by default).
    bool allowLan() const;
    // Stores the choice, writes the configuration files again and has a running core load the
    // one in use. Failures reach the error text.
    QCoro::Task<void> allowLanSwitch(bool on);
    // Points the core's selector group at the node and closes the connections that still run
    // through another node of our groups, so that traffic moves. Swallows every error.
    QCoro::Task<void> switchNode(QString name);
    QCoro::Task<Status> updateMode(QString mode);
    QCoro::Task<Status> updateNode();
    // updateNode, telling whether the core took the node into its selector group.
    QCoro::Task<Result<bool>> selectNodeInCore();
    static Result<NodeMode> findNodeWithMinUsers(const QList<NodeMode> &list);
    void selectNode(const NodeMode &node);
    QCoro::Task<Status> _storeSelectedNode(NodeMode node);
    QCoro::Task<Status> loadSelectedNode();
    QCoro::Task<Status> fetchNodes();
    QCoro::Task<Status> makeProxy();
    void handleApiError(const Error &error);
    void handleApiError(const QString &text);
    QCoro::Task<void> showConsole();
    QCoro::Task<void> hideConsole();

    // --- start-up and exit ---
    void setDesktopSteps(DesktopSteps steps) { m_desktop = std::move(steps); }
    QCoro::Task<Status> init();
    void watchExit();
    QCoro::Task<void> handleExit();
    QCoro::Task<void> stopAllCore();
    void dispose();

    // QML entry points (fire and forget; failures reach the status line or the error text).
    Q_INVOKABLE void requestMode(const QString &mode);
    Q_INVOKABLE void clearErrorMessage() { setErrorMessage(QString()); }

signals:
    void systemProxyOnChanged();
    void statusMessageChanged();
    void routeModeChanged();
    void proxyModeChanged();
    void nodesChanged();
    void errorMessageChanged();
    void errorCodeChanged();
    void currentNodeIdChanged();
    void platformTextChanged();
    void connectedChanged();
    void selectedNodeChanged();
    // Emitted when the exit sequence has finished and the process should end.
    void exitFinished();

private:
    QCoro::Task<bool> switchNodeInCore(QString name);
    void setSystemProxyOn(bool on);
    void setRouteMode(const QString &mode);
    void setProxyMode(const QString &mode);
    void setErrorCode(qint64 code);

    NetworkJournal m_journal;
    StartupReconciler *m_reconciler = nullptr;
    std::unique_ptr<SystemProxy> m_proxyManager;
    // Switching the desktop proxy on and putting it back take several tool calls each; one must
    // not run between the other's (a disconnect or exit during a connect would otherwise forget
    // the user's settings while the proxy still points at us).
    AsyncMutex m_proxySwitching;
    std::unique_ptr<ZoBaseHelp> m_consoleHelper;
    DesktopSteps m_desktop;
    bool m_systemProxyOn = false;
    bool m_exiting = false;
    QString m_statusMessage = I18n::text("status_not_connected");
    QString m_routeMode = QStringLiteral("sys");
    QString m_proxyMode = QStringLiteral("rule");
    QList<NodeMode> m_nodes;
    QString m_errorMessage;
    qint64 m_errorCode = 0;
    qint64 m_currentNodeId = 0;
    QString m_platformText;
    bool m_connected = false;
    std::optional<NodeMode> m_selectedNode;
};

}  // namespace vorta
