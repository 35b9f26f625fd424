#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The lists the views show (instruments, file cards, segment rows), as list models that follow
// a list of rows computed afresh from the state: `sync` changes only the rows that differ, so a
// view keeps the delegates of the rows that stay and draws only what changed.
class RowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
  public:
    // One row: what identifies it across syncs, and one value per role, in the roles' order.
    struct Row {
        QString key;
        QVariantList values;
        bool operator==(const Row&) const = default;
    };

    // `roles`: the names the delegates read the values by.
    explicit RowsModel(const QByteArrayList& roles, QObject* parent = nullptr);

    // Makes the model show `rows`: rows whose key went are removed, new ones inserted where
    // they stand, rows that stayed and changed are updated in place. Keys may repeat.
    void sync(const QList<Row>& rows);

    const QList<Row>& rows() const { return m_rows; }
    int count() const { return static_cast<int>(m_rows.size()); }
    // The value of `role` in `row`, or an invalid QVariant.
    QVariant value(int row, const QByteArray& role) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    QByteArrayList m_roles;
    QList<Row> m_rows;
};

// The on-screen log as a list model, newest line first: a new line is one row inserted at the
// top, and the lines that fall off the end are removed there.
class LogModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
  public:
    explicit LogModel(QObject* parent = nullptr);

    // Makes the model show `lines` (newest first), of which `total` is the number of lines
    // logged so far: the lines logged since the last sync are inserted at the top and the ones
    // pushed out removed at the bottom. Anything else (a log that was cleared) resets it.
    void sync(const QStringList& lines, qint64 total);

    const QStringList& lines() const { return m_lines; }
    int count() const { return static_cast<int>(m_lines.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    QStringList m_lines;
    qint64 m_total = 0;
};
