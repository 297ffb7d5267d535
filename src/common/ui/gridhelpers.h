#pragma once
// The grid helpers every window calls on its DBGrids.
#include "base/gridsort.h"

#include <QString>
#include <array>
#include <functional>

class DBGrid;
class Dataset;
class QAbstractButton;
class QAction;
class QBoxLayout;
class QKeySequence;
class QWidget;

namespace TGF {
// The mark of a field's title (sort direction by exact name, else the title-menu mark).
GridSort::Mark wwgridtitel(const DBGrid *tempgrid, const QString &Field);
// Asks for a file (in programmpfad, `Dateiname` proposed), writes the grid as SYLK text
// and offers to open it. Returns true when the file was written.
bool wwgridexcelexport(DBGrid *tempgrid, const QString &Dateiname);
// Column chooser (TGridConfig); the layout is saved in every case.
void wwgridconfig(DBGrid *tempgrid);
// Filter dialog (TGridFilter): "OK" filters the grid by the typed texts, "Filter
// aufheben" shows every row again. True when the filter changed.
bool wwgridfilter(DBGrid *tempgrid);
// Sizes every data column to its contents (title included), at most `maxWidth` pixels
// wide when that is above 0; a width the user set stays (DBGrid::fitColumnsToContents).
void wwgridautosize(DBGrid *tempgrid, int maxWidth = 0);
// Loads the layouts of a window's grids whenever it is shown and saves them when it
// is hidden or closed.
void keepGridLayouts(QWidget *window);
// The record steps first / previous / next / last: caption, hint, name suffix ("Erster",
// "Zurueck", "Vor", "Letzter") and step (-2 first, -1, +1, +2 last).
struct NavStep {
    const char *text, *hint, *name;
    int step;
};
const std::array<NavStep, 4> &navSteps();
// The record steps as tool buttons named prefix + the step's name; `go` gets the step.
// The keys (Strg+Pos1 ...) work while the focus is within `scope` (default: `parent`).
void addNavButtons(QWidget *parent, QBoxLayout *bar, const QString &prefix,
                   const std::function<void(int)> &go, QWidget *scope = nullptr);
// The row a navigation step leads to, or -1 without rows.
int navTarget(int step, int current, int count);
// The keys of the record toolbars, as office programs have them.
enum class RecordKey { New, Save, Cancel, Delete, First, Prior, Next, Last, Print };
QList<QKeySequence> recordKeys(RecordKey key);
// The key of a record step (-2 first, -1, +1, +2 last).
RecordKey stepKey(int step);
// "Übernehmen (Strg+S)": the hint with the keys named the German way.
QString hintWithKeys(const QString &hint, RecordKey key);
// Gives a record action its keys and shows them in its hint. Without `scope` they work
// anywhere in the action's window; with it only while the focus is within `scope` (for
// windows with several record bars).
void setRecordKeys(QAction *action, RecordKey key, QWidget *scope = nullptr);
// The same for a tool button: the keys click it while the focus is within `scope`.
void setRecordKeys(QAbstractButton *button, RecordKey key, QWidget *scope);
// Asks "Datensatz löschen?" and deletes the dataset's current row; a database error is shown.
void confirmDelete(QWidget *parent, Dataset *ds);
// A failed store of a dataset: a rule's refusal as a notice, a database error as an error.
void showFailure(QWidget *parent, const Dataset *ds);
} // namespace TGF
