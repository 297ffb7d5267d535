#pragma once
// A dataset controller's rows as a report dataset, under the controller's field names.
#include "data/dataset.h"
#include "platform/reportdata.h"

#include <QPointer>

class DatasetReportData : public Report::DataSet {
public:
    DatasetReportData(Dataset *ds, const QString &name);
    int rowCount() const override;
    QStringList fieldNames() const override;
    QVariant value(int row, int field) const override;

private:
    QPointer<Dataset> m_ds;
};

// A copy of a report dataset ordered by one field (stable), in the order the grids sort
// (German for texts), for a report that groups by that field.
Report::DataSetPtr reportDataSortedBy(const Report::DataSetPtr &data, const QString &field);

// The dataset as a report may see it: without secret columns, and without the pay and tax
// columns for a user who does not hold the right of the employee record. The dataset
// itself when it has none of them.
Report::DataSetPtr shownToReports(const Report::DataSetPtr &data);
