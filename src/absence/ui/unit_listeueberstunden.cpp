/*
 * A window listing every employee's overtime balance in a master grid keyed by Personalnummer,
 * with the bookings of an expanded employee in a detail grid. The master dataset is re-read on
 * each non-spontaneous showing. Detail datasets are made on first expansion, kept per employee
 * number, and re-read on each expansion. The footer shows the total over all employees from a
 * separate query. On close the geometry is saved, the tree folds and the master dataset is closed.
 */
#include "absence/ui/unit_listeueberstunden.h"

#include "absence/auswertungen.h"
#include "absence/ui/listenfenster.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "common/datasetreport.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/listbuttons.h"
#include "common/ui/masterdetailgrid.h"
#include "common/ui/reportbar.h"
#include "data/db.h"
#include "data/connectionuser.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Absence;

namespace {
// The bookings of the employees opened in the list, one dataset per employee for the run
// of the window (the detail grids show their models).
struct Details : QObject {
    // Parented to the window, so every cached detail dataset lives as long as the window does.
    explicit Details(QObject *parent) : QObject(parent) {}
    // Keyed by employee number; one dataset per employee, reused on each expansion.
    QHash<int, Dataset *> byNumber;
};
} // namespace

TListeUeberstunden::TListeUeberstunden(const QSqlDatabase &db, QWidget *parent)
    : QWidget(parent, Qt::Window), m_db(db) {
    setObjectName(QStringLiteral("ListeUeberstunden"));
    setWindowTitle(QStringLiteral("ListeUeberstunden"));
    m_liste = new Dataset(m_db, QStringLiteral("PersonalUeberstunden"), this);
    m_liste->setObjectName(QStringLiteral("queryliste"));
    m_liste->model()->setColumns({QStringLiteral("Personalnummer"), QStringLiteral("aktiv"),
                                  QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                                  QStringLiteral("Ueberstunden")});
    m_liste->model()->setDecimals(QStringLiteral("Ueberstunden"), 2);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    ReportBar *bar = AbsenceUi::reportToolbar(this, this, QStringLiteral("ListeUeberstunden"), false);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolbar = bar;
    top->addWidget(bar);

    // The third argument names the master column whose value is handed to the detail factory as
    // its key.
    m_grid = new MasterDetailGrid(this, QStringLiteral("wwDBGrid1"), QStringLiteral("Personalnummer"));
    m_grid->setIniSection(QStringLiteral("ListeUebestunden1a"));
    m_grid->bindDataset(m_liste);
    AbsenceUi::designFromModel(m_grid);
    AbsenceUi::styleGrid(m_grid, false);
    auto *details = new Details(this);
    // Called with the key of the expanded master row. A dataset is made on the first expansion for
    // that number and is re-read on every call, so bookings made since show up. A read failure is
    // shown, and the model is returned anyway with whatever it last held.
    m_grid->setDetail(QStringLiteral("wwDBSubGrid"), QStringLiteral("SubListeUeberstunden"),
                      [this, details](const QVariant &key) -> QAbstractItemModel * {
                          const int nr = key.toInt();
                          Dataset *ds = details->byNumber.value(nr);
                          if (!ds) {
                              ds = new Dataset(m_db, QStringLiteral("PersonalUeberstunden"), details);
                              ds->setObjectName(QStringLiteral("querySubListe"));
                              ds->model()->setColumns({QStringLiteral("Datum"), QStringLiteral("Stunden"),
                                                       QStringLiteral("Bemerkung"),
                                                       QStringLiteral("Auszahlung")});
                              ds->model()->setDecimals(QStringLiteral("Stunden"), 2);
                              // An empty list of editable columns makes the detail grid read-only.
                              ds->model()->setEditableColumns({});
                              details->byNumber.insert(nr, ds);
                          }
                          try {
                              openUeberstundenDetail(*ds, nr);
                          } catch (const Db::Error &e) {
                              Msg::error(this, e.message());
                          }
                          return ds->model();
                      });
    top->addWidget(m_grid, 1);

    auto *footerRow = new QHBoxLayout;
    footerRow->addStretch(1);
    footerRow->addWidget(new QLabel(QStringLiteral("Summe Überstunden:"), this));
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("lblSumme"));
    m_footer->setMinimumWidth(90);
    m_footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footerRow->addWidget(m_footer);
    top->addLayout(footerRow);

    bar->setDatabase(m_db);
    // The report data is built when a report runs, so it wraps the master dataset as it stands
    // then.
    bar->setDatasets([this] {
        return QList<Report::DataSetPtr>{
            std::make_shared<DatasetReportData>(m_liste, QStringLiteral("queryliste"))};
    });
    bar->setExport(m_grid, QStringLiteral("ListeUeberstunden.xls"));
    addRecordSteps(bar, m_grid, QStringLiteral("btn"));

    resize(720, 560);
    TGF::translation(this);
    TGF::keepGridLayouts(this);
    // Its datasets are released and reopened by the connection's owner; the tree folds.
    new ConnectionHooks(this, m_db.name(), {{}, [this] { m_grid->collapseAll(); }, {}});
}

QString TListeUeberstunden::footerText() const {
    return m_footer->text();
}

void TListeUeberstunden::updateFooter() {
    // On a database error the footer keeps its previous text.
    try {
        m_footer->setText(formatSumme(ueberstundenGesamt(m_db)));
    } catch (const Db::Error &) {
        // The total is a convenience; the list stands without it.
    }
}

void TListeUeberstunden::showEvent(QShowEvent *e) {
    // A null event skips the base handler and goes straight to the re-read.
    if (e) {
        QWidget::showEvent(e);
        if (e->spontaneous())
            return; // restored from the task bar: the list stays as it was read
    }
    // Read afresh at every showing: bookings made meanwhile appear.
    m_grid->collapseAll();
    // A read failure is shown, yet the grid is still synced and the footer updated, so both
    // reflect whatever the dataset holds.
    try {
        openUeberstundenListe(*m_liste);
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
    m_grid->syncToDataset();
    updateFooter();
}

void TListeUeberstunden::closeEvent(QCloseEvent *e) {
    // Only the master dataset is closed; the cached detail datasets stay for the next showing.
    TGF::saveGeometry(this);
    m_grid->collapseAll();
    m_liste->close();
    e->accept();
}

void TListeUeberstunden::keyPressEvent(QKeyEvent *e) {
    // Enter without Shift moves focus instead of reaching the grid; Shift+Enter and every other
    // key go to the base handler.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
        focusNextChild();
        return;
    }
    QWidget::keyPressEvent(e);
}
