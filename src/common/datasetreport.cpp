/*
 * Adapts data for reports. DatasetReportData reads a dataset controller's rows, and
 * reportDataSortedBy makes a sorted snapshot of a dataset. shownToReports hides secret columns,
 * and pay columns for users without the pay right, by wrapping a dataset in a private view that
 * reads through to it.
 */
#include "common/datasetreport.h"
#include "base/gridsort.h"
#include "common/security.h"
#include "data/schema_catalogue.h"

#include <algorithm>

DatasetReportData::DatasetReportData(Dataset *ds, const QString &name) : m_ds(ds) {
    setName(name);
    // A controller with no current row (-1) starts the report at row 0.
    if (ds)
        setCurrentRow(std::max(0, ds->currentRow()));
}

int DatasetReportData::rowCount() const {
    // m_ds is a QPointer, so once the controller is destroyed the adapter reports no rows, no
    // fields and null values.
    return m_ds && m_ds->isOpen() ? m_ds->rowCount() : 0;
}

QStringList DatasetReportData::fieldNames() const {
    return m_ds ? m_ds->fieldNames() : QStringList();
}

QVariant DatasetReportData::value(int row, int field) const {
    if (!m_ds || field < 0 || field >= m_ds->fieldNames().size())
        return {};
    // The current row shows its pending edit; others their stored values.
    if (row == m_ds->currentRow())
        return m_ds->value(m_ds->fieldNames().at(field));
    return m_ds->rowValue(row, m_ds->fieldNames().at(field));
}

Report::DataSetPtr reportDataSortedBy(const Report::DataSetPtr &data, const QString &field) {
    const int f = data->fieldIndex(field);
    QList<int> order;
    for (int r = 0; r < data->rowCount(); ++r)
        order << r;
    if (f >= 0)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return GridSort::compareValues(data->value(a, f), data->value(b, f)) < 0;
        });
    // The copy holds the values as they read now; an unknown field keeps the original row order.
    auto copy = std::make_shared<Report::TableDataSet>(data->name(), data->fieldNames());
    for (int r : std::as_const(order)) {
        QVariantList row;
        for (int c = 0; c < data->fieldNames().size(); ++c)
            row << data->value(r, c);
        copy->appendRow(row);
    }
    return copy;
}

namespace {
// Some columns of another report dataset, read through to it.
class ColumnSubset : public Report::DataSet {
public:
    // Forwards scrolling only when the source has a handler, and the lambda's shared pointer keeps
    // the source alive.
    ColumnSubset(Report::DataSetPtr data, QList<int> kept)
        : m_data(std::move(data)), m_kept(std::move(kept)) {
        setName(m_data->name());
        setCurrentRow(m_data->currentRow());
        if (m_data->hasAfterScroll())
            setAfterScroll([d = m_data](int row) { d->afterScroll(row); });
    }
    int rowCount() const override { return m_data->rowCount(); }
    QStringList fieldNames() const override {
        const QStringList all = m_data->fieldNames();
        QStringList out;
        for (int i : m_kept)
            out << all.value(i);
        return out;
    }
    QVariant value(int row, int field) const override {
        return field >= 0 && field < m_kept.size() ? m_data->value(row, m_kept.at(field)) : QVariant();
    }

private:
    Report::DataSetPtr m_data;
    QList<int> m_kept;
};
} // namespace

Report::DataSetPtr shownToReports(const Report::DataSetPtr &data) {
    if (!data)
        return data;
    const QStringList names = data->fieldNames();
    const bool pay = Security::holdsPayRight();
    const QStringList payColumns = Security::payColumns();
    QList<int> kept;
    for (int i = 0; i < names.size(); ++i)
        if (!Schema::isSecretColumn(names.at(i)) &&
            (pay || !payColumns.contains(names.at(i), Qt::CaseInsensitive)))
            kept << i;
    // When nothing is hidden, the same pointer is returned. Otherwise the result is a view that
    // keeps the remaining columns in their original order.
    if (kept.size() == names.size())
        return data;
    return std::make_shared<ColumnSubset>(data, kept);
}
