#pragma once
// Pieces the absence list windows share: the filter button and the Ctrl+Del / delete question of an editable list.
#include <QString>
#include <functional>

class DBGrid;
class QBoxLayout;
class ReportBar;
class QToolBar;
class QWidget;

namespace AbsenceUi {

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
