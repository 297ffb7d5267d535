/*
 * Builds the message window and drives it through three datasets: the user's received recipient
 * rows (querymitteilungen), the messages the user sent (queryliste) and the users to address
 * (queryMSGPersonal). Every show that is not spontaneous calls reload, which opens all three and,
 * on the first showing or after another login, starts a fresh draft in m_neu. Sending gathers the
 * selected user rows and hands them to senden, then clears the draft, reopens the sent list and
 * moves onto the new message. The sent grid expands each message into a cached recipient dataset,
 * and marking as read refreshes the received list and emits messagesRead.
 */
#include "calendar/ui/unit_msgboard.h"

#include "base/clock.h"
#include "base/session.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "common/datasetreport.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/gridselectionmenu.h"
#include "common/ui/listbuttons.h"
#include "common/ui/masterdetailgrid.h"
#include "common/ui/reportbar.h"
#include "data/connectionuser.h"

#include <QCloseEvent>
#include <algorithm>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Calendar::Messages;

namespace {
// Date-times get a fixed day.month.year hours:minutes form; every other type goes through
// QVariant::toString, so a null value shows as an empty text.
QString shown(const QVariant &v) {
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    return v.toString();
}

// Whole rows, one at a time, with no editing: the current row is what the message panel below the
// grid shows.
void readOnlyGrid(DBGrid *grid) {
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Sender, date, subject and note of the dataset's current message, read-only below a grid.
QWidget *messagePanel(QWidget *parent, Dataset *ds, const QString &prefix) {
    // The prefix keeps the object names of the received and the sent panel apart, for example
    // erhaltenBetreff and gesendetBetreff.
    auto *box = new QWidget(parent);
    auto *form = new QFormLayout(box);
    form->setContentsMargins(0, 4, 0, 0);
    auto edit = [box, &prefix](const char *name) {
        auto *e = new QLineEdit(box);
        e->setObjectName(prefix + QLatin1String(name));
        e->setReadOnly(true);
        return e;
    };
    QLineEdit *nr = edit("FromPersonalnummer");
    nr->setMaximumWidth(70);
    QLineEdit *name = edit("FromNachname");
    QLineEdit *vorname = edit("FromVorname");
    auto *von = new QHBoxLayout;
    von->addWidget(nr);
    von->addWidget(name, 1);
    von->addWidget(vorname, 1);
    form->addRow(QStringLiteral("von"), von);
    QLineEdit *datum = edit("Datum");
    datum->setMaximumWidth(140);
    form->addRow(QStringLiteral("Datum"), datum);
    QLineEdit *betreff = edit("Betreff");
    form->addRow(QStringLiteral("Betreff"), betreff);
    auto *notiz = new QPlainTextEdit(box);
    notiz->setObjectName(prefix + QStringLiteral("Notiz"));
    notiz->setReadOnly(true);
    form->addRow(QStringLiteral("Notiz"), notiz);
    // Copies the current row's fields into the read-only editors through shown, so Datum gets the
    // date-time form; a closed dataset or one without a current row clears every field.
    auto fill = [=] {
        const bool any = ds->isOpen() && ds->currentRow() >= 0;
        auto val = [&](const char *f) { return any ? shown(ds->value(QLatin1String(f))) : QString(); };
        nr->setText(val("FromPersonalnummer"));
        name->setText(val("FromNachname"));
        vorname->setText(val("FromVorname"));
        datum->setText(val("Datum"));
        betreff->setText(val("Betreff"));
        notiz->setPlainText(val("Notiz"));
    };
    // Run after each scroll and each open, so the panel follows the grid's current row and a
    // reopened list; the box as context ends both connections when the panel goes.
    QObject::connect(ds, &Dataset::afterScroll, box, fill);
    QObject::connect(ds, &Dataset::afterOpen, box, fill);
    return box;
}

// The recipient rows of the sent messages opened in the grid, one dataset per message.
struct Empfaenger : QObject {
    // Parent of every cached recipient dataset, so they live as long as the window; byId maps a
    // message ID to its dataset, and expanding the same message again reuses it.
    explicit Empfaenger(QObject *parent) : QObject(parent) {}
    QHash<QString, Dataset *> byId;
};
} // namespace

// The datasets are made first because the page builders bind grids and panels to them. setColumns
// takes field names and, where given, their captions in the same order.
TMSGBoard::TMSGBoard(const QSqlDatabase &db, QWidget *parent) : QWidget(parent, Qt::Window), m_db(db) {
    setObjectName(QStringLiteral("MSGBoard"));
    setWindowTitle(QStringLiteral("MSGBoard"));

    querymitteilungen = new Dataset(m_db, QStringLiteral("MSGBoardSub"), this);
    querymitteilungen->setObjectName(QStringLiteral("querymitteilungen"));
    querymitteilungen->model()->setColumns(
        {QStringLiteral("FromPersonalnummer"), QStringLiteral("FromNachname"), QStringLiteral("FromVorname"),
         QStringLiteral("Datum"), QStringLiteral("Betreff"), QStringLiteral("Notiz"), QStringLiteral("DatumGelesen")},
        {QStringLiteral("Pers.Nr."), QStringLiteral("Nachname"), QStringLiteral("Vorname"), QStringLiteral("Datum"),
         QStringLiteral("Betreff"), QStringLiteral("Notiz"), QStringLiteral("gelesen am")});
    queryliste = new Dataset(m_db, QStringLiteral("MSGBoard"), this);
    queryliste->setObjectName(QStringLiteral("queryliste"));
    queryliste->model()->setColumns({QStringLiteral("ID"), QStringLiteral("Datum"), QStringLiteral("Betreff"),
                                     QStringLiteral("Notiz"), QStringLiteral("FromPersonalnummer")},
                                    {QStringLiteral("ID"), QStringLiteral("Datum"), QStringLiteral("Betreff"),
                                     QStringLiteral("Notiz"), QStringLiteral("Pers.Nr.")});
    queryMSGPersonal = new Dataset(m_db, QStringLiteral("Personal"), this);
    queryMSGPersonal->setObjectName(QStringLiteral("queryMSGPersonal"));
    // Only the names are shown, but btnSendenClick also reads each chosen row's Personalnummer
    // through rowValue.
    queryMSGPersonal->model()->setColumns({QStringLiteral("Nachname"), QStringLiteral("Vorname")});

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QHBoxLayout;
    btnneu = new QToolButton(this);
    btnneu->setObjectName(QStringLiteral("btnneu"));
    btnneu->setText(QStringLiteral("Neue Mitteilung"));
    btnneu->setToolTip(QStringLiteral("Neue Mitteilung schreiben"));
    btnneu->setAutoRaise(true);
    connect(btnneu, &QToolButton::clicked, this, &TMSGBoard::btnneuClick);
    btnBeenden = new QToolButton(this);
    btnBeenden->setObjectName(QStringLiteral("btnBeenden"));
    btnBeenden->setText(QStringLiteral("Schliessen"));
    btnBeenden->setToolTip(QStringLiteral("Fenster schliessen"));
    btnBeenden->setAutoRaise(true);
    connect(btnBeenden, &QToolButton::clicked, this, &QWidget::close);
    bar->addWidget(btnBeenden);
    bar->addWidget(btnneu);
    bar->addStretch(1);
    top->addLayout(bar);

    AdvPageControl1 = new QTabWidget(this);
    AdvPageControl1->setObjectName(QStringLiteral("AdvPageControl1"));
    AdvPageControl1->addTab(buildErhalten(), QStringLiteral("Erhaltene Mitteilungen"));
    AdvPageControl1->addTab(buildGesendet(), QStringLiteral("Gesendete"));
    AdvPageControl1->addTab(buildErstellen(), QStringLiteral("Erstellen"));
    // Connected after the three tabs are in, so no tab change while the window is built reaches
    // pageChanged.
    connect(AdvPageControl1, &QTabWidget::currentChanged, this, &TMSGBoard::pageChanged);
    top->addWidget(AdvPageControl1, 1);

    resize(900, 640);
    TGF::translation(this);
    TGF::keepGridLayouts(this);
    TGF::enterMovesFocus(this);
    // The message datasets are released and reopened by the connection's owner.
    new ConnectionHooks(this, m_db.name(), {{}, [this] { wwDBGrid1->collapseAll(); }, [this] {
                            // Before release the second hook collapses the expanded recipient
                            // lists; after the connection is back a hidden window reads nothing
                            // here, and its next showing reloads.
                            if (isVisible())
                                reload();
                        }});
}

QWidget *TMSGBoard::buildErhalten() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabErhalten"));
    auto *lay = new QVBoxLayout(page);
    berichte = new ReportBar(page, QStringLiteral("Mitteilung"));
    berichte->setObjectName(QStringLiteral("ToolBar1"));
    berichte->setToolButtonStyle(Qt::ToolButtonTextOnly);
    berichte->setDatabase(m_db);
    // The report's dataset is handed over through a function, so each report run takes
    // querymitteilungen as it then stands.
    berichte->setDatasets([this] {
        return QList<Report::DataSetPtr>{
            std::make_shared<DatasetReportData>(querymitteilungen, QStringLiteral("querymitteilungen"))};
    });
    btnAlsGelesenMarkieren = new QPushButton(QStringLiteral("als GELESEN markieren"), page);
    btnAlsGelesenMarkieren->setObjectName(QStringLiteral("btnAlsGelesenMarkieren"));
    connect(btnAlsGelesenMarkieren, &QPushButton::clicked, this, &TMSGBoard::btnAlsGelesenMarkierenClick);
    auto *row = new QHBoxLayout;
    row->addWidget(berichte);
    row->addStretch(1);
    row->addWidget(btnAlsGelesenMarkieren);
    lay->addLayout(row);

    wwDBGrid3 = new DBGrid(page, QStringLiteral("wwDBGrid3"));
    wwDBGrid3->setIniSection(QStringLiteral("listemsgboardversand2"));
    wwDBGrid3->bindDataset(querymitteilungen);
    readOnlyGrid(wwDBGrid3);
    wwDBGrid3->setDesignColumns({{QStringLiteral("FromPersonalnummer"), 60, QStringLiteral("Pers.Nr.")},
                                 {QStringLiteral("FromNachname"), 110, QStringLiteral("Nachname")},
                                 {QStringLiteral("FromVorname"), 100, QStringLiteral("Vorname")},
                                 {QStringLiteral("Datum"), 130, QStringLiteral("Datum")},
                                 {QStringLiteral("Betreff"), 170, QStringLiteral("Betreff")},
                                 {QStringLiteral("Notiz"), 200, QStringLiteral("Notiz")},
                                 {QStringLiteral("DatumGelesen"), 130, QStringLiteral("gelesen am")}});
    // Grid above, panel below; the stretch factors give them three and two parts of the height.
    auto *split = new QSplitter(Qt::Vertical, page);
    split->addWidget(wwDBGrid3);
    split->addWidget(messagePanel(page, querymitteilungen, QStringLiteral("erhalten")));
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    lay->addWidget(split, 1);
    return page;
}

QWidget *TMSGBoard::buildGesendet() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabGesendet"));
    auto *lay = new QVBoxLayout(page);
    auto *nav = new QToolBar(page);
    nav->setObjectName(QStringLiteral("wwDBNavigator1"));
    lay->addWidget(nav);

    // The ID column is the master key: its value for a row is what the detail factory below
    // receives when that row is expanded.
    wwDBGrid1 = new MasterDetailGrid(page, QStringLiteral("wwDBGrid1"), QStringLiteral("ID"));
    wwDBGrid1->setIniSection(QStringLiteral("listemsgboardversand3"));
    wwDBGrid1->bindDataset(queryliste);
    readOnlyGrid(wwDBGrid1);
    // The message's key carries the expand box only; its text is no use to a person.
    wwDBGrid1->setKeyTextShown(false);
    // A narrow key column with a blank caption holds just the expand box.
    wwDBGrid1->setDesignColumns({{QStringLiteral("ID"), 24, QString(u' ')},
                                 {QStringLiteral("Datum"), 150, QStringLiteral("Datum")},
                                 {QStringLiteral("Betreff"), 170, QStringLiteral("Betreff")},
                                 {QStringLiteral("Notiz"), 200, QStringLiteral("Notiz")},
                                 {QStringLiteral("FromPersonalnummer"), 60, QStringLiteral("Pers.Nr.")}});
    // Child of the window, so the cached recipient datasets outlive collapsing and are freed with
    // the window.
    auto *empfaenger = new Empfaenger(this);
    wwDBGrid1->setDetail(QStringLiteral("wwDBSubGrid"), QStringLiteral("SubListemsgboardsub"),
                         [this, empfaenger](const QVariant &key) -> QAbstractItemModel * {
                             // The key becomes the message ID, used both as the cache key and as
                             // the message whose recipients openEmpfaenger reads.
                             const QString id = key.toString();
                             Dataset *ds = empfaenger->byId.value(id);
                             if (!ds) {
                                 ds = new Dataset(m_db, QStringLiteral("MSGBoardSub"), empfaenger);
                                 ds->setObjectName(QStringLiteral("querySubListe"));
                                 // The keys of the message and the recipient row say
                                 // nothing to the sender and pushed the reading time aside.
                                 ds->model()->setColumns(
                                     {QStringLiteral("DatumGelesen"), QStringLiteral("ToNachname"),
                                      QStringLiteral("ToVorname"), QStringLiteral("ToPersonalnummer")},
                                     {QStringLiteral("gelesen am"), QStringLiteral("Nachname"),
                                      QStringLiteral("Vorname"), QStringLiteral("Pers.Nr.")});
                                 empfaenger->byId.insert(id, ds);
                             }
                             // Set on every expansion, not only when the dataset is made, so a
                             // cached dataset reads through the window's connection each time.
                             ds->setDatabase(m_db);
                             // A read error is shown and the model is still returned, holding
                             // whatever the dataset has.
                             try {
                                 openEmpfaenger(*ds, id);
                             } catch (const Db::Error &e) {
                                 showError(e);
                             }
                             return ds->model();
                         });
    // Each detail grid the master opens is made read-only and sized to its content.
    connect(wwDBGrid1, &MasterDetailGrid::detailOpened, this, [](DBGrid *detail) {
        detail->setEditTriggers(QAbstractItemView::NoEditTriggers);
        TGF::wwgridautosize(detail);
    });
    // Navigation buttons for the sent grid go on the toolbar above it.
    addListButtons(nav, wwDBGrid1);

    auto *split = new QSplitter(Qt::Vertical, page);
    split->addWidget(wwDBGrid1);
    split->addWidget(messagePanel(page, queryliste, QStringLiteral("gesendet")));
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    lay->addWidget(split, 1);
    return page;
}

QWidget *TMSGBoard::buildErstellen() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabErstellen"));
    auto *lay = new QHBoxLayout(page);
    auto *left = new QFormLayout;
    // lblVon and lblDatum show the draft's sender and start time and are set only by startNew.
    lblVon = new QLabel(page);
    lblVon->setObjectName(QStringLiteral("lblVon"));
    left->addRow(QStringLiteral("von"), lblVon);
    lblDatum = new QLabel(page);
    lblDatum->setObjectName(QStringLiteral("lblDatum"));
    left->addRow(QStringLiteral("Datum"), lblDatum);
    edtBetreff = new QLineEdit(page);
    edtBetreff->setObjectName(QStringLiteral("edtBetreff"));
    left->addRow(QStringLiteral("Betreff"), edtBetreff);
    edtNotiz = new QPlainTextEdit(page);
    edtNotiz->setObjectName(QStringLiteral("edtNotiz"));
    // Tab leaves the note instead of typing a tab character, so the form can be walked with the
    // keyboard.
    edtNotiz->setTabChangesFocus(true);
    left->addRow(QStringLiteral("Notiz"), edtNotiz);
    btnSenden = new QPushButton(QStringLiteral("Senden"), page);
    btnSenden->setObjectName(QStringLiteral("btnSenden"));
    connect(btnSenden, &QPushButton::clicked, this, &TMSGBoard::btnSendenClick);
    left->addRow(QString(), btnSenden);
    lay->addLayout(left, 3);

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Empfänger (mehrere mit Strg oder Umschalt):"), page));
    wwDBGrid2 = new DBGrid(page, QStringLiteral("wwDBGrid2"));
    // Not bound to the dataset: its current row must never select a recipient by itself.
    wwDBGrid2->setSourceModel(queryMSGPersonal->model());
    wwDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid2->setDesignColumns({{QStringLiteral("Nachname"), 150, QStringLiteral("Nachname")},
                                 {QStringLiteral("Vorname"), 130, QStringLiteral("Vorname")}});
    // Selection is kept by Personalnummer; btnSendenClick reads the chosen users from here as
    // source rows of the model.
    auswahl = new GridSelectionMenu(wwDBGrid2, QStringLiteral("Personalnummer"));
    auswahl->actSelectAll->setText(QStringLiteral("alle auswählen / select all"));
    auswahl->actClearSelection->setText(QStringLiteral("Auswahl aufheben / Clear selection"));
    right->addWidget(wwDBGrid2, 1);
    lay->addLayout(right, 2);
    return page;
}

int TMSGBoard::user() const {
    // Goes through personalnummerOf on each call, so a change of login shows at once; 0 when
    // nobody is logged in.
    return personalnummerOf(session().anmeldepersonalnummer());
}

void TMSGBoard::showError(const Db::Error &e) {
    Msg::error(this, e.message());
}

// Reopens only the received list; the grid is synced even after an error so it matches whatever
// the dataset then holds.
void TMSGBoard::loadErhalten() {
    try {
        openErhalten(*querymitteilungen, user());
    } catch (const Db::Error &e) {
        showError(e);
    }
    wwDBGrid3->syncToDataset();
}

void TMSGBoard::reload() {
    // pageChanged ignores tab changes while m_loading is set, so it starts no second read of the
    // received list meanwhile.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_loading = true;
    // Expanded recipient lists are closed before queryliste is reopened, so no detail stays open
    // under a row that may be gone.
    wwDBGrid1->collapseAll();
    try {
        // Users first, then received, then sent; the first error stops the rest, restores the
        // cursor and leaves the draft as it is.
        openBenutzer(*queryMSGPersonal);
        openErhalten(*querymitteilungen, user());
        openGesendet(*queryliste, user());
    } catch (const Db::Error &e) {
        m_loading = false;
        QGuiApplication::restoreOverrideCursor();
        showError(e);
        return;
    }
    // Recipients chosen before the reload are cleared with it.
    wwDBGrid2->clearSelection();
    wwDBGrid3->syncToDataset();
    wwDBGrid1->syncToDataset();
    m_loading = false;
    QGuiApplication::restoreOverrideCursor();
    // m_neu.datum is invalid only before the first startNew, and the sender's number differs after
    // another login; in both cases a new draft begins. Otherwise a draft begun earlier survives
    // hiding and showing.
    if (!m_neu.datum.isValid() || m_neu.von.personalnummer != user())
        startNew(); // first showing, or another user logged in meanwhile
}

void TMSGBoard::startNew() {
    // The ID is left empty so senden makes a new one, and datum is the moment the draft is begun:
    // btnSendenClick sets only subject and note, so that moment is what the message carries.
    m_neu = Mitteilung();
    m_neu.datum = Clock::now();
    try {
        m_neu.von = benutzer(m_db, user());
    } catch (const Db::Error &e) {
        m_neu.von.personalnummer = user();
        showError(e);
    }
    // trimmed drops the spaces empty names leave: number 12 without names gives "12   ", shown as
    // "12".
    lblVon->setText(QStringLiteral("%1  %2 %3")
                        .arg(m_neu.von.personalnummer)
                        .arg(m_neu.von.vorname, m_neu.von.nachname)
                        .trimmed());
    lblDatum->setText(shown(m_neu.datum));
    edtBetreff->clear();
    edtNotiz->clear();
    wwDBGrid2->clearSelection();
}

void TMSGBoard::btnneuClick() {
    // A message begun and not sent is kept unless the user gives it up.
    const bool begun = !edtBetreff->text().isEmpty() || !edtNotiz->toPlainText().isEmpty();
    // Declining keeps the draft, yet the tab still switches to it and the subject gets the focus.
    if (!begun || Msg::question(this, QStringLiteral("Die begonnene Mitteilung verwerfen und eine neue schreiben?"),
                                QString(), QMessageBox::No))
        startNew();
    AdvPageControl1->setCurrentIndex(PageErstellen);
    edtBetreff->setFocus();
}

void TMSGBoard::btnSendenClick() {
    QList<Benutzer> an;
    // Each selected user row becomes a recipient with number and names. With nothing selected the
    // list is empty and senden refuses it with DatasetRefused, shown as information; the draft
    // stays for another try, as it does on a database error.
    for (int r : auswahl->selectedSourceRows()) {
        Benutzer b;
        b.personalnummer = queryMSGPersonal->rowValue(r, QStringLiteral("Personalnummer")).toInt();
        b.nachname = queryMSGPersonal->rowValue(r, QStringLiteral("Nachname")).toString();
        b.vorname = queryMSGPersonal->rowValue(r, QStringLiteral("Vorname")).toString();
        an << b;
    }
    // Only subject and note come from the form here; date, sender and ID stay as startNew set
    // them.
    m_neu.betreff = edtBetreff->text();
    m_neu.notiz = edtNotiz->toPlainText();
    QString id;
    try {
        id = senden(m_db, m_neu, an);
    } catch (const DatasetRefused &e) {
        Msg::information(this, e.message());
        return;
    } catch (const Db::Error &e) {
        showError(e);
        return;
    }
    // The message is stored at this point, so the form is cleared first; errors while reading the
    // lists afterwards are only shown.
    startNew();
    try {
        openGesendet(*queryliste, user());
        // Moves the sent list onto the message just stored so the panel shows it.
        queryliste->locate(QStringLiteral("ID"), id);
        // The received list is read again only when the user is among the recipients, as only then
        // did it gain a row.
        if (std::any_of(an.cbegin(), an.cend(), [this](const Benutzer &b) {
                return b.personalnummer == user();
            }))
            openErhalten(*querymitteilungen, user());
    } catch (const Db::Error &e) {
        showError(e);
    }
    wwDBGrid1->syncToDataset();
    AdvPageControl1->setCurrentIndex(PageGesendet);
}

void TMSGBoard::btnAlsGelesenMarkierenClick() {
    // Nothing happens without an open list and a current row.
    Dataset *ds = querymitteilungen;
    if (!ds->isOpen() || ds->currentRow() < 0)
        return;
    try {
        // The reading time the window shows goes along, so a row another workstation has marked
        // meanwhile is left alone and reported through Db::Error.
        alsGelesenMarkieren(m_db, ds->value(QStringLiteral("MSGBoardSubID")).toString(),
                            ds->value(QStringLiteral("DatumGelesen")), Clock::now());
    } catch (const Db::Error &e) {
        showError(e);
    }
    try {
        // Read again whether or not marking worked, so the grid shows the reading time stored now.
        ds->refresh();
    } catch (const Db::Error &e) {
        showError(e);
    }
    wwDBGrid3->syncToDataset();
    // Emitted after the refresh, also when marking raised an error.
    emit messagesRead();
}

void TMSGBoard::pageChanged(int index) {
    // Ignored during reload. Choosing the received tab reads it afresh each time; the Erstellen
    // tab puts the focus into the subject unless it is there already.
    if (m_loading)
        return;
    if (index == PageErhalten)
        loadErhalten();
    else if (index == PageErstellen && !edtBetreff->hasFocus())
        edtBetreff->setFocus();
}

void TMSGBoard::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (e->spontaneous())
        return; // restored from the task bar: the lists stay as they were read
    reload();
}

void TMSGBoard::closeEvent(QCloseEvent *e) {
    // Geometry is saved and expanded details collapsed; the event is accepted and the window only
    // hides, keeping its draft for the next showing.
    TGF::saveGeometry(this);
    wwDBGrid1->collapseAll();
    e->accept();
}
