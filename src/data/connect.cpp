#include "data/connect.h"

#include "common/globals.h"
#include "data/db.h"
#include "data/dm2.h"

#include <QDir>
#include <QFileInfo>

QString effectiveDatabasePath(const LocalSettings::Row &row) {
    return row.datenbankpfad.trimmed().isEmpty() ? LocalSettings::defaultDatabasePath()
                                                 : QDir::fromNativeSeparators(row.datenbankpfad.trimmed());
}

namespace {
bool openShared(const LocalSettings::Row &row, const QString &connection, QString *error) {
    try {
        if (row.internetverbindung) {
            Db::PgParams p;
            Db::splitHostPort(row.ipAdresse, &p.host, &p.port);
            p.database = row.sqlDatenbankname.trimmed();
            p.user = row.benutzername;
            p.password = row.ftpPasswort;
            if (p.host.isEmpty() || p.database.isEmpty()) {
                *error = QStringLiteral("Server oder Datenbankname fehlt");
                return false;
            }
            Db::openPostgres(p, connection, 5);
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

bool datenbankverbinden(TDM2 &dm, const ConnectProgress &progress, QString *error) {
    QString dummy;
    if (!error)
        error = &dummy;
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
    report(5);
    dm.announceOpened();
    report(99);
    return true;
}

void datenbanktrennen(TDM2 &dm) {
    dm.announceClose();
    if (QSqlDatabase::contains(QLatin1String(TDM2::kShared)))
        Db::closeConnection(QLatin1String(TDM2::kShared));
}

void farbensetzen(const QSqlDatabase &db) {
    Q_UNUSED(db); // the absence colours come with the connect-time upkeep
}

void kalkalletermine(const QSqlDatabase &db) {
    Q_UNUSED(db); // the birthday entries come with the connect-time upkeep
}

bool testServerConnection(const LocalSettings::Row &row, QString *error) {
    const QString conn = QStringLiteral("NetzwerkeinstellungenTest");
    LocalSettings::Row r = row;
    r.internetverbindung = true;
    const bool ok = openShared(r, conn, error);
    if (QSqlDatabase::contains(conn))
        Db::closeConnection(conn);
    return ok;
}
