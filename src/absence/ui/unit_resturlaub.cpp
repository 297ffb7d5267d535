/*
 * Two dialogs over the Fehlzeiten table. TResturlaub lists the remaining vacation per employee:
 * two check boxes filter the list, it is read again on each toggle, and it is read on show
 * whenever its dataset is closed. TStatistik puts all absences on one tab and the absences of one
 * chosen month on a second tab. The all-list is read on the first show; the month tab refreshes
 * its month keys and month list each time it is selected. postPending checks both statistics
 * datasets and stores a pending grid edit before a report runs, a month is switched or the dialog
 * closes, and it stops that step when the edit is refused.
 */
#include "absence/ui/unit_resturlaub.h"

#include "absence/auswertungen.h"
#include "absence/ui/listenfenster.h"
#include "base/clock.h"
#include "base/session.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "common/datasetreport.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/listbuttons.h"
#include "common/ui/reportbar.h"
#include "data/connect_upkeep.h"
#include "data/db.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Absence;

namespace {
// Return and Enter without Shift mean "next field". Any other key, Shift+Enter included, goes on
// to QDialog's own handling.
bool isEnter(const QKeyEvent *k) {
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & Qt::ShiftModifier);
}

// The grid's corner button opens the column chooser for that grid.
void cornerChooser(DBGrid *grid) {
    // Turns the corner button on, keeps the row header at least 14 px wide and makes each row 4 px
    // taller than the header's minimum section size.
    grid->setCornerButtonEnabled(true);
    grid->verticalHeader()->setMinimumWidth(14);
    grid->verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->minimumSectionSize() + 4);
    // The first QAbstractButton among the grid's children is taken as the corner. If none is
    // found, the grid simply has no chooser.
    if (auto *corner = grid->findChild<QAbstractButton *>()) {
        corner->setObjectName(QStringLiteral("btnSpaltenauswahl"));
        corner->setToolTip(QStringLiteral("Spalten auswählen"));
        QObject::connect(corner, &QAbstractButton::clicked, grid, [grid] { TGF::wwgridconfig(grid); });
    }
}

// Both parts are lambdas, so the clock time and the login name are read each time they are called,
// not once when the booker is built.
Booker booker() {
    return {[] { return Clock::now(); }, [] { return session().anmeldename(); }};
}

// The columns of Fehlzeiten a list may edit (the employee columns of the join are not its own).
QStringList editableFehlzeitenColumns() {
    // Every occurrence of the key column is removed. For example, the list ID, Datumvon, Fehlart
    // becomes Datumvon, Fehlart, so no list can edit ID.
    QStringList cols = fehlzeitColumns();
    cols.removeAll(QStringLiteral("ID"));
    return cols;
}
} // namespace

// ---------------------------------------------------------------- remaining vacation

TResturlaub::TResturlaub(const QSqlDatabase &db, QWidget *parent) : QDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("Resturlaub"));
    setWindowTitle(QStringLiteral("Resturlaub"));
    // The dataset's object name is the same name the report bar gives it at the report call below.
    m_ds = new Dataset(m_db, QStringLiteral("Fehlzeiten"), this);
    m_ds->setObjectName(QStringLiteral("tableResturlaub"));
    // The first list holds the database columns and the second holds their captions in the same
    // order, so AbzugUrlaubJahr is headed "Jahr".
    m_ds->model()->setColumns(
        {QStringLiteral("Personalnummer"), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
         QStringLiteral("AbzugUrlaubJahr"), QStringLiteral("Resturlaub"), QStringLiteral("aktiv")},
        {QStringLiteral("Pers.Nr."), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
         QStringLiteral("Jahr"), QStringLiteral("Resturlaub"), QStringLiteral("aktiv")});
    // Remaining days show two decimals, so 2.5 shows as 2.50. The year shows none, so it never
    // appears as 2024.00.
    m_ds->model()->setDecimals(QStringLiteral("Resturlaub"), 2);
    m_ds->model()->setDecimals(QStringLiteral("AbzugUrlaubJahr"), 0);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    ReportBar *bar = AbsenceUi::reportToolbar(this, this, QStringLiteral("ListeResturlaub"), true);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    top->addWidget(bar);
    m_toolbar = bar;

    auto *checks = new QHBoxLayout;
    m_nurAktive = new QCheckBox(QStringLiteral("nur aktive Mitarbeiter anzeigen"), this);
    m_nurAktive->setObjectName(QStringLiteral("CheckBox1"));
    m_ausblenden = new QCheckBox(QStringLiteral("ausblenden wenn Resturlaub=0"), this);
    m_ausblenden->setObjectName(QStringLiteral("CheckBox2"));
    // Both filters are set before the toggled signals are connected at the end of the constructor,
    // so these two calls read nothing. The first read on show already uses both filters.
    m_nurAktive->setChecked(true);
    m_ausblenden->setChecked(true);
    checks->addWidget(m_nurAktive);
    checks->addWidget(m_ausblenden);
    checks->addStretch(1);
    top->addLayout(checks);

    m_grid = new DBGrid(this, QStringLiteral("wwDBGrid1"));
    m_grid->bindDataset(m_ds);
    AbsenceUi::designFromModel(m_grid);
    AbsenceUi::styleGrid(m_grid, false);
    top->addWidget(m_grid, 1);

    bar->setDatabase(m_db);
    // The datasets are handed over as a callable, so each report run takes m_ds as it is at that
    // moment, with the current filters.
    bar->setDatasets([this] {
        return QList<Report::DataSetPtr>{
            std::make_shared<DatasetReportData>(m_ds, QStringLiteral("tableResturlaub"))};
    });
    bar->setExport(m_grid, QStringLiteral("Resturlaub.xls"));
    addRecordSteps(bar, m_grid, QStringLiteral("btn"));
    AbsenceUi::addFilterButton(bar, m_grid, QStringLiteral("btnFilter"));

    // Each toggle reads the whole list again, passing the states of both boxes, not just the box
    // that changed.
    connect(m_nurAktive, &QCheckBox::toggled, this, &TResturlaub::refresh);
    connect(m_ausblenden, &QCheckBox::toggled, this, &TResturlaub::refresh);
    resize(760, 560);
    TGF::translation(this);
    TGF::keepGridLayouts(this);
}

void TResturlaub::refresh() {
    try {
        // A failed read is only reported. The grid is still synced below and shows whatever the
        // dataset then holds.
        openResturlaubListe(*m_ds, m_nurAktive->isChecked(), m_ausblenden->isChecked());
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
    }
    m_grid->syncToDataset();
}

void TResturlaub::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // done closes the dataset, so a dialog that is shown again after being closed reads its list
    // anew. A dataset that is still open is kept as it is.
    if (!m_ds->isOpen())
        refresh();
}

void TResturlaub::done(int r) {
    // The geometry is saved before the dataset is closed and the dialog ends.
    TGF::saveGeometry(this);
    m_ds->close();
    QDialog::done(r);
}

void TResturlaub::keyPressEvent(QKeyEvent *e) {
    // Returning here means Enter never reaches QDialog, which would otherwise press the default
    // button.
    if (isEnter(e)) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------- statistics

TStatistik::TStatistik(const QSqlDatabase &db, QWidget *parent) : QDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("Statistik"));
    setWindowTitle(QStringLiteral("Statistik"));
    // Both datasets read the same table. Their object names tell the report which dataset is
    // which.
    m_alle = new Dataset(m_db, QStringLiteral("Fehlzeiten"), this);
    m_alle->setObjectName(QStringLiteral("tableFZAlle"));
    installFehlzeitenListRules(*m_alle, booker());
    m_monat = new Dataset(m_db, QStringLiteral("Fehlzeiten"), this);
    m_monat->setObjectName(QStringLiteral("queryFZMonat"));
    installFehlzeitenListRules(*m_monat, booker());
    // Both lists get the same editable columns and the same error reporting. An edit that the list
    // rules refused shows as a warning; any other failure shows as an error.
    for (Dataset *ds : {m_alle, m_monat}) {
        ds->model()->setEditableColumns(editableFehlzeitenColumns());
        connect(ds, &Dataset::errorOccurred, this, [this, ds](const QString &msg) {
            if (ds->lastErrorRefused())
                Msg::warning(this, msg);
            else
                Msg::error(this, msg);
        });
    }

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->addTab(buildAllePage(), QStringLiteral("Statistik über alle Fehlzeiten"));
    m_pages->addTab(buildMonatPage(), QStringLiteral("Monatsstatistik"));
    top->addWidget(m_pages);
    // The month page is filled only when its tab is selected, in pageChanged.
    connect(m_pages, &QTabWidget::currentChanged, this, &TStatistik::pageChanged);
    resize(1200, 680);
    TGF::translation(this);
    TGF::keepGridLayouts(this);
}

QWidget *TStatistik::buildAllePage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    // The toolbar starts without a report name; the two names given next fill its combo box.
    ReportBar *bar = AbsenceUi::reportToolbar(page, this, QString(), true);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setReportNames({QStringLiteral("FZnachMitarbeiter"), QStringLiteral("FZnachFehlart")},
                        QStringLiteral("Drucklayout:"));
    // Any other template may be typed in.
    bar->reportCombo()->setEditable(true);
    bar->reportCombo()->setInsertPolicy(QComboBox::NoInsert);
    bar->setDatabase(m_db);
    // The run depends on postPending, so a report never prints rows whose edit is still pending.
    // It is held back when that edit was refused.
    bar->setBeforeRun([this] { return postPending(); });
    // bar is captured so the report name is read when the report runs. For FZnachFehlart the rows
    // are re-sorted by Fehlart even if the grid shows them sorted by Nachname; other templates get
    // the grid's order.
    bar->setDatasets([this, bar] {
        Report::DataSetPtr rows = std::make_shared<DatasetReportData>(m_alle, QStringLiteral("tableFZAlle"));
        // The report by type groups by it, whatever order the grid shows.
        if (bar->reportName() == QLatin1String("FZnachFehlart"))
            rows = reportDataSortedBy(rows, QStringLiteral("Fehlart"));
        return QList<Report::DataSetPtr>{rows};
    });
    l->addWidget(bar);
    m_alleBar = bar;

    m_gridAlle = new DBGrid(page, QStringLiteral("wwDBGrid1"));
    m_gridAlle->setIniSection(QStringLiteral("statistik"));
    // Unlike the month list, this list includes ID, which the delete and the edit rules can work
    // with.
    m_alle->model()->setColumns({QStringLiteral("ID"),
                                 QStringLiteral("Personalnummer"),
                                 QStringLiteral("Nachname"),
                                 QStringLiteral("Vorname"),
                                 QStringLiteral("Datumvon"),
                                 QStringLiteral("Datumbis"),
                                 QStringLiteral("Fehlart"),
                                 QStringLiteral("Tage"),
                                 QStringLiteral("Werktage"),
                                 QStringLiteral("Urlaubstage"),
                                 QStringLiteral("Urlaub_geplant"),
                                 QStringLiteral("Status"),
                                 QStringLiteral("Urlaub_genommen"),
                                 QStringLiteral("Urlaubsberechnung"),
                                 QStringLiteral("Farbe"),
                                 QStringLiteral("Shape"),
                                 QStringLiteral("FarbeMA"),
                                 QStringLiteral("Bemerkung"),
                                 QStringLiteral("Postleitzahl"),
                                 QStringLiteral("Ort"),
                                 QStringLiteral("Geburtsdatum"),
                                 QStringLiteral("Geschlecht"),
                                 QStringLiteral("Familienstand"),
                                 QStringLiteral("Abteilung"),
                                 QStringLiteral("Taetigkeit"),
                                 QStringLiteral("Betriebsstaette"),
                                 QStringLiteral("Arbeitsgruppe"),
                                 QStringLiteral("Eintrittsdatum"),
                                 QStringLiteral("Austrittsdatum"),
                                 QStringLiteral("Urlaubsanspruch"),
                                 QStringLiteral("UrlaubsanspruchTage"),
                                 QStringLiteral("AbzugUrlaubJahr"),
                                 QStringLiteral("AbzugUrlaubTage")});
    m_alle->model()->setDecimals(QStringLiteral("AbzugUrlaubJahr"), 0);
    m_gridAlle->bindDataset(m_alle);
    AbsenceUi::designFromModel(m_gridAlle);
    AbsenceUi::styleGrid(m_gridAlle, true);
    // The corner button of this grid opens its column chooser.
    cornerChooser(m_gridAlle);
    // The dialog filters the grid's keys to catch Ctrl+Delete; see eventFilter.
    m_gridAlle->installEventFilter(this);
    l->addWidget(m_gridAlle, 1);
    bar->setExport(m_gridAlle, QStringLiteral("FehlzeitenAlle.xls"));

    addRecordSteps(bar, m_gridAlle, QStringLiteral("btnAlle"));
    QAction *del = bar->addAction(QStringLiteral("Löschen"));
    del->setObjectName(QStringLiteral("btnLoeschenAlle"));
    del->setToolTip(QStringLiteral("Datensatz löschen"));
    // Deleting always goes through a confirmation for the grid of this page.
    connect(del, &QAction::triggered, this, [this] { AbsenceUi::confirmDelete(this, m_gridAlle); });
    AbsenceUi::addFilterButton(bar, m_gridAlle, QStringLiteral("btnFilterAlle"));
    return page;
}

QWidget *TStatistik::buildMonatPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    ReportBar *bar = AbsenceUi::reportToolbar(page, this, QStringLiteral("FehlzeitenMonatsstatistik"), true);
    bar->setObjectName(QStringLiteral("ToolBar2"));
    bar->setDatabase(m_db);
    bar->setBeforeRun([this] { return postPending(); });
    bar->setDatasets([this] {
        return QList<Report::DataSetPtr>{
            std::make_shared<DatasetReportData>(m_monat, QStringLiteral("queryFZMonat"))};
    });
    l->addWidget(bar);
    m_monatBar = bar;

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Monat auswählen"), page));
    m_monate = new QComboBox(page);
    m_monate->setObjectName(QStringLiteral("wwDBLookupCombo1"));
    m_monate->setMinimumWidth(120);
    row->addWidget(m_monate);
    row->addStretch(1);
    l->addLayout(row);
    // activated is emitted only for the user's choice, so setCurrentIndex inside chooseMonth does
    // not call chooseMonth again.
    connect(m_monate, &QComboBox::activated, this, &TStatistik::chooseMonth);

    m_gridMonat = new DBGrid(page, QStringLiteral("wwDBGrid2"));
    m_gridMonat->setIniSection(QStringLiteral("FehlzeitenMonatsstatistikA"));
    m_monat->model()->setColumns(
        {QStringLiteral("Personalnummer"), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
         QStringLiteral("Fehlart"), QStringLiteral("Datumvon"), QStringLiteral("Datumbis"),
         QStringLiteral("Tage"), QStringLiteral("Werktage"), QStringLiteral("Urlaubstage"),
         QStringLiteral("AbzugUrlaubTage"), QStringLiteral("AbzugUrlaubJahr"), QStringLiteral("Status"),
         QStringLiteral("Bemerkung")});
    m_monat->model()->setDecimals(QStringLiteral("AbzugUrlaubJahr"), 0);
    m_gridMonat->bindDataset(m_monat);
    AbsenceUi::designFromModel(m_gridMonat);
    AbsenceUi::styleGrid(m_gridMonat, true);
    cornerChooser(m_gridMonat);
    m_gridMonat->installEventFilter(this);
    l->addWidget(m_gridMonat, 1);
    bar->setExport(m_gridMonat, QStringLiteral("FehlzeitenMonatsstatistik.xls"));

    addRecordSteps(bar, m_gridMonat, QStringLiteral("btnMonat"));
    QAction *del = bar->addAction(QStringLiteral("Löschen"));
    del->setObjectName(QStringLiteral("btnLoeschenMonat"));
    del->setToolTip(QStringLiteral("Datensatz löschen"));
    connect(del, &QAction::triggered, this, [this] { AbsenceUi::confirmDelete(this, m_gridMonat); });
    AbsenceUi::addFilterButton(bar, m_gridMonat, QStringLiteral("btnFilterMonat"));
    return page;
}

void TStatistik::openAlle() {
    // The dataset is closed before it is opened, so a second call reads the whole list again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_alle->close();
    try {
        openFehlzeitenAlle(*m_alle);
    } catch (const Db::Error &e) {
        // The cursor is restored before the message box, so the box does not show the wait cursor.
        // The grid then stays unsynced with the closed dataset.
        QApplication::restoreOverrideCursor();
        Msg::error(this, e.message());
        return;
    }
    // The grid takes the sort order the dataset opened with, so its header shows that order.
    m_gridAlle->setSortText(m_alle->sortText());
    m_gridAlle->syncToDataset();
    QApplication::restoreOverrideCursor();
}

void TStatistik::pageChanged(int index) {
    // Index 1 is the Monatsstatistik tab. Switching to the first tab does nothing.
    if (index != 1)
        return;
    // The month keys are read by this page and its report only: brought up to date here.
    try {
        Upkeep::setMonthKeys(m_db);
    } catch (const Db::Error &) {
        // Stale month keys only misplace rows on this page; it still opens.
    }
    try {
        // If the month list cannot be read, the combo keeps its previous entries and the month
        // shown so far stays.
        m_monatsListe = monatsListe(m_db);
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        return;
    }
    m_monate->clear();
    for (const QDate &m : std::as_const(m_monatsListe))
        m_monate->addItem(monatText(m));
    // At first the latest month; a month chosen before stays chosen while it has rows.
    const int keep = m_monatsListe.indexOf(m_gewaehlt);
    chooseMonth(keep >= 0 ? keep : 0);
}

void TStatistik::chooseMonth(int index) {
    // Out of range covers an empty month list: the month dataset is closed and the grid is not
    // synced.
    if (index < 0 || index >= m_monatsListe.size()) {
        m_monat->close();
        return;
    }
    // A refused pending edit leaves m_gewaehlt and the month dataset on the previous month.
    if (!postPending())
        return;
    m_gewaehlt = m_monatsListe.at(index);
    // Called from pageChanged the combo has not moved yet. When called from activated, it already
    // shows this index.
    m_monate->setCurrentIndex(index);
    try {
        // A failed read is shown, but the grid is synced either way, so it shows what the dataset
        // holds.
        openFehlzeitenMonat(*m_monat, m_gewaehlt);
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
    }
    m_gridMonat->syncToDataset();
}

bool TStatistik::postPending() {
    // The all-list is checked first. The loop stops at the first edit that is refused, so the
    // month list is then left untouched.
    for (Dataset *ds : {m_alle, m_monat})
        if (ds->isEditing() && !ds->post())
            return false; // errorOccurred has shown why
    return true;
}

void TStatistik::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Only the first show reads the all-list; later shows keep the flag set.
    if (!m_opened) {
        m_opened = true;
        openAlle();
    }
}

void TStatistik::done(int r) {
    // On a refused edit the dialog stays open, and the datasets and the tab stay unchanged.
    if (!postPending())
        return; // the refused edit stays for the user to mend or cancel
    TGF::saveGeometry(this);
    // Going back to tab 0 makes the next show start on the all page. The currentChanged it emits
    // does nothing in pageChanged.
    m_pages->setCurrentIndex(0);
    m_alle->close();
    m_monat->close();
    QDialog::done(r);
}

void TStatistik::keyPressEvent(QKeyEvent *e) {
    if (isEnter(e)) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TStatistik::eventFilter(QObject *obj, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Ctrl+Delete on either grid asks to delete the current row and is consumed, so the grid
        // never sees it. All other keys and objects go on unchanged.
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
            if (obj == m_gridAlle || obj == m_gridMonat) {
                AbsenceUi::confirmDelete(this, static_cast<DBGrid *>(obj));
                return true;
            }
        }
    }
    return QDialog::eventFilter(obj, e);
}
