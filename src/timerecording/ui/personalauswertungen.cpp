/*
 * Builds and drives the ten evaluation sub-pages from the static table kSeiten, whose order
 * follows the tabs already placed in subPages. Each page gets a read-only DBGrid over a dataset of
 * the owned Lohnauswertung, one page also a grid of sums above it, plus a ReportBar carrying
 * record steps, filter, report and spreadsheet actions. Models are kept in a multi-hash by dataset
 * name, so a refilled dataset reloads every grid showing it. AdvPageControl2Change runs a
 * sub-page's evaluation with the window's choice while m_running mutes the row-following handlers,
 * then puts the two master grids on their first row so their dependent figures follow.
 */
#include "timerecording/ui/personalauswertungen.h"

#include "base/clock.h"
#include "base/ui/dateinput.h"
#include "base/ui/msgbox.h"
#include "common/berichte.h"
#include "common/reportdatamodel.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/listbuttons.h"
#include "common/ui/reportbar.h"
#include "data/db.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace TimeRecording;

namespace {

// Pattern for money fields, with thousands grouping and two decimals; kZahl below keeps two
// decimals without grouping.
const QString kGeld = QStringLiteral("#,##0.00");
const QString kZahl = QStringLiteral("0.00");

// Display formats of the evaluation's fields.
const QHash<QString, QString> &formate() {
    // Built once, on the first call, as a function-local static. Keys are lower-cased here and
    // makeGrid lowers each field name before the lookup, so a dataset spelling a field "adbrutto"
    // or "ADBRUTTO" still gets its format; fields missing from these lists get none.
    static const QHash<QString, QString> f = [] {
        QHash<QString, QString> h;
        // Decoded as UTF-8 because several names hold umlauts or ß; the date and time lists below
        // are plain ASCII and use Latin-1.
        for (const char *n : {"VL", "Sachbezüge", "Grundvergütung", "Arbeitskleidung", "Vorschuß_Auszahlung",
                              "Vorschuß_Abzug", "Urlaubszulage", "Monatsgrundentgelt", "Weihnachtsgeld", "Gratifikation",
                              "Pensionskasse", "PensionskasseAG", "Lohn", "RegelueberstundenBetrag",
                              "Ueberstundenverguetung", "Ueberstundenzuschlag", "UrlaubszuschlagBetrag", "Stundenlohn",
                              "StundensatzIntern", "Stundensatz", "Urlaubzuschlag"})
            h.insert(QString::fromUtf8(n).toLower(), kGeld);
        for (const char *n : {"Stunden", "ADBrutto", "PauseDauer", "UnterbrechungDauer", "ADNetto", "Zuschlag25",
                              "Zuschlag50", "ADN2", "ADN3", "Regelueberstunden", "UeberstundenSaldoVortrag",
                              "UeberstundenGutschrift", "UeberstundenEndsaldo", "UeberstundenAuszahlung",
                              "UeberstundenFreizeit", "UeberstundenVerrechnung", "Zuschlag25NachVerrechnung",
                              "RegelueberstundenNEU", "RegelueberstundenMaxNeu", "RestUeberstundenNeu", "Tage",
                              "enthFreitage", "enthalteneFreitage", "SummevonAbzugUrlaubTage", "Ueberstunden",
                              "FaktorUG", "Zahl_der_Kinder", "Betriebszugehörigkeit"})
            h.insert(QString::fromUtf8(n).toLower(), kZahl);
        for (const char *n : {"Datum", "Datumvon", "Datumbis", "Eintrittsdatum", "Austrittsdatum"})
            h.insert(QString::fromLatin1(n).toLower(), QStringLiteral("dd.MM.yyyy"));
        for (const char *n : {"Arbeitsbeginn", "Arbeitsende", "ABR", "AER"})
            h.insert(QString::fromLatin1(n).toLower(), QStringLiteral("HH:mm"));
        return h;
    }();
    return f;
}

// A column wide enough for its title and values.
int breite(const QString &field) {
    // Some fields have fixed widths; any other gets 8 pixels per character plus 16, bounded to
    // 70..200. Traced: "ADBrutto" (8 characters) gives 80, "ABR" gives 40 and is raised to 70,
    // "Zuschlag25NachVerrechnung" (25) gives 216 and is cut to 200. The field is lowered first, so
    // the fixed widths match in any case.
    static const QHash<QString, int> fest = {{QStringLiteral("fehlart"), 140},   {QStringLiteral("nachname"), 110},
                                             {QStringLiteral("vorname"), 100},   {QStringLiteral("wochentag"), 90},
                                             {QStringLiteral("datum"), 85},      {QStringLiteral("datumvon"), 85},
                                             {QStringLiteral("datumbis"), 85},   {QStringLiteral("eintrittsdatum"), 100},
                                             {QStringLiteral("austrittsdatum"), 100}};
    return fest.value(field.toLower(), qBound(70, int(field.size()) * 8 + 16, 200));
}

// Splits a comma-separated column list and trims each entry, so "Personalnummer, Nachname" yields
// two clean names; an empty string yields one empty name, since splitting keeps empty parts.
QStringList felder(const char *list) {
    QStringList l;
    for (const QString &s : QString::fromUtf8(list).split(u','))
        l << s.trimmed();
    return l;
}

// One grid of a sub-page: its name, the evaluation's dataset, its columns and layout section.
struct Raster {
    // Object name of the grid and its key in m_grids.
    const char *name;
    // Name of the evaluation dataset the grid shows and the key its model is filed under in
    // m_models.
    const char *daten;
    // Comma-separated field names, split by felder; their order is the column order.
    const char *spalten;
    const char *abschnitt; // nullptr: the grid's default
};

// One sub-page: its grids and the buttons and files of its toolbar.
struct Seite {
    Raster raster;            // the page's grid, exported and filtered
    Raster summen;            // a grid of sums above it (name nullptr: none)
    const char *bericht;      // report name; nullptr: spreadsheet button only
    const char *daten;        // datasets of slots 2 ... ("-" leaves a slot empty)
    bool slot12;              // queryUeberStdAusz in slot 12
    const char *knoepfe[4];   // design, preview, print, PDF
    const char *export_;      // spreadsheet button
    const char *datei;        // proposed file name
    const char *filter;       // filter button
};

// Marks "no sums grid": buildPage tests only summen.name.
const Raster kKeine{nullptr, nullptr, nullptr, nullptr};

// Indexed by sub-page number, so the entries must keep the order of the tabs in subPages and of
// the Seite constants compared in buildPage and AdvPageControl2Change. Only Arbeitszeit
// Detailliert has a sums grid, and the Resturlaub entry has no report, filter or report buttons,
// only its spreadsheet export. queryArbeitszeitSummen backs two grids, which is why one dataset
// name can own several models.
const Seite kSeiten[10] = {
    {{"wwDBGrid13", "queryArbeitszeitNachFehlart",
      "Personalnummer, Nachname, Vorname, Tage, ADBrutto, PauseDauer, UnterbrechungDauer, ADNetto, Zuschlag25, "
      "Zuschlag50, ADN2, Fehlart, Stundenlohn, aktiv, Mitarbeiterkreis, Zeitarbeiter, Stundensatz, "
      "Betriebszugehörigkeit, Zahl_der_Kinder, FaktorUG, VL, Sachbezüge, Grundvergütung, Arbeitskleidung, "
      "Vorschuß_Auszahlung, Vorschuß_Abzug, Urlaubszulage, Monatsgrundentgelt, Weihnachtsgeld, Gratifikation, "
      "Pensionskasse, PensionskasseAG, enthalteneFreitage, ADN3",
      "ZQTSteuerberater"},
     kKeine, "ZQTSteuerberater",
     "queryArbeitszeitNachFehlart,queryArbeitszeitSummen,queryUrlaubzuschlag,queryUrlaubsgeld,queryResturlaubBis,"
     "queryUeberstd0,queryUeberStd1,queryUeberStd2,queryUeberStd1a",
     true, {"SpeedButton46", "SpeedButton47", "SpeedButton48", "SpeedButton49"}, "SpeedButton50",
     "ZQTSteuerberater.xls", "AdvToolBarButton49"},
    {{"wwDBGrid11", "queryArbeitszeitSummen",
      "Personalnummer, Nachname, Vorname, Tage, ADBrutto, PauseDauer, UnterbrechungDauer, ADNetto, Zuschlag25, "
      "Zuschlag50, ADN2, Regelueberstunden, Lohn, RegelueberstundenBetrag, RegelueberstundenMax, RestUeberstunden, "
      "Stundenlohn, UeberstundenSaldoVortrag, Ueberstundenverguetung, Ueberstundenzuschlag, UeberstundenEndsaldo, "
      "UeberstundenGutschrift, UeberstundenAuszahlung, UeberstundenFreizeit, UeberstundenVerrechnung, "
      "Zuschlag25NachVerrechnung, ADN3, RegelueberstundenNEU, RegelueberstundenMaxNeu, RestUeberstundenNeu",
      "ZQTArbeitszeitKomprimiert"},
     kKeine, "ZQTArbeitszeitKomprimiert", "-,queryArbeitszeitSummen", false,
     {"SpeedButton41", "SpeedButton42", "SpeedButton43", "SpeedButton44"}, "SpeedButton45",
     "ZQTArbeitszeitKomprimiert.xls", "AdvToolBarButton50"},
    {{"wwDBGrid12", "queryArbeitszeitDetailliert",
      "Personalnummer, Nachname, Vorname, Fehlart, Tage, Wochentag, Datum, Arbeitsbeginn, Arbeitsende, ABR, AER, "
      "ADBrutto, Mittagspause, PauseDauer, UnterbrechungDauer, ADNetto, Zuschlag25, Zuschlag50, ADN2, enthFreitage, "
      "Mitarbeiterkreis, Zeitarbeiter, aktiv",
      "ZQTArbeitszeitDetailliert"},
     {"wwDBGrid10", "queryArbeitszeitSummen",
      "Personalnummer, Nachname, Vorname, Tage, ADBrutto, PauseDauer, UnterbrechungDauer, ADNetto, Zuschlag25, "
      "Zuschlag50, ADN2",
      "ZQTArbeitszeitSummen"},
     "ZQTArbeitszeitDetailliert",
     "queryArbeitszeitDetailliert,queryArbeitszeitSummen,-,-,queryResturlaubBis,queryUeberstd0,queryUeberStd1,"
     "queryUeberStd2,queryUeberStd1a",
     true, {"SpeedButton36", "SpeedButton37", "SpeedButton38", "SpeedButton39"}, "SpeedButton40",
     "ZQTArbeitszeitDetailliert.xls", "AdvToolBarButton51"},
    {{"wwDBGrid9", "queryFehlzeitenKomprimiert", "Personalnummer, Nachname, Vorname, Fehlart, Tage, EnthalteneFreitage",
      "ZQTFehlzeitenKomprimiert"},
     kKeine, "ZQTFehlzeitenKomprimiert", "queryFehlzeitenKomprimiert", false,
     {"SpeedButton31", "SpeedButton32", "SpeedButton33", "SpeedButton34"}, "SpeedButton35",
     "ListeFehlzeitenKomprimiert.xls", "AdvToolBarButton52"},
    {{"wwDBGrid8", "queryFehlzeitenDetailliert",
      "Personalnummer, Nachname, Vorname, Datumvon, Datumbis, Fehlart, Tage, enthFreitage", "ZQTFehlzeitenDetailliert"},
     kKeine, "ZQTFehlzeitenDetailliert", "queryFehlzeitenDetailliert", false,
     {"SpeedButton26", "SpeedButton27", "SpeedButton28", "SpeedButton29"}, "SpeedButton30",
     "ListeFehlzeitenDetailliert.xls", "AdvToolBarButton53"},
    {{"wwDBGrid5", "queryStundenlohn",
      "Personalnummer, Nachname, Vorname, Stundenlohn, StundensatzIntern, VL, aktiv, Mitarbeiterkreis, Zeitarbeiter",
      "ZQTStundenlohn"},
     kKeine, "ZQTStundenlohn", "queryStundenlohn", false,
     {"SpeedButton11", "SpeedButton12", "SpeedButton13", "SpeedButton14"}, "SpeedButton15", "ListeStundenlohn.xls",
     "AdvToolBarButton54"},
    {{"wwDBGrid4", "queryWeihnachtsgeld",
      "Personalnummer, Nachname, Vorname, Eintrittsdatum, Betriebszugehörigkeit, Stundenlohn, Monatsgrundentgelt, "
      "Weihnachtsgeld, Gratifikation, Mitarbeiterkreis, Austrittsdatum, Stundensatz, Zeitarbeiter, VL, Sachbezüge, "
      "Grundvergütung, Arbeitskleidung, Vorschuß_Auszahlung, Vorschuß_Abzug, aktiv, Urlaubszulage",
      "ZQTWeihnachtsgeld"},
     kKeine, "ZQTWeihnachtsgeld", "queryWeihnachtsgeld", false,
     {"SpeedButton2", "SpeedButton7", "SpeedButton8", "SpeedButton9"}, "SpeedButton10", "ListeWeihnachtsgeld.xls",
     "AdvToolBarButton55"},
    {{"wwDBGrid2", "queryResturlaubBis", "aktiv, Nachname, Personalnummer, SummevonAbzugUrlaubTage", nullptr},
     kKeine, nullptr, "", false, {nullptr, nullptr, nullptr, nullptr}, "SpeedButton1", "ListeResturlaubBis.xls",
     nullptr},
    {{"wwDBGrid6", "querySamstage", "Personalnummer, Nachname, Vorname, Datum, Wochentag", "ZQTSamstage"},
     kKeine, "ZQTSamstage", "querySamstage", false,
     {"SpeedButton16", "SpeedButton17", "SpeedButton18", "SpeedButton19"}, "SpeedButton20", "ListeSamstage.xls",
     "AdvToolBarButton56"},
    {{"wwDBGrid7", "queryUeberstunden", "Personalnummer, Nachname, Vorname, Datum, Wochentag, Zuschlag25, Zuschlag50",
      "ZQTUeberstunden"},
     kKeine, "ZQTUeberstunden", "queryUeberstunden", false,
     {"SpeedButton21", "SpeedButton22", "SpeedButton23", "SpeedButton24"}, "SpeedButton25", "ListeUeberstunden.xls",
     "AdvToolBarButton57"},
};

} // namespace

// The window is the QObject parent, so this object lives as long as the window.
Personalauswertungen::Personalauswertungen(QWidget *window, QTabWidget *subPages, const QSqlDatabase &db,
                                           std::function<Auswahl()> auswahl)
    : QObject(window), m_window(window), m_auswahl(std::move(auswahl)), m_subPages(subPages), m_eval(db) {
    // Called after the evaluation refills a dataset: every model filed under that name reloads,
    // e.g. both wwDBGrid11 and the sums grid wwDBGrid10 for queryArbeitszeitSummen.
    m_eval.setRefilled([this](const QString &name) {
        for (ReportDataModel *m : m_models.values(name))
            m->reload();
    });
    // subPages must already hold ten pages, each with a QVBoxLayout, since buildPage takes them by
    // index and casts their layout without a check.
    for (int i = 0; i < 10; ++i)
        buildPage(i);
}

void Personalauswertungen::setDatabase(const QSqlDatabase &db) {
    m_eval.setDatabase(db);
}

// An unknown name gives nullptr, which selectFirst and the before-run hook both tolerate.
DBGrid *Personalauswertungen::grid(const QString &name) const {
    return m_grids.value(name);
}

DBGrid *Personalauswertungen::makeGrid(QWidget *parent, const char *name, const char *dataset, const char *columns,
                                       const char *section) {
    // The model is parented to this object and filed under its dataset name, so the refill
    // callback can reach it.
    auto *model = new ReportDataModel(m_eval.dataset(QLatin1String(dataset)), this);
    // Formats go only to the fields the dataset reports when the grid is built, chosen by the
    // lower-cased name.
    for (const QString &f : model->data()->fieldNames())
        if (const QString fmt = formate().value(f.toLower()); !fmt.isEmpty())
            model->setFormat(f, fmt);
    m_models.insert(QLatin1String(dataset), model);
    auto *g = new DBGrid(parent, QLatin1String(name));
    g->setSourceModel(model);
    GridColumns cols;
    // Column order follows the list string; each width comes from breite.
    for (const QString &c : felder(columns)) {
        GridColumn gc;
        gc.field = c;
        gc.width = breite(c);
        cols << gc;
    }
    g->setDesignColumns(cols);
    // One whole row at a time and no editing, which keeps currentSourceRow meaningful for
    // followRow and the before-run hook.
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without a section the grid keeps its default layout section.
    if (section)
        g->setIniSection(QLatin1String(section));
    // Filed by object name for grid(), selectFirst and the before-run hook.
    m_grids.insert(QLatin1String(name), g);
    return g;
}

// Lays out sub-page index from kSeiten[index]: a toolbar row on top, the grid or a splitter below.
// The page's layout must be a QVBoxLayout, as static_cast does not check it.
void Personalauswertungen::buildPage(int index) {
    QWidget *page = m_subPages->widget(index);
    auto *v = static_cast<QVBoxLayout *>(page->layout());
    v->setContentsMargins(2, 2, 2, 2);
    const Seite &s = kSeiten[index];

    // A page without a report gets an empty report name; its report actions are hidden further
    // down.
    auto *bar = new ReportBar(page, s.bericht ? QLatin1String(s.bericht) : QString());
    // Bars are named AdvToolBar10 to AdvToolBar19 by page index.
    bar->setObjectName(QStringLiteral("AdvToolBar%1").arg(index + 10));
    m_bars.insert(index, bar);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    v->addLayout(top);

    // Unpacks a Raster for the member makeGrid; the lambda's own name shadows that member, hence
    // this->.
    const auto makeGrid = [this](QWidget *parent, const Raster &r) {
        return this->makeGrid(parent, r.name, r.daten, r.spalten, r.abschnitt);
    };
    DBGrid *g = nullptr;
    // The sums grid is made first so the splitter shows it on top; stretch factors 1 and 4 give it
    // about a fifth of the height, never under 60 pixels.
    if (s.summen.name) {
        // The sums above the page's grid.
        auto *split = new QSplitter(Qt::Vertical, page);
        DBGrid *sums = makeGrid(split, s.summen);
        g = makeGrid(split, s.raster);
        split->addWidget(sums);
        split->addWidget(g);
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 4);
        sums->setMinimumHeight(60);
        v->addWidget(split, 1);
    } else {
        g = makeGrid(page, s.raster);
        v->addWidget(g, 1);
    }
    // The figures of the current row follow the grid (Steuerberater, Arbeitszeit Detailliert).
    if (index == SeiteSteuerberater || index == SeiteArbeitszeitDetailliert)
        followRow(g, index == SeiteSteuerberater);
    // The picker first shows today; AdvPageControl2Change later sets it to the end of the window's
    // period.
    if (index == SeiteResturlaub) {
        m_urlaubBis = new DateInput(page);
        m_urlaubBis->setObjectName(QStringLiteral("pickdatumurlaubbis"));
        m_urlaubBis->setEmptyAllowed(false);
        m_urlaubBis->setCaption(QStringLiteral("Datum bis"));
        m_urlaubBis->setDate(Clock::today());
        auto *abrufen = new QPushButton(QStringLiteral("Daten abrufen"), page);
        abrufen->setObjectName(QStringLiteral("Button1"));
        connect(abrufen, &QPushButton::clicked, this, &Personalauswertungen::Button1Click);
        top->addWidget(new QLabel(QStringLiteral("Datum bis"), page));
        top->addWidget(m_urlaubBis);
        top->addWidget(abrufen);
    }

    // Record steps and filter of the sub-page's grid.
    addRecordSteps(bar, g, QStringLiteral("btnAusw%1").arg(index));
    // Only pages with a filter button name get the Filter action; the grid is the connection's
    // context, so the connection ends with the grid.
    if (s.filter) {
        QAction *f = bar->addAction(QStringLiteral("Filter"));
        f->setObjectName(QLatin1String(s.filter));
        f->setToolTip(QStringLiteral("Filter"));
        connect(f, &QAction::triggered, g, [g] { TGF::wwgridfilter(g); });
    }
    if (s.bericht) {
        // The four button names map in order onto design, preview, print and PDF.
        QAction *acts[4] = {bar->actDesign, bar->actPreview, bar->actPrint, bar->actPdf};
        for (int i = 0; i < 4; ++i)
            acts[i]->setObjectName(QLatin1String(s.knoepfe[i]));
        // "-" becomes a null dataset so the names after it keep their list positions:
        // "-,queryArbeitszeitSummen" yields an empty first entry and the sums second.
        const QStringList namen = QString::fromLatin1(s.daten).split(u',');
        // The list is rebuilt on each run, looking every dataset up in the evaluation at that
        // moment.
        bar->setDatasets([this, namen] {
            QList<Report::DataSetPtr> l;
            for (const QString &n : namen)
                l << (n == u"-" ? Report::DataSetPtr() : Report::DataSetPtr(m_eval.dataset(n)));
            return l;
        });
        // The report starts on the window's rows; a run through the master returns there.
        bar->setBeforeRun([this] {
            // Both masters are moved on a report run of any page, a grid without current row (-1)
            // being clamped to row 0 and a grid not built skipped. Returning true lets the run go
            // on.
            const std::pair<const char *, const char *> masters[] = {
                {"queryArbeitszeitNachFehlart", "wwDBGrid13"}, {"queryArbeitszeitDetailliert", "wwDBGrid12"}};
            for (const auto &[ds, grid] : masters)
                if (DBGrid *m = m_grids.value(QLatin1String(grid)))
                    m_eval.dataset(QLatin1String(ds))->setCurrentRow(qMax(0, m->currentSourceRow()));
            return true;
        });
        // The period of the evaluation shown; the large payroll reports take slot 12.
        bar->setRunSetup([this, slot12 = s.slot12](TGF::Berichtslauf &lauf) {
            // The period comes from the evaluation object's auswahl(), not from the window's
            // pickers.
            lauf.variable01 = m_eval.auswahl().von.toString(QStringLiteral("dd.MM.yyyy"));
            lauf.variable02 = m_eval.auswahl().bis.toString(QStringLiteral("dd.MM.yyyy"));
            if (slot12)
                lauf.daten[12] = m_eval.dataset(QStringLiteral("queryUeberStdAusz"));
        });
    } else {
        // Without a report the four report actions stay in the bar but hidden.
        for (QAction *a : {bar->actDesign, bar->actPreview, bar->actPrint, bar->actPdf})
            a->setVisible(false);
    }
    // Every page, Resturlaub included, exports its main grid under the file name from the table.
    bar->setExport(g, QLatin1String(s.datei));
    bar->actExport->setObjectName(QLatin1String(s.export_));
    top->addWidget(bar, 1);
}

// Ties a master grid's current row to the evaluation: the master dataset's current row moves to
// the grid's source row, then the evaluation recomputes the figures depending on it. Changes
// during a run (m_running) and rows below zero are ignored. A Db::Error becomes a message instead
// of leaving the slot.
void Personalauswertungen::followRow(DBGrid *grid, bool nachFehlart) {
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, grid, nachFehlart] {
        if (m_running)
            return;
        const int row = grid->currentSourceRow();
        if (row < 0)
            return;
        const auto ds = m_eval.dataset(nachFehlart ? QStringLiteral("queryArbeitszeitNachFehlart")
                                                   : QStringLiteral("queryArbeitszeitDetailliert"));
        ds->setCurrentRow(row);
        try {
            if (nachFehlart)
                m_eval.nachFehlartGewechselt(row);
            else
                m_eval.detailliertGewechselt(row);
        } catch (const Db::Error &e) {
            Msg::error(m_window, e.message());
        }
    });
}

// A null grid or an empty model does nothing. Setting the current index fires currentRowChanged,
// so the followRow handler recomputes for the first row.
void Personalauswertungen::selectFirst(DBGrid *grid) {
    if (grid && grid->model()->rowCount() > 0)
        grid->setCurrentIndex(grid->model()->index(0, 0));
}

// The choice is read once and used both for the Resturlaub date and for the run. m_running and the
// wait cursor are reset on the error path too, which returns before any first row is selected.
void Personalauswertungen::AdvPageControl2Change(int subPage) {
    const Auswahl a = m_auswahl();
    m_urlaubBis->setDate(a.bis);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_running = true;
    try {
        m_eval.auswerten(subPage, a);
    } catch (const Db::Error &e) {
        m_running = false;
        QApplication::restoreOverrideCursor();
        Msg::error(m_window, e.message());
        return;
    }
    m_running = false;
    QApplication::restoreOverrideCursor();
    // The sub-page's grid stands on its first row; the figures follow that row.
    if (subPage == SeiteSteuerberater)
        selectFirst(m_grids.value(QStringLiteral("wwDBGrid13")));
    else if (subPage == SeiteArbeitszeitDetailliert)
        selectFirst(m_grids.value(QStringLiteral("wwDBGrid12")));
}

// Fetches the remaining vacation up to the Resturlaub picker's date; the cursor is restored before
// an error message is shown.
void Personalauswertungen::Button1Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_eval.resturlaubAbrufen(m_urlaubBis->date());
    } catch (const Db::Error &e) {
        QApplication::restoreOverrideCursor();
        Msg::error(m_window, e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
}
