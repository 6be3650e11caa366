/*
 * Holds the application-wide UI state (node list, selected node, connection, proxy and route
 * modes, error and status text) as properties whose setters emit a change signal. Most setters
 * skip the signal when the value is unchanged, but setNodes and setSelectedNode always emit. Nodes
 * reach the UI as variant maps built field by field, and API errors are split into a code and a
 * message. The proxy and node operations are coroutines returning a Status, and several of them
 * only update the matching property.
 */
#include "app/controller/globalcontroller.h"

#include "app/clash/mode/versionconfig.h"
#include "app/common/loghelper.h"
#include "app/common/paths.h"

namespace vorta {

GlobalController::GlobalController(std::unique_ptr<SystemProxy> proxyManager, QObject *parent)
    : ControllerBase(parent), m_proxyManager(std::move(proxyManager))
{
    // Without an injected proxy manager, one is created that keeps its backup file under the
    // configuration directory.
    if (!m_proxyManager)
        m_proxyManager = SystemProxy::create(Paths::config() + QStringLiteral("/.system-proxy-backup.json"));
}

GlobalController::~GlobalController() = default;

void GlobalController::setNodes(QList<NodeMode> nodes)
{
    m_nodes = std::move(nodes);
    // There is no equality check here, so every call notifies, even with an identical list.
    emit nodesChanged();
}

void GlobalController::setErrorMessage(const QString &message)
{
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
    // The text comes from kAppVersion, read as Latin-1; the property has no setter and never
    // changes at run time.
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
    // Each node field is optional, and absent fields are left out rather than stored as null, so a
    // key is present only when the node has that value.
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
    // Without a selection the UI gets an empty map, not a null value.
    return m_selectedNode ? nodeToVariant(*m_selectedNode) : QVariantMap();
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
    // An app error records its code (-1 when it has none) and its message; any other error is
    // reduced to its text and handed to the QString overload, which leaves errorCode untouched.
    if (error.isApp()) {
        LogHelper::instance().d(QStringLiteral("API error with status code: ") +
                                (error.code ? QString::number(*error.code) : QStringLiteral("null")));
        setErrorCode(error.code.value_or(-1));
        setErrorMessage(error.message);
        return;
    }
    handleApiError(error.text());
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
        if (node.countryCode != QStringLiteral("hk"))
            continue;
        // An hk node without a user count fails the whole search, even after a match was already
        // kept.
        if (!node.onlineUsers)
            return Error::general(QStringLiteral("Null check operator used on a null value"));
        // kept always has a count here. The test replaces on equal or fewer users, so ties go to
        // the later node: counts 5, 3, 3 keep the third.
        if (!kept || !(*kept->onlineUsers < *node.onlineUsers))
            kept = node;
    }
    // Reached only when the list holds no hk node at all.
    if (!kept)
        return Error::general(QStringLiteral("No element"));
    return *kept;
}

// ---- Placeholders, filled in with the system-proxy and node-switching work ----

QCoro::Task<Status> GlobalController::openProxy()
{
    setSystemProxyOn(true);
    co_return Status{};
}

QCoro::Task<Status> GlobalController::closeProxy()
{
    setSystemProxyOn(false);
    co_return Status{};
}

QCoro::Task<Status> GlobalController::systemProxySwitch(bool on)
{
    // Delegates to openProxy or closeProxy and passes that Status on unchanged.
    co_return on ? co_await openProxy() : co_await closeProxy();
}

QCoro::Task<void> GlobalController::TunProxySwitch(bool on)
{
    // true selects route mode "tun" and false selects "sys"; only the property changes.
    setRouteMode(on ? QStringLiteral("tun") : QStringLiteral("sys"));
    co_return;
}

QCoro::Task<void> GlobalController::switchNode(QString)
{
    co_return;
}

QCoro::Task<Status> GlobalController::updateMode(QString mode)
{
    setProxyMode(mode);
    co_return Status{};
}

QCoro::Task<Status> GlobalController::updateNode()
{
    co_return Status{};
}

void GlobalController::selectNode(const NodeMode &node)
{
    // A node without an id is recorded as 0. The id is set before the node, so
    // currentNodeIdChanged is emitted before selectedNodeChanged.
    setCurrentNodeId(node.id.value_or(0));
    setSelectedNode(node);
}

QCoro::Task<Status> GlobalController::_storeSelectedNode(NodeMode)
{
    co_return Status{};
}

QCoro::Task<Status> GlobalController::loadSelectedNode()
{
    co_return Status{};
}

QCoro::Task<Status> GlobalController::fetchNodes()
{
    co_return Status{};
}

QCoro::Task<Status> GlobalController::makeProxy()
{
    co_return Status{};
}

QCoro::Task<void> GlobalController::showConsole()
{
    co_return;
}

QCoro::Task<void> GlobalController::hideConsole()
{
    co_return;
}

void GlobalController::requestMode(const QString &mode)
{
    // Sets proxyMode synchronously, the same change updateMode makes inside its task.
    setProxyMode(mode);
}

}  // namespace vorta
