/*
 * Small helpers that the absence list windows share. Each one works on a DBGrid: through the
 * grid's dataset (filter, delete), through its source model (design columns), or on the grid
 * itself (selection and edit style). reportToolbar builds the window's report bar with a close
 * action put in front of the report buttons.
 */
#include "absence/ui/listenfenster.h"

#include "base/ui/msgbox.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/reportbar.h"
#include "data/dataset.h"

#include <QBoxLayout>
#include <QToolBar>
#include <QToolButton>

namespace AbsenceUi {

void addFilterButton(QToolBar *bar, DBGrid *grid, const QString &name) {
    QAction *a = bar->addAction(QStringLiteral("Filter"));
    a->setObjectName(name);
    QObject::connect(a, &QAction::triggered, grid, [grid] {
        Dataset *ds = grid->dataset();
        // A pending edit is saved before filtering. If the save is refused, the filter dialog does
        // not open and the edit stays.
        if (ds && ds->isEditing() && !ds->post())
            return;
        TGF::wwgridfilter(grid);
        // When the filter hides the current row (shown row -1), the cursor goes to the first shown
        // row, and the dataset then follows the grid.
        if (grid->shownCurrentRow() < 0)
            grid->moveToShownRow(0);
        grid->syncToDataset();
    });
}

void confirmDelete(QWidget *parent, DBGrid *grid) {
    Dataset *ds = grid->dataset();
    // Nothing to delete when there is no dataset, it is empty, or the current row is filtered out
    // of view.
    if (!ds || ds->isEmpty() || grid->shownCurrentRow() < 0)
        return;
    // The question defaults to No, so a stray Enter keeps the record.
    if (!Msg::question(parent, QStringLiteral("Datensatz löschen?"), QString(), QMessageBox::No))
        return;
    if (!ds->remove())
        Msg::error(parent, ds->lastError());
}

ReportBar *reportToolbar(QWidget *parent, QWidget *window, const QString &reportName, bool withCopy) {
    auto *bar = new ReportBar(parent, reportName, withCopy);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *close = new QAction(QStringLiteral("Schliessen"), bar);
    close->setObjectName(QStringLiteral("btnBeenden"));
    close->setToolTip(QStringLiteral("Fenster schliessen"));
    // Inserting before the first report action makes "Schliessen" the leftmost button.
    bar->insertAction(bar->firstReportAction(), close);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    return bar;
}

void designFromModel(DBGrid *grid) {
    auto *model = qobject_cast<DatasetModel *>(grid->sourceModel());
    if (!model)
        return;
    GridColumns cols;
    // One design column per model column, in model order, with width 0 and the model's title. The
    // fourth value marks the columns the model does not edit, so those cells open no editor.
    for (int c = 0; c < model->columnCount(); ++c)
        cols.append({model->fieldAt(c), 0, model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                     !model->isEditableColumn(model->fieldAt(c))});
    grid->setDesignColumns(cols);
}

void styleGrid(DBGrid *grid, bool editable) {
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
}

} // namespace AbsenceUi
