#pragma once
// Small item models for grid and sort tests.
#include <QStandardItemModel>
#include <QVariantList>

namespace VelmoTest {
// Fills `model` with the titles and rows; each value is kept as it is (NULL stays NULL).
void fillModel(QStandardItemModel *model, const QStringList &titles, const QList<QVariantList> &rows);
} // namespace VelmoTest
