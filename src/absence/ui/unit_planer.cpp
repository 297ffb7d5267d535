/*
 * Shows a planning window: pick a period and a Mitarbeiterkreis at the top, compose the circle's
 * members in the middle, and see their absences at the bottom as a timeline or as an editable
 * list. aktualisieren is the central reload. It re-reads the circle names, stores the period
 * locally, loads the members and candidates, and then calls loadAbsences, which fills m_rows and
 * the planner bars. The list page is built from m_rows only when it is shown. Dragging a bar
 * (moveBar) and editing a list cell (listEdited) both save through Absence and then reload through
 * reloadLater. m_filling keeps programmatic date and model changes from re-entering these
 * handlers, and m_geladen remembers the last loaded circle and period so unchanged input reads
 * nothing.
 */
#include "absence/ui/unit_planer.h"

#include "absence/ui/listenfenster.h"
#include "base/clock.h"
#include "base/session.h"
#include "base/inifile.h"
#include "base/ui/dateinput.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "common/security.h"
#include "common/ui/dbgrid.h"
#include "common/ui/listbuttons.h"
#include "common/ui/reportbar.h"
#include "data/db.h"
#include "data/connectionuser.h"
#include "platform/ui/listmover.h"
#include "platform/ui/timelineplanner.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using Absence::Fehlzeit;

namespace {
// Column names of the list model; their order must match ListColumn and the values list built in
// fillList.
const QStringList kListFields{QStringLiteral("Personalnummer"), QStringLiteral("Nachname"),
                              QStringLiteral("Datumvon"),       QStringLiteral("Datumbis"),
                              QStringLiteral("Ressource"),      QStringLiteral("Fehlart"),
                              QStringLiteral("Bemerkung"),      QStringLiteral("ID")};
// Indices into kListFields; LId holds the absence id that listEdited uses to find the row in
// m_rows, and setDesignColumns names no entry for it.
enum ListColumn { LNr, LNachname, LVon, LBis, LRessource, LFehlart, LBemerkung, LId };
// Object names of the three panels, in splitter order; savePanels and restorePanels also use them
// as ini sections and index them 0 to 2.
const char *const kPanels[] = {"panelkalenderoben", "panelkalendermitte", "panelkalenderunten"};

// The ini file with the stored panel heights, in the program path.
QString panelFile() {
    return QDir(session().programmpfad()).filePath(QStringLiteral("velmopersonal.ini"));
}

// A panel with its caption on a coloured strip.
QWidget *panel(QWidget *parent, const QString &name, const QString &caption, bool whiteCaption) {
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    auto *title = new QLabel(caption, w);
    title->setObjectName(name + QStringLiteral("Titel"));
    // A label paints no background of its own, so without this the Window colour of the palette
    // would not show as a strip.
    title->setAutoFillBackground(true);
    QPalette pal = title->palette();
    // Only the bottom panel passes whiteCaption, giving a dark strip with white text; the others
    // get a light strip with black text.
    pal.setColor(QPalette::Window, whiteCaption ? QColor(0x33, 0x55, 0x88) : QColor(0xDD, 0xE4, 0xEE));
    pal.setColor(QPalette::WindowText, whiteCaption ? Qt::white : Qt::black);
    title->setPalette(pal);
    title->setContentsMargins(6, 3, 6, 3);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    v->addWidget(title);
    return w;
}

// The tooltip falls back to the action's text when no hint is given.
QAction *toolAction(QToolBar *bar, const QString &name, const QString &text, const QString &hint = QString()) {
    QAction *a = bar->addAction(text);
    a->setObjectName(name);
    a->setToolTip(hint.isEmpty() ? text : hint);
    return a;
}
} // namespace

// The window deletes itself on close, so closeEvent is the last place its state is saved.
TPlaner::TPlaner(const QSqlDatabase &db, const QSqlDatabase &local, QWidget *parent)
    : QWidget(parent, Qt::Window), m_db(db), m_local(local) {
    setObjectName(QStringLiteral("Planer"));
    setWindowTitle(QStringLiteral("Planer"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("Splitter"));
    m_splitter->addWidget(buildTop());
    m_splitter->addWidget(buildMiddle());
    m_splitter->addWidget(buildBottom());
    // Index 2 is the bottom panel, so it alone takes extra height when the window grows.
    m_splitter->setStretchFactor(2, 1);
    v->addWidget(m_splitter);
    // Default heights, replaced by restorePanels only when the ini holds all three values.
    m_splitter->setSizes({90, 230, 420});
    setMinimumSize(980, 700);
    resize(1300, 740);
    TGF::translation(this);
    TGF::fitToScreen(this);
    restorePanels();
    // The plan's rows are read again after a reconnect.
    new ConnectionHooks(this, m_db.name(),
                        {{},
                         [this] {
                             // Empties the plan and the cached rows together, so no bar stays that
                             // refers to rows of the lost connection.
                             m_planner->setItems({});
                             m_rows.clear();
                         },
                         [this] {
                             // The plan is re-read only while the window is shown.
                             if (isVisible())
                                 aktualisieren();
                         }});
}

QWidget *TPlaner::buildTop() {
    QWidget *p = panel(this, QLatin1String(kPanels[0]),
                       QStringLiteral("Zeitraumeinstellung und Mitarbeiterkreisauswahl"), false);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Planung anzeigen von:"), p));
    // Both date fields refuse an empty value, so zeitraum() is built from two dates.
    const auto dateEdit = [p](const QString &name) {
        auto *e = new DateInput(p);
        e->setObjectName(name);
        e->setEmptyAllowed(false);
        return e;
    };
    m_von = dateEdit(QStringLiteral("DatumBeginn"));
    m_bis = dateEdit(QStringLiteral("DatumEnde"));
    row->addWidget(m_von);
    row->addWidget(new QLabel(QStringLiteral("bis:"), p));
    row->addWidget(m_bis);
    // Two arrow buttons: dir -1 shifts the period one week back, +1 one week forward, both through
    // wocheSchritt.
    for (int dir : {-1, 1}) {
        auto *b = new QToolButton(p);
        b->setObjectName(dir < 0 ? QStringLiteral("UpDownZurueck") : QStringLiteral("UpDownVor"));
        b->setArrowType(dir < 0 ? Qt::LeftArrow : Qt::RightArrow);
        b->setToolTip(QStringLiteral("eine Woche vor oder zurück"));
        connect(b, &QToolButton::clicked, this, [this, dir] { wocheSchritt(dir); });
        row->addWidget(b);
    }
    // A date picked from the calendar or typed and confirmed refreshes the plan; leaving
    // the field without a change (also when the window closes) reads nothing.
    for (DateInput *e : {m_von, m_bis}) {
        connect(e, &DateInput::editingFinished, this, [this] {
            // Guards against setDate calls in showEvent, wocheSchritt and aktualisieren, which
            // would otherwise start a second reload.
            if (!m_filling)
                aktualisierenWennGeaendert();
        });
    }
    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("Mitarbeiterkreis:"), p));
    m_kreise = new QComboBox(p);
    m_kreise->setObjectName(QStringLiteral("DBLookupComboBox1"));
    m_kreise->setMinimumWidth(180);
    // activated fires only on a user's choice, so the setCurrentIndex in loadKreise does not
    // trigger a reload.
    connect(m_kreise, &QComboBox::activated, this, [this] { aktualisierenWennGeaendert(); });
    row->addWidget(m_kreise);
    m_kreisName = new QLabel(p);
    m_kreisName->setObjectName(QStringLiteral("lblKreis"));
    QFont f = m_kreisName->font();
    f.setBold(true);
    m_kreisName->setFont(f);
    row->addWidget(m_kreisName);
    row->addStretch(1);
    // panel() gave p a QVBoxLayout, so the cast holds.
    static_cast<QVBoxLayout *>(p->layout())->addLayout(row);

    auto *bar = new QToolBar(p);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(toolAction(bar, QStringLiteral("btnSchliessen"), QStringLiteral("Fenster schliessen")),
            &QAction::triggered, this, &QWidget::close);
    connect(toolAction(bar, QStringLiteral("btnDrucken"), QStringLiteral("Layout drucken")), &QAction::triggered,
            this, &TPlaner::drucken);
    connect(toolAction(bar, QStringLiteral("btnHtml"), QStringLiteral("html-Datei"),
                       QStringLiteral("als html-Datei speichern und im Browser anzeigen")),
            &QAction::triggered, this, &TPlaner::htmlDatei);
    connect(toolAction(bar, QStringLiteral("btnAktualisieren"), QStringLiteral("aktualisieren")),
            &QAction::triggered, this, &TPlaner::aktualisieren);
    connect(toolAction(bar, QStringLiteral("btnNeuerKreis"), QStringLiteral("Neuer Mitarbeiter-Kreis")),
            &QAction::triggered, this, &TPlaner::neuerKreis);
    connect(toolAction(bar, QStringLiteral("btnKreisLoeschen"), QStringLiteral("MA-Kreis löschen"),
                       QStringLiteral("Diesen Mitarbeiterkreis entfernen")),
            &QAction::triggered, this, &TPlaner::kreisLoeschen);
    p->layout()->addWidget(bar);
    return p;
}

QWidget *TPlaner::buildMiddle() {
    QWidget *p = panel(this, QLatin1String(kPanels[1]),
                       QStringLiteral("Hier definieren Sie die Personalzusammenstellung für Ihre Mitarbeiterkreise "),
                       false);
    auto *body = new QHBoxLayout;
    // Five columns; mitgliederSpeichern reads column 1 as the surname and column 2 as the first
    // name, so this order must stay.
    m_mover = new ListMover({QStringLiteral("Nummer"), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                             QStringLiteral("Abteilung"), QStringLiteral("Arbeitsgruppe")},
                            p);
    m_mover->setObjectName(QStringLiteral("ListMover1"));
    m_mover->setCandidateTitle(QStringLiteral("Mitarbeiterauswahl für Zusammenstellung (ohne Ausgeschiedene)"));
    m_mover->setChosenTitle(QStringLiteral("Mitarbeiter in diesem Kreis:"));
    body->addWidget(m_mover, 1);
    auto *side = new QVBoxLayout;
    m_kreisName2 = new QLabel(p);
    m_kreisName2->setObjectName(QStringLiteral("lblKreisMitte"));
    QFont f = m_kreisName2->font();
    f.setBold(true);
    m_kreisName2->setFont(f);
    side->addWidget(m_kreisName2);
    auto *hint = new QLabel(QStringLiteral("markierte Mitarbeiter mit Pfeil [>] oder alle MA mit [>>] in Liste rechts "
                                           "übernehmen (auch Drag&Drop möglich)"),
                            p);
    hint->setWordWrap(true);
    side->addWidget(hint);
    side->addStretch(1);
    auto *done = new QLabel(QStringLiteral("Wenn Übernahme beendet [Speichern]>"), p);
    done->setObjectName(QStringLiteral("lblUebernahme"));
    done->setWordWrap(true);
    // Never squeezed below its text: the dots of "Ü" stay on screen.
    hint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    done->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    side->addWidget(done);
    auto *save = new QPushButton(QStringLiteral("SPEICHERN / ÜBERNEHMEN"), p);
    save->setObjectName(QStringLiteral("btnSpeichern"));
    save->setToolTip(QStringLiteral("klicken Sie hier um die Anzeige zu aktualisieren"));
    connect(save, &QPushButton::clicked, this, &TPlaner::mitgliederSpeichern);
    side->addWidget(save);
    auto *sideW = new QWidget(p);
    sideW->setLayout(side);
    // A fixed width keeps the hint texts wrapping the same way; the mover takes the rest of the
    // width through its stretch of 1.
    sideW->setFixedWidth(230);
    body->addWidget(sideW);
    static_cast<QVBoxLayout *>(p->layout())->addLayout(body, 1);
    return p;
}

QWidget *TPlaner::buildBottom() {
    QWidget *p = panel(this, QLatin1String(kPanels[2]), QStringLiteral("Planungsübersicht"), true);
    m_tabs = new QTabWidget(p);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_planner = new TimelinePlanner(m_tabs);
    m_planner->setObjectName(QStringLiteral("DBPeriodPlanner1"));
    // Returning false refuses the drag; moveBar also refuses unknown ids and rows outside
    // m_members.
    m_planner->setMoveHandler([this](const Planner::Item &item, int row, const QDate &s, const QDate &e) {
        return moveBar(item, row, s, e);
    });
    // Shown when a drag is refused; loadAbsences makes the planner read-only for users without the
    // absence right.
    connect(m_planner, &TimelinePlanner::moveRefused, this,
            [this] { Msg::information(this, Security::absenceRightMessage()); });
    m_tabs->addTab(m_planner, QStringLiteral("Kalenderansicht  "));

    auto *listPage = new QWidget(m_tabs);
    auto *lv = new QVBoxLayout(listPage);
    lv->setContentsMargins(0, 0, 0, 0);
    m_reportBar = new ReportBar(listPage, QStringLiteral("Planungsliste"));
    m_reportBar->setObjectName(QStringLiteral("ToolBar2"));
    lv->addWidget(m_reportBar);
    // An empty first model that fillList replaces on each fill.
    m_model = new QStandardItemModel(0, int(kListFields.size()), this);
    m_model->setHorizontalHeaderLabels(kListFields);
    m_grid = new DBGrid(listPage, QStringLiteral("wwDBGrid1"));
    m_grid->setSourceModel(m_model);
    m_grid->setDesignColumns({{kListFields.at(LNr), 70, QStringLiteral("Nummer"), true},
                              {kListFields.at(LNachname), 140, QString(), true},
                              {kListFields.at(LVon), 95, QStringLiteral("Datum von"), false},
                              {kListFields.at(LBis), 95, QStringLiteral("Datum bis"), false},
                              {kListFields.at(LRessource), 70, QStringLiteral("Zeile"), true},
                              {kListFields.at(LFehlart), 140, QString(), true},
                              {kListFields.at(LBemerkung), 260, QString(), false}});
    AbsenceUi::styleGrid(m_grid, true);
    lv->addWidget(m_grid, 1);
    m_reportBar->setDatabase(m_db);
    // A report taken while the calendar tab is open would otherwise print a stale list, so a stale
    // list is filled first.
    m_reportBar->setDatasets([this] {
        if (m_listStale)
            fillList();
        return QList<Report::DataSetPtr>{Report::fromModel(m_grid->model(), QStringLiteral("tablefehlzeitenliste"))};
    });
    m_reportBar->setExport(m_grid, QStringLiteral("Planungsliste.xls"));
    addRecordSteps(m_reportBar, m_grid, QStringLiteral("btn"));
    m_tabs->addTab(listPage, QStringLiteral("Listenansicht  "));
    // Page 1 is the list tab; the list is built from m_rows the first time it is shown after each
    // loadAbsences.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1 && m_listStale)
            fillList();
    });
    p->layout()->addWidget(m_tabs);
    return p;
}

QString TPlaner::kreis() const {
    // Empty when the combo has no current entry, for example after kreisLoeschen or when no circle
    // exists; callers treat that as "no members, no absences".
    return m_kreise->currentText();
}

Absence::Zeitraum TPlaner::zeitraum() const {
    return {m_von->date(), m_bis->date()};
}

// Always returns false, so callers can end with return fail(...).
bool TPlaner::fail(const QString &what, const QString &message) {
    Msg::error(this, what + QStringLiteral("\n\n") + message);
    return false;
}

// Keeps the circle selected by name across a re-read; a name no longer in the list falls back to
// the first entry, or to index -1 when the list is empty. Example: choose "Lager" with names
// ["Alle", "Büro"] selects "Alle".
void TPlaner::loadKreise(const QString &choose) {
    const QStringList names = Absence::kreise(m_db);
    m_kreise->clear();
    m_kreise->addItems(names);
    const int i = names.indexOf(choose);
    m_kreise->setCurrentIndex(i >= 0 ? i : (names.isEmpty() ? -1 : 0));
}

void TPlaner::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Runs once per window: later shows keep the dates the user left.
    if (m_shown)
        return;
    m_shown = true;
    m_grid->loadLayout();
    // Set so setting the stored period does not fire editingFinished reloads; the single
    // aktualisieren below then reads the plan.
    m_filling = true;
    try {
        // The period comes from the local database when one is open, otherwise it is derived from
        // today alone; on a read error the fields keep their dates and the plan is still read.
        const Absence::Zeitraum z = m_local.isValid() ? Absence::zeitraumLesen(m_local, Clock::today())
                                                      : Absence::zeitraum({}, {}, Clock::today());
        m_von->setDate(z.von);
        m_bis->setDate(z.bis);
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
    m_filling = false;
    aktualisieren();
}

TPlaner::~TPlaner() {
    // Destroying the children moves the focus and ends editing in the date fields: nothing
    // of this window may run any more.
    m_closing = true;
    // Cuts every child's signal into this window before the children are destroyed, so no lambda
    // runs on a half-destroyed object.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

void TPlaner::aktualisierenWennGeaendert() {
    // Skips the reload when circle and period equal the last successful load; before the first
    // success m_geladen is empty and every call reloads.
    if (m_closing || (m_geladen && *m_geladen == std::make_pair(kreis(), zeitraum())))
        return;
    aktualisieren();
}

void TPlaner::aktualisieren() {
    if (!m_db.isValid() || m_closing)
        return;
    // An inverted period is only warned about; the previous plan and m_geladen stay unchanged.
    if (m_bis->date() < m_von->date()) {
        Msg::warning(this, QStringLiteral("DatumEnde kann nicht kleiner DatumBeginn sein"));
        return;
    }
    m_filling = true;
    try {
        const QString chosen = kreis();
        // Re-reads the circle names, so circles added or deleted elsewhere show up; the user's
        // choice is kept by name.
        loadKreise(chosen);
        m_kreisName->setText(kreis());
        m_kreisName2->setText(kreis());
        if (m_local.isValid())
            Absence::zeitraumSpeichern(m_local, zeitraum());
        // With no circle chosen there are no members, and loadAbsences then reads no absences.
        m_members = kreis().isEmpty() ? QList<Absence::Mitglied>() : Absence::mitglieder(m_db, kreis());
        QList<ListMoverRow> candidates, chosenRows;
        for (const Absence::Mitglied &m : Absence::auswahlPersonal(m_db))
            candidates.append({m.personalnummer, {m.personalnummer, m.nachname, m.vorname, m.abteilung,
                                                  m.arbeitsgruppe}});
        for (const Absence::Mitglied &m : std::as_const(m_members))
            chosenRows.append({m.personalnummer, {m.personalnummer, m.nachname, m.vorname, QString(), QString()}});
        m_mover->setLists(candidates, chosenRows);
        QStringList names;
        for (const Absence::Mitglied &m : std::as_const(m_members))
            names << Absence::anzeigeName(m);
        // Planner row r is m_members.at(r); moveBar and fillList's rowOf rely on this order.
        m_planner->setRows(names);
        m_planner->setPeriod(m_von->date(), m_bis->date());
        loadAbsences();
        // Recorded only after everything above succeeded, so a failed read is retried on the next
        // change.
        m_geladen = std::make_pair(kreis(), zeitraum());
    } catch (const Db::Error &err) {
        fail(QStringLiteral("Die Planung konnte nicht gelesen werden."), err.message());
    }
    m_filling = false;
}

void TPlaner::loadAbsences() {
    // Without the right of the absence form the plan is only read.
    m_planner->setReadOnly(!Security::holdsAbsenceRight());
    m_rows = kreis().isEmpty() ? QList<Fehlzeit>()
                               : Absence::fehlzeiten(m_db, kreis(), m_von->date(), m_bis->date());
    // Bars are built from the rows with their current colours and placed on the member rows.
    m_planner->setItems(Absence::balken(Absence::mitAktuellenFarben(m_db, m_rows), m_members));
    // The list page is filled when it is shown (thousands of rows cost more than the plan).
    m_listStale = true;
    // When the list is on screen it is filled at once, otherwise on the next switch to it.
    if (m_tabs->currentIndex() == 1)
        fillList();
}

void TPlaner::fillList() {
    m_listStale = false;
    // A new model filled before the grid sees it: one reset instead of a signal per row.
    auto *model = new QStandardItemModel(int(m_rows.size()), int(kListFields.size()), this);
    model->setHorizontalHeaderLabels(kListFields);
    // Maps a personnel number to its planner row, shown as "Zeile"; an absence whose number is not
    // among the members gets 0 from QHash::value. Example: members 101 and 205 give {101:0,
    // 205:1}.
    QHash<int, int> rowOf;
    for (int i = 0; i < m_members.size(); ++i)
        rowOf.insert(m_members.at(i).personalnummer, i);
    // Dates are shown as day.month.year with two-digit day and month; the time of day is dropped.
    const auto day = [](const QDateTime &t) { return t.date().toString(QStringLiteral("dd.MM.yyyy")); };
    const bool mayEdit = Security::holdsAbsenceRight();
    for (int r = 0; r < m_rows.size(); ++r) {
        const Fehlzeit &f = m_rows.at(r);
        const QVariantList values{f.personalnummer, f.nachname,  day(f.datumvon), day(f.datumbis),
                                  rowOf.value(f.personalnummer), f.fehlart, f.bemerkung, f.id};
        for (int c = 0; c < values.size(); ++c) {
            auto *it = new QStandardItem;
            it->setData(values.at(c), Qt::EditRole);
            // Only the dates and the remark can be edited, and only with the absence right; the
            // other columns are read-only.
            it->setEditable(mayEdit && (c == LVon || c == LBis || c == LBemerkung));
            model->setItem(r, c, it);
        }
    }
    // Connected after filling, so building the model emits no edits; m_filling still guards later
    // programmatic changes.
    connect(model, &QStandardItemModel::itemChanged, this, [this](QStandardItem *it) {
        if (!m_filling)
            listEdited(it->row(), it->column());
    });
    QStandardItemModel *old = m_model;
    m_model = model;
    m_grid->setSourceModel(model);
    if (old)
        old->deleteLater(); // an edit of the old model may still be on the stack
}

bool TPlaner::moveBar(const Planner::Item &item, int row, const QDate &start, const QDate &end) {
    int i = 0;
    // Linear search by id; an id that is no longer in m_rows refuses the move.
    while (i < m_rows.size() && m_rows.at(i).id != item.key)
        ++i;
    if (i == m_rows.size() || row < 0 || row >= m_members.size())
        return false;
    Fehlzeit f = m_rows.at(i);
    QString msg;
    try {
        // The target row decides the employee, so dragging a bar to another row moves the absence
        // to that person; a non-empty message means the save was refused.
        msg = Absence::savePlannerMove(m_db, f, m_members.at(row).personalnummer, start, end, Clock::now(),
                                       session().anmeldename());
    } catch (const Db::Error &err) {
        return fail(QStringLiteral("Die Fehlzeit konnte nicht gespeichert werden."), err.message());
    }
    if (!msg.isEmpty()) {
        Msg::warning(this, msg);
        if (msg == Db::changedElsewhereMessage())
            QMetaObject::invokeMethod(this, [this] { aktualisieren(); }, Qt::QueuedConnection);
        return false;
    }
    // The cached row takes f as it stands after the save.
    m_rows[i] = f;
    // Names, colours and the list follow once the drag has ended.
    reloadLater();
    return true;
}

void TPlaner::reloadLater() {
    // Queued so loadAbsences, which replaces the planner items and the list model, runs only after
    // the current drag or cell edit has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            try {
                loadAbsences();
            } catch (const Db::Error &err) {
                fail(QStringLiteral("Die Planung konnte nicht gelesen werden."), err.message());
            }
        },
        Qt::QueuedConnection);
}

void TPlaner::listEdited(int row, int column) {
    // The row is a model row; the id in its LId cell finds the absence, so sorting in the grid
    // does not matter here.
    const QVariant id = m_model->item(row, LId)->data(Qt::EditRole);
    int i = 0;
    while (i < m_rows.size() && m_rows.at(i).id != id)
        ++i;
    if (i == m_rows.size())
        return;
    Fehlzeit f = m_rows.at(i);
    const QVariant v = m_model->item(row, column)->data(Qt::EditRole);
    QString msg;
    try {
        if (!Security::holdsAbsenceRight()) {
            msg = Security::absenceRightMessage();
        } else if (column == LBemerkung) {
            f.bemerkung = v.toString();
            msg = Absence::saveFehlzeit(m_db, f, Clock::now(), session().anmeldename());
        } else {
            // The typed text must parse to a valid date; otherwise the date message is shown and
            // nothing is saved.
            const std::optional<QDate> typed = Typed::date(v.toString());
            if (!typed || !typed->isValid()) {
                msg = Typed::dateMessage(v.toString());
            } else {
                // Only the edited end of the period changes; the other date comes from the stored
                // absence, and the employee stays the same.
                const QDate von = column == LVon ? *typed : f.datumvon.date();
                const QDate bis = column == LBis ? *typed : f.datumbis.date();
                msg = Absence::savePlannerMove(m_db, f, f.personalnummer, von, bis, Clock::now(), session().anmeldename());
            }
        }
    } catch (const Db::Error &err) {
        // A database error is shown like a refusal, and m_rows keeps its old value.
        msg = err.message();
    }
    if (!msg.isEmpty())
        Msg::warning(this, msg);
    else
        m_rows[i] = f;
    // The list shows what is stored (a refused edit goes back); the plan follows.
    reloadLater();
}

void TPlaner::wocheSchritt(int richtung) {
    // Absence::wocheSchritt derives the shifted period; the reload below runs without the
    // unchanged-check, because the period changed.
    const Absence::Zeitraum z = Absence::wocheSchritt(zeitraum(), richtung);
    m_filling = true;
    m_von->setDate(z.von);
    m_bis->setDate(z.bis);
    m_filling = false;
    aktualisieren();
}

void TPlaner::neuerKreis() {
    QString name = QStringLiteral("bitte eintragen");
    // The dialog starts with a placeholder name; cancelling or an empty or blank name creates
    // nothing.
    if (!Msg::getText(this, QStringLiteral("Neuen Mitarbeiterkreis anlegen"),
                      QStringLiteral("Bitte geben Sie jetzt einen Namen für Ihre neue Mitarbeiterzusammenstellung ein"),
                      &name) ||
        name.trimmed().isEmpty())
        return;
    try {
        const QString msg = Absence::neuerKreis(m_db, name);
        // A non-empty message means the circle was not created; it is shown and the selection
        // stays.
        if (!msg.isEmpty()) {
            Msg::information(this, msg);
            return;
        }
        // Selects the new circle, which aktualisieren then keeps by name.
        loadKreise(name);
    } catch (const Db::Error &err) {
        fail(QStringLiteral("Der Mitarbeiterkreis konnte nicht angelegt werden."), err.message());
        return;
    }
    aktualisieren();
}

void TPlaner::kreisLoeschen() {
    const QString k = kreis();
    if (k.isEmpty())
        return;
    // The circle named by Absence::alle() cannot be deleted.
    if (k == Absence::alle()) {
        Msg::information(this, Absence::msgAlleNichtLoeschen());
        return;
    }
    // No is the default answer, so Enter keeps the circle.
    if (!Msg::question(this, Absence::frageKreisLoeschen(k), QString(), QMessageBox::No))
        return;
    try {
        Absence::kreisLoeschen(m_db, k);
    } catch (const Db::Error &err) {
        fail(QStringLiteral("Der Mitarbeiterkreis konnte nicht gelöscht werden."), err.message());
        return;
    }
    // The entry is only removed from the combo; plan and member lists are not re-read here and
    // keep showing the deleted circle's data until the next reload.
    m_kreise->removeItem(m_kreise->currentIndex());
    m_kreise->setCurrentIndex(-1);
    m_kreisName->clear();
    m_kreisName2->clear();
}

void TPlaner::mitgliederSpeichern() {
    const QString k = kreis();
    if (k.isEmpty()) {
        Msg::information(this, QStringLiteral("Bitte wählen Sie zuerst einen Mitarbeiterkreis."));
        return;
    }
    QList<Absence::Mitglied> members;
    for (const ListMoverRow &r : m_mover->chosenRows())
        members.append({r.key.toInt(), r.columns.value(1).toString(), r.columns.value(2).toString(), {}, {}});
    try {
        Absence::mitgliederSpeichern(m_db, k, members);
    } catch (const Db::Error &err) {
        fail(QStringLiteral("Die Mitarbeiter des Kreises konnten nicht gespeichert werden; es gilt die bisherige "
                            "Zusammenstellung."),
             err.message());
    }
    // Also runs after a failed save, so the mover shows the stored composition again.
    aktualisieren();
}

bool TPlaner::htmlDatei() {
    QString header;
    try {
        header =
            Absence::kopfzeile(Absence::firmenname(m_db), QStringLiteral("Planungsübersicht"), Clock::now());
    } catch (const Db::Error &) {
        header = Absence::kopfzeile(QString(), QStringLiteral("Planungsübersicht"), Clock::now());
    }
    // The page is built from what the planner currently shows, not from a fresh read.
    const QString page = Planner::timelineHtml(m_planner->layout(), m_planner->rowNames(), m_planner->items(),
                                               {QStringLiteral("Planungsübersicht"), header, 0, {}});
    QString error;
    const QString file = QStringLiteral("planungsuebersicht.html");
    // The file goes into the program path under a fixed name, so each export overwrites the
    // previous one.
    if (!Absence::htmlSchreiben(session().programmpfad(), file, header, page, &error))
        return fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(file), error);
    const QString path = QDir(session().programmpfad()).filePath(file);
    // The path and a text for the case of no browser are passed on for opening the file.
    Msg::openFile(this, path, Absence::htmlOhneBrowser(path));
    return true;
}

void TPlaner::printOn(QPrinter &printer) {
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(windowTitle());
    QPainter p(&printer);
    // The circle's name is appended to the printed title.
    m_planner->print(p, printer, QStringLiteral("Planungsübersicht ") + kreis(), QString());
}

void TPlaner::drucken() {
    // Landscape and the document name are set before the dialog, so it proposes them.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    // The dialog proposes the job name as the file name.
    printer.setDocName(windowTitle());
    QPrintDialog dlg(&printer, this);
    dlg.setWindowTitle(QStringLiteral("Planung drucken"));
    if (dlg.exec() == QDialog::Accepted)
        printOn(printer);
}

void TPlaner::savePanels() const {
    // Each panel's height goes under its own section; sizes.value(i) writes 0 when the splitter
    // has fewer sizes.
    IniFile ini(panelFile());
    const QList<int> sizes = m_splitter->sizes();
    for (int i = 0; i < 3; ++i) {
        ini.writeInteger(QLatin1String(kPanels[i]), QStringLiteral("Hoehe"), sizes.value(i));
    }
}

void TPlaner::restorePanels() {
    const IniFile ini(panelFile());
    QList<int> sizes;
    for (const char *name : kPanels) {
        const int h = ini.readInteger(QLatin1String(name), QStringLiteral("Hoehe"), -1);
        // All or nothing: one missing or out-of-range height keeps all the defaults. Example:
        // stored 100, 250 and nothing gives -1 for the third, so 90/230/420 stay.
        if (h < 0 || h > 5000)
            return; // no stored layout (or a broken one): the default layout
        sizes << h;
    }
    m_splitter->setSizes(sizes);
}

void TPlaner::closeEvent(QCloseEvent *e) {
    // Saves panel heights, grid layout and window geometry on every close; the close is always
    // accepted and WA_DeleteOnClose then destroys the window.
    savePanels();
    m_grid->saveLayout();
    TGF::saveGeometry(this);
    e->accept();
}
