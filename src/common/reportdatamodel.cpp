/*
 * Presents a report dataset as a read-only grid table. Field names are cached at construction and
 * on reload, while row counts and values are read from the dataset on every call. Display text
 * goes through Report::formatValue with per-field formats keyed in lower case; bools show only as
 * check states, and numbers are right-aligned.
 */
#include "common/reportdatamodel.h"

#include "base/gridsort.h"
#include "base/values.h"
#include "platform/reportengine.h"

ReportDataModel::ReportDataModel(Report::DataSetPtr data, QObject *parent)
    : QAbstractTableModel(parent), m_data(std::move(data)) {
    // A null dataset gives an empty model with no columns and no rows.
    if (m_data) {
        m_fields = m_data->fieldNames();
        setObjectName(m_data->name());
    }
}

void ReportDataModel::setFormat(const QString &field, const QString &format) {
    // The key is lower-cased, so a format set for "Betrag" also applies to a field named "BETRAG".
    m_formats.insert(field.toLower(), format);
}

void ReportDataModel::reload() {
    // Only the field list is re-read; the reset makes views ask the dataset again for its rows.
    beginResetModel();
    m_fields = m_data ? m_data->fieldNames() : QStringList();
    endResetModel();
}

int ReportDataModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_data ? 0 : m_data->rowCount();
}

int ReportDataModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant ReportDataModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !m_data || index.row() >= m_data->rowCount() || index.column() >= m_fields.size())
        return {};
    const QVariant v = m_data->value(index.row(), index.column());
    const bool isFlag = v.metaType().id() == QMetaType::Bool;
    switch (role) {
    case Qt::DisplayRole:
        // A flag's display text is empty, so only its check box shows.
        if (isFlag)
            return {};
        return Report::formatValue(v, m_formats.value(m_fields.at(index.column()).toLower()));
    case Qt::EditRole:
    // These roles return the unformatted value rather than the display text.
    case GridProxy::ValueRole:
        return v;
    case Qt::CheckStateRole:
        if (isFlag)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (Values::isNumber(v))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant ReportDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == GridProxy::FieldNameRole)
        return m_fields.at(section);
    return {};
}

Qt::ItemFlags ReportDataModel::flags(const QModelIndex &index) const {
    // Items are only enabled and selectable, never editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
