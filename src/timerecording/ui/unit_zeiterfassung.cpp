/*
 * A six-page working-time window over its own Dataset objects: one employee's day records and
 * absences, payroll evaluations handed to Personalauswertungen, barcode and break settings,
 * signed-in and protocol scans, and scanned days to evaluate. makeDatasets must run before
 * buildUi, whose grids and binders attach to the datasets. load, run on showing and after a
 * reconnect, opens the settings row, runs upkeep and reads absence types and employees, then
 * AdvPageControl1Change opens the current page's data. m_personalIndex into m_personal is the
 * chosen employee shared by headers, combos and the editing pages' filters; m_showing and
 * m_evaluating mute evaluations while loading and block closing during a run.
 */
#include "timerecording/ui/unit_zeiterfassung.h"

#include "absence/absence_dataset.h"
#include "base/clock.h"
#include "base/session.h"
#include "base/ui/dateinput.h"
#include "base/ui/fieldbinder.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "common/datasetreport.h"
#include "common/ui/berichte_ui.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "data/connect_upkeep.h"
#include "data/dataset.h"
#include "data/datasetsource.h"
#include "data/db.h"
#include "data/dm2.h"
#include "timerecording/arbeitszeit.h"
#include "timerecording/dienstzeit.h"
#include "timerecording/ui/personalauswertungen.h"
#include "timerecording/zeitscan.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace TimeRecording;

namespace {
// Date part given to every time the edit check in setTimeColumns writes, so a time of day is
// stored as a date-time on this one day.
const QDate kTimeBase(1899, 12, 30);

// Time columns of a grid: shown in their format, edited as a time of day and stored
// on the day of the stored form.
void setTimeColumns(DatasetModel *model, const QHash<QString, QString> &formats) {
    // Keys are lowered so fields match in whatever case the dataset spells them.
    QHash<QString, QString> lower;
    for (auto it = formats.cbegin(); it != formats.cend(); ++it)
        lower.insert(it.key().toLower(), it.value());
    // Answers only the display and edit roles of the listed fields and returns an empty QVariant
    // otherwise. Display shows the stored value in the column's format, a null as an empty string;
    // editing gets a QTime, midnight when the stored value is no valid time.
    model->setRoleHook([model, lower](int row, const QString &field, int role) -> QVariant {
        const auto it = lower.constFind(field.toLower());
        if (it == lower.cend() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        const QVariant v = model->dataset()->rowValue(row, field);
        const QTime t = Db::toTime(v);
        if (role == Qt::EditRole)
            return t.isValid() ? QVariant(t) : QVariant(QTime(0, 0));
        return v.isNull() ? QString() : t.toString(*it);
    });
    // Input is accepted as a QTime or as text Typed::time can parse; anything else is refused. An
    // accepted 07:30 is stored as QDateTime(kTimeBase, 07:30). Fields outside the list pass
    // unchecked.
    model->setEditCheck([lower](const QString &field, QVariant &value) {
        if (!lower.contains(field.toLower()))
            return true;
        QTime t = value.toTime();
        if (!t.isValid())
            t = Typed::time(value.toString()).value_or(QTime());
        if (!t.isValid())
            return false;
        value = QDateTime(kTimeBase, t);
        return true;
    });
}

// A lookup cell: an editable list whose chosen text goes to the model, where the
// column's edit check decides whether it is taken.
class LookupDelegate : public GridDelegate {
public:
    // items is a callback, so each new editor lists the entries as they are at that moment.
    LookupDelegate(std::function<QStringList()> items, const char *name, QObject *parent)
        : GridDelegate(parent), m_items(std::move(items)), m_name(QLatin1String(name)) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override {
        auto *c = new QComboBox(parent);
        c->setObjectName(m_name);
        // Editable with NoInsert: typed text is never added to the list, only passed on.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMaxVisibleItems(25);
        c->addItems(m_items());
        return c;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        auto *c = static_cast<QComboBox *>(editor);
        const QString v = index.data(Qt::EditRole).toString();
        // MatchFixedString compares ignoring case. Failing that, the first word of each item is
        // compared, so a stored "12" selects an item "12 Name, Vorname"; with no match the raw
        // text is shown.
        int i = c->findText(v, Qt::MatchFixedString);
        if (i < 0)
            for (int k = 0; k < c->count() && i < 0; ++k)
                if (c->itemText(k).section(u' ', 0, 0) == v)
                    i = k;
        if (i >= 0)
            c->setCurrentIndex(i);
        else
            c->setEditText(v);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override {
        // The text goes to the model unchanged; the edit checks in makeDatasets turn it into the
        // stored value or refuse it.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }

private:
    std::function<QStringList()> m_items;
    QString m_name;
};

QPushButton *button(QWidget *parent, const QString &text, const char *name) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// A grid over the dataset's own model, bound to the dataset. An empty column list leaves the
// grid's columns as they come; a grid that is not editable gets no edit triggers.
DBGrid *grid(QWidget *parent, const char *name, Dataset *ds, const GridColumns &columns, bool editable) {
    auto *g = new DBGrid(parent, QLatin1String(name));
    g->setSourceModel(ds->model());
    g->bindDataset(ds);
    if (!columns.isEmpty())
        g->setDesignColumns(columns);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    if (!editable)
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
}

// Without a title the column's title stays an empty QString.
GridColumn col(const char *field, int width, const char *title = nullptr) {
    GridColumn c;
    c.field = QString::fromUtf8(field);
    c.width = width;
    c.title = title ? QString::fromUtf8(title) : QString();
    return c;
}

} // namespace

// Members such as m_chosen and m_zeitenSysSource are destroyed before the QWidget base deletes
// child objects, so the binders reading them are deleted here first.
TZeiterfassung::~TZeiterfassung() {
    // The binders go before their sources.
    delete m_barcodes;
    qDeleteAll(m_headers);
}

// The QPointer turns null when the window is deleted, so the next call builds a new one; otherwise
// the same window comes back. It is created without a parent.
TZeiterfassung *TZeiterfassung::instance() {
    static QPointer<TZeiterfassung> window;
    if (!window)
        window = new TZeiterfassung(DM2->ADOConnection1());
    return window;
}

// Datasets come first because buildUi binds grids and field binders to them; translation and
// layout keeping run once every widget exists.
TZeiterfassung::TZeiterfassung(const QSqlDatabase &db, QWidget *parent) : QWidget(parent, Qt::Window), m_db(db) {
    setObjectName(QStringLiteral("Zeiterfassung"));
    setWindowTitle(QStringLiteral("Zeiterfassung"));
    setMinimumSize(900, 560);
    makeDatasets();
    buildUi();
    resize(1240, 720);
    TGF::translation(this);
    TGF::keepGridLayouts(this);
    // The datasets are saved, released and reopened by the connection's owner.
    new ConnectionHooks(this, m_db.name(),
                        {{},
                         {},
                         [this] {
                             // Only the third hook is set: after the connection returns, a visible
                             // window loads again, a hidden one when it is next shown.
                             if (isVisible())
                                 load();
                         }});
}

// Creates every dataset with its columns, hooks and edit checks; none is opened here.
void TZeiterfassung::makeDatasets() {
    // The chosen employee as the page headers show it.
    using Ma = Absence::Mitarbeiter;
    // Yields the employee at m_personalIndex, nothing when the index is out of range; the other
    // two callbacks always return false. Only the three keys listed can be shown.
    m_chosen = std::make_unique<ValueSource<Ma>>(
        [this]() -> std::optional<Ma> {
            if (m_personalIndex < 0 || m_personalIndex >= m_personal.size())
                return std::nullopt;
            return m_personal.at(m_personalIndex).ma;
        },
        [](const Ma &) { return false; }, [] { return false; },
        QList<std::pair<QString, ValueSource<Ma>::Accessor>>{{QStringLiteral("Personalnummer"), member(&Ma::personalnummer)},
                                                             {QStringLiteral("Nachname"), member(&Ma::nachname)},
                                                             {QStringLiteral("Vorname"), member(&Ma::vorname)}});
    m_personalzeiten = new Dataset(m_db, QStringLiteral("Einzelzeit"), this);
    m_personalzeiten->setObjectName(QStringLiteral("queryPersonalzeiten"));
    // Newest day first; new rows are prefilled for the chosen employee and today, and each post
    // goes through beforePostDayPage.
    m_personalzeiten->setOrderBy(QStringLiteral("Datum DESC"));
    m_personalzeiten->addNewRowHook(
        [this](DatasetRow &r) { newDayDefaults(r, currentPersonalnummer(), Clock::today()); });
    m_personalzeiten->addBeforePostHook([this](DatasetRow &r) { beforePostDayPage(m_db, r); });
    DatasetModel *pz = m_personalzeiten->model();
    // Field names and column titles pair by position; both lists have fifteen entries.
    pz->setColumns({QStringLiteral("Wochentag"), QStringLiteral("Datum"), QStringLiteral("Arbeitsbeginn"),
                    QStringLiteral("Arbeitsende"), QStringLiteral("ABR"), QStringLiteral("AER"),
                    QStringLiteral("ADBrutto"), QStringLiteral("Mittagspause"), QStringLiteral("PauseDauer"),
                    QStringLiteral("UnterbrechungDauer"), QStringLiteral("ADNetto"), QStringLiteral("Zuschlag25"),
                    QStringLiteral("Zuschlag50"), QStringLiteral("ADN2"), QStringLiteral("Personalnummer")},
                   {QStringLiteral("Wochentag"), QStringLiteral("Datum"), QStringLiteral("Beginn"),
                    QStringLiteral("Ende"), QStringLiteral("ABR"), QStringLiteral("AER"), QStringLiteral("ADB"),
                    QStringLiteral("P"), QStringLiteral("PD"), QStringLiteral("Unterbrechung"),
                    QStringLiteral("ADNetto"), QStringLiteral("Zuschlag25"), QStringLiteral("Zuschlag50"),
                    QStringLiteral("ADN2"), QStringLiteral("Personalnummer")});
    // Computed columns such as ADBrutto and ADNetto stay read-only; only the inputs and Datum can
    // be typed.
    pz->setEditableColumns({QStringLiteral("Datum"), QStringLiteral("Arbeitsbeginn"), QStringLiteral("Arbeitsende"),
                            QStringLiteral("ABR"), QStringLiteral("AER"), QStringLiteral("Mittagspause"),
                            QStringLiteral("UnterbrechungDauer")});
    pz->setDecimals(QStringLiteral("Zuschlag25"), 0);
    pz->setDecimals(QStringLiteral("Zuschlag50"), 0);
    // Beginn and Ende show seconds, ABR and AER only hours and minutes; all four are written as
    // times on kTimeBase.
    setTimeColumns(pz, {{QStringLiteral("Arbeitsbeginn"), QStringLiteral("HH:mm:ss")},
                        {QStringLiteral("Arbeitsende"), QStringLiteral("HH:mm:ss")},
                        {QStringLiteral("ABR"), QStringLiteral("HH:mm")},
                        {QStringLiteral("AER"), QStringLiteral("HH:mm")}});

    // Absences of the employee: only the type may be changed here, through the full rule.
    m_fehlzeiten = new Dataset(m_db, QStringLiteral("Fehlzeiten"), this);
    m_fehlzeiten->setObjectName(QStringLiteral("queryFehlzeitenBearbeitung"));
    // Bookings are stamped with the current time and the session's login name.
    const Absence::Booker booker{[] { return Clock::now(); }, [] { return session().anmeldename(); }};
    // A negative index hands the rules a default Mitarbeiter.
    Absence::installFehlzeitenRules(
        *m_fehlzeiten,
        [this] { return m_personalIndex >= 0 ? m_personal.at(m_personalIndex).ma : Absence::Mitarbeiter(); },
        booker);
    DatasetModel *fz = m_fehlzeiten->model();
    fz->setColumns({QStringLiteral("Personalnummer"), QStringLiteral("Datumvon"), QStringLiteral("Datumbis"),
                    QStringLiteral("Fehlart"), QStringLiteral("Tage"), QStringLiteral("Werktage"),
                    QStringLiteral("enthFreitage"), QStringLiteral("Urlaubstage"), QStringLiteral("AbzugUrlaubTage"),
                    QStringLiteral("Urlaubszuschlag"), QStringLiteral("UrlaubszuschlagDatum"),
                    QStringLiteral("AbzugUrlaubJahr"), QStringLiteral("Urlaub_geplant"),
                    QStringLiteral("Urlaub_genommen"), QStringLiteral("Urlaubsberechnung")});
    fz->setEditableColumns({QStringLiteral("Fehlart")});
    // The typed type must match a loaded type ignoring case and surrounding spaces and is then
    // stored in the list's spelling; anything else brings a message and is refused.
    fz->setEditCheck([this](const QString &field, QVariant &value) {
        if (field.compare(QStringLiteral("Fehlart"), Qt::CaseInsensitive) != 0)
            return true;
        const QString typed = value.toString().trimmed();
        for (const Absence::FehlartInfo &f : std::as_const(m_fehlarten))
            if (f.fehlart.compare(typed, Qt::CaseInsensitive) == 0) {
                value = f.fehlart;
                return true;
            }
        Msg::information(this, QStringLiteral("Sie dürfen nur Werte aus der Liste benutzen"));
        return false;
    });
    // A chosen type brings its vacation flag and colour into the row.
    connect(fz, &QAbstractItemModel::dataChanged, this, [this] {
        // applying is static, so the row write below, which itself emits dataChanged, does not
        // re-enter. Flag and colour are applied only when they differ from the row's, so a second
        // pass finds nothing to change; outside editing nothing happens.
        static bool applying = false;
        if (applying || !m_fehlzeiten->isEditing())
            return;
        Absence::Fehlzeit row = Absence::fehlzeitAt(*m_fehlzeiten, m_fehlzeiten->currentRow());
        for (const Absence::FehlartInfo &f : std::as_const(m_fehlarten))
            if (f.fehlart == row.fehlart && (row.urlaubsberechnung != f.urlaubsberechnung || row.farbe != f.farbe)) {
                applying = true;
                Absence::applyTypeChoice(row, f);
                Absence::setFehlzeit(*m_fehlzeiten, row);
                applying = false;
                break;
            }
    });

    m_pausen = new Dataset(m_db, QStringLiteral("EinzelzeitPausen"), this);
    m_pausen->setObjectName(QStringLiteral("queryEinzelzeitPausen"));
    // Ordered by employee, then by start date; new rows start today.
    m_pausen->setOrderBy(QStringLiteral("Personalnummer, GiltAb"));
    m_pausen->addNewRowHook([](DatasetRow &r) { newBreakSettingDefaults(r, Clock::today()); });
    m_pausen->model()->setColumns({QStringLiteral("Personalnummer"), QStringLiteral("GiltAb"),
                                   QStringLiteral("PDMontag"), QStringLiteral("PDDienstag"),
                                   QStringLiteral("PDMittwoch"), QStringLiteral("PDDonnerstag"),
                                   QStringLiteral("PDFreitag")});
    // Only employees of the chooser list; anything else is refused without a message.
    m_pausen->model()->setEditCheck([this](const QString &field, QVariant &value) {
        // Only Personalnummer is checked. Its first space-separated word must be the integer of an
        // employee in m_aktive, so "12 Name, Vorname" from the lookup list is stored as 12; text
        // without a number, or a number not in the list, is refused.
        if (field.compare(QStringLiteral("Personalnummer"), Qt::CaseInsensitive) != 0)
            return true;
        bool ok = false;
        const int nr = value.toString().section(u' ', 0, 0).toInt(&ok);
        if (!ok)
            return false;
        for (const Absence::MitarbeiterZeile &z : std::as_const(m_aktive))
            if (z.ma.personalnummer == nr) {
                value = nr;
                return true;
            }
        return false;
    });

    m_zeitenSys = new Dataset(m_db, QStringLiteral("ZeitenSYS"), this);
    m_zeitenSys->setObjectName(QStringLiteral("queryZeitenSYS"));
    // The barcode binder reads and writes the ZeitenSYS row through this source.
    m_zeitenSysSource = std::make_unique<DatasetSource>(*m_zeitenSys, true);
    m_barcodes = new FieldBinder(m_zeitenSysSource.get(), this);

    // Editable scans of one employee and day, with Uhrzeit handled as a time column.
    const auto scanSet = [this](const char *name) {
        auto *ds = new Dataset(m_db, QStringLiteral("ZeitenScan"), this);
        ds->setObjectName(QLatin1String(name));
        ds->model()->setColumns({QStringLiteral("Personalnummer"), QStringLiteral("Datum"), QStringLiteral("Uhrzeit"),
                                 QStringLiteral("Funktion"), QStringLiteral("ProzessID"),
                                 QStringLiteral("verarbeitet")});
        setTimeColumns(ds->model(), {{QStringLiteral("Uhrzeit"), QStringLiteral("HH:mm:ss")}});
        return ds;
    };
    // Read-only lists filled later through setQuery; Datum and Personalnummer identify a row, and
    // Datum and Uhrzeit are read as date-times.
    const auto listSet = [this](const char *name) {
        auto *ds = new Dataset(m_db, QStringLiteral("ZeitenScan"), this);
        ds->setObjectName(QLatin1String(name));
        ds->setReadOnly(true);
        ds->setKeyColumns({QStringLiteral("Datum"), QStringLiteral("Personalnummer")});
        ds->setFieldKind(QStringLiteral("Datum"), Dataset::Kind::DateTime);
        ds->setFieldKind(QStringLiteral("Uhrzeit"), Dataset::Kind::DateTime);
        setTimeColumns(ds->model(), {{QStringLiteral("Uhrzeit"), QStringLiteral("HH:mm:ss")}});
        return ds;
    };
    m_angemeldete = listSet("queryAngemeldete");
    m_angemeldetEinzel = scanSet("queryAngemeldetEinzel");
    // New scans take employee and day from the list's current row, so a scan typed on the right
    // belongs to the day chosen on the left.
    m_angemeldetEinzel->addNewRowHook([this](DatasetRow &r) {
        r.setValue(QStringLiteral("Personalnummer"), m_angemeldete->value(QStringLiteral("Personalnummer")));
        r.setValue(QStringLiteral("Datum"), m_angemeldete->value(QStringLiteral("Datum")));
    });
    m_awze1 = listSet("queryAWZE1");
    m_awze2 = scanSet("queryAWZE2");
    m_awze2->addNewRowHook([this](DatasetRow &r) {
        r.setValue(QStringLiteral("Personalnummer"), m_awze1->value(QStringLiteral("Personalnummer")));
        r.setValue(QStringLiteral("Datum"), m_awze1->value(QStringLiteral("Datum")));
        // Scans added here start as not processed.
        r.setValue(QStringLiteral("verarbeitet"), false);
    });
    // Moving in a list reloads its scan grid; both loaders post or drop a pending scan edit first.
    connect(m_awze1, &Dataset::afterScroll, this, &TZeiterfassung::loadAwze2);
    connect(m_angemeldete, &Dataset::afterScroll, this, &TZeiterfassung::loadAngemeldetEinzel);
    // Only the editable datasets report failures; the two read-only lists are left out.
    for (Dataset *ds : {m_personalzeiten, m_fehlzeiten, m_pausen, m_zeitenSys, m_angemeldetEinzel, m_awze2})
        connect(ds, &Dataset::errorOccurred, this, [this, ds] { TGF::showFailure(this, ds); });
}

// Builds a grid's navigation row and, with editing, four buttons for new, delete, save and cancel.
// Navigation moves the grid's shown row to the target TGF::navTarget gives for the step and does
// nothing on an empty dataset. The edit buttons do nothing while the dataset is closed.
QBoxLayout *TZeiterfassung::recordBar(QWidget *page, Dataset *ds, DBGrid *g, const QString &prefix, bool editing) {
    auto *bar = new QHBoxLayout;
    TGF::addNavButtons(
        page, bar, prefix,
        [ds, g](int step) {
            if (ds->isEmpty())
                return;
            g->moveToShownRow(TGF::navTarget(step, g->shownCurrentRow(), g->model()->rowCount()));
        },
        g);
    if (editing) {
        const TGF::RecordKey keys[] = {TGF::RecordKey::New, TGF::RecordKey::Delete, TGF::RecordKey::Save,
                                       TGF::RecordKey::Cancel};
        const struct {
            const char *text, *hint, *name;
        } edits[] = {{"+", "Datensatz einfügen", "Neu"},
                     {"−", "Datensatz löschen", "Loeschen"},
                     {"✓", "Übernehmen", "Uebernehmen"},
                     {"✗", "Bearbeiten abbrechen", "Abbrechen"}};
        for (int i = 0; i < 4; ++i) {
            auto *b = new QToolButton(page);
            b->setObjectName(prefix + QLatin1String(edits[i].name));
            b->setText(QString::fromUtf8(edits[i].text));
            b->setToolTip(QString::fromUtf8(edits[i].hint));
            b->setAutoRaise(true);
            connect(b, &QToolButton::clicked, this, [this, ds, g, i] {
                if (!ds->isOpen())
                    return;
                // A successful append focuses the grid and calls syncToDataset; delete needs a
                // current row and a yes to the question.
                if (i == 0 && ds->append()) {
                    g->setFocus();
                    g->syncToDataset();
                } else if (i == 1) {
                    // A failure is shown through errorOccurred.
                    if (ds->currentRow() >= 0 && Msg::question(this, QStringLiteral("Datensatz löschen?")))
                        ds->remove();
                } else if (i == 2) {
                    ds->post();
                } else if (i == 3) {
                    ds->cancel();
                }
            });
            // The keys work while the focus is in this bar's grid.
            TGF::setRecordKeys(b, keys[i], g);
            bar->addWidget(b);
        }
        // Without editing no stretch is added, so the caller can append its own widgets to the
        // row.
        bar->addStretch();
    }
    return bar;
}

// An editable employee chooser whose popup is a table. byNumber sets the column order and, through
// the "byNumber" property, which model fillCombos hands it; until then it has an empty model with
// headers only. Key presses pass eventFilter, and both activation and Enter lead to comboChosen.
QComboBox *TZeiterfassung::employeeCombo(QWidget *page, const char *name, bool byNumber) {
    auto *c = new QComboBox(page);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(25);
    c->setMinimumWidth(byNumber ? 120 : 220);
    c->setProperty("byNumber", byNumber);
    auto *view = new QTableView(c);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setMinimumWidth(360);
    auto *model = new QStandardItemModel(0, 3, c);
    model->setHorizontalHeaderLabels(byNumber ? QStringList{QStringLiteral("Personalnummer"), QStringLiteral("Nachname"),
                                                            QStringLiteral("Vorname")}
                                              : QStringList{QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                                                            QStringLiteral("Personalnummer")});
    c->setModel(model);
    c->setView(view);
    c->installEventFilter(this);
    connect(c, &QComboBox::activated, this, [this, c] { comboChosen(c); });
    m_combos.append(c);
    return c;
}

// A page header: the chosen employee read-only, then a name combo and a number combo. The binders
// are kept in m_headers so refreshHeaders can update them and the destructor delete them. Index 0
// names the combos ...2 and ...2a, any other index ...1 and ...1a.
QWidget *TZeiterfassung::employeeHeader(QWidget *page, int index) {
    auto *box = new QWidget(page);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Auswahl Mitarbeiter:"), box));
    // The chosen employee, shown read-only.
    auto *fields = new FieldBinder(m_chosen.get(), box);
    using Kind = FieldBinder::Kind;
    for (const auto &[key, width] : {std::pair{"Personalnummer", 70}, {"Nachname", 180}, {"Vorname", 180}}) {
        // Editor names are edt plus the key plus the page index, e.g. edtNachname0.
        QWidget *e = fields->add({.key = QLatin1String(key), .kind = Kind::Display,
                                  .name = QStringLiteral("edt") + QLatin1String(key) + QString::number(index)},
                                 box);
        e->setMaximumWidth(width);
        h->addWidget(e);
    }
    m_headers.append(fields);
    h->addSpacing(20);
    h->addWidget(new QLabel(QStringLiteral("Mitarbeiter:"), box));
    h->addWidget(employeeCombo(box, index == 0 ? "comboMitarbeiter2" : "comboMitarbeiter1", false));
    h->addWidget(new QLabel(QStringLiteral("Pers.Nr.:"), box));
    h->addWidget(employeeCombo(box, index == 0 ? "comboMitarbeiter2a" : "comboMitarbeiter1a", true));
    h->addStretch();
    return box;
}

// The tab order must match the Page constants AdvPageControl1Change compares with currentIndex.
// The Enter filter at the end reaches only widgets existing then, skipping item views, their
// direct children such as viewports, and combos, which employeeCombo filters already.
void TZeiterfassung::buildUi() {
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_btnBeenden = button(this, QStringLiteral("Schliessen"), "btnBeenden");
    m_btnBeenden->setToolTip(QStringLiteral("Fenster schliessen"));
    connect(m_btnBeenden, &QPushButton::clicked, this, &QWidget::close);
    QPushButton *alle = button(this, QStringLiteral("alle berechnen"), "Button2");
    alle->setToolTip(QStringLiteral("Betriebszugehörigkeit, Urlaubsanspruch und Faktoren aller Mitarbeiter berechnen"));
    connect(alle, &QPushButton::clicked, this, &TZeiterfassung::Button2Click);
    top->addWidget(m_btnBeenden);
    top->addWidget(alle);
    top->addStretch();
    root->addLayout(top);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("AdvPageControl1"));
    m_pages->addTab(buildPersonalzeitenPage(), QStringLiteral("Personalzeitenbearbeitung"));
    m_pages->addTab(buildFehlzeitenPage(), QStringLiteral("Fehlzeitenbearbeitung"));
    m_pages->addTab(buildAuswertungenPage(), QStringLiteral("Personalauswertungen"));
    m_pages->addTab(buildEinstellungenPage(), QStringLiteral("Einstellungen"));
    m_pages->addTab(buildAngemeldetePage(), QStringLiteral("Angemeldete"));
    m_pages->addTab(buildAuswertungPage(), QStringLiteral("Auswertung Zeiterfassung"));
    // Ignored while m_showing, since load calls AdvPageControl1Change itself.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] {
        if (!m_showing)
            AdvPageControl1Change();
    });
    root->addWidget(m_pages, 1);

    // Enter moves to the next control outside the grids.
    for (QWidget *w : findChildren<QWidget *>())
        if (!qobject_cast<QAbstractItemView *>(w) && !qobject_cast<QAbstractItemView *>(w->parentWidget()) &&
            !qobject_cast<QComboBox *>(w))
            w->installEventFilter(this);
}

QWidget *TZeiterfassung::buildPersonalzeitenPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabPersonalzeitenbearbeitung"));
    auto *v = new QVBoxLayout(page);
    v->addWidget(employeeHeader(page, 0));
    // All listed columns show, while edits stay limited to the model's editable columns.
    DBGrid *g = grid(page, "wwDBGrid1", m_personalzeiten,
                     {col("Wochentag", 80), col("Datum", 85), col("Arbeitsbeginn", 65, "Beginn"),
                      col("Arbeitsende", 65, "Ende"), col("ABR", 50), col("AER", 50), col("ADBrutto", 50, "ADB"),
                      col("Mittagspause", 30, "P"), col("PauseDauer", 40, "PD"),
                      col("UnterbrechungDauer", 90, "Unterbrechung"), col("ADNetto", 60), col("Zuschlag25", 75),
                      col("Zuschlag50", 75), col("ADN2", 50), col("Personalnummer", 110)},
                     true);
    g->setIniSection(QStringLiteral("listerechnung9"));
    v->addLayout(recordBar(page, m_personalzeiten, g, QStringLiteral("btnPersonalzeiten"), true));
    v->addWidget(g, 1);
    return page;
}

QWidget *TZeiterfassung::buildFehlzeitenPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabFehlzeitenbearbeitung"));
    auto *v = new QVBoxLayout(page);
    v->addWidget(employeeHeader(page, 1));
    // Columns come from the dataset's model; Fehlart is edited through a lookup of the loaded
    // types.
    DBGrid *g = grid(page, "wwDBGrid3", m_fehlzeiten, {}, true);
    g->setIniSection(QStringLiteral("fehlzeitenbearbeitung1ab"));
    g->setItemDelegateForColumn(m_fehlzeiten->model()->columnOf(QStringLiteral("Fehlart")),
                                new LookupDelegate(
                                    [this] {
                                        QStringList l;
                                        for (const Absence::FehlartInfo &f : std::as_const(m_fehlarten))
                                            l << f.fehlart;
                                        return l;
                                    },
                                    "combofehlarten1", g));
    // No edit buttons here: the filter button and a stretch go into the row instead.
    QBoxLayout *bar = recordBar(page, m_fehlzeiten, g, QStringLiteral("btnFehlzeiten"), false);
    auto *filter = new QToolButton(page);
    filter->setObjectName(QStringLiteral("AdvToolBarButton47"));
    filter->setText(QStringLiteral("Filter"));
    filter->setToolTip(QStringLiteral("Filter"));
    connect(filter, &QToolButton::clicked, this, [g] { TGF::wwgridfilter(g); });
    bar->addWidget(filter);
    bar->addStretch();
    v->addLayout(bar);
    v->addWidget(g, 1);
    return page;
}

// Dates, the ALLE check box and the sub-page tabs all request an evaluation, which
// requestAuswertung passes on only while this page is current and nothing is loading.
QWidget *TZeiterfassung::buildAuswertungenPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabPersonalauswertungen"));
    auto *v = new QVBoxLayout(page);
    auto *h = new QHBoxLayout;
    const auto datePicker = [page](const char *name) {
        auto *d = new DateInput(page);
        d->setObjectName(QLatin1String(name));
        d->setEmptyAllowed(false);
        return d;
    };
    m_datumVon = datePicker("pickDatumvon");
    m_datumBis = datePicker("pickDatumbis");
    h->addWidget(new QLabel(QStringLiteral("Datum von"), page));
    h->addWidget(m_datumVon);
    h->addWidget(new QLabel(QStringLiteral("Datum bis"), page));
    h->addWidget(m_datumBis);
    m_alle = new QCheckBox(QStringLiteral("ALLE Mitarbeiter"), page);
    m_alle->setObjectName(QStringLiteral("CheckAlle"));
    m_alle->setChecked(true);
    h->addWidget(m_alle);
    h->addWidget(new QLabel(QStringLiteral("Mitarbeiter:"), page));
    h->addWidget(employeeCombo(page, "comboMitarbeiter3", false));
    h->addWidget(new QLabel(QStringLiteral("Pers.Nr.:"), page));
    h->addWidget(employeeCombo(page, "comboMitarbeiter3a", true));
    QPushButton *check = button(page, QStringLiteral("Datenüberprüfung"), "Button5");
    connect(check, &QPushButton::clicked, this, &TZeiterfassung::Button5Click);
    h->addWidget(check);
    h->addStretch();
    v->addLayout(h);
    for (DateInput *d : {m_datumVon, m_datumBis}) {
        connect(d, &DateInput::editingFinished, this, &TZeiterfassung::requestAuswertung);
    }
    connect(m_alle, &QCheckBox::clicked, this, &TZeiterfassung::requestAuswertung);

    m_subPages = new QTabWidget(page);
    m_subPages->setObjectName(QStringLiteral("AdvPageControl2"));
    // Ten captions side by side within the window's width.
    m_subPages->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));
    // The captions must keep the order of kSeiten in Personalauswertungen, and each sub-page gets
    // its QVBoxLayout here because that class casts to it.
    for (const char *caption : {"Meldung Steuerberater", "Arbeitszeit Komprimiert", "Arbeitszeit Detailliert",
                                "Fehlzeiten Komprimiert", "Fehlzeiten Detailliert", "Stundenlöhne", "Weihnachtsgeld",
                                "Resturlaub", "Samstage", "Überstunden"}) {
        auto *sub = new QWidget(m_subPages);
        // Object names are "tab" plus the caption without spaces, e.g. tabMeldungSteuerberater.
        sub->setObjectName(QStringLiteral("tab") + QString::fromUtf8(caption).remove(u' '));
        new QVBoxLayout(sub);
        m_subPages->addTab(sub, QString::fromUtf8(caption));
    }
    connect(m_subPages, &QTabWidget::currentChanged, this, &TZeiterfassung::requestAuswertung);
    v->addWidget(m_subPages, 1);
    // Created once the sub-pages exist; the callback reads the pickers, the check box and the
    // chosen employee at each run.
    m_auswertungen = new Personalauswertungen(this, m_subPages, m_db, [this] {
        return TimeRecording::Auswahl{datumVon(), datumBis(), alleMitarbeiter(), currentPersonalnummer()};
    });
    connect(this, &TZeiterfassung::auswertungAngefordert, m_auswertungen,
            &Personalauswertungen::AdvPageControl2Change);
    return page;
}

QWidget *TZeiterfassung::buildEinstellungenPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabEinstellungen"));
    auto *v = new QVBoxLayout(page);
    auto *codes = new QGroupBox(QStringLiteral("Barcodes"), page);
    auto *form = new QGridLayout(codes);
    // The barcodes of the special cards: the one row of ZeitenSYS (made by the first one typed).
    const QList<FieldBinder::Field> fields = {
        {.caption = QStringLiteral("Abmeldung"), .key = QStringLiteral("BarcodeAbmeldung")},
        {.caption = QStringLiteral("Pause"), .key = QStringLiteral("BarcodePause")},
        {.caption = QStringLiteral("Abwesenheit"), .key = QStringLiteral("BarcodeAbwesenheit")},
        {.caption = QStringLiteral("Keine Pause"), .key = QStringLiteral("BarcodeKeinePause")}};
    // Rows 0 to 3 hold the four barcode fields; the sheet buttons take row 4 below them.
    for (int i = 0; i < fields.size(); ++i) {
        form->addWidget(new QLabel(fields.at(i).caption, codes), i, 0);
        form->addWidget(m_barcodes->add(fields.at(i), codes), i, 1);
    }
    // The sheet of the special cards' barcodes: design and print.
    auto *sheet = new QHBoxLayout;
    const std::tuple<const char *, const char *, QStyle::StandardPixmap> sheetButtons[] = {
        {"SpeedButton53", "document-edit", QStyle::SP_FileDialogDetailedView},
        {"SpeedButton54", "document-print", QStyle::SP_FileIcon}};
    for (const auto &[name, theme, icon] : sheetButtons) {
        auto *b = new QToolButton(codes);
        b->setObjectName(QLatin1String(name));
        b->setIcon(QIcon::fromTheme(QLatin1String(theme), style()->standardIcon(icon)));
        const bool design = QLatin1String(name) == QLatin1String("SpeedButton53");
        b->setToolTip(design ? QStringLiteral("Drucklayout öffnen und bearbeiten") : QStringLiteral("Layout drucken"));
        // A pending barcode edit is posted first and a refused post stops here, so the sheet uses
        // what is on screen; design opens the layout for editing, otherwise it prints.
        connect(b, &QToolButton::clicked, this, [this, design] {
            if (m_zeitenSys->isEditing() && !m_zeitenSys->post())
                return;
            TGF::Berichtslauf lauf = TGF::berichtsdatenBelegen(
                QStringLiteral("VorgabeBarcode"),
                {std::make_shared<DatasetReportData>(m_zeitenSys, QStringLiteral("queryZeitenSYS"))}, m_db);
            TGF::UiBerichtsHost host(this);
            TGF::berichtAusfuehren(host, lauf, design ? TGF::Berichtsart::Bearbeitung : TGF::Berichtsart::Druck);
        });
        sheet->addWidget(b);
    }
    sheet->addStretch();
    form->addLayout(sheet, 4, 0, 1, 2);
    // Column 2 stays empty and takes the spare width, so the fields keep their size.
    form->setColumnStretch(2, 1);
    v->addWidget(codes);

    auto *breaks = new QGroupBox(QStringLiteral("Einstellung Pause"), page);
    auto *bv = new QVBoxLayout(breaks);
    DBGrid *g = grid(breaks, "wwDBGrid14", m_pausen,
                     {col("Personalnummer", 110), col("GiltAb", 90), col("PDMontag", 80), col("PDDienstag", 80),
                      col("PDMittwoch", 80), col("PDDonnerstag", 90), col("PDFreitag", 80)},
                     true);
    g->setIniSection(QStringLiteral("ZQTPausenEinstellungen"));
    // Lookup items read "number Name, Vorname" from m_aktive; the edit check keeps only the
    // number.
    g->setItemDelegateForColumn(m_pausen->model()->columnOf(QStringLiteral("Personalnummer")),
                                new LookupDelegate(
                                    [this] {
                                        QStringList l;
                                        for (const Absence::MitarbeiterZeile &z : std::as_const(m_aktive))
                                            l << QString::number(z.ma.personalnummer) + u' ' + z.ma.nachname +
                                                     QStringLiteral(", ") + z.ma.vorname;
                                        return l;
                                    },
                                    "comboPausenPersonal", g));
    bv->addLayout(recordBar(breaks, m_pausen, g, QStringLiteral("btnPausen"), true));
    bv->addWidget(g, 1);
    v->addWidget(breaks, 1);
    return page;
}

QWidget *TZeiterfassung::buildAngemeldetePage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabAngemeldete"));
    auto *v = new QVBoxLayout(page);
    auto *h = new QHBoxLayout;
    QPushButton *signedIn = button(page, QStringLiteral("Angemeldete"), "btnAngemeldete");
    connect(signedIn, &QPushButton::clicked, this, &TZeiterfassung::btnAngemeldeteClick);
    m_datumProtokoll = new DateInput(page);
    m_datumProtokoll->setObjectName(QStringLiteral("pickDatumProtokoll"));
    m_datumProtokoll->setEmptyAllowed(false);
    QPushButton *protocol = button(page, QStringLiteral("Protokolle abrufen"), "btnProtokolle");
    connect(protocol, &QPushButton::clicked, this, &TZeiterfassung::btnProtokolleClick);
    h->addWidget(signedIn);
    h->addSpacing(20);
    h->addWidget(m_datumProtokoll);
    h->addWidget(protocol);
    h->addStretch();
    v->addLayout(h);
    auto *split = new QSplitter(Qt::Horizontal, page);
    // The signed-in list on the left, the scans of its current row on the right; both keep their
    // layout under "Zeiterfassung" plus the grid's name.
    DBGrid *list = grid(split, "wwDBGrid15", m_angemeldete, {}, false);
    list->setIniSection(QStringLiteral("Zeiterfassung") + list->objectName());
    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    DBGrid *scans = grid(right, "wwDBGrid16", m_angemeldetEinzel, {}, true);
    scans->setIniSection(QStringLiteral("Zeiterfassung") + scans->objectName());
    rv->addLayout(recordBar(right, m_angemeldetEinzel, scans, QStringLiteral("btnAngemeldetEinzel"), true));
    rv->addWidget(scans, 1);
    split->addWidget(list);
    split->addWidget(right);
    v->addWidget(split, 1);
    return page;
}

QWidget *TZeiterfassung::buildAuswertungPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabAuswertungZeiterfassung"));
    auto *v = new QVBoxLayout(page);
    auto *h = new QHBoxLayout;
    m_btnAuswerten = button(page, QStringLiteral("Auswerten"), "btnAuswerten");
    connect(m_btnAuswerten, &QPushButton::clicked, this, &TZeiterfassung::btnAuswertenClick);
    m_abmeldezeit = new TimeInput(page);
    m_abmeldezeit->setObjectName(QStringLiteral("picktime2"));
    m_abmeldezeit->setCaption(QStringLiteral("Abmeldezeit"));
    // Starts at 00:00; Button6Click reads it as the sign-off time.
    m_abmeldezeit->setTime(QTime(0, 0));
    QPushButton *signOff = button(page, QStringLiteral("Abmeldung nachtragen"), "Button6");
    connect(signOff, &QPushButton::clicked, this, &TZeiterfassung::Button6Click);
    h->addWidget(m_btnAuswerten);
    h->addSpacing(20);
    h->addWidget(new QLabel(QStringLiteral("Abmeldezeit:"), page));
    h->addWidget(m_abmeldezeit);
    h->addWidget(signOff);
    h->addStretch();
    v->addLayout(h);
    auto *split = new QSplitter(Qt::Horizontal, page);
    DBGrid *list = grid(split, "wwDBGrid17", m_awze1, {}, false);
    list->setIniSection(QStringLiteral("Zeiterfassung") + list->objectName());
    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    DBGrid *scans = grid(right, "wwDBGrid18", m_awze2, {}, true);
    scans->setIniSection(QStringLiteral("Zeiterfassung") + scans->objectName());
    rv->addLayout(recordBar(right, m_awze2, scans, QStringLiteral("btnAWZE2"), true));
    rv->addWidget(scans, 1);
    split->addWidget(list);
    split->addWidget(right);
    v->addWidget(split, 1);
    return page;
}

// ---- Showing and closing --------------------------------------------------------------

void TZeiterfassung::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only shows the program makes reload the data.
    if (!e->spontaneous())
        load();
}

void TZeiterfassung::load() {
    // Nothing happens on a closed connection. m_showing keeps tab changes and control signals from
    // starting page loads or evaluations while settings and lists are put in place.
    if (!m_db.isOpen())
        return;
    m_showing = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_datumProtokoll->setDate(Clock::today());
    readSettings();
    bool ok = true;
    try {
        m_zeitenSys->open();
        m_barcodes->show();
        {
            // Both upkeep steps are committed together.
            Db::Transaction tx(m_db);
            Upkeep::copyVacationFlags(m_db);
            Upkeep::farbensetzen(m_db);
            tx.commit();
        }
        datenueberpruefung(m_db);
        m_fehlarten = Absence::loadFehlarten(m_db);
        // m_personal is read with false, m_aktive with true; headers and page filters use
        // m_personal, the combos and the break lookup m_aktive.
        m_personal = Absence::loadMitarbeiter(m_db, false);
        m_aktive = Absence::loadMitarbeiter(m_db, true);
    } catch (const Db::Error &err) {
        ok = false;
        QApplication::restoreOverrideCursor();
        Msg::error(this, err.message());
    }
    if (ok) {
        QApplication::restoreOverrideCursor();
        // The first employee is chosen, or none (-1) on an empty list.
        m_personalIndex = -1;
        if (!m_personal.isEmpty())
            m_personalIndex = 0;
        refreshHeaders();
        fillCombos();
        // m_showing is cleared before the current page opens so its evaluation request is not
        // swallowed; the reset after the branch covers the error path.
        m_showing = false;
        AdvPageControl1Change();
    }
    m_showing = false;
}

void TZeiterfassung::closeEvent(QCloseEvent *e) {
    // No closing during a day evaluation; the Schliessen button is disabled then as well.
    if (m_evaluating) {
        e->ignore();
        return;
    }
    // A row that cannot be stored keeps the window open with its message, so nothing typed is lost.
    if (!postPending()) {
        e->ignore();
        return;
    }
    writeSettings();
    // The settings row is posted, and dropped when refused, so it never blocks closing.
    if (m_zeitenSys->isEditing() && !m_zeitenSys->post())
        m_zeitenSys->cancel();
    m_zeitenSys->close();
    // The window is kept for the next opening, its lists are not: every page reads its
    // rows again when it is shown (a month of days to evaluate is a list of 200,000).
    for (Dataset *ds : {m_awze1, m_awze2, m_angemeldete, m_angemeldetEinzel, m_personalzeiten, m_fehlzeiten, m_pausen})
        ds->close();
    QWidget::closeEvent(e);
}

// Each dataset with a pending edit is posted, even after one has failed, so every refusal shows
// its message; the result is false if any failed.
bool TZeiterfassung::postPending() {
    bool ok = true;
    for (Dataset *ds : {m_personalzeiten, m_fehlzeiten, m_pausen, m_angemeldetEinzel, m_awze2})
        if (ds->isEditing() && !ds->post())
            ok = false;
    return ok;
}

void TZeiterfassung::readSettings() {
    const QDate today = Clock::today();
    // Defaults are the current calendar year, replaced by stored dates that are valid; the stored
    // all-employees flag is always taken.
    QDate von(today.year(), 1, 1), bis(today.year(), 12, 31);
    bool alle = true;
    const Options::Zeiterfassung z = session().einstellungenini().zeiterfassung();
    if (z.datumVon.isValid())
        von = z.datumVon;
    if (z.datumBis.isValid())
        bis = z.datumBis;
    alle = z.alle;
    // Signals are blocked so setting the controls starts no evaluation.
    const QSignalBlocker b1(m_datumVon), b2(m_datumBis), b3(m_alle);
    m_datumVon->setDate(von);
    m_datumBis->setDate(bis);
    m_alle->setChecked(alle);
}

void TZeiterfassung::writeSettings() {
    session().einstellungenini().setZeiterfassung({m_datumVon->date(), m_datumBis->date(), m_alle->isChecked()});
}

QDate TZeiterfassung::datumVon() const {
    return m_datumVon->date();
}
QDate TZeiterfassung::datumBis() const {
    return m_datumBis->date();
}
bool TZeiterfassung::alleMitarbeiter() const {
    return m_alle->isChecked();
}

// ---- Pages ---------------------------------------------------------------------------

void TZeiterfassung::AdvPageControl1Change() {
    // Opens the data of the current page; the wait cursor is restored on every return.
    if (!m_db.isOpen())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        switch (m_pages->currentIndex()) {
        case PagePersonalzeiten:
            personalzeitenbearbeitung();
            break;
        case PageFehlzeiten:
            fehlzeitenbearbeitung();
            break;
        case PageAuswertungen: {
            // All employees are recalculated first; a non-empty text is a refusal, shown instead
            // of requesting an evaluation.
            const QString refused = recalcAllEmployees(m_db, Clock::today());
            if (!refused.isEmpty()) {
                QApplication::restoreOverrideCursor();
                Msg::information(this, refused);
                return;
            }
            requestAuswertung();
            break;
        }
        case PageEinstellungen:
            // An open dataset is refreshed, a closed one opened.
            if (m_pausen->isOpen())
                m_pausen->refresh();
            else
                m_pausen->open();
            break;
        case PageAngemeldete:
            // An invalid date asks for the currently signed-in list rather than a day's protocol.
            openSignedIn(QDate());
            break;
        case PageAuswertung:
            rebuildAwze1();
            break;
        default:
            break;
        }
    } catch (const Db::Error &err) {
        QApplication::restoreOverrideCursor();
        Msg::error(this, err.message());
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TZeiterfassung::personalzeitenbearbeitung() {
    // Filters on the chosen employee; with none chosen the parameter is -1.
    m_personalzeiten->setWhere(QStringLiteral("Personalnummer = ?"), {currentPersonalnummer()});
    m_personalzeiten->open();
}

void TZeiterfassung::fehlzeitenbearbeitung() {
    m_fehlzeiten->setWhere(QStringLiteral("Personalnummer = ?"), {currentPersonalnummer()});
    m_fehlzeiten->setOrderBy(QStringLiteral("Datumvon DESC"));
    m_fehlzeiten->open();
    // Column widths follow the rows just loaded.
    if (auto *g = findChild<DBGrid *>(QStringLiteral("wwDBGrid3")))
        TGF::wwgridautosize(g);
}

void TZeiterfassung::requestAuswertung() {
    // Emits only while the evaluations page is current and no load runs, whoever calls.
    if (m_pages->currentIndex() == PageAuswertungen && !m_showing)
        emit auswertungAngefordert(m_subPages->currentIndex());
}

int TZeiterfassung::currentPersonalnummer() const {
    return m_personalIndex >= 0 && m_personalIndex < m_personal.size()
               ? m_personal.at(m_personalIndex).ma.personalnummer
               : -1;
}

// Linear search of m_personal; false when the number is missing or the switch is refused.
bool TZeiterfassung::locate(int personalnummer) {
    for (int i = 0; i < m_personal.size(); ++i)
        if (m_personal.at(i).ma.personalnummer == personalnummer)
            return switchEmployee(i);
    return false;
}

// Only the current page's dataset is reloaded; the other editing page reloads when next shown. A
// load error is reported, yet the switch has happened and true is returned.
bool TZeiterfassung::switchEmployee(int index) {
    // A day record being typed is stored first; a refusal keeps it and the employee.
    if (m_personalzeiten->isEditing() && !m_personalzeiten->post())
        return false;
    if (m_fehlzeiten->isEditing() && !m_fehlzeiten->post())
        return false;
    m_personalIndex = index;
    refreshHeaders();
    try {
        if (m_pages->currentIndex() == PagePersonalzeiten)
            personalzeitenbearbeitung();
        else if (m_pages->currentIndex() == PageFehlzeiten)
            fehlzeitenbearbeitung();
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
    return true;
}

void TZeiterfassung::refreshHeaders() {
    for (FieldBinder *b : std::as_const(m_headers))
        b->show();
}

// The argument is unused; every combo is refilled.
void TZeiterfassung::fillCombo(QComboBox *) {
    fillCombos();
}

// Builds two models, one in m_aktive order and one sorted by number, each with a parallel list of
// numbers per row, and hands each to every combo of its kind. The sort is stable, so equal numbers
// keep their list order. With rows numbered 7 then 3, the number model holds 3, 7 and its list is
// [3, 7].
void TZeiterfassung::fillCombos() {
    // Filled while no view shows them (ten thousand rows), then handed to the combos.
    QStandardItemModel *models[2];
    QVariantList numbers[2];
    for (int byNumber = 0; byNumber < 2; ++byNumber) {
        QList<Absence::MitarbeiterZeile> list = m_aktive;
        if (byNumber)
            std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
                return a.ma.personalnummer < b.ma.personalnummer;
            });
        auto *model = new QStandardItemModel(0, 3, this);
        model->setHorizontalHeaderLabels(byNumber ? QStringList{QStringLiteral("Personalnummer"),
                                                                QStringLiteral("Nachname"), QStringLiteral("Vorname")}
                                                  : QStringList{QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                                                                QStringLiteral("Personalnummer")});
        for (const Absence::MitarbeiterZeile &z : std::as_const(list)) {
            auto *nr = new QStandardItem(QString::number(z.ma.personalnummer));
            auto *name = new QStandardItem(z.ma.nachname);
            auto *first = new QStandardItem(z.ma.vorname);
            model->appendRow(byNumber ? QList<QStandardItem *>{nr, name, first}
                                      : QList<QStandardItem *>{name, first, nr});
            numbers[byNumber] << z.ma.personalnummer;
        }
        models[byNumber] = model;
    }
    for (QComboBox *combo : std::as_const(m_combos)) {
        const int byNumber = combo->property("byNumber").toBool() ? 1 : 0;
        // The typed text survives the model swap; signals are blocked so no activation follows.
        const QString text = combo->currentText();
        const QSignalBlocker b(combo);
        combo->setModel(models[byNumber]);
        combo->setProperty("numbers", numbers[byNumber]);
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
    }
    // The old models are deleted only once no combo uses them.
    for (int i = 0; i < 2; ++i) {
        delete m_comboModels[i];
        m_comboModels[i] = models[i];
    }
}

// Resolves a combo's text to an employee and chooses them. The current row is kept when its first
// column equals the typed text ignoring case; otherwise Absence::findMitarbeiter searches m_aktive
// and the number found is mapped back to a row through the "numbers" list. Empty text or no match
// does nothing; the row is then set with signals blocked.
void TZeiterfassung::comboChosen(QComboBox *combo) {
    if (combo->count() == 0)
        fillCombo(combo);
    const QVariantList numbers = combo->property("numbers").toList();
    const QString text = combo->currentText().trimmed();
    int i = combo->currentIndex();
    if (i < 0 || i >= numbers.size() || combo->itemText(i).compare(text, Qt::CaseInsensitive) != 0) {
        const int found = Absence::findMitarbeiter(m_aktive, text);
        i = found >= 0 ? int(numbers.indexOf(m_aktive.at(found).ma.personalnummer)) : -1;
    }
    if (i < 0 || text.isEmpty())
        return;
    const int nr = numbers.at(i).toInt();
    {
        const QSignalBlocker b(combo);
        combo->setCurrentIndex(i);
    }
    const QString name = combo->objectName();
    if (name.startsWith(QStringLiteral("comboMitarbeiter3"))) {
        // Choosing one employee on the evaluation page ends "ALLE Mitarbeiter".
        locate(nr);
        m_alle->setChecked(false);
        requestAuswertung();
        return;
    }
    locate(nr);
}

// ---- Operations ----------------------------------------------------------------------

void TZeiterfassung::Button5Click() {
    // After the data check the open day records are read again.
    try {
        datenueberpruefung(m_db);
        if (m_personalzeiten->isOpen())
            m_personalzeiten->refresh();
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
}

// The recalculation returns a refusal text or an empty string; the message shows that text or a
// completion notice.
void TZeiterfassung::Button2Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString refused;
    try {
        refused = recalcAllEmployees(m_db, Clock::today());
    } catch (const Db::Error &err) {
        QApplication::restoreOverrideCursor();
        Msg::error(this, err.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    Msg::information(this, refused.isEmpty() ? QStringLiteral("Berechnungen sind abgeschlossen") : refused);
}

// Rebuilds the days to evaluate as of today, with SQL chosen by whether the connection is
// PostgreSQL, then sizes the splitter. need adds row header, column widths, both frames and a
// scrollbar; the list gets need but at most three fifths. With total 1000 and need 700 the sizes
// are 600 and 400; with need 450, 450 and 550. Without a laid-out width nothing is resized.
void TZeiterfassung::rebuildAwze1() {
    const ListSql l = daysToEvaluateSql(Clock::today(), Db::isPostgres(m_db));
    m_awze1->setQuery(l.sql, l.params);
    m_awze1->open();
    // The list's columns take what they hold, and the list the width they need beside the
    // scans (up to three fifths), so that "Hinweis" is whole on a small screen too.
    auto *g = findChild<DBGrid *>(QStringLiteral("wwDBGrid17"));
    auto *split = g ? qobject_cast<QSplitter *>(g->parentWidget()) : nullptr;
    if (!split)
        return;
    TGF::wwgridautosize(g);
    const int need = g->verticalHeader()->width() + g->horizontalHeader()->length() + 2 * g->frameWidth() +
                     g->verticalScrollBar()->sizeHint().width();
    const int total = split->width() - split->handleWidth();
    if (total > 0) {
        const int list = std::min(need, total * 3 / 5);
        split->setSizes({list, total - list});
    }
}

void TZeiterfassung::loadAwze2() {
    try {
        // A pending scan edit is posted and dropped if refused, so moving in the list is never
        // blocked.
        if (m_awze2->isEditing() && !m_awze2->post())
            m_awze2->cancel();
        if (m_awze1->isEmpty() || m_awze1->currentRow() < 0) {
            m_awze2->close();
            return;
        }
        const int nr = m_awze1->value(QStringLiteral("Personalnummer")).toInt();
        const QDate day = Db::toDate(m_awze1->value(QStringLiteral("Datum")));
        // Automatic breaks are written before the scans are read, so they appear in the grid.
        addAutomaticBreaks(m_db, nr, day);
        const ListSql w = dayScansWhere(nr, day);
        m_awze2->setWhere(w.sql, w.params);
        // Newest time first, ties by Funktion and then ID, both descending.
        m_awze2->setOrderBy(QStringLiteral("Uhrzeit DESC, Funktion DESC, ID DESC"));
        m_awze2->open();
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
}

void TZeiterfassung::btnAuswertenClick() {
    // Ignored during a run or before the list is open.
    if (m_evaluating || !m_awze1->isOpen())
        return;
    // What is typed goes first; a refused row stops the run (its message was shown).
    if (!postPending())
        return;
    // The days as they stand now: a scan given its date since the list was built counts.
    try {
        rebuildAwze1();
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
        return;
    }
    // Auswerten and Schliessen stay disabled until the run ends, and closeEvent refuses while
    // m_evaluating.
    m_evaluating = true;
    m_btnAuswerten->setEnabled(false);
    m_btnBeenden->setEnabled(false);
    QList<DayToEvaluate> days;
    // Every listed row is evaluated, not only the current one.
    for (int i = 0; i < m_awze1->rowCount(); ++i) {
        DayToEvaluate d;
        d.personalnummer = m_awze1->rowValue(i, QStringLiteral("Personalnummer")).toInt();
        d.datum = Db::toDate(m_awze1->rowValue(i, QStringLiteral("Datum")));
        d.nachname = m_awze1->rowValue(i, QStringLiteral("Nachname")).toString();
        d.vorname = m_awze1->rowValue(i, QStringLiteral("Vorname")).toString();
        days.append(d);
    }
    QString message;
    try {
        // evaluateDays gets TGF::repaintWithoutInput as its callback; the list is rebuilt
        // afterwards. An error leaves the message empty, and the flags and buttons are reset on
        // both paths.
        message = evaluationMessage(evaluateDays(m_db, days, TGF::repaintWithoutInput));
        rebuildAwze1();
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
    m_evaluating = false;
    m_btnAuswerten->setEnabled(true);
    m_btnBeenden->setEnabled(true);
    if (!message.isEmpty())
        Msg::information(this, message);
}

void TZeiterfassung::Button6Click() {
    if (!m_awze1->isOpen() || m_awze1->currentRow() < 0)
        return;
    // A half-typed time must commit first; a refused one stops here.
    if (m_abmeldezeit->isPending() && !m_abmeldezeit->commit())
        return;
    const int nr = m_awze1->value(QStringLiteral("Personalnummer")).toInt();
    const QDate day = Db::toDate(m_awze1->value(QStringLiteral("Datum")));
    try {
        if (m_awze2->isEditing() && !m_awze2->post())
            return;
        // A non-empty result is a refusal shown to the user; otherwise the scans are read again to
        // show the new entry.
        const QString refused = addSignOff(m_db, nr, day, m_abmeldezeit->time());
        if (!refused.isEmpty()) {
            Msg::information(this, refused);
            return;
        }
        m_awze2->refresh();
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
}

// An invalid day gives the currently signed-in list, a valid one that day's protocol; errors pass
// to the caller.
void TZeiterfassung::openSignedIn(const QDate &protocolDay) {
    const ListSql l = protocolDay.isValid() ? protocolSql(protocolDay) : signedInSql();
    m_angemeldete->setQuery(l.sql, l.params);
    m_angemeldete->open();
}

void TZeiterfassung::btnAngemeldeteClick() {
    try {
        openSignedIn(QDate());
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
}

void TZeiterfassung::btnProtokolleClick() {
    try {
        openSignedIn(m_datumProtokoll->date());
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
}

// Follows loadAwze2, but without automatic breaks and in ascending time order.
void TZeiterfassung::loadAngemeldetEinzel() {
    try {
        if (m_angemeldetEinzel->isEditing() && !m_angemeldetEinzel->post())
            m_angemeldetEinzel->cancel();
        if (m_angemeldete->isEmpty() || m_angemeldete->currentRow() < 0) {
            m_angemeldetEinzel->close();
            return;
        }
        const int nr = m_angemeldete->value(QStringLiteral("Personalnummer")).toInt();
        const QDate day = Db::toDate(m_angemeldete->value(QStringLiteral("Datum")));
        const ListSql w = dayScansWhere(nr, day);
        m_angemeldetEinzel->setWhere(w.sql, w.params);
        m_angemeldetEinzel->setOrderBy(QStringLiteral("Uhrzeit, ID"));
        m_angemeldetEinzel->open();
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
}

// Return or Enter without Shift in a registered combo chooses the employee and is consumed; in any
// other widget except item views and buttons it moves the focus on. Buttons keep Enter for
// clicking, and all other events pass on.
bool TZeiterfassung::eventFilter(QObject *obj, QEvent *e) {
    auto *combo = qobject_cast<QComboBox *>(obj);
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const bool enter = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                           !(k->modifiers() & Qt::ShiftModifier);
        if (enter && combo && m_combos.contains(combo)) {
            comboChosen(combo);
            return true;
        }
        if (enter && !combo && qobject_cast<QWidget *>(obj) && !qobject_cast<QAbstractItemView *>(obj) &&
            !qobject_cast<QAbstractButton *>(obj)) {
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(obj, e);
}
