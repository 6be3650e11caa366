#pragma once
// The rows of the live connections screen, two lines each. A new snapshot is written over the rows
// in place: rows whose text changed are reported as changed, and only the difference in length is
// inserted or removed, so the list view keeps its delegates and its scroll position while the core
// streams thousands of connections.

#include "app/engine/replies/connect.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace vorta {

class ConnectionListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        TargetRole = Qt::UserRole + 1,  // "tcp://example.org:443"
        StartRole,                      // the start time as the core wrote it
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Row {
        QString target;
        QString start;
        bool operator==(const Row &) const = default;
    };
    // The rows of `snapshot`, in its order; none for no snapshot. Safe on any thread.
    static QList<Row> rowsOf(const std::optional<Connect> &snapshot);

    // Shows these rows in place of the current ones; gives back the rows it let go of.
    QList<Row> show(QList<Row> rows);

signals:
    void countChanged();

private:
    QList<Row> m_rows;
};

}  // namespace vorta
