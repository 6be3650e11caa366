/*
 * Keeps the connection state the screens show (node list, selected node, status and error text,
 * route and proxy modes, connected and system-proxy flags) and signals each change; most setters
 * stay silent when the value is unchanged. openProxy and closeProxy switch the desktop proxy
 * through a SystemProxy one at a time, writing the journal before a change and clearing it once
 * the desktop is put back. Node selection picks a node when none is chosen, remembers its id in
 * the plain store, tells the core to select it and closes connections still running through the
 * old node. After fetchNodes loads the list, loadSelectedNode restores the id remembered from an
 * earlier run.
 */
#include "app/connection/globalcontroller.h"

#include "app/account/apiservice.h"
#include "app/base/loghelper.h"
#include "app/platform/console/zobasehelp.h"
#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/engine/corehost.h"
#include "app/connection/corehostchoice.h"
#include "app/i18n/failuretext.h"
#include "app/i18n/i18n.h"
#include "app/settings/paths.h"
#include "app/settings/storedkeys.h"
#include "app/settings/versionconfig.h"
#include "app/connection/controllers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSettings>

namespace vorta {

// The file whose path is handed to SystemProxy::create when the constructor is given no manager.
QString GlobalController::proxyMemoryFile()
{
    return Paths::state() + QStringLiteral("/system-proxy.json");
}

GlobalController::GlobalController(std::unique_ptr<SystemProxy> proxyManager, QObject *parent)
    : ControllerBase(parent), m_proxyManager(std::move(proxyManager)), m_consoleHelper(std::make_unique<ZoBaseHelp>())
{
    // Earlier versions remembered the user's proxy inside the configuration folder, which an
    // upgrade clears; it moves beside the journal.
    const QString earlier = Paths::config() + QStringLiteral("/.system-proxy-backup.json");
    // The old file moves only when it exists and nothing is at the new path yet, so an existing
    // file in the state folder is never overwritten; if mkpath fails the old file stays where it
    // was.
    if (QFileInfo::exists(earlier) && !QFileInfo::exists(proxyMemoryFile()) && QDir().mkpath(Paths::state()))
        QFile::rename(earlier, proxyMemoryFile());
    // A caller may pass its own manager; a null one is replaced by the one SystemProxy::create
    // builds.
    if (!m_proxyManager)
        m_proxyManager = SystemProxy::create(proxyMemoryFile());
    // Loaded here, before followHost hands the journal to any host.
    m_journal.load();
}

GlobalController::~GlobalController() = default;

void GlobalController::setNodes(QList<NodeMode> nodes)
{
    // Unlike most setters here, setNodes and setSelectedNode emit their signal even when the value
    // is unchanged.
    m_nodes = std::move(nodes);
    emit nodesChanged();
}

void GlobalController::setErrorMessage(const QString &message)
{
    // An equal value returns early, so listeners get no signal for a repeated setting.
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void GlobalController::setCurrentNodeId(qint64 id)
{
    if (m_currentNodeId == id)
        return;
    m_currentNodeId = id;
    emit currentNodeIdChanged();
}

void GlobalController::setPlatformText(const QString &text)
{
    if (m_platformText == text)
        return;
    m_platformText = text;
    emit platformTextChanged();
}

QString GlobalController::versionText() const
{
    return QString::fromLatin1(kAppVersion);
}

void GlobalController::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged();
}

void GlobalController::setSelectedNode(std::optional<NodeMode> node)
{
    m_selectedNode = std::move(node);
    emit selectedNodeChanged();
}

void GlobalController::setSystemProxyOn(bool on)
{
    if (m_systemProxyOn == on)
        return;
    m_systemProxyOn = on;
    emit systemProxyOnChanged();
}

void GlobalController::setRouteMode(const QString &mode)
{
    if (m_routeMode == mode)
        return;
    m_routeMode = mode;
    emit routeModeChanged();
}

void GlobalController::setProxyMode(const QString &mode)
{
    if (m_proxyMode == mode)
        return;
    m_proxyMode = mode;
    emit proxyModeChanged();
}

void GlobalController::setErrorCode(qint64 code)
{
    if (m_errorCode == code)
        return;
    m_errorCode = code;
    emit errorCodeChanged();
}

QVariantMap GlobalController::nodeToVariant(const NodeMode &node)
{
    QVariantMap map;
    // Only fields that hold a value are put in the map, so the screen sees a missing key rather
    // than a null; a node with only id and name gives a two-key map.
    auto put = [&map](const char *key, const auto &value) {
        if (value)
            map.insert(QString::fromLatin1(key), QVariant::fromValue(*value));
    };
    put("id", node.id);
    put("name", node.name);
    put("host", node.host);
    put("type", node.type);
    put("port", node.port);
    put("udp", node.udp);
    put("onlineUsers", node.onlineUsers);
    put("countryCode", node.countryCode);
    put("vless", node.vless);
    put("leables", node.leables);
    put("trafficRate", node.trafficRate);
    return map;
}

QVariantList GlobalController::nodesForUi() const
{
    QVariantList list;
    list.reserve(m_nodes.size());
    for (const auto &node : m_nodes)
        list.append(nodeToVariant(node));
    return list;
}

QVariantMap GlobalController::selectedNodeForUi() const
{
    // With no node selected the screen gets an empty map.
    return m_selectedNode ? nodeToVariant(*m_selectedNode) : QVariantMap();
}

void GlobalController::followHost(CoreHost &host)
{
    // Status and error text from the host both land in the state the screens show.
    connect(&host, &CoreHost::statusShown, this, &GlobalController::updateMsg);
    connect(&host, &CoreHost::errorShown, this, qOverload<const QString &>(&GlobalController::handleApiError));
    // What the host changes on the machine goes into the journal this state keeps.
    host.setJournal(&m_journal);
}

// Each lambda calls `find` every time it runs; when it returns null, open and close succeed
// without doing anything and isOn reports false.
DesktopProxySwitch GlobalController::proxySwitchOf(std::function<GlobalController *()> find)
{
    DesktopProxySwitch proxy;
    proxy.open = [find]() -> QCoro::Task<Status> {
        if (GlobalController *global = find())
            co_return co_await global->openProxy();
        co_return Status{};
    };
    proxy.close = [find]() -> QCoro::Task<Status> {
        if (GlobalController *global = find())
            co_return co_await global->closeProxy();
        co_return Status{};
    };
    proxy.isOn = [find] {
        const GlobalController *global = find();
        return global && global->systemProxyOn();
    };
    return proxy;
}

void GlobalController::updateMsg(const QString &text)
{
    if (m_statusMessage == text)
        return;
    m_statusMessage = text;
    emit statusMessageChanged();
}

void GlobalController::handleApiError(const Error &error)
{
    // App errors record their code (-1 when there is none) together with the message; other errors
    // set only the message and leave the earlier code as it was.
    if (error.isApp()) {
        LogHelper::instance().d(QStringLiteral("API error with status code: ") +
                                (error.code ? QString::number(*error.code) : QStringLiteral("null")) +
                                QStringLiteral(": ") + error.message);
        setErrorCode(error.code.value_or(-1));
        setErrorMessage(failureText(error));
        return;
    }
    // The detail is for the log; the screen says what failed and what to do.
    LogHelper::instance().d(QStringLiteral("Other error: ") + error.text());
    setErrorMessage(failureText(error));
}

void GlobalController::handleApiError(const QString &text)
{
    LogHelper::instance().d(QStringLiteral("Other error: ") + text);
    setErrorMessage(text);
}

Result<NodeMode> GlobalController::findNodeWithMinUsers(const QList<NodeMode> &list)
{
    std::optional<NodeMode> kept;
    for (const auto &node : list) {
        // Only nodes whose country code is "hk" take part. `!(kept < node)` replaces the kept node
        // on a tie, so the last node with the fewest users wins: hk nodes with 5, 3 and 3 users
        // give the second node with 3.
        if (node.countryCode != QStringLiteral("hk"))
            continue;
        // One hk node without a user count fails the whole search, even when other hk nodes have
        // counts; a list with no hk node fails with "No element".
        if (!node.onlineUsers)
            return Error::general(QStringLiteral("Null check operator used on a null value"));
        if (!kept || !(*kept->onlineUsers < *node.onlineUsers))
            kept = node;
    }
    if (!kept)
        return Error::general(QStringLiteral("No element"));
    return *kept;
}

// ---- System proxy ----

namespace {
// The desktop's own words for a failed proxy switch are for the log.
Error proxyFailure(const Error &error)
{
    LogHelper::instance().e(QStringLiteral("system proxy: ") + error.text());
    // A failure that already carries text for the user keeps it; any other gets the generic
    // system-proxy text, while the desktop's own wording goes only to the log.
    return error.userText.isEmpty() ? error.said(I18n::text("error_system_proxy")) : error;
}
}  // namespace

QCoro::Task<Status> GlobalController::openProxy()
{
    // `turn` holds the lock until the coroutine returns, so an open and a close never interleave
    // their settings.
    const auto turn = co_await m_proxySwitching.lock();
    // A connect still under way when exit began must not switch the desktop after exit put it back.
    if (m_exiting)
        co_return Error::plain(QStringLiteral("exiting"));
    const int port = controllers().config().clashCoreMixedPort();
    if (port != 0) {
        const QString host = QStringLiteral("127.0.0.1");
        // Written before the first change: a crash half-way must still be put right.
        m_journal.recordDesktopProxy(true, host, port);
        // HTTP, HTTPS and SOCKS all point at the same local mixed port; the first failure stops
        // the loop before the kinds after it are set.
        for (const auto kind : {SystemProxy::Kind::Http, SystemProxy::Kind::Https, SystemProxy::Kind::Socks}) {
            const Status status = co_await m_proxyManager->setProxy(kind, host, port);
            if (!status.ok()) {
                // Put back what the user had, so nothing is left half-switched.
                const Status back = co_await m_proxyManager->cleanProxy();
                // The journal is cleared only when the restore worked; otherwise its entry still
                // says the desktop is switched.
                if (back)
                    m_journal.recordDesktopProxy(false);
                setSystemProxyOn(false);
                const Error failed = proxyFailure(status.error());
                updateMsg(failureText(failed));
                co_return failed;
            }
        }
    }
    setSystemProxyOn(true);
    co_return Status{};
}

QCoro::Task<Status> GlobalController::closeProxy()
{
    const auto turn = co_await m_proxySwitching.lock();
    const Status status = co_await m_proxyManager->cleanProxy();
    if (!status.ok()) {
        // The proxy may still be set: the flag keeps telling the truth.
        const Error failed = proxyFailure(status.error());
        updateMsg(failureText(failed));
        co_return failed;
    }
    // The journal is written only when its entry says the proxy is on, so a close with nothing
    // recorded leaves the journal as it is.
    if (m_journal.entry().desktopProxyOn)
        m_journal.recordDesktopProxy(false);
    setSystemProxyOn(false);
    co_return Status{};
}

QCoro::Task<Status> GlobalController::systemProxySwitch(bool on)
{
    // Not `co_return on ? co_await ... : co_await ...`: GCC 12 runs both operands there.
    if (on)
        co_return co_await openProxy();
    co_return co_await closeProxy();
}

QCoro::Task<void> GlobalController::TunProxySwitch(bool on)
{
    // Only the route mode text changes, to "tun" or "sys", and it is logged; nothing on the
    // machine is switched here.
    setRouteMode(on ? QStringLiteral("tun") : QStringLiteral("sys"));
    LogHelper::instance().d(QStringLiteral("TunProxySwitch ----- 当前ROUTE模式") + m_routeMode);
    co_return;
}

bool GlobalController::allowLan() const
{
    // Off when the setting was never stored.
    return plainStore().value(StoredKeys::allowLan.key(), false).toBool();
}

QCoro::Task<void> GlobalController::allowLanSwitch(bool on)
{
    QPointer<GlobalController> self(this);
    plainStore().setValue(StoredKeys::allowLan.key(), on);
    // Read once, before any await: the steps below follow whether a connection was up when the
    // switch began.
    const bool connected = m_connected;
    Status status = co_await controllers().service().makeInitConfig(coreModes());
    // The start-up configuration is always rebuilt; the node configuration only while connected,
    // and only when the first rebuild worked.
    if (status && connected)
        status = co_await makeProxy();
    // A running core listens on the old addresses until it loads its file again. (No conditional
    // operator around co_await: GCC 12 runs both operands.)
    CoreHost &host = CoreHostChoice(controllers().service(), controllers().cc_service()).current();
    // A connected core reloads the node configuration; a disconnected one is sent back to the
    // start-up configuration through stopClash. A core that is not running is left alone.
    if (status && host.coreRunning()) {
        if (connected)
            status = co_await host.reloadClashCore();
        else
            status = co_await host.stopClash();
    }
    // Checked after the last await, before any member is touched.
    if (!self)
        co_return;
    if (!status)
        handleApiError(status.error());
    else
        updateMsg(I18n::text(on ? "status_lan_allowed" : "status_lan_local"));
}

// ---- Nodes ----

QCoro::Task<void> GlobalController::switchNode(QString name)
{
    co_await switchNodeInCore(std::move(name));
}

QCoro::Task<bool> GlobalController::switchNodeInCore(QString name)
{
    CoreController &core = controllers().core();
    // The name may be empty when no node is selected; the result is whether the core took the
    // selection.
    const bool taken = co_await core.fetchSetProxieGroup(coreModes().selectorGroup(), name);
    // A selection the core refused changes where nothing goes: no connection has to move.
    if (!taken)
        co_return false;
    const auto snapshot = co_await core.fetchConnection();
    // A failed or empty connection snapshot still reports the switch as taken; only the closing is
    // skipped.
    if (!snapshot.ok() || !snapshot.value())
        co_return taken;
    // Connections through our groups that do not run through the new node still go through the
    // old one; closing them makes their programs reconnect through the new node. Connections
    // that go direct by rule, or already through the new node, stay.
    for (const auto &connection : snapshot.value()->connections) {
        // Switching to "B" closes a connection whose chain is ["A", "proxy"]; one with ["B",
        // "proxy"] or one that runs through neither group stays.
        const bool throughGroup = connection.chains.contains(QStringLiteral("proxy")) ||
                                  connection.chains.contains(QStringLiteral("GLOBAL"));
        if (throughGroup && !connection.chains.contains(name)) {
            // Not awaited: the closes complete in any order after the switch.
            core.fetchCloseConnections(connection.id);
        }
    }
    co_return taken;
}

QCoro::Task<Status> GlobalController::updateMode(QString mode)
{
    setProxyMode(mode);
    nlohmann::json patch;
    patch["mode"] = m_proxyMode.toStdString();
    const Status status = co_await controllers().core().fetchConfigUpdate(patch);
    if (!status.ok())
        co_return status;
    // Named first: GCC 12 mishandles a conditional's temporaries inside a co_await expression.
    QString name;
    // With no node selected the switch is asked for with an empty name.
    if (m_selectedNode)
        name = m_selectedNode->name.value_or(QString());
    co_await switchNode(name);
    co_return Status{};
}

QCoro::Task<Status> GlobalController::updateNode()
{
    const Result<bool> selected = co_await selectNodeInCore();
    if (!selected)
        co_return selected.error();
    co_return Status{};
}

QCoro::Task<Result<bool>> GlobalController::selectNodeInCore()
{
    if (!m_selectedNode) {
        // With nothing selected, the hk node with the fewest users is chosen; when none qualifies,
        // the error gets the no-node text for the user.
        auto chosen = findNodeWithMinUsers(m_nodes);
        if (!chosen.ok())
            co_return chosen.error().said(I18n::text("error_no_node"));
        setSelectedNode(chosen.value());
    }
    // A copy, because selectNode below sets m_selectedNode again and emits signals.
    const NodeMode node = *m_selectedNode;
    selectNode(node);
    co_return co_await switchNodeInCore(node.name.value_or(QString()));
}

void GlobalController::selectNode(const NodeMode &node)
{
    setCurrentNodeId(node.id.value_or(0));
    setSelectedNode(node);
    // Not awaited: storing the id runs on its own, stops if the controller is gone, and a failure
    // is only logged.
    [](QPointer<GlobalController> self, NodeMode chosen) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const Status status = co_await self->_storeSelectedNode(std::move(chosen));
        if (!status.ok())
            LogHelper::instance().e(QStringLiteral("selected node not stored: ") + status.error().text());
    }(this, node);
}

QCoro::Task<Status> GlobalController::_storeSelectedNode(NodeMode node)
{
    // A node without an id is stored as -1.
    plainStore().setValue(StoredKeys::selectedNodeId.key(), node.id.value_or(-1));
    // Reading the id back looks it up in m_nodes, so a stored id the list does not hold returns
    // "Bad state: No element", which selectNode logs.
    co_return co_await loadSelectedNode();
}

QCoro::Task<Status> GlobalController::loadSelectedNode()
{
    const QVariant stored = plainStore().value(StoredKeys::selectedNodeId.key());
    // Nothing stored is a success that leaves the selection as it was.
    if (!stored.isValid())
        co_return Status{};
    bool ok = false;
    const qint64 id = stored.toLongLong(&ok);
    if (!ok)
        co_return Error::general(QStringLiteral("stored selectedNodeId is not an integer"));
    for (const auto &node : m_nodes) {
        // The first node with a matching id is taken; a node without an id never matches.
        if (node.id == id) {
            setSelectedNode(node);
            co_return Status{};
        }
    }
    co_return Error::general(QStringLiteral("Bad state: No element"));
}

QCoro::Task<Status> GlobalController::fetchNodes()
{
    QPointer<GlobalController> self(this);
    auto nodes = co_await ApiService::_instance().getNode();
    if (!nodes)
        co_return nodes.error();
    // If the controller was destroyed during the request, the call reports success and sets
    // nothing.
    if (!self)
        co_return Status{};
    setNodes(std::move(*nodes));
    // The node the user chose in an earlier run is remembered by its id; it is taken up once the
    // list that holds it has arrived. An id the list no longer holds leaves no node selected, and
    // connecting then chooses one as for a first run.
    if (!m_selectedNode)
        co_await loadSelectedNode();
    co_return Status{};
}

QCoro::Task<Status> GlobalController::makeProxy()
{
    // The node configuration is written from the whole node list and the current core modes.
    co_return co_await controllers().service().saveConfigToFile(Files::makeProxyConfig(), m_nodes, coreModes());
}

QCoro::Task<void> GlobalController::showConsole()
{
    QPointer<GlobalController> self(this);
    const Status status = co_await m_consoleHelper->showConsole();
    // A failure is shown only while the controller still exists.
    if (!status && self)
        handleApiError(status.error().text());
}

QCoro::Task<void> GlobalController::hideConsole()
{
    QPointer<GlobalController> self(this);
    const Status status = co_await m_consoleHelper->hideConsole();
    if (!status && self)
        handleApiError(status.error().text());
}

void GlobalController::requestMode(const QString &mode)
{
    // Not awaited: a failed mode change is only logged, and the caller is never told about it.
    [](QPointer<GlobalController> self, QString chosen) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const Status status = co_await self->updateMode(chosen);
        if (!status.ok())
            LogHelper::instance().e(QStringLiteral("mode not applied: ") + status.error().text());
    }(this, mode);
}

}  // namespace vorta
