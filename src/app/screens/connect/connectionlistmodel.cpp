/*
 * Backs the connections list view with a flat list of Rows. rowsOf turns a snapshot into rows and
 * does not touch the model, so the stream can call it off the UI thread. show then reconciles the
 * new rows with m_rows index by index: it emits one dataChanged span for the differing overlapping
 * rows and one insert or remove for the change in length. It hands the displaced rows back to the
 * caller to be freed.
 */
#include "app/screens/connect/connectionlistmodel.h"

namespace vorta {

int ConnectionListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConnectionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    // DisplayRole gives the target too, so views that only read the display text show it.
    case TargetRole:
    case Qt::DisplayRole:
        return row.target;
    case StartRole:
        return row.start;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectionListModel::roleNames() const
{
    // These names are the ones QML delegates use to read each role.
    return {{TargetRole, "target"}, {StartRole, "start"}};
}

QList<ConnectionListModel::Row> ConnectionListModel::rowsOf(const std::optional<Connect> &snapshot)
{
    QList<Row> rows;
    if (snapshot) {
        rows.reserve(snapshot->connections.size());
        for (const ConnectConnection &connection : snapshot->connections)
            rows.append(Row{connection.target(), connection.start});
    }
    return rows;
}

QList<ConnectionListModel::Row> ConnectionListModel::show(QList<Row> rows)
{
    // `rows` ends up holding what is let go of: the old text of changed rows and removed rows.

    const int before = int(m_rows.size());
    const int after = int(rows.size());
    // Example: with 5 rows before and 3 after, only indexes 0 to 2 are compared and the other 2
    // rows are removed.
    const int common = std::min(before, after);

    // Rows present before and after: overwrite, and report the changed span once.
    int first = -1;
    int last = -1;
    // If rows 0 and 2 differ but row 1 does not, a single dataChanged covers 0 to 2, including the
    // unchanged row.
    for (int i = 0; i < common; ++i) {
        if (m_rows.at(i) == rows.at(i))
            continue;
        // A swap instead of a copy puts the old text into rows, so it is returned to be freed by
        // the caller.
        std::swap(m_rows[i], rows[i]);
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last));

    if (after > before) {
        // Example: 3 rows before and 5 after inserts rows 3 and 4, moved out of the incoming list.
        beginInsertRows(QModelIndex(), before, after - 1);
        for (int i = before; i < after; ++i)
            m_rows.append(std::move(rows[i]));
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        // The removed rows are appended after the swapped-out ones in the returned list, and the
        // resize then drops the moved-from tail.
        for (int i = after; i < before; ++i)
            rows.append(std::move(m_rows[i]));
        m_rows.resize(after);
        endRemoveRows();
    }
    // count reads rowCount, so it only changes when the length does.
    if (after != before)
        emit countChanged();
    return rows;
}

}  // namespace vorta
