/*
 * Exposes the displayed nodes as a list model for QML. Measurement text and state are not copied
 * into it; `data` looks them up by node key in the owner's two hashes, so the owner calls
 * `pingChanged` after writing them. `setNodes` resets the model and rebuilds `m_rowsById`, an
 * index from key to rows that lets `notifyRows` emit `dataChanged` for only the affected rows. The
 * selection is kept as a key.
 */
#include "app/i18n/i18n.h"
#include "app/screens/node/nodelistmodel.h"

namespace vorta {

namespace {
QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}
}  // namespace

NodeListModel::NodeListModel(const QHash<qint64, QString> *pingResults, const QHash<qint64, bool> *pinging,
                             QObject *parent)
    : QAbstractListModel(parent), m_pingResults(pingResults), m_pinging(pinging)
{
}

int NodeListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_nodes.size());
}

QVariant NodeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_nodes.size())
        return {};
    const NodeMode &node = m_nodes.at(index.row());
    const qint64 key = keyOf(node);
    switch (role) {
    case NodeIdRole:
        return key;
    case NameRole:
    case Qt::DisplayRole:
        return node.name.value_or(QString());
    case RateLineRole:
        return rateLine(node);
    case LabelLineRole:
        return node.leables.value_or(QString());
    case PingTextRole:
        // A node never measured has no entry and reads an empty string; `PingingRole` defaults to
        // false in the same way.
        return m_pingResults->value(key);
    case PingingRole:
        return m_pinging->value(key, false);
    case SelectedRole:
        // The selection is compared by key, so every row sharing that key, such as all nodes
        // without an id (key 0), shows as selected.
        return m_selectedId.has_value() && *m_selectedId == key;
    default:
        return {};
    }
}

QHash<int, QByteArray> NodeListModel::roleNames() const
{
    return {
        {NodeIdRole, "nodeId"},       {NameRole, "name"},       {RateLineRole, "rateLine"},
        {LabelLineRole, "labelLine"}, {PingTextRole, "pingText"}, {PingingRole, "pinging"},
        {SelectedRole, "selected"},
    };
}

QString NodeListModel::rateLine(const NodeMode &node)
{
    const QString rate = node.trafficRate ? QString::number(*node.trafficRate) : QStringLiteral("null");
    // `vless == 1` takes precedence over `type`: a node with `vless` 1 and type "trojan" reads
    // "vless".
    const QString kind = node.vless == 1 ? QStringLiteral("vless") : orNull(node.type);
    return I18n::fill("node_rate", {{QStringLiteral("rate"), rate}, {QStringLiteral("kind"), kind}});
}

void NodeListModel::setNodes(QList<NodeMode> nodes)
{
    // The size before the reset is kept, so going from 10 rows to 10 rows emits no `countChanged`.
    const int before = int(m_nodes.size());
    beginResetModel();
    m_nodes = std::move(nodes);
    m_rowsById.clear();
    m_rowsById.reserve(m_nodes.size());
    for (int row = 0; row < m_nodes.size(); ++row)
        m_rowsById[keyOf(m_nodes.at(row))].append(row);
    endResetModel();
    if (before != m_nodes.size())
        emit countChanged();
}

const NodeMode *NodeListModel::nodeAt(int row) const
{
    return row >= 0 && row < m_nodes.size() ? &m_nodes.at(row) : nullptr;
}

void NodeListModel::notifyRows(qint64 id, const QList<int> &roles)
{
    // A key that is not displayed, for example one filtered out, notifies nothing.
    const auto it = m_rowsById.constFind(id);
    if (it == m_rowsById.constEnd())
        return;
    for (const int row : *it) {
        const QModelIndex at = index(row);
        emit dataChanged(at, at, roles);
    }
}

void NodeListModel::pingChanged(qint64 id)
{
    static const QList<int> roles{PingTextRole, PingingRole};
    notifyRows(id, roles);
}

void NodeListModel::setSelected(const std::optional<NodeMode> &node)
{
    const std::optional<qint64> id = node ? std::optional<qint64>(keyOf(*node)) : std::nullopt;
    // The same key, or none both times, leaves the rows untouched.
    if (id == m_selectedId)
        return;
    static const QList<int> roles{SelectedRole};
    // Both the old and the new rows are notified, so the old one loses its highlight.
    const std::optional<qint64> old = std::exchange(m_selectedId, id);
    if (old)
        notifyRows(*old, roles);
    if (id)
        notifyRows(*id, roles);
}

}  // namespace vorta
