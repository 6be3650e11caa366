#pragma once
// The rows of the node list. Measurements and the selection change single rows (dataChanged on
// those rows alone), so a list of thousands stays cheap to keep current; only a new list of nodes
// resets the model.

#include "app/account/records/nodemode.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <optional>

namespace vorta {

class NodeListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        NodeIdRole = Qt::UserRole + 1,
        NameRole,
        RateLineRole,    // "2倍速率 vless"
        LabelLineRole,   // the node's labels, empty when it has none
        PingTextRole,    // "35ms", "Error" or empty
        PingingRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    // The two maps belong to the owner and outlive the model.
    NodeListModel(const QHash<qint64, QString> *pingResults, const QHash<qint64, bool> *pinging,
                  QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setNodes(QList<NodeMode> nodes);
    const QList<NodeMode> &nodes() const { return m_nodes; }
    const NodeMode *nodeAt(int row) const;

    // The rows of this node changed their measurement.
    void pingChanged(qint64 id);
    // The node shown as selected (by id), none for no selection.
    void setSelected(const std::optional<NodeMode> &node);

    static qint64 keyOf(const NodeMode &node) { return node.id.value_or(0); }
    // "<trafficRate>倍速率 " then "vless" for a VLESS node, else the protocol; absent values read null.
    static QString rateLine(const NodeMode &node);

signals:
    void countChanged();

private:
    void notifyRows(qint64 id, const QList<int> &roles);

    const QHash<qint64, QString> *m_pingResults;
    const QHash<qint64, bool> *m_pinging;
    QList<NodeMode> m_nodes;
    QHash<qint64, QList<int>> m_rowsById;
    std::optional<qint64> m_selectedId;
};

}  // namespace vorta
