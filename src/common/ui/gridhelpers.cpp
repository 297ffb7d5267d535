#include "common/ui/gridhelpers.h"

#include "base/globals.h"
#include "base/paths.h"
#include "common/ui/dbgrid.h"
#include "base/ui/msgbox.h"
#include "common/ui/unit_gridconfig.h"
#include "common/ui/unit_gridfilter.h"
#include "data/dataset.h"
#include "platform/sylk.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

namespace TGF {

void wwgridsortier(DBGrid *tempgrid, const QString &feld, bool ctrl) {
    if (!tempgrid || feld.isEmpty())
        return;
    tempgrid->setSortText(GridSort::nextSort(tempgrid->sortText(), feld, ctrl));
}

GridSort::Mark wwgridtitel(const DBGrid *tempgrid, const QString &Field) {
    if (!tempgrid)
        return GridSort::Mark::None;
    return GridSort::titleMark(tempgrid->sortText(), Field, tempgrid->titleMenu());
}

bool wwgridexcelexport(DBGrid *tempgrid, const QString &Dateiname) {
    if (!tempgrid)
        return false;
    QString name = Msg::getSaveFileName(tempgrid, QStringLiteral("Speichern unter"), Paths::join(programmpfad, Dateiname),
                                        QStringLiteral("Excel-Dateien (*.xls)"));
    if (name.isEmpty())
        return false;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".xls");
    QStringList titles;
    QList<QVariantList> rows;
    tempgrid->exportData(&titles, &rows);
    QString error;
    if (!Sylk::write(name, titles, rows, &error)) {
        Msg::error(tempgrid, QStringLiteral("Die Exportdatei \"%1\" konnte nicht geschrieben werden:\n%2")
                                 .arg(name, error));
        return false;
    }
    if (Msg::question(tempgrid, QStringLiteral("Exportdatei öffnen")))
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));
    return true;
}

void wwgridconfig(DBGrid *tempgrid) {
    if (!tempgrid)
        return;
    GridColumns available;
    for (const QString &f : tempgrid->fieldNames())
        available << GridColumn{f, tempgrid->widthOf(f), tempgrid->proxy()->title(f), tempgrid->proxy()->isReadOnly(f)};
    TGridConfig dlg(available, tempgrid->columns(), tempgrid);
    const int r = dlg.exec();
    if (r == QDialog::Accepted) {
        GridColumns chosen = dlg.chosenColumns();
        for (GridColumn &c : chosen)
            c.title = tempgrid->proxy()->title(c.field);
        tempgrid->setColumns(chosen);
    } else if (r == TGridConfig::Defaults) {
        tempgrid->restoreDesignColumns();
    }
    tempgrid->saveLayout();
}

bool wwgridfilter(DBGrid *tempgrid) {
    if (!tempgrid)
        return false;
    TGridFilter dlg(tempgrid, tempgrid);
    const int r = dlg.exec();
    const QHash<QString, QString> before = tempgrid->proxy()->filter();
    if (r == QDialog::Accepted)
        tempgrid->proxy()->setFilter(dlg.filter());
    else if (r == TGridFilter::Cleared)
        tempgrid->proxy()->setFilter({});
    return tempgrid->proxy()->filter() != before;
}

void wwgridautosize(DBGrid *tempgrid) {
    if (!tempgrid)
        return;
    QHeaderView *h = tempgrid->horizontalHeader();
    for (int c = 0; c < h->count(); ++c)
        if (!h->isSectionHidden(c))
            tempgrid->resizeColumnToContents(c);
}

namespace {
class LayoutKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *obj, QEvent *ev) override {
        auto *w = qobject_cast<QWidget *>(obj);
        if (!w || ev->spontaneous())
            return false;
        if (ev->type() == QEvent::Show)
            for (DBGrid *g : w->findChildren<DBGrid *>())
                g->loadLayout();
        else if (ev->type() == QEvent::Hide)
            for (DBGrid *g : w->findChildren<DBGrid *>())
                g->saveLayout();
        return false;
    }
};
} // namespace

void keepGridLayouts(QWidget *window) {
    if (!window || window->property("velmoGridLayouts").toBool())
        return;
    window->setProperty("velmoGridLayouts", true);
    window->installEventFilter(new LayoutKeeper(window));
}

const std::array<NavStep, 4> &navSteps() {
    static const std::array<NavStep, 4> steps = {{{"|<", "Erster Datensatz", "Erster", -2},
                                                  {"<", "Vorheriger Datensatz", "Zurueck", -1},
                                                  {">", "Nächster Datensatz", "Vor", 1},
                                                  {">|", "Letzter Datensatz", "Letzter", 2}}};
    return steps;
}

void addNavButtons(QWidget *parent, QBoxLayout *bar, const QString &prefix, const std::function<void(int)> &go) {
    for (const NavStep &n : navSteps()) {
        auto *b = new QToolButton(parent);
        b->setObjectName(prefix + QLatin1String(n.name));
        b->setText(QString::fromUtf8(n.text));
        b->setToolTip(QString::fromUtf8(n.hint));
        b->setAutoRaise(true);
        const int step = n.step;
        QObject::connect(b, &QToolButton::clicked, parent, [go, step] { go(step); });
        bar->addWidget(b);
    }
}

int navTarget(int step, int current, int count) {
    if (count == 0)
        return -1;
    const int i = step == -2 ? 0 : step == 2 ? count - 1 : current + step;
    return std::clamp(i, 0, count - 1);
}

void confirmDelete(QWidget *parent, Dataset *ds) {
    if (ds->currentRow() < 0 || !Msg::question(parent, QStringLiteral("Datensatz löschen?")))
        return;
    if (!ds->remove())
        Msg::error(parent, ds->lastError());
}

void showFailure(QWidget *parent, const Dataset *ds) {
    if (ds->lastErrorRefused())
        Msg::information(parent, ds->lastError());
    else
        Msg::error(parent, ds->lastError());
}

} // namespace TGF
