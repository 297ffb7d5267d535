#pragma once
// Column chooser of a grid: the fields still possible on the left, the chosen columns on
// the right, joined by a ListMover (">" takes a field into the grid); the chosen list is
// reordered by dragging.
#include "base/gridlayout.h"

#include <QDialog>

class ListMover;
class QPushButton;
class QTreeWidget;

class TGridConfig : public QDialog {
    Q_OBJECT
public:
    enum { Defaults = 2 }; // result of "zurück auf Defaults"

    // `available`: every field of the data in field order; `chosen`: the grid's columns.
    TGridConfig(const GridColumns &available, const GridColumns &chosen, QWidget *parent = nullptr);
    // The right list in its order; Size -> width, ATT -> read-only.
    GridColumns chosenColumns() const;

    ListMover *mover;
    QTreeWidget *listAvailable; // left: "noch mögliche Felder"
    QTreeWidget *listSelected;  // right: "bereits ausgewählte Felder"
    QPushButton *btnTakeSelected;   // ">"  "selektierte übernehmen"
    QPushButton *btnTakeAll;        // ">>" "alle übernehmen"
    QPushButton *btnRemoveSelected; // "<"  "selektierte entfernen"
    QPushButton *btnRemoveAll;      // "<<" "alle entfernen"
    QPushButton *btnOk;
    QPushButton *btnDefaults;
    QPushButton *btnCancel;
};
