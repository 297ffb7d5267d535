#pragma once
// Read-only table model over rows fetched once (a search result, a small list).
#include <QAbstractTableModel>
#include <QList>
#include <QSqlRecord>

class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordTableModel(QObject *parent = nullptr);
    // `fields` gives the columns (names and order); rows are read by those names.
    void setRows(const QSqlRecord &fields, const QList<QSqlRecord> &rows);
    void clear();

    const QSqlRecord &fields() const { return m_fields; }
    QSqlRecord record(int row) const { return m_rows.value(row); }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QSqlRecord m_fields;
    QList<QSqlRecord> m_rows;
};
