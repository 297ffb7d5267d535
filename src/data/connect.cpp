#include "data/connect.h"

#include "base/gf.h"
#include "base/globals.h"
#include "base/paths.h"
#include "data/connect_upkeep.h"
#include "data/db.h"
#include "data/dm2.h"
#include "data/schema_upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString effectiveDatabasePath(const LocalSettings::Row &row) {
    return row.datenbankpfad.trimmed().isEmpty() ? LocalSettings::defaultDatabasePath()
                                                 : QDir::fromNativeSeparators(row.datenbankpfad.trimmed());
}

namespace {
QString g_statusNote;

// A new database file is its owner's alone (0600), as grunddat.db; SQLite gives its
// -wal and -shm files the mode of the database file.
void createPrivateFile(const QString &path) {
    if (QFileInfo::exists(path))
        return;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool openShared(const LocalSettings::Row &row, const QString &connection, QString *error,
                const QString &usedBefore = QString(), const ConfirmNewDatabase &confirmNew = {}) {
    try {
        if (row.internetverbindung) {
            // Incomplete settings throw with a message that names the settings dialog.
            Db::openPostgres(Upkeep::serverParams({row.ipAdresse, row.sqlDatenbankname, row.benutzername,
                                                   row.ftpPasswort}),
                             connection, 5);
        } else {
            const QString path = effectiveDatabasePath(row);
            const QFileInfo file(path), wal(path + QStringLiteral("-wal"));
            // Killed before a checkpoint, the file may be empty with all in its -wal file.
            const bool empty = !file.exists() || (file.size() == 0 && wal.size() == 0);
            if (empty && !usedBefore.isEmpty() && QFileInfo(usedBefore) == file &&
                !(confirmNew && confirmNew(path))) {
                // Used here before and now gone: moved, deleted or on a folder not mounted.
                *error =
                    QStringLiteral("Die Datenbank %1 fehlt oder ist leer, obwohl dieser Arbeitsplatz sie "
                                   "schon benutzt hat. Es wurde keine neue Datenbank angelegt.")
                        .arg(path);
                return false;
            }
            if (row.datenbankpfad.trimmed().isEmpty()) {
                Paths::makePrivateDir(QFileInfo(path).path());
                createPrivateFile(path);
            } else if (!QFileInfo::exists(path)) {
                // A mistyped path must not silently start an empty database.
                *error = QStringLiteral("Datenbankdatei nicht gefunden: ") + path;
                return false;
            }
            Db::openSqlite(path, connection);
        }
        return true;
    } catch (const Db::Error &e) {
        *error = e.message();
        return false;
    }
}
} // namespace

void upgradeSchema(const QSqlDatabase &shared) {
    const SchemaUpgrade::UpgradeResult r = SchemaUpgrade::upgrade(shared);
    if (!r.ok) {
        // The log may be on the very disk that is full: the user gets the reason.
        TGF::writelogentry(QStringLiteral("Fehler beim Aktualisieren des Datenbankschemas: ") + r.error);
        throw Db::Error(QStringLiteral("Die Datenbank konnte nicht eingerichtet werden: ") +
                        Db::userMessage(r.error));
    }
}

bool datenbankverbinden(TDM2 &dm, const ConnectProgress &progress, QString *error, bool *opened,
                        const ConfirmNewDatabase &confirmNewDatabase) {
    QString dummy;
    if (!error)
        error = &dummy;
    bool dummyOpened = false;
    if (!opened)
        opened = &dummyOpened;
    *opened = false;
    auto report = [&](int p) {
        if (progress)
            progress(p);
    };
    report(1);
    if (dm.connected())
        datenbanktrennen(dm);
    LocalSettings::Row row;
    try {
        row = LocalSettings::load(dm.localconnect());
    } catch (const Db::Error &e) {
        *error = e.message();
        return false;
    }
    LocalSettings::toGlobals(row);
    verbindungsstring =
        row.internetverbindung ? QString() : LocalSettings::accessStringFor(effectiveDatabasePath(row));
    QString usedBefore;
    try {
        usedBefore = LocalSettings::connectedDatabase(dm.localconnect());
    } catch (const Db::Error &) {
    }
    if (!openShared(row, QLatin1String(TDM2::kShared), error, usedBefore, confirmNewDatabase)) {
        report(100);
        return false;
    }
    *opened = true;
    const QSqlDatabase db = dm.ADOConnection1();
    try {
        Upkeep::Options o;
        o.upgrade = upgradeSchema;
        o.openTermine = [&dm](const Upkeep::BoundSql &window) { dm.setTermineFrom(Db::toDate(window.params.value(0))); };
        o.storage = {row.internetverbindung, effectiveDatabasePath(row), row.dateiAblagePfad, programmpfad};
        if (row.internetverbindung)
            o.storage.datenbankpfad = row.datenbankpfad.trimmed();
        const Upkeep::Result r = Upkeep::runConnectUpkeep(db, o, progress);
        if (r.storage.writeBack) {
            row.dateiAblagePfad = r.storage.dateiAblagePfad;
            try {
                LocalSettings::save(dm.localconnect(), row);
            } catch (const Db::Error &e) {
                TGF::writelogentry(QStringLiteral("Pfad für die Dateiablage nicht gespeichert: ") + e.message());
            }
        }
        g_statusNote = r.storage.statusText;
        if (!g_statusNote.isEmpty())
            TGF::writelogentry(g_statusNote);
    } catch (const Db::Error &e) {
        // Nothing half-connected stays behind: the program remains not started.
        *error = e.message();
        datenbanktrennen(dm);
        report(100);
        return false;
    }
    if (!row.internetverbindung && usedBefore != effectiveDatabasePath(row)) {
        try {
            LocalSettings::setConnectedDatabase(dm.localconnect(), effectiveDatabasePath(row));
        } catch (const Db::Error &e) {
            TGF::writelogentry(QStringLiteral("Verbundene Datenbank nicht vermerkt: ") + e.message());
        }
    }
    dm.announceOpened();
    return true;
}

QString connectStatusNote() { return g_statusNote; }

void datenbanktrennen(TDM2 &dm) {
    dm.announceClose();
    if (QSqlDatabase::contains(QLatin1String(TDM2::kShared)))
        Db::closeConnection(QLatin1String(TDM2::kShared));
}

void farbensetzen(const QSqlDatabase &db) { Upkeep::farbensetzen(db); }

void kalkalletermine(const QSqlDatabase &db) { Upkeep::kalkalletermine(db); }

bool testServerConnection(const LocalSettings::Row &row, QString *error) {
    const QString conn = QStringLiteral("NetzwerkeinstellungenTest");
    LocalSettings::Row r = row;
    r.internetverbindung = true;
    const bool ok = openShared(r, conn, error);
    if (QSqlDatabase::contains(conn))
        Db::closeConnection(conn);
    return ok;
}
