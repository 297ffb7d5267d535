#include "common/datasetreport.h"

DatasetReportData::DatasetReportData(Dataset *ds, const QString &name) : m_ds(ds) {
    setName(name);
    if (ds)
        setCurrentRow(std::max(0, ds->currentRow()));
}

int DatasetReportData::rowCount() const {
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
