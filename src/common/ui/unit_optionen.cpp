/*
 * Runs the program's options window with five tabs. Most company and global fields are bound to
 * the one sysdat row through a FieldBinder over a Dataset. Workstation settings (proxy, printing,
 * backup) come from the session options and the hook ini instead. Pictures bypass the dataset and
 * are written with their own UPDATE. Every showing reopens the row and reloads the local settings;
 * closing posts the row, stores the local settings and asks before discarding when posting fails.
 * Rights for DirectSQL and the user pages come from hook actions; a missing hook counts as
 * allowed, and both are checked again at the moment of use.
 */
#include "common/ui/unit_optionen.h"

#include "base/gf.h"
#include "base/session.h"
#include "common/picture.h"
#include "common/security.h"
#include "common/updatecheck.h"
#include "common/vorlagencheck.h"
#include "common/ui/dbgrid.h"
#include "base/ui/fieldbinder.h"
#include "base/ui/gf_ui.h"
#include "common/ui/gridhelpers.h"
#include "base/ui/listcombo.h"
#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "base/ui/waitdialog.h"
#include "common/ui/richtextdialog.h"
#include "common/ui/securitydialogs.h"
#include "data/connect.h"
#include "data/dataset.h"
#include "data/datasetsource.h"
#include "data/directsql.h"
#include "data/db.h"
#include "data/dm2.h"
#include "data/schema_catalogue.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// These texts hold umlauts and are always turned into QString with fromUtf8.
const char *kDirectSqlHint = "Sie haben keine Berechtigung für DirectSQL.";
const char *kUserPagesHint = "Sie haben keine Berechtigung für die Benutzerverwaltung.";
const char *kNextStart = "Die Änderung der Benutzerverwaltung wirkt ab dem nächsten Programmstart.";
} // namespace

TOptionen::TOptionen(const QSqlDatabase &db, const Hooks &hooks, QWidget *parent)
    : QWidget(parent, Qt::Window), m_db(db), m_hooks(hooks) {
    setObjectName(QStringLiteral("Optionen"));
    setWindowTitle(QStringLiteral("Einstellungen/Optionen"));
    // The one row of sysdat, shown and typed through the field binder: each field takes
    // what its column holds.
    m_sysdat = new Dataset(m_db, QStringLiteral("sysdat"), this);
    m_sysdat->setObjectName(QStringLiteral("tablesysdat"));
    // NameK, the key column, is also put first into the column list of the query built at the end
    // of the constructor.
    m_sysdat->setKeyColumns({QStringLiteral("NameK")});
    connect(m_sysdat, &Dataset::errorOccurred, this, [this](const QString &msg) { Msg::error(this, msg); });
    // The binder keeps a pointer to this source. The destructor deletes the binder first; the
    // unique_ptr member is destroyed only after the destructor body, so the source outlives the
    // binder.
    m_source = std::make_unique<DatasetSource>(*m_sysdat);
    m_fields = new FieldBinder(m_source.get(), this);
    m_fields->setDisabledWithoutRow(true);
    auto *lay = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The pages are built before the query is set, because the query's column list comes from
    // m_fields->keys(), and the keys are registered while the pages create their fields.
    PageControl1->addTab(buildFirmendaten(), QStringLiteral("Firmendaten"));
    PageControl1->addTab(buildAllgemeines(), QStringLiteral("Allgemeines"));
    PageControl1->addTab(buildGeschaeftsbogen(), QStringLiteral("Geschäftsbogen"));
    PageControl1->addTab(buildBerichtsvorlagen(), QStringLiteral("Berichtsvorlagen"));
    PageControl1->addTab(buildDirectSql(), QStringLiteral("DirectSQL"));
    lay->addWidget(PageControl1, 1);
    auto *bottom = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("Fenster schliessen"), this);
    close->setObjectName(QStringLiteral("btnSchliessen"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    bottom->addStretch(1);
    bottom->addWidget(close);
    lay->addLayout(bottom);

    // The row is saved and released by the connection's owner; after a reconnect the
    // window shows it again.
    new ConnectionHooks(this, m_db.name(), {{}, {}, [this] {
                            if (isVisible())
                                openData();
                        }});
    // When a rights action changes, its tab is refreshed at once. Without a hook, updateDirectSql
    // and updateUserButtons treat the right as granted.
    if (m_hooks.directSql)
        connect(m_hooks.directSql, &QAction::changed, this, &TOptionen::updateDirectSql);
    if (m_hooks.userPages)
        connect(m_hooks.userPages, &QAction::changed, this, &TOptionen::updateUserButtons);
    auto *checker = VorlagenCheck::Checker::instance();
    // The checker reports rows by their index in VorlagenCheck::entries(), the same order the
    // report list was filled in. An index outside the list gives a null item and is ignored.
    connect(checker, &VorlagenCheck::Checker::rowChecked, this, [this](int row, bool ok) {
        if (QTreeWidgetItem *it = Berichtsliste->topLevelItem(row))
            it->setCheckState(0, ok ? Qt::Checked : Qt::Unchecked);
    });
    // The button is disabled when a check starts and re-enabled here when the check finishes.
    connect(checker, &VorlagenCheck::Checker::finished, this, [this] { btnberichtsvorlagencheck->setEnabled(true); });
    // The pictures are read and written on their own: the dataset keeps the rest.
    QStringList sqlCols{QStringLiteral("NameK")};
    // Land and Benutzerverwaltung have no field of their own: the country write and
    // setUserManagement set them, so they are added to the query by hand. The picture columns are
    // left out.
    for (const QString &c : m_fields->keys() + QStringList{QStringLiteral("Land"), QStringLiteral("Benutzerverwaltung")})
        sqlCols << Db::sqlName(c);
    m_sysdat->setQuery(QStringLiteral("SELECT %1 FROM sysdat").arg(sqlCols.join(QStringLiteral(", "))));
    resize(820, 640);
}

// Deleting the binder here, before the members go, keeps it from touching the dataset or the
// source after they are destroyed.
TOptionen::~TOptionen() {
    // The fields end their editing while the window goes: the binder goes first.
    delete m_fields;
}

// --- pages ------------------------------------------------------------------------------

QWidget *TOptionen::field(const FieldBinder::Field &f, QWidget *parent) {
    // The binder creates the widget for the description, binds it to the key's column and returns
    // it; the callers cast it to the type the kind produces.
    return m_fields->add(f, parent);
}

QLineEdit *TOptionen::textField(const QString &column, const QString &hint, QWidget *parent) {
    // The cast assumes the binder's default kind makes a QLineEdit. The caption and the key are
    // both the column name.
    return static_cast<QLineEdit *>(field({.caption = column, .key = column, .tip = hint}, parent));
}

QWidget *TOptionen::buildFirmendaten() {
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    auto *type = new QGroupBox(page);
    auto *tl = new QVBoxLayout(type);
    // The two radio buttons are not bound to any column. showEvent derives the choice from whether
    // the row holds a Vorname.
    rbFirma = new QRadioButton(QStringLiteral(" Wir sind eine eingetragene Firma - We are a registered company"), type);
    rbFirma->setObjectName(QStringLiteral("rbFirma"));
    rbGewerbe = new QRadioButton(
        QStringLiteral(" Ich betreibe ein Gewerbe/bin Selbständig/Sonstiges - I am carry on a trade, are independent or other"),
        type);
    rbGewerbe->setObjectName(QStringLiteral("rbGewerbe"));
    rbFirma->setChecked(true);
    tl->addWidget(rbFirma);
    tl->addWidget(rbGewerbe);
    connect(rbFirma, &QRadioButton::clicked, this, [this] { setCompanyType(1); });
    connect(rbGewerbe, &QRadioButton::clicked, this, [this] { setCompanyType(2); });
    v->addWidget(type);

    auto *form = new QFormLayout;
    lblFirma = new QLabel(QStringLiteral("Firma/Organisation"), page);
    lblNachname = new QLabel(QStringLiteral("Nachname"), page);
    auto *name = textField(QStringLiteral("Nachname"), QStringLiteral("Firmenname oder Nachname"), page);
    // Both labels share the label cell of the name row; setCompanyType shows one of them.
    auto *nameBox = new QWidget(page);
    auto *nameLay = new QHBoxLayout(nameBox);
    nameLay->setContentsMargins(0, 0, 0, 0);
    nameLay->addWidget(lblFirma);
    nameLay->addWidget(lblNachname);
    form->addRow(nameBox, name);
    lblVorname = new QLabel(QStringLiteral("Vorname"), page);
    edtVorname = textField(QStringLiteral("Vorname"), QString(), page);
    form->addRow(lblVorname, edtVorname);
    form->addRow(QStringLiteral("Adresszeile2"), textField(QStringLiteral("Namenzeile2"), QStringLiteral("ergänzender Firmenname"), page));
    form->addRow(QStringLiteral("Adresszeile3"), textField(QStringLiteral("Namenzeile3"), QStringLiteral("ergänzender Firmenname"), page));
    form->addRow(QStringLiteral("Straße/Hausnummer"),
                 textField(QStringLiteral("Strasse"), QStringLiteral("Strasse, Hausnummer, Top, ..."), page));
    auto *plzOrt = new QHBoxLayout;
    QLineEdit *plz = textField(QStringLiteral("Postleitzahl"), QString(), page);
    plz->setMaximumWidth(90);
    plzOrt->addWidget(plz);
    plzOrt->addWidget(textField(QStringLiteral("Ort"), QString(), page));
    form->addRow(QStringLiteral("PLZ / Ort"), plzOrt);
    // A country chosen sets its code and its name; its list keeps to 12 rows and the screen.
    wwDBLookupCombo1 = static_cast<QComboBox *>(
        field({.caption = QStringLiteral("Land"), .key = QStringLiteral("Laenderkuerzel"),
               .kind = FieldBinder::Kind::List, .name = QStringLiteral("wwDBLookupCombo1"), .byData = true,
               .fill = [this] { fillCountries(); },
               .write =
                   [this](const QVariant &code) {
                       // The write stores the code, then the country name kept under UserRole+1 of
                       // the matching item; a code not in the list writes a null Land. The &&
                       // stops early: if the code cannot be set, Land is left untouched.
                       const int i = wwDBLookupCombo1->findData(code);
                       return m_sysdat->setValue(QStringLiteral("Laenderkuerzel"), code) &&
                              m_sysdat->setValue(QStringLiteral("Land"),
                                                 i < 0 ? QVariant() : wwDBLookupCombo1->itemData(i, Qt::UserRole + 1));
                   }},
              page));
    wwDBLookupCombo1->setMaxVisibleItems(12);
    form->addRow(QStringLiteral("Land"), wwDBLookupCombo1);
    form->addRow(QStringLiteral("Telefonnummer"), textField(QStringLiteral("Telefonnummer"), QString(), page));
    form->addRow(QStringLiteral("Telefaxnummer"), textField(QStringLiteral("Telefaxnummer"), QString(), page));
    form->addRow(QStringLiteral("Mobiltelefonnummer"), textField(QStringLiteral("Mobiltelefon"), QString(), page));
    form->addRow(QStringLiteral("Emailadresse Firma"), textField(QStringLiteral("Email"), QString(), page));
    form->addRow(QStringLiteral("Umsatzsteuer-ID"), textField(QStringLiteral("UmsatzsteuerID"), QString(), page));
    v->addLayout(form);
    v->addStretch(1);
    setCompanyType(1);
    return page;
}

// The global group's fields are bound to sysdat and so apply to every user. The local group's
// widgets are plain ones: showEvent fills them and saveSettings stores them for this workstation.
QWidget *TOptionen::buildAllgemeines() {
    auto *page = new QWidget(this);
    auto *cols = new QHBoxLayout(page);
    auto *global = new QGroupBox(QStringLiteral("Global Settings"), page);
    global->setToolTip(QStringLiteral("Einstellung gilt für alle Nutzer"));
    auto *gl = new QVBoxLayout(global);
    auto *local = new QGroupBox(QStringLiteral("Local Settings"), page);
    local->setToolTip(QStringLiteral("Einstellung gilt nur für diesen PC"));
    auto *ll = new QVBoxLayout(local);
    cols->addWidget(global, 1);
    cols->addWidget(local, 1);

    auto *users = new QGroupBox(QStringLiteral("Benutzerverwaltung"), global);
    auto *ul = new QGridLayout(users);
    btnAktivieren = new QPushButton(QStringLiteral("Benutzerverwaltung aktivieren"), users);
    btnAktivieren->setObjectName(QStringLiteral("btnAktivieren"));
    btnDeaktivieren = new QPushButton(QStringLiteral("Benutzerverwaltung deaktivieren"), users);
    btnDeaktivieren->setObjectName(QStringLiteral("btnDeaktivieren"));
    // The chained assignment keeps both the member, which updateUserButtons enables and disables,
    // and a short local alias.
    auto *presets = btnVoreinstellungen = new QPushButton(QStringLiteral("Voreinstellungen"), users);
    presets->setObjectName(QStringLiteral("btnVoreinstellungen"));
    auto *rights = btnBenutzerrechte = new QPushButton(QStringLiteral("Benutzerrechte"), users);
    rights->setObjectName(QStringLiteral("btnBenutzerrechte"));
    // The Mitarbeiter button is not kept as a member and is not gated by the user-page right.
    // mitarbeiter only triggers the hook action while that action is enabled.
    auto *staff = new QPushButton(QStringLiteral("Mitarbeiter"), users);
    staff->setObjectName(QStringLiteral("btnMitarbeiter"));
    staff->setToolTip(QStringLiteral("Mitarbeiter/Betreuer anlegen u. bearbeiten"));
    lblBenutzerHinweis = new QLabel(users);
    lblBenutzerHinweis->setObjectName(QStringLiteral("lblBenutzerHinweis"));
    lblBenutzerHinweis->setWordWrap(true);
    lblBenutzerRecht = new QLabel(users);
    lblBenutzerRecht->setObjectName(QStringLiteral("lblBenutzerRecht"));
    ul->addWidget(btnAktivieren, 0, 0);
    ul->addWidget(btnDeaktivieren, 0, 1);
    ul->addWidget(presets, 1, 0);
    ul->addWidget(new QLabel(QStringLiteral("Hier legen Sie fest, für welche \nProgrammfunktionen \nSie eingeschränkte "
                                            "Rechte erteilen wollen."),
                             users),
                  1, 1);
    ul->addWidget(rights, 2, 0);
    ul->addWidget(new QLabel(QStringLiteral("Hier weisen Sie einzelnen Mitarbeiter oder \nMitarbeitergruppen bestimmte "
                                            "Berechtigungen für \ndas Programm zu."),
                             users),
                  2, 1);
    ul->addWidget(staff, 3, 0);
    ul->addWidget(lblBenutzerHinweis, 4, 0, 1, 2);
    ul->addWidget(lblBenutzerRecht, 5, 0, 1, 2);
    connect(btnAktivieren, &QPushButton::clicked, this, &TOptionen::benutzerverwaltungAktivieren);
    connect(btnDeaktivieren, &QPushButton::clicked, this, &TOptionen::benutzerverwaltungDeaktivieren);
    connect(presets, &QPushButton::clicked, this, &TOptionen::voreinstellungen);
    connect(rights, &QPushButton::clicked, this, &TOptionen::benutzerrechte);
    connect(staff, &QPushButton::clicked, this, &TOptionen::mitarbeiter);
    gl->addWidget(users);

    auto *reports = new QGroupBox(QStringLiteral("Zentrale Berichte"), global);
    auto *rl = new QGridLayout(reports);
    // Kind::Bool produces a checkbox; the cast relies on that.
    wwCheckBox13 = static_cast<QCheckBox *>(field({.caption = QStringLiteral("Zentrale Berichte verwenden"),
                                                   .key = QStringLiteral("ZentraleBerichte"),
                                                   .kind = FieldBinder::Kind::Bool,
                                                   .name = QStringLiteral("wwCheckBox13")},
                                                  reports));
    auto *folderBtn = new QPushButton(QStringLiteral("..."), reports);
    folderBtn->setObjectName(QStringLiteral("btnZentraleBerichte"));
    folderBtn->setMaximumWidth(40);
    connect(folderBtn, &QPushButton::clicked, this, &TOptionen::zentraleBerichteOeffnen);
    rl->addWidget(wwCheckBox13, 0, 0);
    rl->addWidget(folderBtn, 0, 1);
    auto *note = new QLabel(QStringLiteral("bei Nutzung im Netz: Ablage eigener Berichte im Unterordner\n"
                                           "..\\ZentraleBerichte\\"),
                            reports);
    rl->addWidget(note, 1, 0, 1, 2);
    gl->addWidget(reports);

    auto *cal = new QGroupBox(QStringLiteral("Kalendertermine"), global);
    auto *cl = new QVBoxLayout(cal);
    wwCheckBox14 = static_cast<QCheckBox *>(field({.caption = QStringLiteral("Geburtstage im Terminkalender anzeigen"),
                                                   .key = QStringLiteral("GeburtstageKalender"),
                                                   .kind = FieldBinder::Kind::Bool,
                                                   .name = QStringLiteral("wwCheckBox14")},
                                                  cal));
    cl->addWidget(wwCheckBox14);
    gl->addWidget(cal);
    gl->addStretch(1);

    auto *proxy = new QGroupBox(QStringLiteral("Internet über Proxyserver"), local);
    auto *pf = new QFormLayout(proxy);
    edtproxyserver = new QLineEdit(proxy);
    edtproxyserver->setObjectName(QStringLiteral("edtproxyserver"));
    edtproxyuser = new QLineEdit(proxy);
    edtproxyuser->setObjectName(QStringLiteral("edtproxyuser"));
    edtproxypassword = new QLineEdit(proxy);
    edtproxypassword->setObjectName(QStringLiteral("edtproxypassword"));
    edtproxypassword->setEchoMode(QLineEdit::Password);
    pf->addRow(QStringLiteral("Proxy-Server"), edtproxyserver);
    pf->addRow(QStringLiteral("Benutzer"), edtproxyuser);
    pf->addRow(QStringLiteral("Passwort"), edtproxypassword);
    ll->addWidget(proxy);

    auto *print = new QGroupBox(QStringLiteral("Drucken"), local);
    auto *prl = new QVBoxLayout(print);
    // The print and backup checkboxes are not bound. They mirror the session options drucker1,
    // drucker2 and datensicherung.
    wwCheckBox11 = new QCheckBox(QStringLiteral("Druckdialog bei Druck anzeigen"), print);
    wwCheckBox11->setObjectName(QStringLiteral("wwCheckBox11"));
    wwCheckBox15 = new QCheckBox(QStringLiteral("Druckdialog bei Druck von Original + Kopie anzeigen"), print);
    wwCheckBox15->setObjectName(QStringLiteral("wwCheckBox15"));
    prl->addWidget(wwCheckBox11);
    prl->addWidget(wwCheckBox15);
    ll->addWidget(print);

    auto *backup = new QGroupBox(QStringLiteral("Datensicherung"), local);
    auto *bl = new QVBoxLayout(backup);
    checkdbsicherung = new QCheckBox(QStringLiteral("Datenbanksicherung beim Beenden des Programms (nur Einzelplatz)"), backup);
    checkdbsicherung->setObjectName(QStringLiteral("checkdbsicherung"));
    bl->addWidget(checkdbsicherung);
    bl->addWidget(new QLabel(QStringLiteral("Wählen Sie ein Verzeichnis (sonst nutzt Velmo den Programmpfad)"), backup));
    datensicherungspfad = new QLineEdit(backup);
    datensicherungspfad->setObjectName(QStringLiteral("datensicherungspfad"));
    bl->addWidget(datensicherungspfad);
    ll->addWidget(backup);
    ll->addStretch(1);
    return page;
}

QWidget *TOptionen::buildGeschaeftsbogen() {
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    auto *intro = new QLabel(QStringLiteral("Hier können Sie Ihren eigenen Firmenbogen gestalten, wenn Sie keine "
                                            "Briefvordrucke benutzen."),
                             page);
    intro->setWordWrap(true);
    v->addWidget(intro);
    auto *grid = new QGridLayout;
    // Each picture registers its label in m_pictures under the column name. fillFromRow walks that
    // map to load every picture; load and clear write the column directly.
    auto picture = [this, page](const QString &column, const QString &caption) {
        auto *box = new QGroupBox(caption, page);
        auto *bl = new QVBoxLayout(box);
        auto *img = new QLabel(box);
        img->setObjectName(QStringLiteral("img") + column);
        img->setMinimumSize(160, 70);
        img->setAlignment(Qt::AlignCenter);
        img->setFrameShape(QFrame::StyledPanel);
        auto *load = new QPushButton(QStringLiteral("Laden Sie die Bitmap ins System"), box);
        load->setObjectName(QStringLiteral("btnLaden") + column);
        auto *clear = new QPushButton(QStringLiteral("löschen"), box);
        clear->setObjectName(QStringLiteral("btnLoeschen") + column);
        connect(load, &QPushButton::clicked, this, [this, column] { loadPicture(column); });
        connect(clear, &QPushButton::clicked, this, [this, column] { clearPicture(column); });
        bl->addWidget(img, 1);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(load);
        buttons->addWidget(clear);
        bl->addLayout(buttons);
        m_pictures.insert(column, img);
        return box;
    };
    // Rich texts are bound fields. Their open hook hands editing to editRichText, which changes
    // only the dataset value.
    auto rich = [this, page](const QString &column, const QString &caption) {
        auto *box = new QGroupBox(caption, page);
        auto *bl = new QVBoxLayout(box);
        QWidget *text = field({.caption = caption, .key = column, .kind = FieldBinder::Kind::Rich,
                               .name = QStringLiteral("rt") + column,
                               .open = [this, column] { editRichText(column); }},
                              box);
        text->setMinimumHeight(56);
        bl->addWidget(text, 1);
        bl->addWidget(new QLabel(QStringLiteral("mit Doppelklick editieren"), box));
        return box;
    };
    grid->addWidget(picture(QStringLiteral("grafik"), QStringLiteral("Ihr eigenes Firmenlogo (1)")), 0, 0);
    grid->addWidget(rich(QStringLiteral("kopflinksoben"), QStringLiteral("Kopf links oben (2)")), 0, 1);
    grid->addWidget(rich(QStringLiteral("kopfrechts"), QStringLiteral("Kopf rechts (3)")), 0, 2);
    grid->addWidget(rich(QStringLiteral("Absenderzeile"),
                         QStringLiteral("Absenderzeile (einzeilig, oberhalb von Kundenanschrift) (4)")),
                    1, 0, 1, 2);
    grid->addWidget(picture(QStringLiteral("grafikunterschrift"), QStringLiteral("Unterschrift (8)")), 1, 2);
    grid->addWidget(rich(QStringLiteral("fusslinks"), QStringLiteral("Fuß links (9)")), 2, 0);
    grid->addWidget(rich(QStringLiteral("fussmitte"), QStringLiteral("Fuß Mitte (10)")), 2, 1);
    grid->addWidget(rich(QStringLiteral("fussrechts"), QStringLiteral("Fuß rechts (11)")), 2, 2);
    v->addLayout(grid, 1);
    auto *foot = new QLabel(QStringLiteral("(optional) Fusszeilen: je nach Bedarf belegen und im Berichtslayout "
                                           "einsetzen (z.B. für Bankverbindung, Steuerdaten, etc.)"),
                            page);
    foot->setWordWrap(true);
    v->addWidget(foot);
    return page;
}

QWidget *TOptionen::buildBerichtsvorlagen() {
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    Berichtsliste = new QTreeWidget(page);
    Berichtsliste->setObjectName(QStringLiteral("Berichtsliste"));
    Berichtsliste->setHeaderLabels({QStringLiteral("Berichtsname"), QStringLiteral("Berichtsdatum")});
    Berichtsliste->setRootIsDecorated(false);
    // Each item's position equals the entry index the checker reports. The check mark is restored
    // from the checker's last result, so it survives reopening the window.
    const auto &entries = VorlagenCheck::entries();
    for (int i = 0; i < entries.size(); ++i) {
        auto *it = new QTreeWidgetItem(Berichtsliste, {entries.at(i).name,
                                                       entries.at(i).date.toString(QStringLiteral("dd.MM.yyyy"))});
        // Without ItemIsUserCheckable the user cannot tick a row; only the template check sets the
        // mark.
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        it->setCheckState(0, VorlagenCheck::Checker::instance()->checked(i) ? Qt::Checked : Qt::Unchecked);
    }
    Berichtsliste->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    v->addWidget(Berichtsliste, 1);
    // where the check fetches from ([Web] Basisadresse of the settings file)
    auto *server = new QHBoxLayout;
    auto *serverLabel = new QLabel(QStringLiteral("Serveradresse der Vorlagen (leer: kein Download):"), page);
    edtBasisadresse = new QLineEdit(page);
    edtBasisadresse->setObjectName(QStringLiteral("edtBasisadresse"));
    edtBasisadresse->setPlaceholderText(QStringLiteral("https://..."));
    edtBasisadresse->setToolTip(QStringLiteral("Adresse des Servers, von dem Berichtsvorlagen, Textlisten und "
                                               "Postleitzahlen geladen werden"));
    serverLabel->setBuddy(edtBasisadresse);
    server->addWidget(serverLabel);
    server->addWidget(edtBasisadresse, 1);
    v->addLayout(server);
    btnberichtsvorlagencheck = new QPushButton(QStringLiteral("Berichtsvorlagen automatisch prüfen"), page);
    btnberichtsvorlagencheck->setObjectName(QStringLiteral("btnberichtsvorlagencheck"));
    connect(btnberichtsvorlagencheck, &QPushButton::clicked, this, &TOptionen::btnberichtsvorlagencheckClick);
    v->addWidget(btnberichtsvorlagencheck, 0, Qt::AlignLeft);
    return page;
}

QWidget *TOptionen::buildDirectSql() {
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    wwDBEdit100 = new QLineEdit(page);
    wwDBEdit100->setObjectName(QStringLiteral("wwDBEdit100"));
    wwDBEdit100->setToolTip(QStringLiteral("Adresse"));
    btnOpen = new QPushButton(QStringLiteral("OPEN"), page);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnExec = new QPushButton(QStringLiteral("EXEC"), page);
    btnExec->setObjectName(QStringLiteral("btnExec"));
    row->addWidget(wwDBEdit100, 1);
    row->addWidget(btnOpen);
    row->addWidget(btnExec);
    v->addLayout(row);
    lblDirectSqlRecht = new QLabel(page);
    lblDirectSqlRecht->setObjectName(QStringLiteral("lblDirectSqlRecht"));
    v->addWidget(lblDirectSqlRecht);
    // The DirectSQL result model is owned by the window. releaseData and each OPEN or EXEC clear
    // it, and directSqlOpen fills it.
    m_query = new QStandardItemModel(this);
    wwDBGrid1 = new DBGrid(page, QStringLiteral("wwDBGrid1"));
    // Shows every column the query returns, since each statement brings its own column set; the
    // result is never edited.
    wwDBGrid1->setShowUnlistedFields(true);
    wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid1->setSourceModel(m_query);
    v->addWidget(wwDBGrid1, 1);
    lblDirectSqlZeilen = new QLabel(page);
    lblDirectSqlZeilen->setObjectName(QStringLiteral("lblDirectSqlZeilen"));
    v->addWidget(lblDirectSqlZeilen);
    connect(btnOpen, &QPushButton::clicked, this, &TOptionen::directSqlOpen);
    connect(btnExec, &QPushButton::clicked, this, &TOptionen::directSqlExec);
    return page;
}

// --- data -------------------------------------------------------------------------------

void TOptionen::openData() {
    // Releasing first posts a pending edit and closes the dataset, so reopening never drops typed
    // changes. With the connection closed, it returns before fillFromRow, so the widgets are not
    // refreshed.
    releaseData();
    if (!m_db.isOpen())
        return;
    try {
        m_sysdat->open();
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        // After a failed open the dataset is released again; fillFromRow still runs and shows the
        // row-less state.
        releaseData();
    }
    fillFromRow();
}

void TOptionen::releaseData() {
    // The post result is ignored here: the close follows either way.
    if (m_sysdat->isEditing())
        postRow();
    m_sysdat->close();
    m_query->clear();
}

void TOptionen::fillFromRow() {
    // The binder refreshes every field from the row. Pictures are not part of the dataset and are
    // read one by one.
    m_fields->show();
    for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it)
        showPicture(it.key());
    updateUserButtons();
}

void TOptionen::fillCountries() {
    // The blocker keeps clearing and refilling the list from emitting change signals to the
    // binder.
    const QSignalBlocker block(wwDBLookupCombo1);
    // The shown code is chosen again after the refill. It gives -1 when nothing was shown or the
    // code is no longer in the list.
    const QVariant shown = wwDBLookupCombo1->currentData();
    wwDBLookupCombo1->clear();
    if (!m_db.isOpen())
        return;
    try {
        // Each row becomes an item labelled "code - name (currency)", with the code as item data
        // and the name under UserRole+1 for the write hook. The German collation is appended to
        // the ORDER BY.
        QSqlQuery q = Db::run(m_db, QStringLiteral("SELECT Laenderkuerzel, Land, \"ISO-Waehrung\" FROM Laender "
                                                   "ORDER BY Laenderkuerzel") +
                                                       Db::collateGerman(m_db));
        while (q.next()) {
            wwDBLookupCombo1->addItem(QStringLiteral("%1 - %2 (%3)").arg(q.value(0).toString(), q.value(1).toString(),
                                                                           q.value(2).toString()),
                                      q.value(0));
            wwDBLookupCombo1->setItemData(wwDBLookupCombo1->count() - 1, q.value(1), Qt::UserRole + 1);
        }
    } catch (const Db::Error &) {
        // without the countries the choice stays empty
    }
    wwDBLookupCombo1->setCurrentIndex(shown.isValid() ? wwDBLookupCombo1->findData(shown) : -1);
}

void TOptionen::showPicture(const QString &column) {
    QLabel *img = m_pictures.value(column);
    QByteArray bytes;
    if (m_db.isOpen()) {
        try {
            // sysdat is read as a single row: scalar takes the first value. An error is only
            // logged, and the label is then cleared.
            bytes = Db::scalar(m_db.db(), QStringLiteral("SELECT %1 FROM sysdat").arg(Db::sqlName(column))).toByteArray();
        } catch (const Db::Error &e) {
            TGF::writelogentry(QStringLiteral("Bild %1 nicht gelesen: ").arg(column) + e.message());
        }
    }
    QPixmap pix;
    // Scaled to the label's current size with the aspect ratio kept. Empty or unreadable bytes
    // leave the label blank.
    if (!bytes.isEmpty() && pix.loadFromData(bytes))
        img->setPixmap(pix.scaled(img->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        img->clear();
}

// True when nothing is pending. After a successful post, the shared "tablesysdat" model, if one
// exists, is reselected so that others see the new values.
bool TOptionen::postRow() {
    if (!m_sysdat->isEditing())
        return true;
    if (!m_sysdat->post())
        return false;
    // reports read the company data through the shared model
    if (QSqlTableModel *m = DM2->model(QStringLiteral("tablesysdat")))
        m->select();
    return true;
}

// --- showing and closing ----------------------------------------------------------------

void TOptionen::showEvent(QShowEvent *e) {
    // The setup runs once, on the first showing. Only children that exist at that moment get the
    // event filter, so Enter handling covers the widgets built in the constructor.
    if (!m_setUp) {
        m_setUp = true;
        TGF::translation(this);
        for (QWidget *w : findChildren<QWidget *>())
            w->installEventFilter(this);
    }
    // every showing reads the row afresh: another workstation may have changed it
    if (!m_sysdat->isEditing())
        openData();
    if (m_hooks.ini) {
        edtproxyserver->setText(m_hooks.ini->proxyServer);
        edtproxyuser->setText(m_hooks.ini->proxyUser);
        datensicherungspfad->setText(m_hooks.ini->datensicherungspfad);
    }
    if (m_hooks.proxyPassword)
        edtproxypassword->setText(*m_hooks.proxyPassword);
    // This only switches to the private form. A row without a Vorname keeps whichever form was
    // last set.
    if (!m_sysdat->isEmpty() && !m_sysdat->value(QStringLiteral("Vorname")).toString().isEmpty())
        setCompanyType(2);
    const Options &optionen = session().einstellungenini();
    wwCheckBox11->setChecked(optionen.drucker1());
    wwCheckBox15->setChecked(optionen.drucker2());
    checkdbsicherung->setChecked(optionen.datensicherung());
    // Disabled while a check is running; the checker's finished signal enables it again.
    btnberichtsvorlagencheck->setEnabled(!VorlagenCheck::Checker::instance()->isRunning());
    edtBasisadresse->setText(UpdateCheck::baseUrl());
    updateDirectSql();
    QWidget::showEvent(e);
}

// The result reflects only posting the sysdat row. Failures with the base URL, the backup path or
// the proxy password show their own message and do not change it.
bool TOptionen::saveSettings() {
    const bool posted = postRow();
    storeBaseUrl();
    Options &optionen = session().einstellungenini();
    bool datensicherung = checkdbsicherung->isChecked();
    // the quick backup serves only a local database file below the data root
    if (datensicherung) {
        QString file;
        try {
            // If the path cannot be read, the message is shown and an empty file name goes on to
            // offerQuickBackup.
            file = effectiveDatabasePath(LocalSettings::load(DM2->localconnect()));
        } catch (const Db::Error &e) {
            Msg::error(this, e.message());
        }
        // The backup option is kept only when offerQuickBackup agrees. Otherwise the box is
        // unticked and false is stored.
        if (!ProgramStart::offerQuickBackup(session().sqlservermodus(), file, session().programmpfad(), 0, true)) {
            datensicherung = false;
            checkdbsicherung->setChecked(false);
        }
    }
    // The proxy values and the backup path go both to the hook's ini copy and, except the path, to
    // the session options.
    if (m_hooks.ini) {
        m_hooks.ini->proxyServer = edtproxyserver->text().trimmed();
        m_hooks.ini->proxyUser = edtproxyuser->text();
        m_hooks.ini->datensicherungspfad = datensicherungspfad->text();
    }
    optionen.setProxyServer(edtproxyserver->text().trimmed());
    optionen.setProxyUser(edtproxyuser->text());
    optionen.setDrucker1(wwCheckBox11->isChecked());
    optionen.setDrucker2(wwCheckBox15->isChecked());
    optionen.setDatensicherung(datensicherung);
    // the proxy password stays in this workstation's settings file only
    if (m_hooks.proxyPassword && *m_hooks.proxyPassword != edtproxypassword->text() && DM2->local().isOpen()) {
        try {
            LocalSettings::Row row = LocalSettings::load(DM2->localconnect());
            row.proxyPasswort = edtproxypassword->text();
            LocalSettings::save(DM2->localconnect(), row);
            *m_hooks.proxyPassword = row.proxyPasswort;
        } catch (const Db::Error &e) {
            Msg::error(this, e.message());
        }
    }
    return posted;
}

void TOptionen::closeEvent(QCloseEvent *e) {
    // The geometry is saved before the question, so it is stored even when the close is then
    // cancelled.
    TGF::saveGeometry(this);
    // When posting fails, the question defaults to No, which keeps the window open. A Yes goes on,
    // and the pending edit is then cancelled.
    if (!saveSettings() &&
        !Msg::question(this, QStringLiteral("Änderungen verwerfen?"), QString(), QMessageBox::No)) {
        e->ignore();
        return;
    }
    if (m_sysdat->isEditing())
        m_sysdat->cancel();
    QWidget::closeEvent(e);
}

// Enter without Shift in any filtered line edit moves focus to the next child, or runs OPEN in the
// DirectSQL edit. Both are consumed; other keys and other widgets pass on.
bool TOptionen::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        auto *w = qobject_cast<QWidget *>(watched);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && !(k->modifiers() & Qt::ShiftModifier) && w && qobject_cast<QLineEdit *>(w)) {
            if (w == wwDBEdit100) {
                directSqlOpen();
                return true;
            }
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// --- actions ----------------------------------------------------------------------------

void TOptionen::setCompanyType(int choice) {
    // 1 shows the company form; any other value shows the private form with Nachname and Vorname.
    // Hiding the Vorname edit does not clear its bound value.
    const bool firma = choice == 1;
    rbFirma->setChecked(firma);
    rbGewerbe->setChecked(!firma);
    lblFirma->setVisible(firma);
    lblNachname->setVisible(!firma);
    lblVorname->setVisible(!firma);
    edtVorname->setVisible(!firma);
}

void TOptionen::updateUserButtons() {
    // With the right granted, activate and deactivate also need an open, non-empty row, and the
    // stored flag picks one of them. For example, a flag of true enables only Deaktivieren.
    const bool allowed = !m_hooks.userPages || m_hooks.userPages->isEnabled();
    const bool row = m_sysdat->isOpen() && !m_sysdat->isEmpty();
    const bool on = row && m_sysdat->value(QStringLiteral("Benutzerverwaltung")).toBool();
    btnAktivieren->setEnabled(allowed && row && !on);
    btnDeaktivieren->setEnabled(allowed && row && on);
    btnVoreinstellungen->setEnabled(allowed);
    btnBenutzerrechte->setEnabled(allowed);
    lblBenutzerRecht->setText(allowed ? QString() : QString::fromUtf8(kUserPagesHint));
}

bool TOptionen::userPagesAllowed() {
    // Asked at the moment of use: the window may have been opened by another user.
    updateUserButtons();
    if (!m_hooks.userPages || m_hooks.userPages->isEnabled())
        return true;
    Msg::warning(this, QString::fromUtf8(kUserPagesHint));
    return false;
}

void TOptionen::benutzerverwaltungAktivieren() {
    // Activation needs a row, the right, an existing login account, and a successful login through
    // the dialog, in that order. Any failure stops with a message and leaves the flag unchanged.
    if (m_sysdat->isEmpty() || !userPagesAllowed())
        return;
    // Turning it on asks for a login: first there must be someone who can pass it.
    try {
        if (!Security::hasLoginAccount(m_db)) {
            Msg::information(this, Security::noLoginAccountMessage());
            return;
        }
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        return;
    }
    TLoginDlg dlg(this);
    if (!dlg.execute()) {
        Msg::information(this, QStringLiteral("Die Benutzerverwaltung wurde nicht aktiviert."));
        return;
    }
    try {
        const Security::LoginResult r = Security::login(m_db, dlg.userName(), dlg.password());
        // Any kind other than Ok stops with the failure text for that user name.
        if (r.kind != Security::LoginResult::Ok) {
            Msg::warning(this, Security::failureMessage(r, dlg.userName()));
            return;
        }
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        return;
    }
    setUserManagement(true);
}

void TOptionen::benutzerverwaltungDeaktivieren() {
    if (!m_sysdat->isEmpty() && userPagesAllowed())
        setUserManagement(false);
}

void TOptionen::setUserManagement(bool on) {
    // The flag is set in the dataset and posted right away. The notice appears only when the post
    // succeeds, but the buttons are refreshed in both cases.
    m_sysdat->setValue(QStringLiteral("Benutzerverwaltung"), on);
    if (postRow()) {
        lblBenutzerHinweis->setText(QString::fromUtf8(kNextStart));
        Msg::information(this, QString::fromUtf8(kNextStart));
    }
    updateUserButtons();
}

void TOptionen::voreinstellungen() {
    if (!userPagesAllowed())
        return;
    // Without a governedActions hook, the rights dialog gets an empty list.
    TRechteverwaltung dlg(m_db, QStringLiteral("Form1"),
                          m_hooks.governedActions ? m_hooks.governedActions() : QList<QPair<QString, QString>>(), this);
    dlg.exec();
}

void TOptionen::benutzerrechte() {
    if (!userPagesAllowed())
        return;
    TBenutzerverwaltung dlg(m_db, this);
    dlg.exec();
}

void TOptionen::mitarbeiter() {
    if (m_hooks.personalverwaltung && m_hooks.personalverwaltung->isEnabled())
        m_hooks.personalverwaltung->trigger();
}

void TOptionen::zentraleBerichteOeffnen() {
    const QString folder = session().zentraleberichtepfad();
    const QString failure = QStringLiteral("Der Ordner der zentralen Berichte ist nicht erreichbar.");
    // An empty central-reports path warns at once. Otherwise the folder is opened, with the same
    // text shown if that fails.
    if (folder.isEmpty())
        Msg::warning(this, failure);
    else
        Msg::openFile(this, folder, failure);
}

void TOptionen::loadPicture(const QString &column) {
    if (!m_db.isOpen())
        return;
    const QString file = Msg::getOpenFileName(this, QStringLiteral("Bild laden"), session().programmpfad(),
                                              QStringLiteral("Bilder (*.bmp *.jpg *.jpeg *.png);;Alle Dateien (*)"));
    if (file.isEmpty())
        return;
    QString message;
    // An empty result means the file could not be converted; message then holds the reason.
    const QByteArray bmp = Picture::bmpFromFile(file, &message);
    if (bmp.isEmpty()) {
        Msg::error(this, message);
        return;
    }
    storePicture(column, bmp);
}

void TOptionen::clearPicture(const QString &column) {
    // A null variant typed as QByteArray clears the picture column as a binary null.
    if (m_db.isOpen())
        storePicture(column, QVariant(QMetaType(QMetaType::QByteArray)));
}

void TOptionen::storePicture(const QString &column, const QVariant &bmp) {
    try {
        // The UPDATE has no WHERE and so writes every row of sysdat, which this window treats as a
        // single row.
        Db::run(m_db, QStringLiteral("UPDATE sysdat SET %1 = ?").arg(Db::sqlName(column)), {bmp});
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        return;
    }
    showPicture(column);
    // Reports read the pictures through the shared model, so it is reselected after the write.
    if (QSqlTableModel *m = DM2->model(QStringLiteral("tablesysdat")))
        m->select();
}

void TOptionen::editRichText(const QString &column) {
    if (!m_sysdat->isOpen() || m_sysdat->isEmpty())
        return;
    // Only the dataset value changes, and it is saved with the next post. show(column) refreshes
    // just that field.
    QString html = m_sysdat->value(column).toString();
    if (!RichTextDialog::edit(this, QStringLiteral("Edit Rich Text"), &html))
        return;
    m_sysdat->setValue(column, html);
    m_fields->show(column);
}

bool TOptionen::storeBaseUrl() {
    // Unchanged text, compared after trimming, returns true without writing.
    if (edtBasisadresse->text().trimmed() == UpdateCheck::baseUrl())
        return true;
    QString error;
    if (!UpdateCheck::setBaseUrl(edtBasisadresse->text(), &error)) {
        Msg::warning(this, error);
        return false;
    }
    return true;
}

void TOptionen::btnberichtsvorlagencheckClick() {
    // The typed address is stored first, so the check uses what is shown. An address that is
    // refused stops the check.
    if (!storeBaseUrl())
        return;
    const QString base = UpdateCheck::baseUrl();
    if (base.isEmpty()) {
        Msg::information(this, QStringLiteral("Es ist keine Serveradresse für den Download eingestellt."));
        return;
    }
    // The proxy comes from the fields as currently typed, even when they are not yet saved.
    UpdateCheck::Proxy proxy;
    proxy.server = edtproxyserver->text().trimmed();
    proxy.user = edtproxyuser->text();
    proxy.password = edtproxypassword->text();
    // All marks are cleared before the start; rowChecked sets them again row by row.
    for (int i = 0; i < Berichtsliste->topLevelItemCount(); ++i)
        Berichtsliste->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    btnberichtsvorlagencheck->setEnabled(false);
    VorlagenCheck::Checker::instance()->start(base, proxy);
}

void TOptionen::updateDirectSql() {
    // Without a hook the page stays usable. Otherwise the edit, both buttons and the hint label
    // follow the action's enabled state.
    const bool allowed = !m_hooks.directSql || m_hooks.directSql->isEnabled();
    btnOpen->setEnabled(allowed);
    btnExec->setEnabled(allowed);
    wwDBEdit100->setEnabled(allowed);
    lblDirectSqlRecht->setText(allowed ? QString() : QString::fromUtf8(kDirectSqlHint));
}

void TOptionen::directSqlOpen() {
    // The right is checked again before each run, because the action may have changed since the
    // tab was last refreshed.
    updateDirectSql();
    if (!btnOpen->isEnabled())
        return;
    m_query->clear();
    lblDirectSqlZeilen->clear();
    // The query runs off the window's thread; after a moment the wait shows, and
    // "Abbrechen" stops it. Nothing else takes input meanwhile.
    WaitDialog wait(this, QStringLiteral("Die Abfrage läuft …"), QStringLiteral("directSqlWait"));
    try {
        // OPEN only reads: a change goes through EXEC and its question
        const DirectSql::Result result = DirectSql::open(m_db, wwDBEdit100->text(), wait.callback());
        // The wait is paused before the result is filled in and before any error box is shown.
        wait.pause();
        m_query->setColumnCount(int(result.columns.size()));
        m_query->setHorizontalHeaderLabels(result.columns);
        for (const QVariantList &row : result.rows) {
            QList<QStandardItem *> items;
            for (const QVariant &v : row) {
                auto *item = new QStandardItem;
                item->setData(v, Qt::DisplayRole);
                items << item;
            }
            m_query->appendRow(items);
        }
        // The note appears only when the result was cut; the label was cleared before the run.
        if (result.truncated)
            lblDirectSqlZeilen->setText(DirectSql::truncatedNote());
    } catch (const Db::Error &e) {
        wait.pause();
        Msg::error(this, e.message());
        return;
    }
    wwDBGrid1->setSourceModel(m_query);
    // The model is attached again after the refill, then the columns are sized to their content.
    TGF::wwgridautosize(wwDBGrid1);
}

void TOptionen::directSqlExec() {
    updateDirectSql();
    // An empty statement is skipped without asking.
    if (!btnExec->isEnabled() || wwDBEdit100->text().trimmed().isEmpty())
        return;
    // The question shows the full statement and defaults to No.
    if (!Msg::question(this, QStringLiteral("Soll die Anweisung in der Datenbank ausgeführt werden?\n\n") +
                                 wwDBEdit100->text(),
                       QString(), QMessageBox::No))
        return;
    // The last OPEN result is cleared before the statement runs. EXEC shows no rows of its own,
    // only "Fertig" or the error.
    m_query->clear();
    try {
        DirectSql::exec(m_db, wwDBEdit100->text());
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        return;
    }
    Msg::information(this, QStringLiteral("Fertig"));
}
