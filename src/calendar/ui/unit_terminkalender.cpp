/*
 * Runs the appointment calendar window, one instance per run, with the day planner page built at
 * once and the month view and list pages built when first chosen. Appointments are cached in
 * m_rows for the span m_loadedFrom to m_loadedTo: ensureLoaded reads or widens it, loadRows drops
 * it so the next refreshViews reads again, and refreshViews expands the rows into items for the
 * planner, the month calendar's marks and the month view. Edits, moves and deletes write to the
 * database and then patch m_rows, or on a refusal drop the cache and reread. m_active, following
 * the shared connection, gates reading and writing.
 */
#include "calendar/ui/unit_terminkalender.h"

#include "base/clock.h"
#include "base/gf.h"
#include "base/ui/dateinput.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "calendar/kalendersync.h"
#include "calendar/ui/unit_velmoplanitemeditor.h"
#include "common/berichte.h"
#include "common/datasetreport.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/gridselectionmenu.h"
#include "common/ui/reportbar.h"
#include "data/connect_upkeep.h"
#include "data/dataset.h"
#include "data/dm2.h"
#include "platform/reportdata.h"
#include "platform/ui/dayplanner.h"
#include "platform/ui/monthcalendar.h"
#include "platform/ui/monthview.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Null until instance() makes the window and again after it is deleted at quit; existing() reads
// it without making one.
QPointer<TTerminkalender> g_instance;

// A named push button; the tooltip is set only when a hint is given.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint = QString()) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}
// A named date field that does not accept an empty date, so the list period and the sync start
// hold a day.
DateInput *datePicker(QWidget *parent, const char *name) {
    auto *d = new DateInput(parent);
    d->setObjectName(QLatin1String(name));
    d->setEmptyAllowed(false);
    return d;
}
} // namespace

// Made on first use with no parent, so it is a top-level window; deleteLater on aboutToQuit frees
// it with the program.
TTerminkalender *TTerminkalender::instance() {
    if (!g_instance) {
        // Its own window with its own taskbar button; it goes with the program.
        g_instance = new TTerminkalender(nullptr);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_instance.data(), &QObject::deleteLater);
    }
    return g_instance;
}

TTerminkalender *TTerminkalender::existing() {
    return g_instance;
}

TTerminkalender::TTerminkalender(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Terminkalender"));
    setWindowTitle(QStringLiteral("Terminkalender"));
    // Closing hides the window and keeps the object, its cache and its controls for the next
    // opening.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Settings come from the settings file with today as the reference day; m_day starts at today
    // too.
    m_settings = Calendar::readSettings(Calendar::settingsFile(), Clock::today());
    m_day = Clock::today();

    auto *lay = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The pages go in empty and are filled after: the day page at once, the month view and
    // the list when their page is first chosen.
    for (const QString &caption :
         {QStringLiteral("Tagesplaner"), QStringLiteral("Monatsansicht"), QStringLiteral("Terminliste")}) {
        // Each page gets an empty layout without margins that the page builders fill.
        auto *page = new QWidget(PageControl1);
        new QVBoxLayout(page);
        page->layout()->setContentsMargins(0, 0, 0, 0);
        PageControl1->addTab(page, caption);
    }
    // The day page is built inside the constructor because the settings controls filled below live
    // on it.
    PageControl1->widget(0)->layout()->addWidget(buildDayPage(PageControl1->widget(0)));
    // Connected after the tabs exist, so adding them calls no pageChosen.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { pageChosen(index); });
    lay->addWidget(PageControl1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *close = button(this, "btnSchliessen", QStringLiteral("Fenster schliessen"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(close);
    lay->addLayout(bottom);

    // The settings in their controls.
    wwCheckBox1->setChecked(m_settings.anzeige);
    (m_settings.captionType == 1 ? RadioGroup1Text : RadioGroup1Zeit)->setChecked(true);
    // The combo lists 1 to 7, so numberOfDays 3 is index 2.
    wwDBComboBox1->setCurrentIndex(m_settings.numberOfDays - 1);
    // zeitraster1 is an index into the grid steps 5, 10, 15, 30 and 60.
    unitgroup->setCurrentIndex(m_settings.zeitraster1);
    wwDBSpinEdit1->setValue(m_settings.zeitraster2);
    wwDBSpinEdit2->setValue(m_settings.zeitraster3);
    pickSYNCTermine->setDate(m_settings.kalSyncTermine);
    // Connected only after the controls hold the stored settings, so filling them wrote nothing
    // back. The day count reacts to activated, so only a user's choice applies it.
    connect(wwCheckBox1, &QCheckBox::toggled, this, [this] { settingsChanged(); });
    connect(RadioGroup1Text, &QRadioButton::toggled, this, [this] { settingsChanged(); });
    connect(wwDBComboBox1, &QComboBox::activated, this, [this] { settingsChanged(); });
    connect(unitgroup, &QComboBox::currentIndexChanged, this, [this] { settingsChanged(); });
    connect(wwDBSpinEdit1, &QSpinBox::valueChanged, this, [this] { settingsChanged(); });
    connect(wwDBSpinEdit2, &QSpinBox::valueChanged, this, [this] { settingsChanged(); });

    TGF::translation(this);
    TGF::keepGridLayouts(this);
    resize(qMax(width(), 1100), qMax(height(), 680));
    // The entries are dropped while the shared connection is closed and read again after.
    new ConnectionHooks(this, QLatin1String(TDM2::kShared),
                        {{},
                         [this] {
                             // m_active false also stops newTermin, the list and synchronisation
                             // until the connection is back.
                             m_active = false;
                             m_rows.clear();
                             refreshViews();
                         },
                         [this] {
                             // The cache is dropped and kalendersettings reads again through
                             // refreshViews, which does so only for a visible window.
                             m_active = true;
                             loadRows();
                             kalendersettings();
                         }});
    // The rows are read when the window is first shown, not while it is made.
    m_active = DM2 && DM2->connected();
    kalendersettings();
}

TTerminkalender::~TTerminkalender() = default;

QSqlDatabase TTerminkalender::db() const {
    // Without the data module the connection is an empty QSqlDatabase.
    return DM2 ? DM2->ADOConnection1() : QSqlDatabase();
}

QWidget *TTerminkalender::buildDayPage(QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *lay = new QHBoxLayout(page);
    DBPlanner1 = new TDayPlanner(page);
    lay->addWidget(DBPlanner1, 1);

    auto *side = new QWidget(page);
    // The side panel has a fixed width, so only the planner grows with the window.
    side->setFixedWidth(370);
    auto *sl = new QVBoxLayout(side);
    sl->setContentsMargins(0, 0, 0, 0);
    MonthCalendar1 = new TMonthCalendar(side);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    sl->addWidget(MonthCalendar1);

    auto *box = new QGroupBox(QStringLiteral("Einstellungen"), side);
    auto *bl = new QGridLayout(box);
    wwCheckBox1 = new QCheckBox(QStringLiteral("Anzeige an Fenstergröße anpassen"), box);
    wwCheckBox1->setObjectName(QStringLiteral("wwCheckBox1"));
    bl->addWidget(wwCheckBox1, 0, 0, 1, 2);
    RadioGroup1Zeit = new QRadioButton(QStringLiteral("hh:mm-hh:mm + ABC..."), box);
    RadioGroup1Zeit->setObjectName(QStringLiteral("RadioGroup1Zeit"));
    RadioGroup1Text = new QRadioButton(QStringLiteral("ABC..."), box);
    RadioGroup1Text->setObjectName(QStringLiteral("RadioGroup1Text"));
    auto *captions = new QHBoxLayout;
    captions->addWidget(new QLabel(QStringLiteral("Beschriftung:"), box));
    captions->addWidget(RadioGroup1Zeit);
    captions->addWidget(RadioGroup1Text);
    captions->addStretch();
    bl->addLayout(captions, 1, 0, 2, 2);
    wwDBComboBox1 = new QComboBox(box);
    wwDBComboBox1->setObjectName(QStringLiteral("wwDBComboBox1"));
    // Items are the texts 1 to 7; settingsChanged turns the chosen text back into the day count.
    for (int d = 1; d <= 7; ++d)
        wwDBComboBox1->addItem(QString::number(d));
    bl->addWidget(new QLabel(QStringLiteral("Anzahl Tage:"), box), 3, 0);
    bl->addWidget(wwDBComboBox1, 3, 1);
    unitgroup = new QComboBox(box);
    unitgroup->setObjectName(QStringLiteral("unitgroup"));
    unitgroup->addItems({QStringLiteral("5 "), QStringLiteral("10 "), QStringLiteral("15 "), QStringLiteral("30 "),
                         QStringLiteral("60 ")});
    bl->addWidget(new QLabel(QStringLiteral("Zeitraster (Minuten):"), box), 4, 0);
    bl->addWidget(unitgroup, 4, 1);
    wwDBSpinEdit1 = new QSpinBox(box);
    wwDBSpinEdit1->setObjectName(QStringLiteral("wwDBSpinEdit1"));
    // Start hour 0 to 22, end hour 1 to 23; kalendersettings uses the start hour as the latest
    // scroll position.
    wwDBSpinEdit1->setRange(0, 22);
    wwDBSpinEdit2 = new QSpinBox(box);
    wwDBSpinEdit2->setObjectName(QStringLiteral("wwDBSpinEdit2"));
    wwDBSpinEdit2->setRange(1, 23);
    bl->addWidget(new QLabel(QStringLiteral("Anzeigestart Stunde:"), box), 5, 0);
    bl->addWidget(wwDBSpinEdit1, 5, 1);
    bl->addWidget(new QLabel(QStringLiteral("Anzeigeende Stunde:"), box), 6, 0);
    bl->addWidget(wwDBSpinEdit2, 6, 1);
    CheckBox2 = new QCheckBox(QStringLiteral("Termine nur für 90 Tage rückwirkend anzeigen"), box);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    // Checked at start: reads then begin no earlier than 90 days before today, both in
    // ensureLoaded and in aktualisieren.
    CheckBox2->setChecked(true);
    bl->addWidget(CheckBox2, 7, 0, 1, 2);
    auto *refresh = button(box, "btnaktualisieren", QStringLiteral("aktualisieren"));
    auto *print = button(box, "btnKalenderDrucken", QStringLiteral("Kalender drucken"));
    bl->addWidget(refresh, 8, 0);
    bl->addWidget(print, 8, 1);
    sl->addWidget(box);

    QWidget *sync = buildSyncBox(side);
    sl->addWidget(sync);
    sl->addStretch();
    lay->addWidget(side);

    // A clicked day shows from that day on without switching pages; paging the month calendar
    // refreshes its marks, and the planner's day steps move m_day by n days.
    connect(MonthCalendar1, &QCalendarWidget::clicked, this, [this](const QDate &d) { showDay(d, false); });
    connect(MonthCalendar1, &QCalendarWidget::currentPageChanged, this, [this] { refreshViews(); });
    connect(DBPlanner1, &TDayPlanner::dayStepped, this, [this](int n) { showDay(m_day.addDays(n), false); });
    // Toggling the 90-day limit rereads everything through aktualisieren, as the refresh button
    // does.
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { aktualisieren(); });
    connect(refresh, &QPushButton::clicked, this, [this] { aktualisieren(); });
    connect(print, &QPushButton::clicked, this, [this] { printCalendar(false); });

    // Dragging or resizing an item in the planner stores through changeTimes, and the planner gets
    // its result.
    DBPlanner1->setChangeHandler(
        [this](const PlannerItem &item, const QDateTime &s, const QDateTime &e) { return changeTimes(item, s, e); });
    // QList::value gives a default item for an index out of range, so the key is then an empty
    // text.
    auto itemKey = [this](int i) { return DBPlanner1->items().value(i).key.toString(); };
    connect(DBPlanner1, &TDayPlanner::itemDoubleClicked, this, [this, itemKey](int i) { editTermin(itemKey(i)); });
    connect(DBPlanner1, &TDayPlanner::gridDoubleClicked, this,
            [this](const QDateTime &s, const QDateTime &e) { newTermin(s, e, true); });
    connect(DBPlanner1, &TDayPlanner::insertPressed, this,
            [this](const QDateTime &s, const QDateTime &e) { newTermin(s, e, true); });
    connect(DBPlanner1, &TDayPlanner::textTyped, this,
            [this](const QString &t, const QDateTime &s, const QDateTime &e) { newTermin(s, e, true, t); });
    connect(DBPlanner1, &TDayPlanner::deletePressed, this, [this, itemKey](int i) { deleteTermin(itemKey(i), true); });
    connect(DBPlanner1, &TDayPlanner::itemContextMenu, this, [this, itemKey](int i, const QPoint &pos) {
        QMenu m(this);
        m.setObjectName(QStringLiteral("PopupMenuItem"));
        const QString uid = itemKey(i);
        m.addAction(QStringLiteral("diesen Termin bearbeiten"), this, [this, uid] { editTermin(uid); });
        QAction *transfer = m.addAction(QStringLiteral("diesen Termin in den Kalenderserver übertragen"), this,
                                        [this, uid] { transferTermin(uid); });
        transfer->setObjectName(QStringLiteral("diesenTermininOutlookbertragen1"));
        // Transfer to the calendar server is disabled while a synchronisation runs.
        transfer->setEnabled(!m_syncing);
        QAction *del = m.addAction(QStringLiteral("diesen Termin löschen"), this, [this, uid] { deleteTermin(uid, true); });
        del->setShortcut(QKeySequence(Qt::Key_Delete));
        m.exec(pos);
    });
    connect(DBPlanner1, &TDayPlanner::gridContextMenu, this,
            [this](const QDateTime &s, const QDateTime &e, const QPoint &pos) {
                QMenu m(this);
                m.setObjectName(QStringLiteral("PopupMenuGrid"));
                m.addAction(QStringLiteral("neuen Termin anlegen"), this, [this, s, e] { newTermin(s, e, true); });
                m.exec(pos);
            });
    connect(DBPlanner1, &TDayPlanner::headerContextMenu, this, [this](const QDate &d, const QPoint &pos) {
        QMenu m(this);
        m.setObjectName(QStringLiteral("PopupMenuHeader"));
        auto [s, e] = DBPlanner1->selection();
        // The planner's selection is used when it lies on the clicked day; otherwise the new
        // appointment starts at 8:00 and lasts one grid step, 8:00 to 8:15 with a 15-minute grid.
        if (s.date() != d) {
            s = QDateTime(d, QTime(8, 0));
            e = s.addSecs(qint64(DBPlanner1->gridMinutes()) * 60);
        }
        m.addAction(QStringLiteral("neuen Termin"), this, [this, s, e] { newTermin(s, e, true); });
        m.exec(pos);
    });
    return page;
}

void TTerminkalender::ensurePage(int index) {
    // Only the month page (1) and the list page (2) are built here, each once: a set pointer means
    // it exists.
    if ((index == 1 && DBPlannerMonthView1) || (index == 2 && wwDBGrid1) || (index != 1 && index != 2))
        return;
    QWidget *page = PageControl1->widget(index);
    QWidget *content = index == 1 ? buildMonthPage(page) : buildListPage(page);
    page->layout()->addWidget(content);
    content->show();
    // The list is also translated and gets its saved column layout once its grid exists.
    if (index == 2) {
        TGF::translation(this); // the list grid's hint and title colour
        wwDBGrid1->loadLayout();
    }
}

void TTerminkalender::pageChosen(int index) {
    ensurePage(index);
    // The month view opens on m_day with caption type 0 and reads its span.
    if (index == 1) {
        DBPlannerMonthView1->setCaptionType(0);
        DBPlannerMonthView1->setSelectedDate(m_day);
        refreshMonthView();
    } else if (index == 2) {
        // Signals are blocked while both dates are set, so the period from yesterday to 30 days
        // ahead is read once by the call below, not once per field. Each choice of the tab resets
        // the period.
        pickDatumvon->blockSignals(true);
        pickDatumbis->blockSignals(true);
        pickDatumvon->setDate(Clock::today().addDays(-1));
        pickDatumbis->setDate(Clock::today().addDays(30));
        pickDatumvon->blockSignals(false);
        pickDatumbis->blockSignals(false);
        kalkterminliste();
    } else {
        refreshViews();
    }
}

QWidget *TTerminkalender::buildMonthPage(QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *lay = new QVBoxLayout(page);
    DBPlannerMonthView1 = new TMonthView(page);
    lay->addWidget(DBPlannerMonthView1, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *print = button(page, "btnMonatDrucken", QStringLiteral("Kalender drucken"));
    row->addWidget(print);
    lay->addLayout(row);
    connect(print, &QPushButton::clicked, this, [this] { printCalendar(true); });
    // A day chosen in the month view becomes m_day for the planner and the month calendar; the tab
    // stays where it is.
    connect(DBPlannerMonthView1, &TMonthView::dayChosen, this, [this](const QDate &d) {
        m_day = d;
        MonthCalendar1->setSelectedDate(d);
        kalendersettings();
    });
    connect(DBPlannerMonthView1, &TMonthView::monthChanged, this, [this] { refreshMonthView(); });
    connect(DBPlannerMonthView1, &TMonthView::itemDoubleClicked, this,
            [this](int i) { editTermin(DBPlannerMonthView1->items().value(i).key.toString()); });
    // A double-clicked day offers a one-hour appointment from 8:00.
    connect(DBPlannerMonthView1, &TMonthView::dayDoubleClicked, this, [this](const QDate &d) {
        const QDateTime s(d, QTime(8, 0));
        newTermin(s, s.addSecs(3600), true);
    });
    return page;
}

QWidget *TTerminkalender::buildListPage(QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *lay = new QVBoxLayout(page);
    // Uses the connection as it is when the page is built; showEvent points it at the current one
    // when the window becomes active again.
    querytermine = new Dataset(db(), QStringLiteral("TermineNeu"), this);
    querytermine->setObjectName(QStringLiteral("querytermine"));
    querytermine->setReadOnly(true); // rows change through the editor
    querytermine->setOrderBy(QStringLiteral("Beginn"));
    wwDBGrid1 = new DBGrid(page, QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setIniSection(QStringLiteral("termineliste3"));

    auto *bar = new ReportBar(page, QStringLiteral("Termine"));
    bar->setObjectName(QStringLiteral("ToolBarListe"));
    bar->setDatabase(db());
    bar->setDatasets([this] {
        // Each report run opens the list with the shown period if it has not been read yet.
        if (!querytermine->isOpen())
            kalkterminliste();
        return QList<Report::DataSetPtr>{
            std::make_shared<DatasetReportData>(querytermine, QStringLiteral("querytermine"))};
    });
    // The report's period is the list's.
    bar->setRunSetup([this](TGF::Berichtslauf &lauf) {
        // Passed as dd.MM.yyyy texts in the run's first two variables.
        lauf.variable01 = pickDatumvon->date().toString(QStringLiteral("dd.MM.yyyy"));
        lauf.variable02 = pickDatumbis->date().toString(QStringLiteral("dd.MM.yyyy"));
    });
    bar->setExport(wwDBGrid1, QStringLiteral("Terminliste.xls"));
    // The period fields, their labels, the fetch action and a separator go in front of the first
    // report action, in this order.
    QAction *first = bar->firstReportAction();
    bar->insertWidget(first, new QLabel(QStringLiteral(" Zeitraum von "), bar));
    pickDatumvon = datePicker(bar, "pickDatumvon");
    bar->insertWidget(first, pickDatumvon);
    bar->insertWidget(first, new QLabel(QStringLiteral(" bis "), bar));
    pickDatumbis = datePicker(bar, "pickDatumbis");
    bar->insertWidget(first, pickDatumbis);
    auto *fetch = new QAction(QStringLiteral("Daten gemäß Einstellungen abrufen"), bar);
    fetch->setObjectName(QStringLiteral("btnabrufen"));
    bar->insertAction(first, fetch);
    bar->insertSeparator(first);
    lay->addWidget(bar);

    // ch is the width of a digit in the grid's font; with 7-pixel digits Beginn is 147 pixels
    // wide.
    const int ch = wwDBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Widths in characters; a date with its time needs its 19 digits and marks.
    wwDBGrid1->setDesignColumns({{QStringLiteral("Beginn"), 21 * ch, QStringLiteral("Beginn")},
                                 {QStringLiteral("Ende"), 21 * ch, QStringLiteral("Ende")},
                                 {QStringLiteral("Betreff"), 45 * ch, QStringLiteral("Betreff")},
                                 {QStringLiteral("TerminNotiz"), 25 * ch, QStringLiteral("Hinweis")},
                                 {QStringLiteral("Personalnummer"), 13 * ch, QStringLiteral("Pers.-Nr.")},
                                 {QStringLiteral("Quelle"), 20 * ch, QStringLiteral("Quelle")},
                                 {QStringLiteral("Ansprechpartner"), 50 * ch, QStringLiteral("Ansprechpartner")}});
    // Selection is kept by UID, and deleting the selected rows goes through deleteSelected.
    auto *selection = new GridSelectionMenu(wwDBGrid1, QStringLiteral("UID"));
    selection->actSelectAll->setText(QStringLiteral("alle auswählen / select all"));
    selection->actClearSelection->setText(QStringLiteral("Auswahl aufheben / Clear selection"));
    selection->addRowAction(QStringLiteral("markierte löschen / delete selected"),
                            [this](const QVariantList &keys) { deleteSelected(keys); });
    lay->addWidget(wwDBGrid1, 1);

    connect(pickDatumvon, &DateInput::dateChanged, this, [this] { kalkterminliste(); });
    connect(pickDatumbis, &DateInput::dateChanged, this, [this] { kalkterminliste(); });
    connect(fetch, &QAction::triggered, this, [this] { kalkterminliste(); });
    connect(wwDBGrid1, &QAbstractItemView::doubleClicked, this, [this] {
        // The list is read again only when editTermin returns true.
        const int row = wwDBGrid1->currentSourceRow();
        if (row >= 0 && editTermin(querytermine->rowValue(row, QStringLiteral("UID")).toString()))
            kalkterminliste();
    });
    return page;
}

void TTerminkalender::showDay(const QDate &day, bool firstPage) {
    // An invalid day is ignored; firstPage also brings the planner page to the front.
    if (!day.isValid())
        return;
    m_day = day;
    MonthCalendar1->setSelectedDate(day);
    if (firstPage)
        PageControl1->setCurrentIndex(0);
    kalendersettings();
}

void TTerminkalender::settingsChanged() {
    // Reads every control, not only the one that changed, then applies the whole set.
    m_settings.anzeige = wwCheckBox1->isChecked();
    m_settings.captionType = RadioGroup1Text->isChecked() ? 1 : 0;
    m_settings.numberOfDays = wwDBComboBox1->currentText().toInt();
    m_settings.zeitraster1 = unitgroup->currentIndex();
    m_settings.zeitraster2 = wwDBSpinEdit1->value();
    m_settings.zeitraster3 = wwDBSpinEdit2->value();
    kalendersettings();
}

void TTerminkalender::kalendersettings() {
    // The planner is set up first, then refreshViews fills it with the occurrences of the new
    // days.
    DBPlanner1->setCaptionType(m_settings.captionType);
    DBPlanner1->setDays(m_day, m_settings.numberOfDays);
    DBPlanner1->setFitToWindow(m_settings.anzeige);
    DBPlanner1->setGridMinutes(Calendar::gridMinutes(m_settings.zeitraster1));
    const auto [first, last] = Calendar::workingRows(m_settings);
    DBPlanner1->setWorkingRows(first, last);
    refreshViews();
    // The first item of the days in view, else the start of the working period.
    QTime top(m_settings.zeitraster2, 0);
    // Only times are compared, so an item on a later day of the view pulls the top up as well.
    // With start hour 8, items at 7:30 and 10:00 scroll to 7:30; an item at 10:00 alone scrolls to
    // 8:00.
    for (const PlannerItem &i : DBPlanner1->items())
        if (!i.inHeader && i.start.date() >= m_day) {
            top = qMin(top, i.start.time());
        }
    DBPlanner1->scrollToTime(top);
    // Tells listeners the caption type now in use.
    emit settingsApplied(m_settings.captionType);
}

std::pair<QDate, QDate> TTerminkalender::neededPeriod() const {
    QDate from = m_day;
    // The planner's span ends exclusive: 3 days from day 10 give day 10 up to, but not including,
    // day 13.
    QDate to = m_day.addDays(m_settings.numberOfDays);
    // The month calendar marks the days of its month and the weeks around it.
    const QDate first(MonthCalendar1->yearShown(), MonthCalendar1->monthShown(), 1);
    from = qMin(from, first.addDays(-7));
    to = qMax(to, first.addMonths(1).addDays(7));
    // The month view's span counts only while its tab is current; its last shown day is made
    // exclusive by adding one day.
    if (PageControl1 && PageControl1->currentIndex() == 1) {
        from = qMin(from, DBPlannerMonthView1->firstShown());
        to = qMax(to, DBPlannerMonthView1->lastShown().addDays(1));
    }
    return {from, to};
}

void TTerminkalender::loadRows() {
    // Reads nothing by itself: an invalid m_loadedFrom makes the next ensureLoaded read the whole
    // needed span.
    m_loadedFrom = {}; // the next refresh reads
}

void TTerminkalender::ensureLoaded(std::pair<QDate, QDate> also) {
    if (!m_active)
        return;
    auto [from, to] = neededPeriod();
    // A valid extra span, as the month view passes, widens what is needed.
    if (also.first.isValid() && also.second.isValid()) {
        from = qMin(from, also.first);
        to = qMax(to, also.second);
    }
    // m_loadedFrom holds the requested start, not the clipped one, so a request inside an earlier
    // one reads nothing even when the 90-day limit cut that read.
    if (m_loadedFrom.isValid() && from >= m_loadedFrom && to <= m_loadedTo)
        return; // a day step inside what is held reads nothing
    // With the limit on, reading starts no earlier than 90 days before today, and an earlier
    // requested day counts as loaded without its rows; when that leaves nothing before to, a first
    // read keeps an empty list.
    const QDate readFrom = CheckBox2->isChecked() ? qMax(from, Clock::today().addDays(-90)) : from;
    try {
        // A period moved to another month reads only its new days.
        if (m_loadedFrom.isValid())
            Calendar::movePeriod(db(), m_rows, m_readFrom, m_loadedTo, readFrom, to);
        else
            m_rows = readFrom < to ? Calendar::periodRows(db(), readFrom, to) : QList<Termine::Termin>();
        // The span is recorded only after a read without error.
        m_loadedFrom = from;
        m_readFrom = readFrom;
        m_loadedTo = to;
    } catch (const Db::Error &e) {
        // After an error the cache counts as not loaded, so the next refresh tries again; m_rows
        // keeps the rows it had.
        m_loadedFrom = {};
        Msg::error(this, QStringLiteral("Die Termine konnten nicht gelesen werden:\n") + e.message());
    }
}

void TTerminkalender::refreshViews() {
    // A hidden window reads and lays out nothing: showing it refreshes.
    if (!isVisible())
        return;
    ensureLoaded();
    // The planner gets the occurrences from midnight of m_day for numberOfDays days.
    const QDateTime from(m_day, QTime(0, 0));
    DBPlanner1->setItems(Calendar::expand(m_rows, from, from.addDays(m_settings.numberOfDays)));
    // The month calendar marks the days with entries.
    const QDate first(MonthCalendar1->yearShown(), MonthCalendar1->monthShown(), 1);
    QMap<QDate, QStringList> days;
    for (const PlannerItem &i : Calendar::expand(m_rows, QDateTime(first.addDays(-7), QTime(0, 0)),
                                                 QDateTime(first.addMonths(1).addDays(7), QTime(0, 0)))) {
        // An item ending exactly at midnight after its start day does not mark the day it ends on:
        // 22:00 to 0:00 marks only its start day, while 22:00 to 2:00 the next day marks both.
        QDate last = i.end.date();
        if (i.end.time() == QTime(0, 0) && last > i.start.date())
            last = last.addDays(-1);
        // Taking the later of last and the start day marks at least the start day.
        for (QDate d = i.start.date(); d <= qMax(last, i.start.date()); d = d.addDays(1))
            days[d].append(i.start.time().toString(QStringLiteral("HH:mm")) + u' ' + i.subject);
    }
    for (QStringList &lines : days)
        lines.sort(); // by time of day, a series' occurrence among the others
    MonthCalendar1->setEvents(days);
    // The month view is refreshed here only while its tab is current; pageChosen does it when the
    // tab is chosen.
    if (PageControl1->currentIndex() == 1)
        refreshMonthView();
}

void TTerminkalender::refreshMonthView() {
    // The month view's own span is passed, so the cache covers it even when it reaches past the
    // other views.
    ensureLoaded({DBPlannerMonthView1->firstShown(), DBPlannerMonthView1->lastShown().addDays(1)});
    const QDateTime from(DBPlannerMonthView1->firstShown(), QTime(0, 0));
    // 42 days are six full weeks from the first shown day.
    DBPlannerMonthView1->setItems(Calendar::expand(m_rows, from, from.addDays(42), true));
}

void TTerminkalender::aktualisieren() {
    // While inactive nothing is read.
    if (!m_active)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The data module is told where the appointments start, 90 days back or a fixed early day,
    // before kalkalletermine works on the database; then the cache is dropped and read again.
    if (DM2)
        DM2->setTermineFrom(CheckBox2->isChecked() ? Clock::today().addDays(-90) : QDate(1900, 1, 1));
    Upkeep::kalkalletermine(db());
    loadRows();
    refreshViews();
    // The list is read again only while its tab is current.
    if (PageControl1->currentIndex() == 2)
        kalkterminliste();
    QApplication::restoreOverrideCursor();
}

// A linear search by UID. The pointer points into m_rows and stays usable only until m_rows gains
// or loses rows.
Termine::Termin *TTerminkalender::rowOf(const QString &uid) {
    for (Termine::Termin &t : m_rows)
        if (t.uid == uid)
            return &t;
    return nullptr;
}

bool TTerminkalender::write(const std::function<void()> &save) {
    // A conflict with another workstation's change and a database error both show a message, drop
    // the cache and redraw, so the views show what the database now holds; the caller gets false.
    try {
        save();
    } catch (const Termine::Conflict &e) {
        Msg::warning(this, e.message());
        loadRows();
        refreshViews();
        return false;
    } catch (const Db::Error &e) {
        Msg::error(this, QStringLiteral("Der Termin konnte nicht gespeichert werden:\n") + e.message());
        loadRows();
        refreshViews();
        return false;
    }
    return true;
}

bool TTerminkalender::store(Termine::Termin &t, bool isNew) {
    // t is passed by reference; what saveTermin leaves in it is what goes into the cache.
    if (!write([&] { Calendar::saveTermin(db(), t, isNew); }))
        return false;
    // An existing cached row is replaced; a new row, or one not read before, is appended.
    if (Termine::Termin *r = rowOf(t.uid))
        *r = t;
    else
        m_rows.append(t);
    refreshViews();
    return true;
}

bool TTerminkalender::changeTimes(const PlannerItem &item, const QDateTime &start, const QDateTime &end) {
    // Only cached rows can be moved.
    Termine::Termin *row = rowOf(item.key.toString());
    if (!row)
        return false;
    if (!item.seriesStart.isValid()) {
        // A single appointment is copied with its new start and end and stored.
        Termine::Termin t = *row;
        t.beginn = start;
        t.ende = end;
        return store(t, false);
    }
    // One occurrence of a series: what moves is asked, and stored as shown.
    const int choice =
        Msg::choose(this, QStringLiteral("Nur diesen Termin oder die ganze Serie verschieben?"),
                    {QStringLiteral("Nur diesen Termin"), QStringLiteral("Ganze Serie"), QStringLiteral("Abbrechen")}, 0);
    // Choice 1 shifts the whole series by how far this occurrence moved and stores the series row.
    if (choice == 1) {
        Termine::Termin t = Calendar::shiftSeries(*row, item.start, item.end, start, end);
        return store(t, false);
    }
    // Cancel, or any other answer, redraws so the item goes back to its stored place.
    if (choice != 0) {
        refreshViews();
        return false;
    }
    // Choice 0 splits the occurrence off: the series row without it and a new single row at the
    // new times, written together by saveDetached.
    Calendar::Detached d = Calendar::detachOccurrence(*row, item.start, start, end);
    if (!write([&] { Calendar::saveDetached(db(), d); }))
        return false;
    *row = d.series;
    // The series was written through row just before, as the append can move m_rows and leave that
    // pointer unusable.
    m_rows.append(d.single);
    refreshViews();
    return true;
}

bool TTerminkalender::editTermin(const QString &uid) {
    // A UID outside the cached span is read from the database and appended; an empty UID back from
    // find means the row no longer exists.
    Termine::Termin *row = rowOf(uid);
    if (!row) {
        // Not in the shown window (the list shows every period): read it.
        Termine::Termin t = Termine::find(db(), uid);
        if (t.uid.isEmpty())
            return false;
        m_rows.append(t);
        row = &m_rows.last();
    }
    // The editor works on a planner item made from the row.
    PlannerItem item = Calendar::toItem(*row);
    // Stored while the editor is open: a save refused because another workstation changed
    // the row keeps what was typed there, and the next OK goes over the row as read again.
    return TVelmoPlanItemEditor::edit(this, item, false, [this, uid](const PlannerItem &typed) {
        // At OK the row is looked up again by UID, since m_rows may have been reread or moved
        // since the editor opened.
        Termine::Termin t;
        if (const Termine::Termin *now = rowOf(uid))
            t = *now;
        else
            t = Termine::find(db(), uid);
        // Deleted meanwhile: what was typed is stored anew under its key.
        const bool gone = t.uid.isEmpty();
        // The UID is set again for the case that find came back empty, then the typed fields go
        // over the row.
        t.uid = uid;
        Calendar::fromItem(typed, t);
        return store(t, gone);
    });
}

bool TTerminkalender::newTermin(const QDateTime &start, const QDateTime &end, bool reminder, const QString &text) {
    if (!m_active)
        return false;
    Termine::Termin t;
    t.beginn = start;
    // An end not after the start becomes one grid step: 9:00 with a 30-minute grid gives 9:00 to
    // 9:30.
    t.ende = end > start ? end : start.addSecs(qint64(DBPlanner1->gridMinutes()) * 60);
    // The reminder flag comes from the caller with the default lead time; typed text starts the
    // note.
    t.alarm = reminder;
    t.alarmBefore = Calendar::kDefaultLead;
    t.notiz = text;
    PlannerItem item = Calendar::toItem(t);
    if (!TVelmoPlanItemEditor::edit(this, item, !text.isEmpty()))
        return false; // a cancelled new appointment is not kept
    // The edited item is written back into t and stored as a new row.
    Calendar::fromItem(item, t);
    return store(t, true);
}

bool TTerminkalender::deleteTermin(const QString &uid, bool ask) {
    // Only cached rows can be deleted; the question names the trimmed subject.
    Termine::Termin *row = rowOf(uid);
    if (!row)
        return false;
    if (ask && !Msg::question(this, QStringLiteral("Den Termin \"%1\" löschen?").arg(row->betreff.trimmed()),
                              QString(), QMessageBox::No))
        return false;
    try {
        // On an error the message is shown and the cache dropped and read again.
        Termine::remove(db(), *row);
    } catch (const Db::Error &e) {
        Msg::warning(this, e.message());
        loadRows();
        refreshViews();
        return false;
    }
    // Every cached row with that UID goes.
    m_rows.removeIf([&uid](const Termine::Termin &t) { return t.uid == uid; });
    refreshViews();
    return true;
}

void TTerminkalender::kalkterminliste() {
    if (!m_active)
        return;
    // Makes sure the list page and its dataset exist before they are used.
    ensurePage(2);
    // From day 5 to day 7 selects Beginn from day 5 at 0:00 up to, but not including, day 8.
    const QDate from = pickDatumvon->date();
    const QDate to = pickDatumbis->date();
    // The last day counts whole.
    querytermine->setWhere(QStringLiteral("Beginn >= ? AND Beginn < ?"),
                           {Db::dateValue(from), Db::dateValue(to.addDays(1))});
    // An open dataset is refreshed with the new condition, a closed one opened.
    try {
        if (querytermine->isOpen())
            querytermine->refresh();
        else
            querytermine->open();
    } catch (const Db::Error &e) {
        Msg::error(this, QStringLiteral("Die Terminliste konnte nicht gelesen werden:\n") + e.message());
        return;
    }
    // The grid is bound to the dataset once, after the first successful read, and then gets its
    // saved layout.
    if (!wwDBGrid1->dataset()) {
        wwDBGrid1->setSourceModel(querytermine->model());
        wwDBGrid1->bindDataset(querytermine);
        wwDBGrid1->loadLayout();
    }
}

void TTerminkalender::deleteSelected(const QVariantList &keys) {
    // Keys are the selected rows' UIDs; no selection does nothing.
    QStringList uids;
    for (const QVariant &k : keys)
        uids << k.toString();
    if (uids.isEmpty())
        return;
    try {
        Termine::removeKeys(db(), uids);
    } catch (const Db::Error &e) {
        Msg::error(this, QStringLiteral("Die Termine konnten nicht gelöscht werden:\n") + e.message());
        return;
    }
    // After the delete the selection is cleared, the rows leave the cache, and both the list and
    // the views are read again.
    wwDBGrid1->clearSelection();
    m_rows.removeIf([&uids](const Termine::Termin &t) { return uids.contains(t.uid); });
    kalkterminliste();
    refreshViews();
}

QString TTerminkalender::printTitle(bool month) const {
    if (month) {
        // The month view's month when that view exists, else the month of m_day; the month name is
        // German.
        const QDate shown = DBPlannerMonthView1 ? QDate(DBPlannerMonthView1->year(), DBPlannerMonthView1->month(), 1)
                                                : QDate(m_day.year(), m_day.month(), 1);
        return QStringLiteral("Terminkalender ") + QLocale(QLocale::German).toString(shown, QStringLiteral("MMMM yyyy"));
    }
    // The day title runs from m_day to the last shown day; with one day both are equal and the
    // title has a single date.
    const QDate last = m_day.addDays(m_settings.numberOfDays - 1);
    const QString f = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("Terminkalender ") + m_day.toString(f) + (last == m_day ? QString() : QStringLiteral(" – ") + last.toString(f));
}

void TTerminkalender::printCalendar(bool month) {
    QPrinter printer(QPrinter::HighResolution);
    // Month in landscape, day in portrait; a cancelled dialog prints nothing.
    printer.setPageOrientation(month ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(windowTitle()); // proposed as the file name
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Kalender drucken"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer, month);
}

void TTerminkalender::printTo(QPrinter &printer, bool month) {
    if (month && !DBPlannerMonthView1) {
        // Its page was never shown: the month of the shown day, as that page would show it.
        ensurePage(1);
        DBPlannerMonthView1->setCaptionType(0);
        DBPlannerMonthView1->setSelectedDate(m_day);
        refreshMonthView();
    }
    // Set again here for a printer that did not come through printCalendar.
    if (month)
        printer.setPageOrientation(QPageLayout::Landscape);
    QPainter p(&printer);
    // Drawn in points of the page: lines and text stay vectors at any resolution.
    const QRectF page = printer.pageLayout().paintRect(QPageLayout::Point);
    // Resolution over 72 makes one painter unit a point: at 600 dpi the scale is 8.33.
    const double scale = printer.resolution() / 72.0;
    p.scale(scale, scale);
    // Sizes in points of the page (the painter counts in them).
    QFont f = p.font();
    f.setPixelSize(8);
    p.setFont(f);
    // The area starts at the painter's origin and has the printable size in points.
    const QRect area(0, 0, int(page.width()), int(page.height()));
    if (month)
        DBPlannerMonthView1->print(p, area);
    else
        DBPlanner1->print(p, area, printTitle(false));
}

void TTerminkalender::saveSettings() {
    // The sync start field is the only setting taken from a control here; the rest were kept
    // current by settingsChanged.
    m_settings.kalSyncTermine = pickSYNCTermine->date();
    Calendar::writeSettings(Calendar::settingsFile(), m_settings);
}

void TTerminkalender::closeEvent(QCloseEvent *e) {
    saveSettings();
    // The list grid's layout is saved only when that page was built.
    if (wwDBGrid1)
        wwDBGrid1->saveLayout();
    TGF::saveGeometry(this);
    // The window is kept for the run: opened again, it reads its period anew.
    loadRows();
    e->accept();
}

void TTerminkalender::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // A window made before the connection was up becomes active on showing; the list dataset is
    // pointed at the current connection and the cache dropped.
    if (!m_active && DM2 && DM2->connected()) {
        m_active = true;
        if (querytermine)
            querytermine->setDatabase(db());
        loadRows();
    }
    // Applies the settings and, now that the window shows, reads and draws.
    kalendersettings();
}

void TTerminkalender::keyPressEvent(QKeyEvent *e) {
    // Return or Enter without Shift moves the focus on, like Tab; with Shift the key goes to the
    // usual handling.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
        focusNextChild();
        return;
    }
    QWidget::keyPressEvent(e);
}

QWidget *TTerminkalender::buildSyncBox(QWidget *parent) {
    auto *sync = new QGroupBox(QStringLiteral("Kalenderserver"), parent);
    sync->setObjectName(QStringLiteral("grpKalenderserver"));
    auto *yl = new QGridLayout(sync);
    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    edtCalDavAdresse = new QLineEdit(sync);
    edtCalDavAdresse->setObjectName(QStringLiteral("edtCalDavAdresse"));
    edtCalDavAdresse->setPlaceholderText(QStringLiteral("https://server/benutzer/kalender/"));
    edtCalDavAdresse->setToolTip(QStringLiteral("Adresse des Kalenders auf dem Kalenderserver (CalDAV)"));
    edtCalDavBenutzer = new QLineEdit(sync);
    edtCalDavBenutzer->setObjectName(QStringLiteral("edtCalDavBenutzer"));
    edtCalDavPasswort = new QLineEdit(sync);
    edtCalDavPasswort->setObjectName(QStringLiteral("edtCalDavPasswort"));
    edtCalDavPasswort->setEchoMode(QLineEdit::Password);
    // Stores the three account fields in the local settings through saveAccount.
    btnCalDavSpeichern = button(sync, "btnCalDavSpeichern", QStringLiteral("speichern"),
                                QStringLiteral("Adresse, Benutzer und Passwort für diesen Arbeitsplatz speichern"));
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(edtCalDavPasswort, 1);
    passwordRow->addWidget(btnCalDavSpeichern);
    form->addRow(QStringLiteral("Adresse:"), edtCalDavAdresse);
    form->addRow(QStringLiteral("Benutzer:"), edtCalDavBenutzer);
    form->addRow(QStringLiteral("Passwort:"), passwordRow);
    btnsynchroni = button(sync, "btnsynchroni", QStringLiteral("Synchronisation"),
                          QStringLiteral("Synchronisation der Termine mit dem Kalenderserver"));
    pickSYNCTermine = datePicker(sync, "pickSYNCTermine");
    pickSYNCTermine->setToolTip(QStringLiteral("Termine ab diesem Tag abgleichen"));
    VrBlinkLed1 = new QLabel(QStringLiteral("●"), sync);
    VrBlinkLed1->setObjectName(QStringLiteral("VrBlinkLed1"));
    ProgressBar1 = new QProgressBar(sync);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The panel keeps its layout whether the bar shows or not.
    QSizePolicy keep = ProgressBar1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ProgressBar1->setSizePolicy(keep);
    ProgressBar1->hide();
    Label91 = new QLabel(sync);
    Label91->setObjectName(QStringLiteral("Label91"));
    Label44 = new QLabel(sync);
    Label44->setObjectName(QStringLiteral("Label44"));
    // Long subjects must not widen the panel.
    Label44->setMinimumWidth(1);
    Label44->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label91->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The closing line names the failures: it wraps instead of being cut at the panel's edge.
    Label91->setWordWrap(true);
    yl->addLayout(form, 0, 0, 1, 4);
    yl->addWidget(new QLabel(QStringLiteral("ab:"), sync), 1, 0);
    yl->addWidget(pickSYNCTermine, 1, 1);
    yl->addWidget(VrBlinkLed1, 1, 2);
    yl->addWidget(btnsynchroni, 1, 3);
    yl->setColumnStretch(3, 1);
    yl->addWidget(ProgressBar1, 2, 0, 1, 4);
    yl->addWidget(Label91, 3, 0, 1, 4);
    yl->addWidget(Label44, 4, 0, 1, 4);
    // The indicator starts in its idle colour.
    setIndicator(QStringLiteral("#A0A0A0"));

    // While a synchronisation runs the indicator switches between two colours every half second.
    m_blink = new QTimer(this);
    m_blink->setInterval(500);
    connect(m_blink, &QTimer::timeout, this, [this] {
        m_blinkOn = !m_blinkOn;
        setIndicator(m_blinkOn ? QStringLiteral("#FFD800") : QStringLiteral("#E00000"));
    });
    connect(btnsynchroni, &QPushButton::clicked, this, [this] { btnsynchroniClick(); });
    connect(btnCalDavSpeichern, &QPushButton::clicked, this, [this] {
        // The status line confirms only a successful save.
        if (saveAccount())
            Label91->setText(QStringLiteral("Zugang gespeichert"));
    });
    loadAccount();
    return sync;
}

void TTerminkalender::setIndicator(const QString &color) {
    VrBlinkLed1->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(color));
}

void TTerminkalender::loadAccount() {
    // Without an open local connection the fields keep what they hold.
    if (!DM2 || !DM2->localconnect().isOpen())
        return;
    try {
        const LocalSettings::Row row = LocalSettings::load(DM2->localconnect());
        edtCalDavAdresse->setText(row.calDavAdresse);
        edtCalDavBenutzer->setText(row.calDavBenutzer);
        edtCalDavPasswort->setText(row.calDavPasswort);
    } catch (const Db::Error &) {
        // No local settings yet: the fields stay empty.
    }
}

bool TTerminkalender::saveAccount() {
    // A non-empty address is checked with an account holding only the URL; an empty one passes and
    // is stored empty. Address and user are trimmed, the password kept as typed.
    const QString address = edtCalDavAdresse->text().trimmed();
    if (!address.isEmpty() && !CalDav::Client::usable(CalDav::Account{QUrl(address), {}, {}})) {
        Msg::warning(this, QStringLiteral("Die Adresse des Kalenderservers muss mit https:// beginnen (http:// nur für "
                                          "einen Server auf diesem Rechner), z. B. https://server/benutzer/kalender/"));
        edtCalDavAdresse->setFocus();
        return false;
    }
    // Returns false without a message when there is no open local connection.
    if (!DM2 || !DM2->localconnect().isOpen())
        return false;
    try {
        // The stored row is loaded first so its other settings are kept, then the three account
        // fields are replaced.
        LocalSettings::Row row = LocalSettings::load(DM2->localconnect());
        row.calDavAdresse = address;
        row.calDavBenutzer = edtCalDavBenutzer->text().trimmed();
        row.calDavPasswort = edtCalDavPasswort->text();
        LocalSettings::save(DM2->localconnect(), row);
    } catch (const Db::Error &e) {
        Msg::error(this, QStringLiteral("Der Zugang zum Kalenderserver konnte nicht gespeichert werden:\n") +
                             e.message());
        return false;
    }
    return true;
}

void TTerminkalender::btnsynchroniClick() {
    // Nothing happens while a run is going or while inactive; an empty address is asked for first.
    if (m_syncing || !m_active)
        return;
    if (edtCalDavAdresse->text().trimmed().isEmpty()) {
        Msg::warning(this, QStringLiteral("Bitte zuerst die Adresse des Kalenders auf dem Kalenderserver eintragen."));
        edtCalDavAdresse->setFocus();
        return;
    }
    // The account is saved first and the client is built from the stored row, so the run uses what
    // was just saved.
    if (!saveAccount())
        return;
    CalDav::Client client(Calendar::Sync::account(LocalSettings::load(DM2->localconnect())));
    // The run writes; the window repaints, but clicks and keys wait until it is done.
    auto repaint = TGF::repaintWithoutInput;
    // Each status text is painted at once.
    auto status = [this, &repaint](const QString &text) {
        Label91->setText(text);
        repaint();
    };

    // The run's state: button off, indicator blinking, wait cursor; synchronising(true) tells
    // listeners a run has begun.
    m_syncing = true;
    btnsynchroni->setEnabled(false);
    m_blink->start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Label91->show();
    Label44->show();
    status(QStringLiteral("Start Kalenderrefresh"));
    emit synchronising(true);
    status(QStringLiteral("Alarme abgeschaltet"));
    DBPlanner1->update();
    status(QStringLiteral("Plannerupdate abeschlossen"));
    status(QStringLiteral("Import von Terminen wird gestartet"));

    // Painting after every item cost more than the item: the bar and the subject are
    // brought up to date a few times a second, as the eye follows them.
    QElapsedTimer sinceShown;
    sinceShown.start();
    QString current;
    Calendar::Sync::Observer o;
    o.status = status;
    // The subject is only remembered; step puts it on screen.
    o.subject = [&current](const QString &s) { current = s.trimmed(); };
    // The bar's range is set and the bar shown whenever the run announces a range.
    o.range = [this, &repaint](int from, int to) {
        ProgressBar1->setRange(0, to);
        ProgressBar1->setValue(from);
        ProgressBar1->show();
        repaint();
    };
    o.step = [this, &repaint, &sinceShown, &current](int i) {
        // Steps less than 250 ms after the last painted one are skipped unless they reach the
        // maximum, so a step at the maximum is painted: 1000 steps in two seconds paint about
        // eight times plus the last.
        if (sinceShown.elapsed() < 250 && i < ProgressBar1->maximum())
            return;
        sinceShown.restart();
        ProgressBar1->setValue(i);
        Label44->setText(current);
        repaint();
    };
    QString failure;
    Calendar::Sync::Result result;
    // A server error shows its own message; a database error gets a prefix.
    try {
        result = Calendar::Sync::run(db(), client, pickSYNCTermine->date(), o);
    } catch (const CalDav::Error &e) {
        failure = e.message();
    } catch (const Db::Error &e) {
        failure = QStringLiteral("Die Termine konnten nicht abgeglichen werden:\n") + e.message();
    }
    // Whatever came in before a failure shows too.
    loadRows();
    refreshViews();
    // The list is reread only while its tab is current.
    if (PageControl1->currentIndex() == 2)
        kalkterminliste();
    // The run's state is undone the same way after a failure and after success.
    ProgressBar1->hide();
    emit synchronising(false);
    QApplication::restoreOverrideCursor();
    Label44->hide();
    m_blink->stop();
    m_syncing = false;
    btnsynchroni->setEnabled(true);
    // On failure the indicator takes the failure colour and the error box follows.
    if (!failure.isEmpty()) {
        setIndicator(QStringLiteral("#E00000"));
        Label91->setText(QStringLiteral("Abgleich abgebrochen"));
        Msg::error(this, failure);
        return;
    }
    Label91->setText(Calendar::Sync::doneText(result));
    setIndicator(QStringLiteral("#00B000"));
    // The next run starts from today; the date reaches the settings file when the window closes.
    pickSYNCTermine->setDate(Clock::today());
}

// Transfers one cached appointment, with the same guards and account saving as a full run.
bool TTerminkalender::transferTermin(const QString &uid) {
    if (m_syncing || !m_active)
        return false;
    Termine::Termin *row = rowOf(uid);
    if (!row)
        return false;
    if (edtCalDavAdresse->text().trimmed().isEmpty()) {
        Msg::warning(this, QStringLiteral("Bitte zuerst die Adresse des Kalenders auf dem Kalenderserver eintragen."));
        return false;
    }
    if (!saveAccount())
        return false;
    CalDav::Client client(Calendar::Sync::account(LocalSettings::load(DM2->localconnect())));
    // A copy goes to the transfer, which takes it by reference; after success the cached row,
    // looked up again by UID, is replaced with it.
    Termine::Termin t = *row;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        Calendar::Sync::transfer(db(), client, t);
    } catch (const CalDav::Error &e) {
        failure = e.message();
    } catch (const Db::Error &e) {
        failure = e.message();
    }
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        Msg::error(this, failure);
        // After a failure the cache is dropped and read again.
        loadRows();
        refreshViews();
        return false;
    }
    if (Termine::Termin *r = rowOf(uid))
        *r = t;
    Msg::information(this, QStringLiteral("Termin in den Kalenderserver übertragen"));
    return true;
}
