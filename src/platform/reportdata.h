#pragma once
// Datasets as the report engine sees them: named tables of rows and fields.
// A report addresses a dataset by its name (the object name of the model a window
// hands over) and a field by its name without regard to case.
#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QSqlQueryModel;
class QSqlDatabase;

namespace Report {

class DataSet {
public:
    virtual ~DataSet() = default;
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    virtual int rowCount() const = 0;
    virtual QStringList fieldNames() const = 0;
    virtual QVariant value(int row, int field) const = 0;
    // Index of a field without regard to case, -1 when the dataset has none.
    virtual int fieldIndex(const QString &field) const;

    // The row a band reads when it does not run through the dataset itself
    // (the window's selected row; 0 when none was given).
    int currentRow() const { return m_current; }
    void setCurrentRow(int row) { m_current = row; }

    // Called when the report moves to a row of this dataset as a master, so that the
    // caller can rebuild dependent detail datasets for that row (the window's own
    // selection is not moved). Called once more with currentRow() after the report.
    using RowHook = std::function<void(int row)>;
    void setAfterScroll(RowHook hook) { m_afterScroll = std::move(hook); }
    void afterScroll(int row) const {
        if (m_afterScroll)
            m_afterScroll(row);
    }
    bool hasAfterScroll() const { return bool(m_afterScroll); }

private:
    QString m_name;
    int m_current = 0;
    RowHook m_afterScroll;
};

using DataSetPtr = std::shared_ptr<DataSet>;

// A plain in-memory table.
class TableDataSet : public DataSet {
public:
    TableDataSet(const QString &name, const QStringList &fields, const QList<QVariantList> &rows = {});
    int rowCount() const override { return int(m_rows.size()); }
    QStringList fieldNames() const override { return m_fields; }
    QVariant value(int row, int field) const override;
    void appendRow(const QVariantList &row) { m_rows.append(row); }
    void clear() { m_rows.clear(); }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
};

// Any item model: columns are fields named by the SQL record (QSqlQueryModel and its
// subclasses) or else by the horizontal header; the value is the EditRole. A model
// that is deleted reads as empty. All rows are fetched before the report runs.
class ModelDataSet : public DataSet {
public:
    explicit ModelDataSet(QAbstractItemModel *model, const QString &name = QString());
    int rowCount() const override;
    QStringList fieldNames() const override;
    QVariant value(int row, int field) const override;
    QAbstractItemModel *model() const { return m_model.data(); }
    // The database of an SQL model, or an invalid one.
    QSqlDatabase database() const;

private:
    QPointer<QAbstractItemModel> m_model;
};

// Wraps a model under its object name (or the given name).
DataSetPtr fromModel(QAbstractItemModel *model, const QString &name = QString());
// Runs a statement with bound values into an in-memory dataset; an error leaves it
// empty and is returned in *error.
std::shared_ptr<TableDataSet> fromQuery(const QString &name, const QSqlDatabase &db, const QString &sql,
                                        const QVariantList &params = {}, QString *error = nullptr);

} // namespace Report
