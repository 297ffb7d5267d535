/*
 * Rebuilds a QStandardItemModel from scratch. clear() drops the old rows and headers, then each
 * value list becomes one appended row of items holding its values in the edit role.
 */
#include "testmodel.h"

namespace VelmoTest {

void fillModel(QStandardItemModel *model, const QStringList &titles, const QList<QVariantList> &rows) {
    model->clear();
    model->setColumnCount(int(titles.size()));
    model->setHorizontalHeaderLabels(titles);
    for (const QVariantList &r : rows) {
        QList<QStandardItem *> items;
        for (const QVariant &v : r) {
            auto *it = new QStandardItem;
            it->setData(v, Qt::EditRole);
            items << it;
        }
        model->appendRow(items);
    }
}

} // namespace VelmoTest
