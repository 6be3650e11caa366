#pragma once
// The node list screen: shows the account's nodes (all of them, or the recommended Hong Kong nodes
// with the fewest users), measures them by TCP connect time one by one or all together, and makes
// a tapped node the selected one, which closes the screen.

#include "app/base/controllerbase.h"
#include "app/account/records/nodemode.h"
#include "app/screens/node/nodelistmodel.h"
#include "app/screens/node/tcpprobequeue.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>

namespace vorta {

class NodeController : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(vorta::NodeListModel *nodesToDisplay READ nodesToDisplayModel CONSTANT)
    Q_PROPERTY(int displayStrategy READ displayStrategyIndex NOTIFY displayStrategyChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    enum class NodeDisplayStrategy { All, LeastUsers };
    Q_ENUM(NodeDisplayStrategy)

    explicit NodeController(QObject *parent = nullptr);
    ~NodeController() override;

    void onInit() override;
    // Takes the global node list over once the current frame is drawn.
    void init();

    bool isLoading() const { return m_isLoading; }
    bool refreshing() const { return m_refreshing; }
    NodeDisplayStrategy displayStrategy() const { return m_displayStrategy; }
    int displayStrategyIndex() const { return int(m_displayStrategy); }
    // The global controller's node list itself.
    const QList<NodeMode> &allNodes() const;
    const QList<NodeMode> &nodesToDisplay() const { return m_model.nodes(); }
    NodeListModel *nodesToDisplayModel() { return &m_model; }
    // Node id -> "35ms" or "Error"; node id -> a measurement is under way.
    const QHash<qint64, QString> &pingResults() const { return m_pingResults; }
    const QHash<qint64, bool> &pinging() const { return m_pinging; }
    TcpProbeQueue &probeQueue() { return m_probes; }

    // Measures one node: whole milliseconds to an established connection followed by "ms", or
    // "Error" for a node without host or port, or one that cannot be reached.
    QCoro::Task<void> tcpPing(NodeMode node);
    QCoro::Task<void> pingSingleNode(NodeMode node);
    // Starts a measurement of every node, all at once, and waits for none of them.
    QCoro::Task<void> pingAllNodes();

    Q_INVOKABLE void showAllNodes();
    Q_INVOKABLE void filterNodesWithLeastUsersInHK();
    void updateNodesToDisplay();
    // Makes the node the selected one, stores the choice, points the core at it, closes the screen.
    void selectNode(const NodeMode &node);

    // QML entry points, by row of `nodesToDisplay`.
    Q_INVOKABLE void pingRow(int row);
    Q_INVOKABLE void pingAll();
    Q_INVOKABLE void selectRow(int row);
    // Pull-to-refresh: asks the account service for the node list again.
    Q_INVOKABLE void refreshNodes();

signals:
    void isLoadingChanged();
    void displayStrategyChanged();
    void refreshingChanged();

private:
    void takeOverNodes();
    void onGlobalNodesChanged();
    void setIsLoading(bool loading);
    void setDisplayStrategy(NodeDisplayStrategy strategy);
    void setRefreshing(bool refreshing);
    QCoro::Task<void> refreshNodesTask();

    bool m_isLoading = false;
    bool m_refreshing = false;
    bool m_closing = false;
    NodeDisplayStrategy m_displayStrategy = NodeDisplayStrategy::All;
    QHash<qint64, QString> m_pingResults;
    QHash<qint64, bool> m_pinging;
    NodeListModel m_model;
    TcpProbeQueue m_probes;
};

}  // namespace vorta
