#include "data/ui/unit_netzwerkeinstellungen.h"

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
QWidget *withButton(QWidget *parent, QLineEdit *edit, QPushButton *button) {
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(edit, 1);
    l->addWidget(button);
    return w;
}
} // namespace

TNetzwerkeinstellungen::TNetzwerkeinstellungen(QWidget *parent, const QSqlDatabase &local)
    : QDialog(parent), m_db(local.isValid() ? local : (DM2 ? DM2->localconnect() : QSqlDatabase())) {
    setObjectName(QStringLiteral("Netzwerkeinstellungen"));
    setWindowTitle(QStringLiteral("Netzwerkeinstellungen"));
    auto *lay = new QVBoxLayout(this);

    auto *tb = new QToolBar(this);
    QAction *close = tb->addAction(QStringLiteral("Fenster schliessen"));
    close->setObjectName(QStringLiteral("btnBeenden"));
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

    auto *fileGroup =
        new QGroupBox(QStringLiteral("Einstellungen für die lokale Datenbankdatei (SQLite)"), this);
    auto *fileForm = new QFormLayout(fileGroup);
    wwDBEdit1 = new QLineEdit(fileGroup);
    wwDBEdit1->setMaxLength(150);
    auto *btneinstellen = new QPushButton(QStringLiteral("einstellen ..."), fileGroup);
    btneinstellen->setObjectName(QStringLiteral("btneinstellen"));
    fileForm->addRow(QStringLiteral("Lokation der Datenbank:"),
                     withButton(fileGroup, wwDBEdit1, btneinstellen));
    wwDBEdit2 = new QLineEdit(fileGroup);
    wwDBEdit2->setMaxLength(150);
    auto *bt4einstellen = new QPushButton(QStringLiteral("einstellen ..."), fileGroup);
    bt4einstellen->setObjectName(QStringLiteral("bt4einstellen"));
    fileForm->addRow(QStringLiteral("Pfad für Dateiablage"), withButton(fileGroup, wwDBEdit2, bt4einstellen));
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
    checkSQLDB =
        new QCheckBox(QStringLiteral("statt der lokalen Datenbankdatei einen PostgreSQL-Server benutzen "
                                     "(Datenbank muss bereits eingerichtet sein)"),
                      srvGroup);
    srvForm->addRow(checkSQLDB);
    wwDBEdit5 = new QLineEdit(srvGroup);
    wwDBEdit5->setMaxLength(50);
    wwDBEdit5->setPlaceholderText(QStringLiteral("host oder host:port"));
    srvForm->addRow(QStringLiteral("SERVER (DNS oder IP)"), wwDBEdit5);
    wwDBEdit3 = new QLineEdit(srvGroup);
    wwDBEdit3->setMaxLength(50);
    srvForm->addRow(QStringLiteral("Benutzername:"), wwDBEdit3);
    wwDBEdit9 = new QLineEdit(srvGroup);
    wwDBEdit9->setMaxLength(50);
    wwDBEdit9->setEchoMode(QLineEdit::Password);
    wwDBEdit9->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    srvForm->addRow(QStringLiteral("Passwort"), wwDBEdit9);
    wwDBEdit10 = new QLineEdit(srvGroup);
    wwDBEdit10->setMaxLength(50);
    srvForm->addRow(QStringLiteral("Datenbankname:"), wwDBEdit10);
    wwDBComboBox1 = new QComboBox(srvGroup);
    wwDBComboBox1->addItem(QStringLiteral("PostgreSQL"), LocalSettings::defaultProvider());
    srvForm->addRow(QStringLiteral("Provider/Driver"), wwDBComboBox1);
    wwDBEdit4 = new QLineEdit(srvGroup);
    wwDBEdit4->setMaxLength(150);
    auto *bt3einstellen = new QPushButton(QStringLiteral("einstellen ..."), srvGroup);
    bt3einstellen->setObjectName(QStringLiteral("bt3einstellen"));
    srvForm->addRow(QStringLiteral("Pfad für Dateiablage"), withButton(srvGroup, wwDBEdit4, bt3einstellen));
    btnVerbindungtesten = new QPushButton(QStringLiteral("Verbindung testen"), srvGroup);
    btnVerbindungtesten->setObjectName(QStringLiteral("btnVerbindungtesten"));
    srvForm->addRow(btnVerbindungtesten);
    lay->addWidget(srvGroup);

    const QList<QObject *> objs = {wwDBEdit1, wwDBEdit2,  wwDBEdit5, wwDBEdit3,
                                   wwDBEdit9, wwDBEdit10, wwDBEdit4};
    for (QObject *o : objs) {
        o->setObjectName(o == wwDBEdit1    ? QStringLiteral("wwDBEdit1")
                         : o == wwDBEdit2  ? QStringLiteral("wwDBEdit2")
                         : o == wwDBEdit5  ? QStringLiteral("wwDBEdit5")
                         : o == wwDBEdit3  ? QStringLiteral("wwDBEdit3")
                         : o == wwDBEdit9  ? QStringLiteral("wwDBEdit9")
                         : o == wwDBEdit10 ? QStringLiteral("wwDBEdit10")
                                           : QStringLiteral("wwDBEdit4"));
        connect(static_cast<QLineEdit *>(o), &QLineEdit::textEdited, this, [this] { setEditing(true); });
    }
    // The two storage-path edits show the same column.
    connect(wwDBEdit2, &QLineEdit::textEdited, wwDBEdit4, &QLineEdit::setText);
    connect(wwDBEdit4, &QLineEdit::textEdited, wwDBEdit2, &QLineEdit::setText);
    checkSQLDB->setObjectName(QStringLiteral("checkSQLDB"));
    wwDBComboBox1->setObjectName(QStringLiteral("wwDBComboBox1"));
    connect(checkSQLDB, &QCheckBox::toggled, this, [this] { setEditing(true); });
    connect(wwDBComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { setEditing(true); });
    connect(btneinstellen, &QPushButton::clicked, this, &TNetzwerkeinstellungen::btneinstellenClick);
    connect(bt3einstellen, &QPushButton::clicked, this, &TNetzwerkeinstellungen::bt3einstellenClick);
    connect(bt4einstellen, &QPushButton::clicked, this, &TNetzwerkeinstellungen::bt3einstellenClick);
    connect(btnVerbindungtesten, &QPushButton::clicked, this,
            &TNetzwerkeinstellungen::btnVerbindungtestenClick);

    // Enter moves to the next control; no button is pressed by it.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    TGF::translation(this);
    try {
        m_row = LocalSettings::load(m_db);
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
    }
    showRow();
    setEditing(false);
    QApplication::restoreOverrideCursor();
}

void TNetzwerkeinstellungen::showRow() {
    m_loading = true;
    wwDBEdit1->setText(QDir::toNativeSeparators(m_row.datenbankpfad));
    // An empty setting means the default file; show which one.
    wwDBEdit1->setPlaceholderText(QDir::toNativeSeparators(effectiveDatabasePath(m_row)));
    wwDBEdit2->setText(m_row.dateiAblagePfad);
    wwDBEdit4->setText(m_row.dateiAblagePfad);
    checkSQLDB->setChecked(m_row.internetverbindung);
    wwDBEdit5->setText(m_row.ipAdresse);
    wwDBEdit3->setText(m_row.benutzername);
    wwDBEdit9->setText(m_row.ftpPasswort);
    wwDBEdit10->setText(m_row.sqlDatenbankname);
    wwDBComboBox1->setCurrentIndex(0);
    m_loading = false;
}

void TNetzwerkeinstellungen::takeEdits() {
    m_row.datenbankpfad = QDir::fromNativeSeparators(wwDBEdit1->text().trimmed());
    m_row.dateiAblagePfad = wwDBEdit2->text().trimmed();
    m_row.internetverbindung = checkSQLDB->isChecked();
    m_row.ipAdresse = wwDBEdit5->text().trimmed();
    m_row.benutzername = wwDBEdit3->text().trimmed();
    m_row.ftpPasswort = wwDBEdit9->text();
    m_row.sqlDatenbankname = wwDBEdit10->text().trimmed();
    m_row.ftpBenutzer = wwDBComboBox1->currentData().toString();
    m_row.accessString = LocalSettings::accessStringFor(effectiveDatabasePath(m_row));
}

void TNetzwerkeinstellungen::keyPressEvent(QKeyEvent *e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TNetzwerkeinstellungen::setEditing(bool on) {
    if (m_loading)
        return;
    m_editing = on;
    actUebernehmen->setEnabled(on);
}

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
    const QString proposed =
        wwDBEdit1->text().isEmpty() ? LocalSettings::defaultDatabasePath() : wwDBEdit1->text();
    const QString file = Msg::getOpenFileName(this, QStringLiteral("Datenbank wählen"), proposed,
                                              QStringLiteral("Velmo Datenbank (*.db)"));
    if (file.isEmpty())
        return;
    wwDBEdit1->setText(QDir::toNativeSeparators(file));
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
    while (folder.endsWith(u'/') && folder.size() > 1)
        folder.chop(1);
    folder += u'/';
    wwDBEdit2->setText(folder);
    wwDBEdit4->setText(folder);
    post();
}

void TNetzwerkeinstellungen::btnVerbindungtestenClick() {
    if (m_editing && !post())
        return;
    takeEdits();
    LocalSettings::toSession(m_row);
    if (!m_row.internetverbindung)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = testServerConnection(m_row, &error);
    QApplication::restoreOverrideCursor();
    if (ok)
        Msg::information(this, QStringLiteral("Verbindungsaufbau erfolgreich"));
    else
        Msg::warning(this, QStringLiteral("Verbindungsaufbau fehlgeschlagen, bitte die Daten überprüfen"));
}

void TNetzwerkeinstellungen::closeQuery() {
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
