/*
 * Implements three datasets: a fixed in-memory table, a wrapper around a live item model, and a
 * loader that runs one SQL statement into a table. Lookup of a field by name goes through
 * DataSet::fieldIndex, which scans fieldNames() again on each call, so model-backed datasets
 * rebuild their field list every time.
 */
#include "platform/reportdata.h"

#include "base/gridsort.h"
#include "data/bulk.h"
#include "data/db.h"

#include <QAbstractItemModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlTableModel>

namespace Report {

// This is a linear, case-insensitive scan where the first match wins. For example, "name" finds
// "Name", and with two columns of that name the earlier one is returned.
int DataSet::fieldIndex(const QString &field) const {
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TableDataSet::TableDataSet(const QString &name, const QStringList &fields, const QList<QVariantList> &rows)
    : m_fields(fields), m_rows(rows) {
    setName(name);
}

// A row shorter than the field list reads as an invalid QVariant for its missing fields, just like
// a row or field index out of range.
QVariant TableDataSet::value(int row, int field) const {
    if (row < 0 || row >= m_rows.size() || field < 0)
        return {};
    const QVariantList &r = m_rows.at(row);
    return field < r.size() ? r.at(field) : QVariant();
}

ModelDataSet::ModelDataSet(QAbstractItemModel *model, const QString &name) : m_model(model) {
    // An empty name falls back to the model's object name. With a null model the name stays empty,
    // and such a dataset is skipped by the report.
    setName(name.isEmpty() && model ? model->objectName() : name);
}

int ModelDataSet::rowCount() const {
    if (!m_model)
        return 0;
    // Lazily loading models only report the rows fetched so far, so everything is fetched first to
    // make rowCount() the full count.
    while (m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
    return m_model->rowCount();
}

QStringList ModelDataSet::fieldNames() const {
    QStringList names;
    if (!m_model)
        return names;
    if (auto *sql = qobject_cast<QSqlQueryModel *>(m_model.data())) {
        const QSqlRecord rec = sql->record();
        for (int i = 0; i < rec.count(); ++i)
            names << rec.fieldName(i);
        // An SQL model whose record has no fields (for example, before any query ran) falls
        // through to the header names.
        if (!names.isEmpty())
            return names;
    }
    // A dataset's grid names its fields in a role of their own (its titles may differ).
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // The header's field-name role wins over its display title. The EditRole header text is
        // only the fallback.
        const QVariant field = m_model->headerData(c, Qt::Horizontal, GridProxy::FieldNameRole);
        names << (field.isValid() ? field.toString() : m_model->headerData(c, Qt::Horizontal, Qt::EditRole).toString());
    }
    return names;
}

QVariant ModelDataSet::value(int row, int field) const {
    if (!m_model || field < 0)
        return {};
    // The row is not range-checked here, so what an out-of-range row yields is up to the model's
    // index() and data().
    return m_model->data(m_model->index(row, field), Qt::EditRole);
}

QSqlDatabase ModelDataSet::database() const {
    if (auto *table = qobject_cast<QSqlTableModel *>(m_model.data()))
        return table->database();
    return {};
}

DataSetPtr fromModel(QAbstractItemModel *model, const QString &name) {
    return std::make_shared<ModelDataSet>(model, name);
}

std::shared_ptr<TableDataSet> fromQuery(const QString &name, const QSqlDatabase &db, const QString &sql,
                                        const QVariantList &params, QString *error) {
    QSqlQuery q(db);
    // Forward-only is enough because the rows are read once, front to back, by Db::allRows.
    q.setForwardOnly(true);
    QStringList fields;
    QList<QVariantList> rows;
    try {
        Db::prepare(q, sql);
        Db::exec(q, params);
    } catch (const Db::Error &e) {
        if (error)
            *error = e.message();
        // On failure the dataset keeps its name but has no fields and no rows, so every field
        // reference in it reads as unknown.
        return std::make_shared<TableDataSet>(name, fields);
    }
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    // Field names come from the record after execution, so a statement with no result columns
    // gives an empty field list.
    rows = Db::allRows(q);
    return std::make_shared<TableDataSet>(name, fields, rows);
}

} // namespace Report
