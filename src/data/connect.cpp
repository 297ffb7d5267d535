#include "data/connect.h"

#include "base/globals.h"
#include "base/gf.h"
#include "data/connect_upkeep.h"
#include "data/db.h"
#include "data/dm2.h"
#include "data/schema_upgrade.h"

#include <QDir>
#include <QFileInfo>

QString effectiveDatabasePath(const LocalSettings::Row &row) {
    return row.datenbankpfad.trimmed().isEmpty() ? LocalSettings::defaultDatabasePath()
                                                 : QDir::fromNativeSeparators(row.datenbankpfad.trimmed());
}

namespace {
QString g_statusNote;

bool openShared(const LocalSettings::Row &row, const QString &connection, QString *error) {
    try {
        if (row.internetverbindung) {
            // Incomplete settings throw with a message that names the settings dialog.
            Db::openPostgres(Upkeep::serverParams({row.ipAdresse, row.sqlDatenbankname, row.benutzername,
                                                   row.ftpPasswort}),
                             connection, 5);
        } else {
            const QString path = effectiveDatabasePath(row);
            if (row.datenbankpfad.trimmed().isEmpty())
                QDir().mkpath(QFileInfo(path).path());
            else if (!QFileInfo::exists(path)) {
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

bool datenbankverbinden(TDM2 &dm, const ConnectProgress &progress, QString *error, bool *opened) {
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
    if (!openShared(row, QLatin1String(TDM2::kShared), error)) {
        report(100);
        return false;
    }
    *opened = true;
    const QSqlDatabase db = dm.ADOConnection1();
    try {
        Upkeep::Options o;
        o.upgrade = [](const QSqlDatabase &shared) {
            const SchemaUpgrade::UpgradeResult r = SchemaUpgrade::upgrade(shared);
            if (!r.ok)
                TGF::writelogentry(QStringLiteral("Fehler beim Aktualisieren des Datenbankschemas: ") + r.error);
        };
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
