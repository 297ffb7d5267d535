#include "common/ui/listbuttons.h"

#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "data/dataset.h"

#include <QAction>
#include <QToolBar>

namespace {
int shownCurrent(DBGrid *grid) {
    Dataset *ds = grid->dataset();
    const int row = ds ? ds->currentRow() : -1;
    return row < 0 ? -1 : grid->shownRow(row);
}

void moveShown(DBGrid *grid, int shownRow) {
    Dataset *ds = grid->dataset();
    if (!ds || shownRow < 0 || shownRow >= grid->proxy()->rowCount())
        return;
    if (ds->setCurrentRow(grid->sourceRow(shownRow)))
        grid->syncToDataset();
}
} // namespace

void addListButtons(QToolBar *bar, DBGrid *grid, std::function<bool()> beforeFilter) {
    const auto add = [bar, grid](const QString &text, const QString &hint, std::function<void()> run) {
        QAction *a = bar->addAction(text);
        a->setToolTip(hint);
        QObject::connect(a, &QAction::triggered, grid, std::move(run));
    };
    add(QStringLiteral("|<"), QStringLiteral("Erster Datensatz"), [grid] { moveShown(grid, 0); });
    add(QStringLiteral("<"), QStringLiteral("Vorheriger Datensatz"),
        [grid] { moveShown(grid, shownCurrent(grid) - 1); });
    add(QStringLiteral(">"), QStringLiteral("Nächster Datensatz"), [grid] { moveShown(grid, shownCurrent(grid) + 1); });
    add(QStringLiteral(">|"), QStringLiteral("Letzter Datensatz"),
        [grid] { moveShown(grid, grid->proxy()->rowCount() - 1); });
    add(QStringLiteral("Filter"), QStringLiteral("Filter"), [grid, beforeFilter] {
        if (beforeFilter && !beforeFilter())
            return;
        TGF::wwgridfilter(grid);
    });
    add(QStringLiteral("Spalten"), QStringLiteral("Spalten auswählen"), [grid] { TGF::wwgridconfig(grid); });
}
