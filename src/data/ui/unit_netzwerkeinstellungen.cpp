/*
 * A dialog that edits the local settings row: the local database file, the file storage folder and
 * the PostgreSQL server connection. SettingsSource hands the dialog's own copy, m_row, to
 * FieldBinder, which builds the form rows and moves values between widgets and m_row. Any write
 * through the source turns on the editing state that enables "Übernehmen". post() copies the
 * widgets into m_row and stores it with LocalSettings::save. The file and folder pickers write
 * m_row directly and post at once. Each way of closing goes through closeQuery once, which posts
 * and passes the row to LocalSettings::toSession. m_loading keeps the redisplay in showRow from
 * counting as an edit.
 */
#include "data/ui/unit_netzwerkeinstellungen.h"

#include "base/ui/fieldbinder.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "data/connect.h"
#include "data/db.h"
#include "data/dm2.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
using Row = LocalSettings::Row;
using Accessor = ValueSource<Row>::Accessor;

// A text member of the row: what is typed is stored without surrounding blanks.
Accessor trimmed(QString Row::*member) {
    // The reader wraps the member as it is; the writer stores the typed text without surrounding
    // blanks.
    return {[member](const Row &r) { return QVariant(r.*member); },
            [member](Row &r, const QVariant &v) { r.*member = v.toString().trimmed(); }};
}

// The row of localsysdat as the dialog edits it, with the lengths of its text columns.
class SettingsSource : public ValueSource<Row> {
public:
    // The reader always yields a copy of the dialog's row. The writer replaces that row, reports
    // the change and always answers success.
    SettingsSource(Row *row, std::function<bool()> editing, std::function<void()> changed)
        : ValueSource<Row>([row] { return std::optional<Row>(*row); },
                           [row, changed](const Row &r) {
                               *row = r;
                               changed();
                               return true;
                           },
                           std::move(editing),
                           {{QStringLiteral("Datenbankpfad"),
                             {[](const Row &r) { return QVariant(QDir::toNativeSeparators(r.datenbankpfad)); },
                              [](Row &r, const QVariant &v) {
                                  // The path is shown with the platform's separators and stored
                                  // with '/', so "C:\db\x.db" typed on Windows is kept as
                                  // "C:/db/x.db".
                                  r.datenbankpfad = QDir::fromNativeSeparators(v.toString().trimmed());
                              }}},
                            // The two storage-path fields show the same column.
                            {QStringLiteral("DateiAblagePfad"), trimmed(&Row::dateiAblagePfad)},
                            {QStringLiteral("DateiAblagePfadServer"), trimmed(&Row::dateiAblagePfad)},
                            {QStringLiteral("Internetverbindung"), member(&Row::internetverbindung)},
                            {QStringLiteral("IPAdresse"), trimmed(&Row::ipAdresse)},
                            {QStringLiteral("Benutzername"), trimmed(&Row::benutzername)},
                            {QStringLiteral("FTPPasswort"), member(&Row::ftpPasswort)},
                            {QStringLiteral("SQLDatenbankname"), trimmed(&Row::sqlDatenbankname)},
                            // The one provider offered is shown whatever the row holds.
                            {QStringLiteral("FTPBenutzer"),
                             {[](const Row &) { return QVariant(LocalSettings::defaultProvider()); },
                              [](Row &r, const QVariant &v) { r.ftpBenutzer = v.toString(); }}}}) {}
    // Keys are lower-cased before the lookup, so the case of a key does not matter. A key not
    // listed answers 0 from QHash::value.
    int maxLength(const QString &key) const override {
        static const QHash<QString, int> lengths = {
            {QStringLiteral("datenbankpfad"), 150},   {QStringLiteral("dateiablagepfad"), 150},
            {QStringLiteral("dateiablagepfadserver"), 150}, {QStringLiteral("ipadresse"), 50},
            {QStringLiteral("benutzername"), 50},     {QStringLiteral("ftppasswort"), 50},
            {QStringLiteral("sqldatenbankname"), 50}};
        return lengths.value(key.toLower());
    }
};

// Every picker button has the same caption; the object name tells them apart.
QPushButton *setButton(QWidget *parent, const char *name) {
    auto *b = new QPushButton(QStringLiteral("einstellen ..."), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

// m_db is the given connection when it is valid, otherwise DM2->localconnect() when DM2 is set,
// otherwise an invalid QSqlDatabase.
TNetzwerkeinstellungen::TNetzwerkeinstellungen(QWidget *parent, const QSqlDatabase &local)
    : QDialog(parent), m_db(local.isValid() ? local : (DM2 ? DM2->localconnect() : QSqlDatabase())) {
    setObjectName(QStringLiteral("Netzwerkeinstellungen"));
    setWindowTitle(QStringLiteral("Netzwerkeinstellungen"));
    // The source asks the dialog whether it is editing, and a write through it switches editing on
    // through setEditing(true).
    m_source = std::make_unique<SettingsSource>(
        &m_row, [this] { return m_editing; }, [this] { setEditing(true); });
    m_fields = new FieldBinder(m_source.get(), this);
    auto *lay = new QVBoxLayout(this);

    auto *tb = new QToolBar(this);
    QAction *close = tb->addAction(QStringLiteral("Fenster schliessen"));
    close->setObjectName(QStringLiteral("btnBeenden"));
    // Closing through the toolbar goes accept() -> done() -> closeQuery(), so this button saves
    // the row too.
    connect(close, &QAction::triggered, this, &QDialog::accept);
    actUebernehmen = tb->addAction(QStringLiteral("Übernehmen"));
    actUebernehmen->setObjectName(QStringLiteral("btnUebernehmen"));
    connect(actUebernehmen, &QAction::triggered, this, [this] { post(); });
    lay->addWidget(tb);
    auto *heading = new QLabel(QStringLiteral("Parameter für die Datenbankanbindung"), this);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    lay->addWidget(heading);

    using Kind = FieldBinder::Kind;
    auto *fileGroup =
        new QGroupBox(QStringLiteral("Einstellungen für die lokale Datenbankdatei (SQLite)"), this);
    auto *fileForm = new QFormLayout(fileGroup);
    auto *btneinstellen = setButton(fileGroup, "btneinstellen");
    auto *bt4einstellen = setButton(fileGroup, "bt4einstellen");
    // `.beside` places the picker button next to its edit in the same form row.
    m_fields->addRows(fileForm,
                      {{.caption = QStringLiteral("Lokation der Datenbank:"), .key = QStringLiteral("Datenbankpfad"),
                        .name = QStringLiteral("wwDBEdit1"), .beside = btneinstellen},
                       {.caption = QStringLiteral("Pfad für Dateiablage"), .key = QStringLiteral("DateiAblagePfad"),
                        .name = QStringLiteral("wwDBEdit2"), .beside = bt4einstellen}});
    fileForm->addRow(
        QString(),
        new QLabel(QStringLiteral("Pfad für Archive, Dokumente, Artikelbilder, ZentraleBerichte ..."),
                   fileGroup));
    auto *note = new QPlainTextEdit(fileGroup);
    note->setObjectName(QStringLiteral("Memo1"));
    note->setReadOnly(true);
    note->setPlainText(QStringLiteral(
        "Die lokale Datenbankdatei dient nur einem Arbeitsplatz. Arbeiten mehrere Arbeitsplätze mit einer "
        "gemeinsamen Datenbank, muss der PostgreSQL-Server benutzt werden (unten); eine Datenbankdatei in "
        "einem "
        "Netzwerkordner wird nicht unterstützt.\n"
        "Die Sicherung der Datenbank (oder Archive) sowie die Datenbankreparatur darf nur exklusiv über "
        "einen "
        "Arbeitsplatz durchgeführt werden, d.h. erst nach Verlassen des Programms durch alle weiteren "
        "Nutzer."));
    note->setMaximumHeight(80);
    fileForm->addRow(note);
    lay->addWidget(fileGroup);

    auto *srvGroup = new QGroupBox(QStringLiteral("Einstellungen für PostgreSQL-Server-Anbindungen"), this);
    auto *srvForm = new QFormLayout(srvGroup);
    auto *bt3einstellen = setButton(srvGroup, "bt3einstellen");
    m_fields->addRows(
        srvForm,
        {{.caption = QStringLiteral("statt der lokalen Datenbankdatei einen PostgreSQL-Server benutzen "
                                    "(Datenbank muss bereits eingerichtet sein)"),
          .key = QStringLiteral("Internetverbindung"), .kind = Kind::Bool, .name = QStringLiteral("checkSQLDB")},
         {.caption = QStringLiteral("SERVER (DNS oder IP)"), .key = QStringLiteral("IPAdresse"),
          .name = QStringLiteral("wwDBEdit5")},
         {.caption = QStringLiteral("Benutzername:"), .key = QStringLiteral("Benutzername"),
          .name = QStringLiteral("wwDBEdit3")},
         {.caption = QStringLiteral("Passwort"), .key = QStringLiteral("FTPPasswort"), .kind = Kind::Secret,
          .name = QStringLiteral("wwDBEdit9")},
         {.caption = QStringLiteral("Datenbankname:"), .key = QStringLiteral("SQLDatenbankname"),
          .name = QStringLiteral("wwDBEdit10")},
         {.caption = QStringLiteral("Provider/Driver"), .key = QStringLiteral("FTPBenutzer"), .kind = Kind::List,
          .name = QStringLiteral("wwDBComboBox1"), .byData = true},
         {.caption = QStringLiteral("Pfad für Dateiablage"), .key = QStringLiteral("DateiAblagePfadServer"),
          .name = QStringLiteral("wwDBEdit4"), .beside = bt3einstellen}});
    auto *roleNote = new QLabel(QStringLiteral("Als Benutzer die Rolle eintragen, der die Datenbank gehört, ohne "
                                               "Superuser-Rechte (nicht postgres): mit Superuser-Rechten erreicht "
                                               "die Seite DirectSQL Dateien und Programme des Servers."),
                                srvGroup);
    roleNote->setObjectName(QStringLiteral("lblServerRolle"));
    roleNote->setWordWrap(true);
    srvForm->addRow(roleNote);
    btnVerbindungtesten = new QPushButton(QStringLiteral("Verbindung testen"), srvGroup);
    btnVerbindungtesten->setObjectName(QStringLiteral("btnVerbindungtesten"));
    srvForm->addRow(btnVerbindungtesten);
    lay->addWidget(srvGroup);

    // The widgets are fetched by key after addRows created them. The casts rely on the kinds
    // requested there: default edits for text, Bool for the check box, List for the combo box.
    const auto line = [this](const char *key) { return static_cast<QLineEdit *>(m_fields->widget(QLatin1String(key))); };
    wwDBEdit1 = line("Datenbankpfad");
    wwDBEdit2 = line("DateiAblagePfad");
    checkSQLDB = static_cast<QCheckBox *>(m_fields->widget(QStringLiteral("Internetverbindung")));
    wwDBEdit5 = line("IPAdresse");
    wwDBEdit3 = line("Benutzername");
    wwDBEdit9 = line("FTPPasswort");
    wwDBEdit10 = line("SQLDatenbankname");
    wwDBComboBox1 = static_cast<QComboBox *>(m_fields->widget(QStringLiteral("FTPBenutzer")));
    wwDBEdit4 = line("DateiAblagePfadServer");
    wwDBEdit5->setPlaceholderText(QStringLiteral("host oder host:port"));
    wwDBEdit9->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // The combo box offers one item whose data is the default provider. With byData the binder
    // matches the row's value against this data, not the caption.
    wwDBComboBox1->addItem(QStringLiteral("PostgreSQL"), LocalSettings::defaultProvider());
    // The two storage-path edits show the same column while it is typed.
    connect(wwDBEdit2, &QLineEdit::textEdited, wwDBEdit4, &QLineEdit::setText);
    // textEdited fires only for typing, not for setText, so these two mirror connections do not
    // call each other endlessly.
    connect(wwDBEdit4, &QLineEdit::textEdited, wwDBEdit2, &QLineEdit::setText);
    // When the binder reports a changed storage-path field, every field is redisplayed from the
    // row, so both edits show the one trimmed value stored.
    connect(m_fields, &FieldBinder::edited, this, [this](const QString &key, bool changed) {
        if (changed && key.startsWith(QLatin1String("DateiAblagePfad")))
            m_fields->show();
    });
    connect(btneinstellen, &QPushButton::clicked, this, &TNetzwerkeinstellungen::btneinstellenClick);
    connect(bt3einstellen, &QPushButton::clicked, this, &TNetzwerkeinstellungen::bt3einstellenClick);
    // Both storage-path buttons open the same folder picker, as both fields hold one column.
    connect(bt4einstellen, &QPushButton::clicked, this, &TNetzwerkeinstellungen::bt3einstellenClick);
    connect(btnVerbindungtesten, &QPushButton::clicked, this,
            &TNetzwerkeinstellungen::btnVerbindungtestenClick);

    // Enter moves to the next control; no button is pressed by it.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    TGF::translation(this);
    try {
        // If loading fails the message is shown and the dialog goes on with m_row as it was before
        // the call.
        m_row = LocalSettings::load(m_db);
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
    }
    showRow();
    // Editing is switched off after the first display, so opening the dialog does not count as a
    // change.
    setEditing(false);
    QApplication::restoreOverrideCursor();
}

TNetzwerkeinstellungen::~TNetzwerkeinstellungen() {
    delete m_fields; // before the row it writes into
}

// While m_loading is set, setEditing ignores calls, so widget updates that write back into the row
// do not enable "Übernehmen".
void TNetzwerkeinstellungen::showRow() {
    m_loading = true;
    m_fields->show();
    // An empty setting means the default file; show which one.
    wwDBEdit1->setPlaceholderText(QDir::toNativeSeparators(effectiveDatabasePath(m_row)));
    m_loading = false;
}

// After the widgets are copied, the provider is forced and the access string is recomputed from
// the effective path. Each save therefore stores a string that matches the path shown.
void TNetzwerkeinstellungen::takeEdits() {
    m_fields->takeOver();
    // The only provider offered.
    m_row.ftpBenutzer = LocalSettings::defaultProvider();
    m_row.accessString = LocalSettings::accessStringFor(effectiveDatabasePath(m_row));
}

void TNetzwerkeinstellungen::keyPressEvent(QKeyEvent *e) {
    // Only an unmodified Return or Enter moves the focus; with a modifier the key goes to QDialog
    // as usual.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Ignored during showRow, so a redisplay neither starts nor ends editing.
void TNetzwerkeinstellungen::setEditing(bool on) {
    if (m_loading)
        return;
    m_editing = on;
    actUebernehmen->setEnabled(on);
}

// On a failed save editing stays on, so "Übernehmen" stays enabled and the caller learns of the
// failure from the false result.
bool TNetzwerkeinstellungen::post() {
    takeEdits();
    try {
        LocalSettings::save(m_db, m_row);
    } catch (const Db::Error &e) {
        Msg::error(this,
                   QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: ") + e.message());
        return false;
    }
    setEditing(false);
    return true;
}

void TNetzwerkeinstellungen::btneinstellenClick() {
    // With an empty edit the dialog proposes the default database file; otherwise it proposes the
    // path as typed.
    const QString proposed =
        wwDBEdit1->text().isEmpty() ? LocalSettings::defaultDatabasePath() : wwDBEdit1->text();
    const QString file = Msg::getOpenFileName(this, QStringLiteral("Datenbank wählen"), proposed,
                                              QStringLiteral("Velmo Datenbank (*.db)"));
    if (file.isEmpty())
        return;
    // The chosen file goes straight into the row, is redisplayed and saved at once; a cancelled
    // dialog returns an empty name and changes nothing.
    m_row.datenbankpfad = QDir::fromNativeSeparators(file);
    setEditing(true);
    showRow();
    post();
}

void TNetzwerkeinstellungen::bt3einstellenClick() {
    QString start = wwDBEdit2->text();
    if (!start.isEmpty())
        start = QFileInfo(start + QStringLiteral("x")).path();
    const QString dir = Msg::getExistingDirectory(this, QStringLiteral("Auswahl für Dateiablage"), start);
    if (dir.isEmpty())
        return;
    QString folder = QDir::fromNativeSeparators(dir);
    // Trailing slashes are reduced to exactly one, so "D:/Ablage//" is stored as "D:/Ablage/". A
    // path of one character keeps that character.
    while (folder.endsWith(u'/') && folder.size() > 1)
        folder.chop(1);
    folder += u'/';
    m_row.dateiAblagePfad = folder;
    setEditing(true);
    showRow();
    post();
}

void TNetzwerkeinstellungen::btnVerbindungtestenClick() {
    // Typed values are taken over first, so they are saved before the test instead of testing
    // stale values.
    m_fields->takeOver();
    // A failed save ends the test; its message has already been shown by post().
    if (m_editing && !post())
        return;
    takeEdits();
    LocalSettings::toSession(m_row);
    // The session is updated in any case, but without the server flag there is nothing to test and
    // no message follows.
    if (!m_row.internetverbindung)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // The wait cursor is set only around the test itself and is restored before any message box
    // appears.
    const bool ok = testServerConnection(m_row, &error);
    QApplication::restoreOverrideCursor();
    if (ok)
        Msg::information(this, QStringLiteral("Verbindungsaufbau erfolgreich"));
    else
        Msg::warning(this, QStringLiteral("Verbindungsaufbau fehlgeschlagen, bitte die Daten überprüfen"));
}

void TNetzwerkeinstellungen::closeQuery() {
    // closeEvent and done can both run for one close, and this guard lets only the first one save,
    // store the geometry and update the session.
    if (m_closed)
        return;
    m_closed = true;
    TGF::saveGeometry(this);
    // Every close stores the row, so the file and server flags always agree.
    post();
    LocalSettings::toSession(m_row);
}

void TNetzwerkeinstellungen::closeEvent(QCloseEvent *event) {
    closeQuery();
    QDialog::closeEvent(event);
}

void TNetzwerkeinstellungen::done(int r) {
    closeQuery();
    QDialog::done(r);
}
