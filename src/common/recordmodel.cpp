/*
 * Shows a fixed list of SQL records as a flat, read-only table. setRows replaces the fields and
 * the rows together inside one model reset. Columns come from the field record, and each cell is
 * read by column position from its row.
 */
#include "common/recordmodel.h"

#include "base/gridsort.h"

RecordTableModel::RecordTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordTableModel::setRows(const QSqlRecord &fields, const QList<QSqlRecord> &rows) {
    beginResetModel();
    m_fields = fields;
    m_rows = rows;
    endResetModel();
}

void RecordTableModel::clear() { setRows(QSqlRecord(), {}); }

// A valid parent gives 0, so views see a flat table with no child rows.
int RecordTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int RecordTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_fields.count(); }

QVariant RecordTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_fields.count())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Cells are taken by position, so each row must hold its fields in the order of m_fields.
    return m_rows.at(index.row()).value(index.column());
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The header text is the field name, and the same name is returned for
    // GridProxy::FieldNameRole.
    if (orientation == Qt::Horizontal && section >= 0 && section < m_fields.count() &&
        (role == Qt::DisplayRole || role == GridProxy::FieldNameRole))
        return m_fields.fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
