/*
 * Brings the lists that views show up to date from complete new lists, announcing just the rows
 * that differ where it can. RowsModel matches rows by key and edits its own list step by step
 * towards the new one; LogModel expects new lines on top and falls back to a full reset when the
 * rest does not match. Both compare with what the last sync left, and signal a changed count once,
 * at the end.
 */
#include "screens/row_models.h"

#include <QHash>

#include <algorithm>

RowsModel::RowsModel(const QByteArrayList& roles, QObject* parent)
    : QAbstractListModel(parent), m_roles(roles) {}

void RowsModel::sync(const QList<Row>& rows) {
    if (rows == m_rows)
        return;
    const qsizetype countBefore = m_rows.size();
    // How many rows of each key are still to come in `rows`: an old row whose key is not among
    // them has gone.
    QHash<QString, qsizetype> wanted;
    // Counting, instead of noting presence, lets a key occur twice: each matched or inserted row
    // takes one off, so a surplus old row with the same key finds zero and is removed.
    for (const Row& r : rows)
        ++wanted[r.key];
    qsizetype at = 0; // m_rows[0, at) already equal rows[0, i)
    qsizetype i = 0;
    while (i < rows.size() || at < m_rows.size()) {
        if (at < m_rows.size() && i < rows.size() && m_rows[at].key == rows[i].key) {
            if (m_rows[at].values != rows[i].values) {
                m_rows[at].values = rows[i].values;
                emit dataChanged(index(static_cast<int>(at)), index(static_cast<int>(at)));
            }
            --wanted[rows[i].key];
            ++at;
            ++i;
            continue;
        }
        // Neighbouring rows that are gone leave in one removal. Once `rows` is used up every count
        // is zero, so the rest of the old list ends here and the insertion below never gets an
        // empty range.
        if (at < m_rows.size() && wanted.value(m_rows[at].key) == 0) {
            qsizetype end = at + 1;
            while (end < m_rows.size() && wanted.value(m_rows[end].key) == 0)
                ++end;
            beginRemoveRows({}, static_cast<int>(at), static_cast<int>(end - 1));
            m_rows.remove(at, end - at);
            endRemoveRows();
            continue;
        }
        // The rows up to the one that matches the old row here are new here (or moved from
        // further down, whose old place then goes as no longer wanted).
        qsizetype end = i + 1;
        // With old A B and new B A, the scan stops at A, B goes in above it, and the old B, its
        // count now zero, is removed after A matches.
        while (end < rows.size() && !(at < m_rows.size() && m_rows[at].key == rows[end].key))
            ++end;
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + end - i - 1));
        for (qsizetype k = i; k < end; ++k) {
            m_rows.insert(at + k - i, rows[k]);
            --wanted[rows[k].key];
        }
        endInsertRows();
        at += end - i;
        i = end;
    }
    if (m_rows.size() != countBefore)
        emit countChanged();
}

QVariant RowsModel::value(int row, const QByteArray& role) const {
    const qsizetype column = m_roles.indexOf(role);
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows[row].values.size())
        return {};
    return m_rows[row].values[column];
}

int RowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    // Built-in roles such as Qt::DisplayRole lie below Qt::UserRole and give a negative column,
    // hence an empty value.
    const qsizetype column = role - Qt::UserRole;
    if (!index.isValid() || index.row() >= m_rows.size() || column < 0 ||
        column >= m_rows[index.row()].values.size())
        return {};
    return m_rows[index.row()].values[column];
}

QHash<int, QByteArray> RowsModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + static_cast<int>(i), m_roles[i]);
    return names;
}

LogModel::LogModel(QObject* parent) : QAbstractListModel(parent) {}

void LogModel::sync(const QStringList& lines, qint64 total) {
    // With a last total of 10, a new total of 12 and 5 lines passed in, 2 are fresh and 3 must
    // match the model's top. A total below the last one clamps to 0.
    const qint64 fresh = std::clamp<qint64>(total - m_total, 0, lines.size());
    const qsizetype kept = lines.size() - fresh;
    m_total = total;
    const qsizetype countBefore = m_lines.size();
    // The usual case: new lines on top, the rest what the model shows already.
    if (kept <= m_lines.size() && std::equal(lines.begin() + fresh, lines.end(), m_lines.begin())) {
        // The bottom goes first, so that the kept rows plus the fresh ones are exactly the new
        // list and the assignment below agrees with the announced insertion.
        if (kept < m_lines.size()) {
            beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(m_lines.size() - 1));
            m_lines.resize(kept);
            endRemoveRows();
        }
        if (fresh > 0) {
            beginInsertRows({}, 0, static_cast<int>(fresh - 1));
            m_lines = lines;
            endInsertRows();
        }
    } else {
        beginResetModel();
        m_lines = lines;
        endResetModel();
    }
    if (m_lines.size() != countBefore)
        emit countChanged();
}

int LogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_lines.size() ||
        (role != Qt::DisplayRole && role != Qt::UserRole))
        return {};
    return m_lines[index.row()];
}

QHash<int, QByteArray> LogModel::roleNames() const {
    return {{Qt::UserRole, QByteArrayLiteral("line")}};
}
