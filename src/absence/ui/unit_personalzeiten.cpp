/*
 * A window that edits one employee's absences and overtime on two tab pages. A Fehlzeiten dataset
 * feeds a field form (through a ValueSource and a FieldBinder), a grid, a year planner and a
 * remaining-vacation summary. A PersonalUeberstunden dataset feeds the overtime grid and its sum.
 * The employee is chosen by navigation buttons or two search combos, and switchEmployee() reopens
 * both datasets for the new number. A pending edit is saved through the booking rules before any
 * switch of employee, row, page or window; a refusal cancels the switch and keeps the edit.
 * m_refreshing guards against the loop between dataset position and grid selection.
 */
#include "absence/ui/unit_personalzeiten.h"

#include "absence/ui/listenfenster.h"
#include "base/clock.h"
#include "base/colors.h"
#include "base/session.h"
#include "base/gridsort.h"
#include "base/typed.h"
#include "base/ui/fieldbinder.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "base/ui/listcombo.h"
#include "data/db.h"
#include "data/connectionuser.h"
#include "platform/ui/multimonthplanner.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Absence;
using namespace Qt::StringLiterals;

namespace {
QString dateText(const QDate &d) {
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}
QLineEdit *readOnlyEdit(QWidget *parent, const char *name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}
void styleGrid(QTableView *v) {
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
}
} // namespace

TPersonalZeiten::TPersonalZeiten(const QSqlDatabase &db, QWidget *parent)
    : QWidget(parent, Qt::Window), m_db(db) {
    setObjectName(QStringLiteral("PersonalZeiten"));
    setWindowTitle(QStringLiteral("Fehlzeiten und Überstunden"));
    setMinimumSize(980, 700);
    // The datasets must exist before the value source below, whose lambdas read m_fehlzeiten. The
    // binder must exist before buildUi(), whose form adds its fields to it.
    makeDatasets();
    // The form edits the current absence as a whole, so every field goes through the rule.
    const auto number = [](double Fehlzeit::*field) {
        return ValueSource<Fehlzeit>::Accessor{
            [field](const Fehlzeit &f) { return QVariant(f.*field); },
            [field](Fehlzeit &f, const QVariant &v) { f.*field = noNegZero(v.toDouble()); }};
    };
    m_source = std::make_unique<ValueSource<Fehlzeit>>(
        [this]() -> std::optional<Fehlzeit> {
            if (m_fehlzeiten->currentRow() < 0)
                return std::nullopt;
            return currentFehlzeit();
        },
        [this](const Fehlzeit &f) { return setFehlzeit(*m_fehlzeiten, f); },
        [this] { return m_fehlzeiten->isEditing(); },
        QList<std::pair<QString, ValueSource<Fehlzeit>::Accessor>>{
            {u"Fehlart"_s, member(&Fehlzeit::fehlart)},
            {u"Datumvon"_s, member(&Fehlzeit::datumvon)},
            {u"Datumbis"_s, member(&Fehlzeit::datumbis)},
            {u"Status"_s, member(&Fehlzeit::status)},
            {u"Tage"_s, number(&Fehlzeit::tage)},
            {u"Werktage"_s, number(&Fehlzeit::werktage)},
            {u"Urlaubstage"_s, number(&Fehlzeit::urlaubstage)},
            {u"enthFreitage"_s, number(&Fehlzeit::enthFreitage)},
            {u"Urlaubsberechnung"_s, member(&Fehlzeit::urlaubsberechnung)},
            {u"AbzugUrlaubTage"_s, number(&Fehlzeit::abzugUrlaubTage)},
            // 0 is an empty year.
            {u"AbzugUrlaubJahr"_s,
             {[](const Fehlzeit &f) { return f.abzugUrlaubJahr ? QVariant(f.abzugUrlaubJahr) : QVariant(); },
              [](Fehlzeit &f, const QVariant &v) { f.abzugUrlaubJahr = v.isValid() ? v.toInt() : 0; }}},
            {u"Bemerkung"_s, member(&Fehlzeit::bemerkung)},
            {u"Urlaubszuschlag"_s, member(&Fehlzeit::urlaubszuschlag)},
            {u"UrlaubszuschlagDatum"_s, member(&Fehlzeit::urlaubszuschlagDatum)},
            {u"Urlaub_geplant"_s, member(&Fehlzeit::urlaubGeplant)},
            {u"Urlaub_genommen"_s, member(&Fehlzeit::urlaubGenommen)}});
    m_fields = new FieldBinder(m_source.get(), this);
    // Fields are disabled while the dataset has no current row.
    m_fields->setDisabledWithoutRow(true);
    // Each field left or committed ends in fieldLeft(), which copies the start date or books at
    // once.
    connect(m_fields, &FieldBinder::edited, this, &TPersonalZeiten::fieldLeft);
    buildUi();
    resize(1280, 760); // room for the form, the remaining vacation and the year view
    TGF::translation(this);
    TGF::keepGridLayouts(this);
    // The datasets are saved and released by the connection's owner; the year view and
    // the lists follow them.
    new ConnectionHooks(this, m_db.name(),
                        {{},
                         [this] {
                             m_planner->clearItems();
                             closeDatasets();
                         },
                         [this] {
                             if (isVisible())
                                 openLists(true);
                         }});
}

TPersonalZeiten::~TPersonalZeiten() {
    // The fields end their editing while the window goes: the binder goes first.
    delete m_fields;
}

void TPersonalZeiten::setDatabase(const QSqlDatabase &db) {
    m_db = db;
    m_fehlzeiten->setDatabase(db);
    m_ueberstunden->setDatabase(db);
}

void TPersonalZeiten::makeDatasets() {
    // Time and user are taken when a row is booked, not now, because both are lambdas.
    const Booker booker{[] { return Clock::now(); }, [] { return session().anmeldename(); }};
    m_fehlzeiten = new Dataset(m_db, QStringLiteral("Fehlzeiten"), this);
    m_fehlzeiten->setObjectName(QStringLiteral("tableFehlzeiten"));
    // The absence rules see the current employee, or a default Mitarbeiter while none is shown.
    installFehlzeitenRules(
        *m_fehlzeiten,
        [this] { return m_personalIndex >= 0 ? m_personal.at(m_personalIndex).ma : Mitarbeiter(); }, booker);
    setupFehlzeitenGrid(*m_fehlzeiten->model());
    m_ueberstunden = new Dataset(m_db, QStringLiteral("PersonalUeberstunden"), this);
    m_ueberstunden->setObjectName(QStringLiteral("queryUEStunden"));
    // The overtime rules see the current number, -1 while no employee is shown.
    installUeberstundenRules(
        *m_ueberstunden, [this] { return currentPersonalnummer(); }, booker);
    setupUeberstundenGrid(*m_ueberstunden->model());
    // The account's sum, one row, as report templates and the sum field read it.
    m_summe = new QStandardItemModel(1, 1, this);
    m_summe->setObjectName(QStringLiteral("querysumme"));
    m_summe->setHeaderData(0, Qt::Horizontal, QStringLiteral("S1"));
    // The field-name role lets grids and reports find the single cell as "S1".
    m_summe->setHeaderData(0, Qt::Horizontal, QStringLiteral("S1"), GridProxy::FieldNameRole);
}

// After closing, the form, remaining vacation, planner and sum are refreshed. Each of these checks
// whether its dataset is open, so they fall back to empty rows and a zero sum.
void TPersonalZeiten::closeDatasets() {
    m_fehlzeiten->close();
    m_ueberstunden->close();
    refreshFields();
    refreshResturlaub();
    refreshPlanner();
    refreshSumme();
}

Fehlzeit TPersonalZeiten::currentFehlzeit() const {
    return fehlzeitAt(*m_fehlzeiten, m_fehlzeiten->currentRow());
}

QToolButton *TPersonalZeiten::toolButton(QWidget *parent, const QString &text, const QString &hint,
                                         const char *name) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

// The order matters: the pages are built, and their grids have installed the event filter, before
// the loop below installs it on every other widget.
void TPersonalZeiten::buildUi() {
    auto *root = new QVBoxLayout(this);

    // Employee shown, navigation and the two search lists.
    auto *top = new QGridLayout;
    m_edtPersonalnummer = readOnlyEdit(this, "edtPersonalnummer");
    m_edtNachname = readOnlyEdit(this, "edtNachname");
    m_edtVorname = readOnlyEdit(this, "edtVorname");
    m_edtNachname->setAlignment(Qt::AlignLeft);
    m_edtVorname->setAlignment(Qt::AlignLeft);
    m_edtPersonalnummer->setMaximumWidth(70);
    top->addWidget(m_edtPersonalnummer, 0, 0);
    top->addWidget(m_edtNachname, 0, 1);
    top->addWidget(m_edtVorname, 0, 2);
    auto *nav = new QHBoxLayout;
    // The employee steps' keys work in the header; those of the lists in their pages.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("PanelMitarbeiter"));
    TGF::addNavButtons(
        this, nav, QStringLiteral("btnPersonal"),
        [this](int step) {
            // navTarget turns a step into an index within the employee list; -1 or the current
            // index does nothing. switchEmployee() may still refuse because of a pending edit.
            const int i = TGF::navTarget(step, m_personalIndex, int(m_personal.size()));
            if (i >= 0 && i != m_personalIndex)
                switchEmployee(i);
        },
        header);
    auto *close = new QPushButton(QStringLiteral("Fenster schliessen"), this);
    close->setObjectName(QStringLiteral("btnSchliessen"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    nav->addStretch();
    nav->addWidget(close);
    top->addLayout(nav, 0, 3);

    // An editable combo whose popup is a table with its own standard model. The event filter is
    // installed so Enter chooses and Esc reaches the window.
    auto makeSearch = [this](const char *name, const QStringList &columns) {
        auto *c = new ListCombo(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(220);
        auto *view = new QTableView(c);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        view->horizontalHeader()->setStretchLastSection(true);
        auto *model = new QStandardItemModel(0, int(columns.size()), c);
        model->setHorizontalHeaderLabels(columns);
        c->setModel(model);
        c->setView(view);
        view->setMinimumWidth(360);
        c->installEventFilter(this);
        return c;
    };
    m_sucheAlle = makeSearch("wwDBLookupCombo1", {QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                                                  QStringLiteral("Personalnummer")});
    m_sucheAktiv =
        makeSearch("wwDBLookupCombo2", {QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                                        QStringLiteral("Personalnummer"), QStringLiteral("aktiv")});
    m_sucheAlle->model()->setObjectName(QStringLiteral("querySucheP"));
    m_sucheAktiv->model()->setObjectName(QStringLiteral("querysucheP2"));
    // Each combo refills its own model through fillSearchList(), one with all employees and one
    // with active employees only.
    m_sucheAlle->setRefill([this] { fillSearchList(m_sucheAlle, false); });
    m_sucheAktiv->setRefill([this] { fillSearchList(m_sucheAktiv, true); });
    top->addWidget(new QLabel(QStringLiteral("Mitarbeitersuche (ALLE):"), this), 1, 0);
    top->addWidget(m_sucheAlle, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Mitarbeitersuche (AKTIV):"), this), 1, 2);
    top->addWidget(m_sucheAktiv, 1, 3);
    // Choosing from either list clears the other and moves to the employee.
    connect(m_sucheAlle, &QComboBox::activated, this,
            [this] { searchChosen(m_sucheAlle, m_sucheAktiv, false); });
    connect(m_sucheAktiv, &QComboBox::activated, this,
            [this] { searchChosen(m_sucheAktiv, m_sucheAlle, true); });
    top->setContentsMargins(0, 0, 0, 0);
    header->setLayout(top);
    root->addWidget(header);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("AdvPageControl1"));
    m_pages->addTab(buildFehlzeitenPage(), QStringLiteral("Fehlzeiten"));
    m_pages->addTab(buildUeberstundenPage(), QStringLiteral("Überstunden"));
    // The result of post() is ignored: the page changes anyway, and a refused edit stays pending.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] {
        // A pending overtime edit is saved on a change of the page; a failure leaves it pending.
        m_ueberstunden->post();
    });
    root->addWidget(m_pages, 1);

    // Enter moves to the next control outside the grids.
    for (QWidget *w : findChildren<QWidget *>())
        if (!qobject_cast<QAbstractItemView *>(w) && !qobject_cast<QAbstractItemView *>(w->parentWidget()))
            w->installEventFilter(this);

    // The form and the grid's selection follow the dataset's position, state and cell values.
    connect(m_fehlzeiten, &Dataset::afterScroll, this, &TPersonalZeiten::refreshFields);
    connect(m_fehlzeiten, &Dataset::stateChanged, this, &TPersonalZeiten::refreshFields);
    connect(m_fehlzeiten->model(), &QAbstractItemModel::dataChanged, this, &TPersonalZeiten::refreshFields);
    // The summary and the year view show what is stored.
    for (auto signal : {&Dataset::afterOpen, &Dataset::afterPost, &Dataset::afterDelete, &Dataset::afterRefresh}) {
        connect(m_fehlzeiten, signal, this, &TPersonalZeiten::refreshResturlaub);
        connect(m_fehlzeiten, signal, this, &TPersonalZeiten::refreshPlanner);
        connect(m_ueberstunden, signal, this, &TPersonalZeiten::refreshSumme);
    }
}

QGridLayout *TPersonalZeiten::buildFehlzeitForm(QWidget *page) {
    auto *form = new QGridLayout;
    using K = FieldBinder::Kind;
    // An empty text is accepted as an empty year, which the accessor stores as 0. A text parseJahr
    // accepts becomes its year number. Anything else is refused with the field's message.
    const auto readYear = [](const QString &t) -> std::optional<QVariant> {
        if (t.isEmpty())
            return QVariant();
        if (const std::optional<int> y = parseJahr(t))
            return QVariant(*y);
        return std::nullopt;
    };
    const QList<FieldBinder::Field> fields{
        // Only the list's types: a typed text stands for its entry, anything else is refused.
        {.caption = u"Fehlart:"_s, .key = u"Fehlart"_s, .kind = K::Combo, .name = u"wwDBLookupCombo5"_s,
         .parse = [this](const QString &t) -> std::optional<QVariant> {
             // An empty type is accepted only while the absence has none yet; clearing a set type
             // is refused.
             if (t.isEmpty() && currentFehlzeit().fehlart.isEmpty())
                 return QVariant(QString());
             const int i = findFehlart(m_fehlarten, t);
             return i < 0 ? std::nullopt : std::optional<QVariant>(m_fehlarten.at(i).fehlart);
         },
         .refused = msgFehlartFehlt(),
         .write = [this](const QVariant &v) { return typeChosen(v.toString()); }},
        {u"Datum von:"_s, u"Datumvon"_s, K::Date},
        {u"Datum bis:"_s, u"Datumbis"_s, K::Date},
        {.caption = u"Status:"_s, .key = u"Status"_s, .kind = K::List, .name = u"wwDBComboBox1"_s},
        {u"Tage:"_s, u"Tage"_s, K::Display, -1},
        {u"Werktage:"_s, u"Werktage"_s, K::Display, -1},
        {u"berechneter Urlaub"_s, u"Urlaubstage"_s, K::Display, -1},
        {u"FR im Zeitraum"_s, u"enthFreitage"_s, K::Display, -1, u"edtFreitage"_s},
        {.caption = u"Urlaubsberechnung"_s, .key = u"Urlaubsberechnung"_s, .kind = K::Bool,
         .name = u"checkUrlaubsberechnung"_s, .readOnly = true},
        {u"tatsächliche Urlaubstage:"_s, u"AbzugUrlaubTage"_s, K::Number, -1},
        {.caption = u"anrechnen auf Jahresanspruch:"_s, .key = u"AbzugUrlaubJahr"_s, .kind = K::Combo,
         .name = u"wwDBComboBox2"_s, .parse = readYear,
         .refused = u"Bitte ein ganzes Jahr eingeben (zum Beispiel 2025)."_s},
        {.caption = u"Bemerkungen:"_s, .key = u"Bemerkung"_s, .live = true, .maxLength = 150},
        {.caption = u"Urlaubszuschlag"_s, .key = u"Urlaubszuschlag"_s, .kind = K::Bool,
         .name = u"checkUrlaubszuschlag"_s},
        {u"Urlaubszuschlag Datum"_s, u"UrlaubszuschlagDatum"_s, K::Date},
        {.caption = u"Urlaub geplant"_s, .key = u"Urlaub_geplant"_s, .kind = K::Bool,
         .name = u"checkUrlaubGeplant"_s},
        {.caption = u"Urlaub genommen"_s, .key = u"Urlaub_genommen"_s, .kind = K::Bool,
         .name = u"checkUrlaubGenommen"_s}};
    for (const FieldBinder::Field &f : fields)
        m_fields->add(f, page);
    // The combo kind yields QComboBox widgets, so the casts hold for these three keys.
    m_fehlart = static_cast<QComboBox *>(m_fields->widget(u"Fehlart"_s));
    m_status = static_cast<QComboBox *>(m_fields->widget(u"Status"_s));
    auto *jahr = static_cast<QComboBox *>(m_fields->widget(u"AbzugUrlaubJahr"_s));
    // The year list comes from jahrAuswahl for the current year.
    for (int y : jahrAuswahl(Clock::today().year()))
        jahr->addItem(QString::number(y));
    // Planned and taken are kept, not shown.
    m_fields->widget(u"Urlaub_geplant"_s)->hide();
    m_fields->widget(u"Urlaub_genommen"_s)->hide();
    auto *take = new QPushButton(u"berechnete Urlaubstage übernehmen"_s, page);
    take->setObjectName(u"btnUrlaubstageUebernehmen"_s);
    // Copies the computed days into the deduction through the row's rule, then puts the cursor in
    // the deduction field to adjust it.
    connect(take, &QPushButton::clicked, this, [this] {
        changeFehlzeit([](Fehlzeit &f) { takeComputedVacation(f); });
        m_fields->widget(u"AbzugUrlaubTage"_s)->setFocus();
    });

    // Two columns of caption and field; a check box carries its caption.
    const auto put = [&](const QString &key, int row, int col, int span = 1) {
        // A field's caption goes one column left of it; check boxes carry their own caption. For
        // example, put(Datumbis, 1, 3) puts its label at row 1, column 2 and the field at row 1,
        // column 3.
        if (const FieldBinder::Field *f = m_fields->field(key); f->kind != K::Bool)
            form->addWidget(new QLabel(f->caption, page), row, col - 1);
        form->addWidget(m_fields->widget(key), row, col, 1, span);
    };
    put(u"Fehlart"_s, 0, 1, 3);
    put(u"Datumvon"_s, 1, 1);
    put(u"Datumbis"_s, 1, 3);
    put(u"Status"_s, 2, 1, 3);
    put(u"Tage"_s, 3, 1);
    put(u"Werktage"_s, 3, 3);
    put(u"Urlaubstage"_s, 4, 1);
    put(u"enthFreitage"_s, 4, 3);
    put(u"Urlaubsberechnung"_s, 5, 1, 3);
    put(u"AbzugUrlaubTage"_s, 6, 1);
    // The take-over button fills the caption and field columns of the right pair in row 6.
    form->addWidget(take, 6, 2, 1, 2);
    put(u"AbzugUrlaubJahr"_s, 7, 1);
    put(u"Bemerkung"_s, 8, 1, 3);
    put(u"Urlaubszuschlag"_s, 9, 1);
    // The supplement date gets a short label "Datum" in place of its field caption, beside the
    // check box.
    form->addWidget(new QLabel(u"Datum"_s, page), 9, 2);
    form->addWidget(m_fields->widget(u"UrlaubszuschlagDatum"_s), 9, 3);
    m_summeUeberstunden = readOnlyEdit(page, "edtSummeUeberstunden");
    form->addWidget(new QLabel(u"Summe Überstunden"_s, page), 10, 0);
    form->addWidget(m_summeUeberstunden, 10, 1);
    // The empty row 11 takes the spare height, so the form stays at the top.
    form->setRowStretch(11, 1);
    return form;
}

QWidget *TPersonalZeiten::buildFehlzeitenPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabFehlzeiten"));
    auto *v = new QVBoxLayout(page);

    auto *bar = new QHBoxLayout;
    QToolButton *neu = toolButton(page, QStringLiteral("+"), QString(), "btnFehlzeitNeu");
    connect(neu, &QToolButton::clicked, this, &TPersonalZeiten::newFehlzeit);
    bar->addWidget(neu);
    // Steps move the absence cursor through gridRowChanged(), which saves a pending edit first.
    TGF::addNavButtons(page, bar, QStringLiteral("btnFehlzeit"), [this](int step) {
        const int i = TGF::navTarget(step, m_fehlzeiten->currentRow(), m_fehlzeiten->rowCount());
        if (i >= 0)
            gridRowChanged(i);
    });
    QToolButton *del =
        toolButton(page, QStringLiteral("−"), QStringLiteral("Datensatz löschen"), "btnFehlzeitLoeschen");
    connect(del, &QToolButton::clicked, this, &TPersonalZeiten::deleteFehlzeit);
    QToolButton *post =
        toolButton(page, QStringLiteral("✓"), QStringLiteral("Übernehmen"), "btnFehlzeitUebernehmen");
    connect(post, &QToolButton::clicked, this, &TPersonalZeiten::postFehlzeit);
    QToolButton *cancel =
        toolButton(page, QStringLiteral("✗"), QStringLiteral("Bearbeiten abbrechen"), "btnFehlzeitAbbrechen");
    // Cancel drops the edit without any check.
    connect(cancel, &QToolButton::clicked, this, [this] { m_fehlzeiten->cancel(); });
    TGF::setRecordKeys(neu, TGF::RecordKey::New, page);
    TGF::setRecordKeys(del, TGF::RecordKey::Delete, page);
    TGF::setRecordKeys(post, TGF::RecordKey::Save, page);
    // Esc is the window's: it drops the edit in progress, else closes the window.
    cancel->setToolTip(TGF::hintWithKeys(cancel->toolTip(), TGF::RecordKey::Cancel));
    bar->addWidget(del);
    bar->addWidget(post);
    bar->addWidget(cancel);
    bar->addStretch();
    v->addLayout(bar);

    auto *upper = new QHBoxLayout;
    upper->addLayout(buildFehlzeitForm(page), 3);

    auto *rest = new QVBoxLayout;
    m_resturlaubModel = new QStandardItemModel(0, 2, this);
    m_resturlaubModel->setObjectName(QStringLiteral("tableResturlaubMA"));
    // The field names let the grid's design columns find the two columns.
    m_resturlaubModel->setHeaderData(0, Qt::Horizontal, QStringLiteral("AbzugUrlaubJahr"),
                                     GridProxy::FieldNameRole);
    m_resturlaubModel->setHeaderData(1, Qt::Horizontal, QStringLiteral("Resturlaub"),
                                     GridProxy::FieldNameRole);
    m_gridResturlaub = new DBGrid(page, QStringLiteral("wwDBGrid2"));
    m_gridResturlaub->setSourceModel(m_resturlaubModel);
    m_gridResturlaub->setDesignColumns({{QStringLiteral("AbzugUrlaubJahr"), 60, QStringLiteral("Jahr"), true},
                                        {QStringLiteral("Resturlaub"), 90, {}, true}});
    m_gridResturlaub->setToolTip(QStringLiteral("Infos zum verfügbaren Resturlaub der einzelnen Jahre"));
    m_gridResturlaub->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gridResturlaub->verticalHeader()->hide();
    m_gridResturlaub->setMaximumWidth(220);
    // Both columns whole, beside the year view.
    m_gridResturlaub->setMinimumWidth(std::min(220, m_gridResturlaub->horizontalHeader()->length() +
                                                        2 * m_gridResturlaub->frameWidth() +
                                                        m_gridResturlaub->verticalScrollBar()->sizeHint().width()));
    m_footerResturlaub = new QLabel(formatSumme(0), page);
    m_footerResturlaub->setObjectName(QStringLiteral("lblResturlaubSumme"));
    m_footerResturlaub->setAlignment(Qt::AlignRight);
    m_footerResturlaub->setMaximumWidth(220);
    rest->addWidget(m_gridResturlaub, 1);
    rest->addWidget(m_footerResturlaub);
    upper->addLayout(rest, 1);

    auto *year = new QVBoxLayout;
    auto *yearHead = new QHBoxLayout;
    yearHead->addWidget(new QLabel(QStringLiteral("Jahresübersicht"), page));
    m_yearField = new QSpinBox(page);
    m_yearField->setObjectName(QStringLiteral("edtJahr"));
    m_yearField->setRange(1990, 2100);
    m_yearField->setValue(Clock::today().year());
    yearHead->addWidget(m_yearField);
    yearHead->addStretch();
    m_planner = new MultiMonthPlanner(page);
    m_planner->setObjectName(QStringLiteral("DBMultiMonthPlanner1"));
    m_planner->setYear(m_yearField->value());
    m_planner->setMoveHandler([this](const Planner::Item &item, const QDate &start, const QDate &end) {
        // Returns whether the move was booked, so the planner knows whether the item keeps its new
        // place.
        return moveAbsence(item.key, start, end);
    });
    connect(m_planner, &MultiMonthPlanner::itemClicked, this, [this](const QVariant &key) {
        // Clicking an item selects the absence with that ID; an ID not in the dataset is ignored.
        const int row = m_fehlzeiten->findRow(QStringLiteral("ID"), key);
        if (row >= 0)
            gridRowChanged(row);
    });
    // The year field only scrolls the planner; switchEmployee() also sets it from the current
    // absence.
    connect(m_yearField, &QSpinBox::valueChanged, this, [this](int y) { m_planner->setYear(y); });
    year->addLayout(yearHead);
    year->addWidget(m_planner, 1);
    upper->addLayout(year, 5);
    v->addLayout(upper, 3);

    m_gridFehlzeiten = new DBGrid(page, QStringLiteral("wwDBGrid1"));
    DatasetModel *model = m_fehlzeiten->model();
    m_gridFehlzeiten->setSourceModel(model);
    AbsenceUi::designFromModel(m_gridFehlzeiten);
    styleGrid(m_gridFehlzeiten);
    m_gridFehlzeiten->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                      QAbstractItemView::AnyKeyPressed);
    m_gridFehlzeiten->installEventFilter(this);
    connect(m_gridFehlzeiten->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                // Ignored while refreshFields() itself moves the grid; otherwise the grid row is
                // mapped to the dataset row, since the grid may be sorted.
                if (!m_refreshing && cur.isValid())
                    gridRowChanged(m_gridFehlzeiten->sourceRow(cur.row()));
            });
    v->addWidget(m_gridFehlzeiten, 2);
    return page;
}

QWidget *TPersonalZeiten::buildUeberstundenPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tabUeberstunden"));
    auto *v = new QVBoxLayout(page);
    auto *bar = new QHBoxLayout;
    QToolButton *neu = toolButton(page, QStringLiteral("+"), QString(), "btnUeberstundeNeu");
    connect(neu, &QToolButton::clicked, this, &TPersonalZeiten::newUeberstunde);
    TGF::setRecordKeys(neu, TGF::RecordKey::New, page);
    QToolButton *xls =
        toolButton(page, QStringLiteral("Excel"), QStringLiteral("Daten lt. Liste in Excel exportieren"),
                   "btnUeberstundenExport");
    connect(xls, &QToolButton::clicked, this, &TPersonalZeiten::exportUeberstunden);
    bar->addWidget(neu);
    bar->addWidget(xls);
    TGF::addNavButtons(page, bar, QStringLiteral("btnUeberstunde"), [this](int step) {
        // The dataset row is mapped to the grid's shown row. Setting the grid's index lets the
        // selection handler below save a pending edit and move the dataset.
        const int i = TGF::navTarget(step, m_ueberstunden->currentRow(), m_ueberstunden->rowCount());
        const int shown = m_gridUeberstunden->shownRow(i);
        if (shown >= 0)
            m_gridUeberstunden->setCurrentIndex(m_gridUeberstunden->model()->index(shown, 0));
    });
    QToolButton *del =
        toolButton(page, QStringLiteral("−"), QStringLiteral("Datensatz löschen"), "btnUeberstundeLoeschen");
    connect(del, &QToolButton::clicked, this, &TPersonalZeiten::deleteUeberstunde);
    QToolButton *post =
        toolButton(page, QStringLiteral("✓"), QStringLiteral("Übernehmen"), "btnUeberstundeUebernehmen");
    connect(post, &QToolButton::clicked, this, &TPersonalZeiten::postUeberstunde);
    QToolButton *cancel = toolButton(page, QStringLiteral("✗"), QStringLiteral("Bearbeiten abbrechen"),
                                     "btnUeberstundeAbbrechen");
    connect(cancel, &QToolButton::clicked, this, [this] { m_ueberstunden->cancel(); });
    TGF::setRecordKeys(del, TGF::RecordKey::Delete, page);
    TGF::setRecordKeys(post, TGF::RecordKey::Save, page);
    // Esc is the window's: it drops the edit in progress, else closes the window.
    cancel->setToolTip(TGF::hintWithKeys(cancel->toolTip(), TGF::RecordKey::Cancel));
    bar->addWidget(del);
    bar->addWidget(post);
    bar->addWidget(cancel);
    bar->addStretch();
    v->addLayout(bar);

    m_gridUeberstunden = new DBGrid(page, QStringLiteral("wwDBGrid3"));
    m_gridUeberstunden->setIniSection(QStringLiteral("Personallisteueberstunden1b"));
    m_gridUeberstunden->setSourceModel(m_ueberstunden->model());
    styleGrid(m_gridUeberstunden);
    m_gridUeberstunden->installEventFilter(this);
    connect(m_gridUeberstunden->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur, const QModelIndex &prev) {
                // The grid may be sorted by a title click: rows are mapped to the dataset's.
                const int row = cur.isValid() ? m_gridUeberstunden->sourceRow(cur.row()) : -1;
                if (m_refreshing || row < 0 || row == m_ueberstunden->currentRow())
                    return;
                // A refused save puts the grid back on the previous row, with the selection
                // signals blocked so this handler does not run again.
                if (m_ueberstunden->isEditing() && !postUeberstunde()) {
                    QSignalBlocker b(m_gridUeberstunden->selectionModel());
                    m_gridUeberstunden->setCurrentIndex(prev);
                    return;
                }
                // The dataset follows the row the grid now shows.
                m_ueberstunden->setCurrentRow(m_gridUeberstunden->sourceRow(cur.row()));
            });
    v->addWidget(m_gridUeberstunden, 1);
    m_footerUeberstunden = new QLabel(formatSumme(0), page);
    m_footerUeberstunden->setObjectName(QStringLiteral("lblUeberstundenSumme"));
    m_footerUeberstunden->setAlignment(Qt::AlignLeft);
    v->addWidget(m_footerUeberstunden);
    return page;
}

void TPersonalZeiten::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Spontaneous showings come from the window system, such as restoring from the task bar; they
    // keep the data as it was.
    if (!e->spontaneous()) {
        openLists();
        // The page has the focus (the form's first field, else the list of absences), so
        // that its keys (Strg+N, Einfg) work at once.
        if (m_pages->currentIndex() == 0)
            (m_fehlart->isEnabled() ? static_cast<QWidget *>(m_fehlart) : m_gridFehlzeiten)->setFocus();
    }
}

// keepShown keeps the current employee after a reconnect. Otherwise, unless an edit is pending,
// the window starts at the first employee. If the kept employee is gone, or the list is empty,
// pending edits are dropped and the displays cleared.
void TPersonalZeiten::openLists(bool keepShown) {
    // Without an open connection nothing is read, and the window keeps what it shows.
    if (!m_db.isOpen())
        return;
    m_yearField->setValue(Clock::today().year());
    try {
        m_fehlarten = loadFehlarten(m_db);
        {
            // Signals are blocked so refilling the combos does not fire the type and status
            // handlers on the current row.
            QSignalBlocker b(m_fehlart);
            m_fehlart->clear();
            for (const FehlartInfo &f : m_fehlarten)
                m_fehlart->addItem(f.fehlart);
        }
        {
            QSignalBlocker b(m_status);
            m_status->clear();
            // An empty entry first lets the status be left blank.
            m_status->addItem(QString());
            m_status->addItems(loadStatus(m_db));
        }
        // The number is read before m_personal is replaced, since currentPersonalnummer() looks it
        // up there.
        const int shown = currentPersonalnummer();
        m_personal = loadMitarbeiter(m_db, false);
        m_personalIndex = -1;
        // An edit still pending (refused when the window closed) stays with its employee;
        // when that employee is gone, the edit is dropped. After a reconnect the window
        // keeps its employee too.
        const bool pending = m_fehlzeiten->isEditing() || m_ueberstunden->isEditing();
        // Example: with an edit pending for employee 17 who is still listed, the index is found
        // and only the header refreshes, keeping the edit. With keepShown false and nothing
        // pending, the loop does not run and the first employee is opened.
        for (int i = 0; (pending || keepShown) && i < m_personal.size(); ++i)
            if (m_personal.at(i).ma.personalnummer == shown)
                m_personalIndex = i;
        if (m_personalIndex >= 0 && !pending) {
            switchEmployee(m_personalIndex);
        } else if (m_personalIndex >= 0) {
            refreshHeader();
        } else {
            m_fehlzeiten->cancel();
            m_ueberstunden->cancel();
            if (!m_personal.isEmpty())
                switchEmployee(0);
            else {
                closeDatasets();
                refreshHeader();
            }
        }
        // Only the active list is filled here; the list of all employees fills on demand through
        // its refill or searchChosen().
        fillSearchList(m_sucheAktiv, true);
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
}

void TPersonalZeiten::closeEvent(QCloseEvent *e) {
    // Closing books what is being edited, through the booking rule; a refused row keeps
    // the window open with its message, so nothing typed is lost.
    if ((m_fehlzeiten->isEditing() && !postFehlzeit()) || (m_ueberstunden->isEditing() && !postUeberstunde())) {
        e->ignore();
        return;
    }
    // Emptying the planner leaves no items from this employee for the next showing.
    m_planner->clearItems();
    QWidget::closeEvent(e);
}

bool TPersonalZeiten::eventFilter(QObject *obj, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const bool enter = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                           !(k->modifiers() & Qt::ShiftModifier);
        // Ctrl+Del deletes only in the two editable grids; elsewhere the key goes on.
        if (k->key() == Qt::Key_Delete && k->modifiers() & Qt::ControlModifier) {
            if (obj == m_gridFehlzeiten) {
                deleteFehlzeit();
                return true;
            }
            if (obj == m_gridUeberstunden) {
                deleteUeberstunde();
                return true;
            }
        }
        // Insert adds overtime only in the overtime grid; new absences use the page's record keys.
        if (k->key() == Qt::Key_Insert && obj == m_gridUeberstunden) {
            newUeberstunde();
            return true;
        }
        // Esc drops the absence edit first, then the overtime edit, and only with neither pending
        // closes the window.
        if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
            auto *view = qobject_cast<QAbstractItemView *>(obj);
            auto *combo = qobject_cast<QComboBox *>(obj);
            // An open cell editor or list popup takes its Esc itself.
            if (!(view && view->indexWidget(view->currentIndex())) && !(combo && combo->view()->isVisible())) {
                if (m_fehlzeiten->isEditing())
                    m_fehlzeiten->cancel();
                else if (m_ueberstunden->isEditing())
                    m_ueberstunden->cancel();
                else
                    close();
                return true;
            }
        }
        // Enter in a search combo chooses like activation, clearing the other combo.
        if (enter && (obj == m_sucheAlle || obj == m_sucheAktiv)) {
            auto *c = static_cast<QComboBox *>(obj);
            searchChosen(c, c == m_sucheAlle ? m_sucheAktiv : m_sucheAlle, c == m_sucheAktiv);
            return true;
        }
        if (enter && qobject_cast<QWidget *>(obj) && !qobject_cast<QAbstractItemView *>(obj)) {
            // editingFinished is emitted before the focus moves, so the field's handlers run
            // first.
            if (auto *le = qobject_cast<QLineEdit *>(obj))
                emit le->editingFinished();
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(obj, e);
}

// On a read error the cached list and the combo keep their old contents. On success the list is
// cached per mode for searchChosen(), and the typed text is kept with no entry selected.
void TPersonalZeiten::fillSearchList(QComboBox *combo, bool nurAktive) {
    QList<MitarbeiterZeile> list;
    try {
        list = loadMitarbeiter(m_db, nurAktive);
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
        return;
    }
    (nurAktive ? m_sucheAktivListe : m_sucheAlleListe) = list;
    auto *model = static_cast<QStandardItemModel *>(combo->model());
    const QString text = combo->currentText();
    QSignalBlocker b(combo);
    model->removeRows(0, model->rowCount());
    for (const MitarbeiterZeile &z : list) {
        // Columns follow the combo's headers: surname, first name and number, plus a check state
        // for the active flag in the active list.
        QList<QStandardItem *> row{new QStandardItem(z.ma.nachname), new QStandardItem(z.ma.vorname),
                                   new QStandardItem(QString::number(z.ma.personalnummer))};
        if (nurAktive) {
            auto *a = new QStandardItem;
            a->setCheckState(z.aktiv ? Qt::Checked : Qt::Unchecked);
            row.append(a);
        }
        model->appendRow(row);
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

void TPersonalZeiten::searchChosen(QComboBox *combo, QComboBox *other, bool nurAktive) {
    const QList<MitarbeiterZeile> &list = nurAktive ? m_sucheAktivListe : m_sucheAlleListe;
    // The reference is bound to the member, so a list filled here is seen below.
    if (list.isEmpty())
        fillSearchList(combo, nurAktive);
    const QString text = combo->currentText().trimmed();
    if (text.isEmpty())
        return;
    int i = combo->currentIndex();
    // The current entry counts only if its surname equals the text regardless of case; otherwise
    // findMitarbeiter searches the list by the text. An entry picked then edited to another name
    // is searched afresh.
    if (i < 0 || i >= list.size() || list.at(i).ma.nachname.compare(text, Qt::CaseInsensitive) != 0)
        i = findMitarbeiter(list, text);
    if (i < 0) {
        Msg::information(this, QStringLiteral("Nicht in Liste vorhanden"));
        return;
    }
    const Mitarbeiter ma = list.at(i).ma;
    {
        QSignalBlocker b(combo);
        // Signals are blocked so setting the surname does not re-trigger the search.
        combo->setEditText(ma.nachname);
    }
    other->setEditText(QString());
    locate(ma.personalnummer);
}

bool TPersonalZeiten::locate(int personalnummer) {
    // The employee is looked up in the full list. Already shown gives true without reloading; not
    // listed gives false.
    for (int i = 0; i < m_personal.size(); ++i)
        if (m_personal.at(i).ma.personalnummer == personalnummer)
            return i == m_personalIndex || switchEmployee(i);
    return false;
}

int TPersonalZeiten::currentPersonalnummer() const {
    return m_personalIndex >= 0 ? m_personal.at(m_personalIndex).ma.personalnummer : -1;
}

bool TPersonalZeiten::switchEmployee(int index) {
    // A pending edit is saved first; when the rule refuses it, the switch is cancelled
    // and the edit stays.
    if (m_fehlzeiten->isEditing() && !postFehlzeit())
        return false;
    if (m_ueberstunden->isEditing() && !postUeberstunde())
        return false;
    // The old employee's items go before the datasets reopen.
    m_planner->clearItems();
    m_personalIndex = index;
    const Mitarbeiter ma = m_personal.at(index).ma;
    // A read failure is shown, but the switch stands and the displays show whatever the datasets
    // hold.
    try {
        openFehlzeiten(*m_fehlzeiten, ma.personalnummer);
        openUeberstunden(*m_ueberstunden, ma.personalnummer);
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
    refreshHeader();
    const Fehlzeit current = currentFehlzeit();
    // The year view opens on the current absence's start year, or via yearViewYear on today's year
    // when no absence is current or it has no start.
    const std::optional<QDate> start = m_fehlzeiten->currentRow() >= 0 && current.datumvon.isValid()
                                           ? std::optional<QDate>(current.datumvon.date())
                                           : std::nullopt;
    m_yearField->setValue(yearViewYear(start, Clock::today().year()));
    m_planner->setYear(m_yearField->value());
    refreshPlanner();
    return true;
}

void TPersonalZeiten::refreshHeader() {
    if (m_personalIndex < 0) {
        m_edtPersonalnummer->clear();
        m_edtNachname->clear();
        m_edtVorname->clear();
        return;
    }
    const Mitarbeiter &ma = m_personal.at(m_personalIndex).ma;
    m_edtPersonalnummer->setText(QString::number(ma.personalnummer));
    m_edtNachname->setText(ma.nachname);
    m_edtVorname->setText(ma.vorname);
}

void TPersonalZeiten::refreshFields() {
    if (m_refreshing)
        return;
    // Reentrancy guard: while set, this method returns early and the grid's row handler ignores
    // the selection this method makes, so the grid and dataset do not chase each other.
    m_refreshing = true;
    m_fields->show();
    if (const int cur = m_fehlzeiten->currentRow(); cur >= 0) {
        // Dataset row to view row through the grid's proxy, so a sorted grid still selects the
        // right line.
        const QModelIndex idx =
            m_gridFehlzeiten->proxy()->mapFromSource(m_fehlzeiten->model()->index(cur, 0));
        if (m_gridFehlzeiten->currentIndex().row() != idx.row())
            m_gridFehlzeiten->setCurrentIndex(idx);
    }
    m_refreshing = false;
}

void TPersonalZeiten::refreshResturlaub() {
    QList<ResturlaubZeile> rows;
    // Queried only while the absences are open. On an error or a closed dataset the grid empties
    // and the footer shows the sum of no rows.
    if (m_fehlzeiten->isOpen()) {
        try {
            rows = resturlaub(m_db, currentPersonalnummer());
        } catch (const Db::Error &) {
            // the summary is informative only
        }
    }
    m_resturlaubModel->removeRows(0, m_resturlaubModel->rowCount());
    for (const ResturlaubZeile &z : rows) {
        auto *jahr = new QStandardItem;
        jahr->setData(z.jahr, Qt::DisplayRole);
        auto *rest = new QStandardItem;
        rest->setData(z.resturlaub, Qt::DisplayRole);
        rest->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_resturlaubModel->appendRow({jahr, rest});
    }
    m_footerResturlaub->setText(formatSumme(resturlaubSumme(rows)));
}

void TPersonalZeiten::refreshPlanner() {
    QList<Planner::Item> items;
    for (int i = 0; i < m_fehlzeiten->rowCount(); ++i) {
        const Fehlzeit r = fehlzeitAt(*m_fehlzeiten, i);
        // New rows and rows without a start are left out of the planner.
        if (r.isNew() || !r.datumvon.isValid())
            continue;
        const QDate von = r.datumvon.date();
        // A missing end makes a one-day item. The caption is the type, then the start and end
        // dates as dd.MM.yyyy joined by "-".
        const QDate bis = r.datumbis.isValid() ? r.datumbis.date() : von;
        items.append({r.id, von, bis, winColorToQColor(r.farbe), r.fehlart,
                      r.fehlart + u' ' + dateText(von) + u'-' + dateText(bis), QColor(), 0});
    }
    m_planner->setItems(items);
}

void TPersonalZeiten::refreshSumme() {
    double summe = 0;
    if (m_ueberstunden->isOpen()) {
        try {
            // A database error is shown and the sum stays 0; a closed dataset also gives 0.
            summe = ueberstundenSumme(m_db, currentPersonalnummer());
        } catch (const Db::Error &err) {
            Msg::error(this, err.message());
        }
    }
    m_summe->setData(m_summe->index(0, 0), summe);
    // The footer and the form field both show the value read back from the one-cell model, as
    // reports read it.
    const QString s = formatSumme(m_summe->index(0, 0).data().toDouble());
    m_footerUeberstunden->setText(QStringLiteral("Summe: ") + s);
    m_summeUeberstunden->setText(s);
}

void TPersonalZeiten::changeFehlzeit(const std::function<void(Fehlzeit &)> &change) {
    // Ignored while the form is being refreshed or no absence is current, so loading values never
    // writes them back.
    if (m_refreshing || m_fehlzeiten->currentRow() < 0)
        return;
    Fehlzeit r = currentFehlzeit();
    change(r);
    setFehlzeit(*m_fehlzeiten, r);
}

bool TPersonalZeiten::postFehlzeit() {
    // Nothing pending counts as success, so callers can chain saves.
    if (!m_fehlzeiten->isEditing())
        return true;
    const bool inserting = m_fehlzeiten->state() == Dataset::State::Insert;
    if (!m_fehlzeiten->post()) {
        TGF::showFailure(this, m_fehlzeiten);
        return false;
    }
    // After an insert the dataset is re-read so the new row takes its sorted place. A failure of
    // that read is shown, but the save stands and true is returned.
    if (inserting) {
        // Read again so that the new row stands in its place by start, still current.
        try {
            m_fehlzeiten->refresh();
        } catch (const Db::Error &err) {
            Msg::error(this, err.message());
        }
    }
    return true;
}

bool TPersonalZeiten::newFehlzeit() {
    // No employee shown gives no new absence; a pending edit that is refused also stops it.
    if (m_personalIndex < 0)
        return false;
    if (m_fehlzeiten->isEditing() && !postFehlzeit())
        return false;
    if (!m_fehlzeiten->append())
        return false;
    // The absence page comes to the front with the cursor on the start date.
    m_pages->setCurrentIndex(0);
    m_fields->widget(u"Datumvon"_s)->setFocus();
    return true;
}

void TPersonalZeiten::gridRowChanged(int sourceRow) {
    if (sourceRow == m_fehlzeiten->currentRow() || sourceRow < 0)
        return;
    // The target's ID is taken before saving, because the save and the re-read after an insert can
    // reorder rows. The target is found again by ID, and the old row number is used if the ID is
    // gone, as long as it is still in range.
    if (m_fehlzeiten->isEditing()) {
        const QVariant targetId = m_fehlzeiten->rowValue(sourceRow, QStringLiteral("ID"));
        if (!postFehlzeit()) {
            // A refused save moves the grid back onto the row being edited.
            refreshFields(); // back onto the row in editing
            return;
        }
        const int i = m_fehlzeiten->findRow(QStringLiteral("ID"), targetId);
        if (i >= 0)
            sourceRow = i;
        if (sourceRow >= m_fehlzeiten->rowCount())
            return;
    }
    m_fehlzeiten->setCurrentRow(sourceRow);
}

bool TPersonalZeiten::typeChosen(const QString &typed) {
    const int i = findFehlart(m_fehlarten, typed);
    // An unknown type gives false, and the binder shows the field's refusal.
    if (i < 0)
        return false;
    // Choosing the type already set changes nothing. A different type is applied through the rule
    // and the row is booked at once.
    if (m_fehlarten.at(i).fehlart != currentFehlzeit().fehlart) {
        changeFehlzeit([&](Fehlzeit &f) { applyTypeChoice(f, m_fehlarten.at(i)); });
        postFehlzeit();
    }
    return true;
}

void TPersonalZeiten::fieldLeft(const QString &key, bool) {
    const Fehlzeit now = currentFehlzeit();
    const Dataset::State state = m_fehlzeiten->state();
    // Leaving the start of a new absence with no end copies the start into the end. Leaving the
    // end of an existing absence books it at once.
    if (key == QLatin1String("Datumvon") && state == Dataset::State::Insert && !now.datumbis.isValid() &&
        now.datumvon.isValid())
        changeFehlzeit([](Fehlzeit &f) { f.datumbis = f.datumvon; });
    else if (key == QLatin1String("Datumbis") && state == Dataset::State::Edit)
        postFehlzeit();
}

bool TPersonalZeiten::moveAbsence(const QVariant &id, const QDate &start, const QDate &end) {
    const QString key = QStringLiteral("ID");
    int row = m_fehlzeiten->findRow(key, id);
    if (row < 0)
        return false;
    // Another absence in editing is booked first, then the dragged one is looked up again by ID,
    // since the save can reorder rows.
    if (m_fehlzeiten->isEditing() && m_fehlzeiten->currentRow() != row) {
        if (!postFehlzeit())
            return false;
        row = m_fehlzeiten->findRow(key, id);
        if (row < 0)
            return false;
    }
    m_fehlzeiten->setCurrentRow(row);
    changeFehlzeit([&](Fehlzeit &f) {
        // Planner days become timestamps at midnight.
        f.datumvon = QDateTime(start, QTime(0, 0));
        f.datumbis = QDateTime(end, QTime(0, 0));
    });
    // A refused move is dropped and the planner redrawn from the dataset, so the item goes back to
    // its stored place.
    if (!postFehlzeit()) {
        m_fehlzeiten->cancel();
        refreshPlanner();
        return false;
    }
    return true;
}

void TPersonalZeiten::deleteFehlzeit() {
    // The question and deletion run through TGF's confirmDelete on the dataset.
    TGF::confirmDelete(this, m_fehlzeiten);
}

bool TPersonalZeiten::newUeberstunde() {
    if (m_personalIndex < 0)
        return false;
    if (m_ueberstunden->isEditing() && !postUeberstunde())
        return false;
    // m_refreshing stays set while the new row is appended and selected, so the grid's row handler
    // neither saves nor moves the dataset.
    m_refreshing = true;
    const bool added = m_ueberstunden->append();
    if (added) {
        DatasetModel *model = m_ueberstunden->model();
        m_gridUeberstunden->setFocus();
        // The cursor goes to the Stunden cell of the new row, mapped through the proxy.
        m_gridUeberstunden->setCurrentIndex(m_gridUeberstunden->proxy()->mapFromSource(
            model->index(m_ueberstunden->currentRow(), model->columnOf(QStringLiteral("Stunden")))));
    }
    m_refreshing = false;
    return added;
}

bool TPersonalZeiten::postUeberstunde() {
    // A refused save is shown with the dataset's failure, and false tells callers to stop.
    if (!m_ueberstunden->post()) {
        TGF::showFailure(this, m_ueberstunden);
        return false;
    }
    return true;
}

void TPersonalZeiten::deleteUeberstunde() {
    TGF::confirmDelete(this, m_ueberstunden);
}

void TPersonalZeiten::exportUeberstunden() {
    // A pending edit is saved first (a refusal is shown but does not stop the export), so the
    // export takes what the grid shows.
    if (m_ueberstunden->isEditing())
        postUeberstunde();
    TGF::wwgridexcelexport(m_gridUeberstunden, QStringLiteral("Ueberstundenliste.xls"));
}
