#pragma once
// The record buttons of the personnel lists (first, prior, next, last over the rows as
// the grid shows them), the filter and the column chooser, added to a toolbar.
#include <functional>

class DBGrid;
class QToolBar;

// `beforeFilter` (e.g. posting a pending row) may stop the filter dialog by returning false.
void addListButtons(QToolBar *bar, DBGrid *grid, std::function<bool()> beforeFilter = {});
