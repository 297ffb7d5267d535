/*
 * Fills a toolbar with the list buttons. Each record step from TGF::navSteps becomes an action
 * that moves the grid to the shown row TGF::navTarget computes from the current shown row and the
 * proxy's row count. A filter action and a column chooser action follow. Every action is connected
 * with the grid as context, so its lambda stops running once the grid is destroyed.
 */
#include "common/ui/listbuttons.h"

#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"

#include <QAction>
#include <QToolBar>

void addRecordSteps(QToolBar *bar, DBGrid *grid, const QString &prefix) {
    for (const TGF::NavStep &n : TGF::navSteps()) {
        QAction *a = bar->addAction(QString::fromUtf8(n.text));
        a->setObjectName(prefix + QLatin1String(n.name));
        a->setToolTip(QString::fromUtf8(n.hint));
        // The step is copied out of the loop's reference, so the lambda keeps its own value after
        // the loop moves on.
        const int step = n.step;
        // The keys work while the focus is in the grid the steps walk.
        TGF::setRecordKeys(a, TGF::stepKey(step), grid);
        QObject::connect(a, &QAction::triggered, grid, [grid, step] {
            grid->moveToShownRow(TGF::navTarget(step, grid->shownCurrentRow(), grid->proxy()->rowCount()));
        });
    }
}

void addListButtons(QToolBar *bar, DBGrid *grid, std::function<bool()> beforeFilter) {
    addRecordSteps(bar, grid, QStringLiteral("btn"));
    const auto add = [bar, grid](const QString &text, const QString &hint, std::function<void()> run) {
        QAction *a = bar->addAction(text);
        a->setToolTip(hint);
        QObject::connect(a, &QAction::triggered, grid, std::move(run));
    };
    add(QStringLiteral("Filter"), QStringLiteral("Filter"), [grid, beforeFilter] {
        // An empty beforeFilter is skipped. A set one that returns false ends the click before the
        // filter dialog opens.
        if (beforeFilter && !beforeFilter())
            return;
        TGF::wwgridfilter(grid);
    });
    add(QStringLiteral("Spalten"), QStringLiteral("Spalten auswählen"), [grid] { TGF::wwgridconfig(grid); });
}
