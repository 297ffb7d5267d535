#pragma once
// Column chooser of a grid: the chosen columns on the left, the fields still possible
// on the right, moved by the arrow buttons or by dragging; the left list is reordered
// by dragging.
#include "base/gridlayout.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TGridConfig : public QDialog {
    Q_OBJECT
public:
    enum { Defaults = 2 }; // result of "zurück auf Defaults"

    // `available`: every field of the data in field order; `chosen`: the grid's columns.
    TGridConfig(const GridColumns &available, const GridColumns &chosen, QWidget *parent = nullptr);
    // The left list in its order; Size -> width, ATT -> read-only.
    GridColumns chosenColumns() const;

    QTreeWidget *listSelected;  // "bereits ausgewählte Felder"
    QTreeWidget *listAvailable; // "noch mögliche Felder"
    QPushButton *btnTakeSelected; // ">"  "selektierte übernehmen"
    QPushButton *btnTakeAll;      // ">>" "alle übernehmen"
    QPushButton *btnRemoveSelected; // "<"  "selektierte entfernen"
    QPushButton *btnRemoveAll;      // "<<" "alle entfernen"
    QPushButton *btnOk;
    QPushButton *btnDefaults;
    QPushButton *btnCancel;

private:
    void move(QTreeWidget *from, QTreeWidget *to, bool all);
    QTreeWidget *makeList();
    QTreeWidgetItem *makeItem(const GridColumn &c) const;
    QStringList m_fieldOrder;
};
