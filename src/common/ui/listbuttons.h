#pragma once
// The record buttons of the lists (first, prior, next, last over the rows as the grid shows
// them), the filter and the column chooser, added to a toolbar.
#include <QString>
#include <functional>

class DBGrid;
class QToolBar;

// The four record steps, named `prefix` + "Erster", "Zurueck", "Vor", "Letzter".
void addRecordSteps(QToolBar *bar, DBGrid *grid, const QString &prefix);

// Record steps, filter and column chooser. `beforeFilter` (e.g. posting a pending row) may
// stop the filter dialog by returning false.
void addListButtons(QToolBar *bar, DBGrid *grid, std::function<bool()> beforeFilter = {});
