#pragma once
// A report dataset (an in-memory table of an evaluation) as a read-only table for a grid:
// values in their display formats, flags as check boxes, numbers right-aligned.
#include "platform/reportdata.h"

#include <QAbstractTableModel>
#include <QHash>

class ReportDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportDataModel(Report::DataSetPtr data, QObject *parent = nullptr);
    Report::DataSetPtr data() const { return m_data; }
    // Display format of a field ("#,##0.00", "0.00", "dd.MM.yyyy", "HH:mm").
    void setFormat(const QString &field, const QString &format);
    // The dataset got new rows.
    void reload();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    Report::DataSetPtr m_data;
    QStringList m_fields;
    QHash<QString, QString> m_formats; // lower-case field -> format
};
