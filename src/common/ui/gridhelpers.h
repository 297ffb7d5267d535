#pragma once
// The grid helpers every window calls on its DBGrids.
#include "base/gridsort.h"

#include <QString>

class DBGrid;
class QWidget;

namespace TGF {
// Title click: "feld" -> "feld DESC" -> "feld"; with Ctrl "feld" becomes a further key.
void wwgridsortier(DBGrid *tempgrid, const QString &feld, bool ctrl);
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
// Sizes every data column to its contents.
void wwgridautosize(DBGrid *tempgrid);
// Loads the layouts of a window's grids whenever it is shown and saves them when it
// is hidden or closed.
void keepGridLayouts(QWidget *window);
} // namespace TGF
