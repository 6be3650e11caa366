/*
 * Runs the node list screen on top of the global node list and selection. On init it keeps the
 * model's highlighted row in step with the global selection and takes the node list over on a
 * later event-loop turn. The All strategy shows the global list; LeastUsers shows the Hong Kong
 * nodes that share the lowest user count and selects the first of them. `tcpPing` marks a node as
 * measuring and hands a `TcpProbe` to `m_probes`, which starts probes gradually. It then awaits
 * the probe's result and writes it into the two hashes, which the model reads by row. Selecting a
 * node updates the global controller and asks navigation once to close the screen.
 */
#include "app/screens/node/nodecontroller.h"

#include "app/connection/controllers.h"
#include "app/connection/globalcontroller.h"
#include "app/screens/common/navigation.h"
#include "app/screens/node/tcpprobe.h"
#include "app/screens/apppages.h"
#include "app/base/detached.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace vorta {

// The model keeps pointers to `m_pingResults` and `m_pinging`. These are declared before
// `m_model`, so they are built before it and destroyed after it.
NodeController::NodeController(QObject *parent)
    : ControllerBase(parent), m_model(&m_pingResults, &m_pinging, this), m_probes(this)
{
}

NodeController::~NodeController() = default;

void NodeController::onInit()
{
    ControllerBase::onInit();
    GlobalController &global = controllers().global();
    connect(&global, &GlobalController::nodesChanged, this, &NodeController::onGlobalNodesChanged);
    connect(&global, &GlobalController::selectedNodeChanged, this,
            [this] { m_model.setSelected(controllers().global().selectedNode()); });
    // The signal covers only later changes, so the current selection is applied once here.
    m_model.setSelected(global.selectedNode());
    init();
}

void NodeController::init()
{
    QTimer::singleShot(0, this, &NodeController::takeOverNodes);
}

void NodeController::takeOverNodes()
{
    setIsLoading(true);
    m_model.setNodes(allNodes());
    setIsLoading(false);
}

const QList<NodeMode> &NodeController::allNodes() const
{
    return controllers().global().nodes();
}

void NodeController::onGlobalNodesChanged()
{
    // The full list follows the global one; a recommendation stays what it was.
    if (m_displayStrategy == NodeDisplayStrategy::All)
        m_model.setNodes(allNodes());
}

QCoro::Task<void> NodeController::tcpPing(NodeMode node)
{
    // `keyOf` maps a missing id to 0, so nodes without an id share one result and one measuring
    // flag.
    const qint64 id = NodeListModel::keyOf(node);
    m_pinging.insert(id, true);
    // The row shows its measuring state before the probe is even queued.
    m_model.pingChanged(id);

    QString result = QStringLiteral("Error");
    // The port is range-checked before the `quint16` cast, so 70000 is reported as "Error" instead
    // of wrapping to 4464.
    const bool addressable = node.host && !node.host->isEmpty() && node.port && *node.port > 0 && *node.port <= 65535;
    if (addressable) {
        // Owned here until it has reported, so its report cannot be lost with it.
        std::unique_ptr<TcpProbe> probe = std::make_unique<TcpProbe>(*node.host, quint16(*node.port));
        QPointer<NodeController> self(this);
        // `enqueue` never starts the probe inside the call, so the await below is in place before
        // `finished` can fire.
        m_probes.enqueue(probe.get());
        const std::optional<qint64> elapsedNs = co_await qCoro(probe.get(), &TcpProbe::finished);
        // The probe is deleted on a later turn, not here, since this coroutine may be resuming
        // from inside the probe's own signal.
        probe.release()->deleteLater();
        if (!self)
            co_return;
        if (elapsedNs && *elapsedNs >= 0)
            result = QString::number(*elapsedNs / 1'000'000) + QStringLiteral("ms");
    }
    // Keyed by id, so a new measurement overwrites the previous text.
    m_pingResults.insert(id, result);
    m_pinging.insert(id, false);
    m_model.pingChanged(id);
}

QCoro::Task<void> NodeController::pingSingleNode(NodeMode node)
{
    co_await tcpPing(std::move(node));
}

QCoro::Task<void> NodeController::pingAllNodes()
{
    // A copy: the global list may be replaced while the measurements run.
    const QList<NodeMode> nodes = allNodes();
    // Every probe is queued at once; the queue decides how many connect at the same time.
    for (const NodeMode &node : nodes)
        startDetached(tcpPing(node), QStringLiteral("NodeController.tcpPing"));
    co_return;
}

void NodeController::showAllNodes()
{
    setDisplayStrategy(NodeDisplayStrategy::All);
    // The list is rebuilt even when the strategy did not change.
    updateNodesToDisplay();
}

void NodeController::filterNodesWithLeastUsersInHK()
{
    setDisplayStrategy(NodeDisplayStrategy::LeastUsers);
    updateNodesToDisplay();
}

void NodeController::updateNodesToDisplay()
{
    if (m_displayStrategy == NodeDisplayStrategy::All) {
        m_model.setNodes(allNodes());
        return;
    }
    // Requiring `onlineUsers` here makes the dereferences in both loops below valid.
    const auto isHk = [](const NodeMode &node) { return node.countryCode == QStringLiteral("hk") && node.onlineUsers; };
    // Two passes over the list. With Hong Kong counts 5, 3, 3, `least` becomes 3, both nodes with
    // 3 are shown, and the first of them is selected.
    std::optional<qint64> least;
    for (const NodeMode &node : allNodes()) {
        if (isHk(node) && (!least || *node.onlineUsers < *least))
            least = *node.onlineUsers;
    }
    QList<NodeMode> chosen;
    // With no Hong Kong node that has a count, the list goes empty and nothing is selected.
    if (least) {
        for (const NodeMode &node : allNodes()) {
            if (isHk(node) && *node.onlineUsers == *least)
                chosen.append(node);
        }
        // A tie goes to the node that comes first in the list.
        selectNode(chosen.constFirst());
    }
    m_model.setNodes(std::move(chosen));
}

void NodeController::selectNode(const NodeMode &node)
{
    GlobalController &global = controllers().global();
    global.setSelectedNode(node);
    // Storing and switching run detached; the selection and the current id below are set at once,
    // whatever those tasks later report.
    startDetached(global._storeSelectedNode(node), QStringLiteral("storing the selected node"));
    startDetached(global.switchNode(node.name.value_or(QString())), QStringLiteral("GlobalController.switchNode"));
    global.setCurrentNodeId(node.id.value_or(0));
    // `m_closing` asks for the back navigation only once, however many selections arrive before
    // the screen is disposed.
    if (!m_closing) {
        m_closing = true;
        navigation::backLater(Routes::node);
    }
}

void NodeController::pingRow(int row)
{
    // An out-of-range row from QML gives null and does nothing.
    if (const NodeMode *node = m_model.nodeAt(row))
        startDetached(pingSingleNode(*node), QStringLiteral("NodeController.pingSingleNode"));
}

void NodeController::pingAll()
{
    startDetached(pingAllNodes(), QStringLiteral("NodeController.pingAllNodes"));
}

void NodeController::selectRow(int row)
{
    if (const NodeMode *node = m_model.nodeAt(row))
        selectNode(*node);
}

void NodeController::refreshNodes()
{
    // A second pull while one is running is ignored.
    if (m_refreshing)
        return;
    startDetached(refreshNodesTask(), QStringLiteral("NodeController.refreshNodes"));
}

QCoro::Task<void> NodeController::refreshNodesTask()
{
    setRefreshing(true);
    QPointer<NodeController> self(this);
    // A failure leaves the list as it was; this screen does not report it.
    co_await controllers().global().fetchNodes();
    // The fetch may outlast the controller, so the flag is cleared through the guard.
    if (self)
        self->setRefreshing(false);
}

void NodeController::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void NodeController::setDisplayStrategy(NodeDisplayStrategy strategy)
{
    if (m_displayStrategy == strategy)
        return;
    m_displayStrategy = strategy;
    emit displayStrategyChanged();
}

void NodeController::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    emit refreshingChanged();
}

}  // namespace vorta
