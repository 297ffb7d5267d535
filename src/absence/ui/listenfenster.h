#pragma once
// Pieces the absence list windows share: the record buttons that walk a grid's rows as
// shown, the filter button and the Ctrl+Del / delete question of an editable list.
#include <QString>
#include <functional>

class DBGrid;
class QBoxLayout;
class ReportBar;
class QToolBar;
class QWidget;

namespace AbsenceUi {

// First / previous / next / last as tool buttons in a row; `go` gets -2 (first), -1, +1
// or +2 (last).
void addNavButtons(QWidget *parent, QBoxLayout *bar, const QString &prefix,
                   const std::function<void(int)> &go);
// The row a navigation step leads to among `count` rows, or -1.
int navTarget(int step, int current, int count);
// First / previous / next / last over the rows as the grid shows them (sorted, filtered).
void addNavButtons(QToolBar *bar, DBGrid *grid, const QString &prefix);
// The button without hint that opens the grid's filter dialog.
void addFilterButton(QToolBar *bar, DBGrid *grid, const QString &name);
// "Datensatz löschen?" and the deletion of the grid's current row; a failure is shown.
void confirmDelete(QWidget *parent, DBGrid *grid);
// The window's toolbar: "Fenster schliessen" (closes `window`), then the report buttons of
// `reportName` (empty: a choice the window sets).
ReportBar *reportToolbar(QWidget *parent, QWidget *window, const QString &reportName, bool withCopy);
// The grid's design columns from its dataset model: the model's columns and titles, the
// columns the model does not edit read-only.
void designFromModel(DBGrid *grid);
// A grid of these lists: a whole row selected, cells edited on a double click or typing.
void styleGrid(DBGrid *grid, bool editable);

} // namespace AbsenceUi
