/*
 * Manages this workstation's SQLite settings file. Session::open() takes an exclusive lock file,
 * creates the file with owner-only permissions if it is missing, and opens it under a named
 * connection. It then checks that the file is SQLite and runs upgrade(), which creates localsysdat
 * and adds the later columns. load(), save(), connectedDatabase() and setConnectedDatabase() all
 * work on the row with the lowest ID. toSession() copies part of that row into the session. open()
 * always closes first, and so does the destructor, so each Session holds at most one connection
 * and one lock.
 */
#include "data/localsettings.h"

#include "base/gf.h"

#include "base/session.h"
#include "base/paths.h"
#include "data/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace LocalSettings {

QString defaultProvider() {
    return QStringLiteral("PostgreSQL");
}

QString defaultDatabasePath() {
    return session().programmpfad() + QStringLiteral("Database/velmo.db");
}

QString accessStringFor(const QString &datenbankpfad) {
    return QStringLiteral("Data Source=") + datenbankpfad;
}

namespace {
// Columns of the first version of the table; later ones are added by upgrade().
const char *kCreate =
    "CREATE TABLE IF NOT EXISTS localsysdat ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Datenbankart INTEGER, Datenbankpfad VARCHAR(150), "
    "AccessString VARCHAR(255), IPAdresse VARCHAR(50), \"SQL-String\" VARCHAR(150), Benutzername "
    "VARCHAR(50), "
    "IPAdresseURL VARCHAR(150), Internetverbindung BOOLEAN, FTPServer VARCHAR(100), FTPBenutzer VARCHAR(50), "
    "FTPPasswort VARCHAR(50), SQLDatenbankname VARCHAR(50), DatumBeginn DATETIME, DatumEnde DATETIME, "
    "AccessDBPasswort VARCHAR(25))";

// True only when this call added the column, so upgrade() runs a one-time fill only on the first
// addition. Any failure of the ALTER returns false and is otherwise ignored.
bool addColumn(const QSqlDatabase &db, const QString &column, const QString &type) {
    if (Db::columnExists(db, QStringLiteral("localsysdat"), column))
        return false;
    try {
        // Column and type go into the text, because DDL takes no bound parameters. They come only
        // from the fixed names in upgrade().
        Db::run(db, QStringLiteral("ALTER TABLE localsysdat ADD COLUMN %1 %2").arg(column, type));
        return true;
    } catch (const Db::Error &) {
        return false;
    }
}

void createWithDefaults(const QSqlDatabase &db) {
    Db::run(db, QString::fromLatin1(kCreate));
    // A row is seeded only into an empty table, so a repeated open never adds a second row.
    if (Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM localsysdat")).toInt() == 0)
        Db::run(db,
                QStringLiteral("INSERT INTO localsysdat (Datenbankart, Datenbankpfad, AccessString, "
                               "Internetverbindung, FTPBenutzer) VALUES (0, '', '', ?, ?)"),
                {false, defaultProvider()});
}
} // namespace

void upgrade(const QSqlDatabase &db) {
    // A failure here is only logged. The column additions are still tried, and open() checks
    // afterwards that the table exists.
    try {
        createWithDefaults(db);
    } catch (const Db::Error &e) {
        TGF::writelogentry(QStringLiteral("Lokale Einstellungen nicht angelegt: ") + e.message());
    }
    // Rows that exist when Netzwerk is first added get true. Later opens do not touch the value
    // again.
    if (addColumn(db, QStringLiteral("Netzwerk"), QStringLiteral("BOOLEAN"))) {
        try {
            Db::run(db, QStringLiteral("UPDATE localsysdat SET Netzwerk = ?"), {true});
        } catch (const Db::Error &e) {
            TGF::writelogentry(QStringLiteral("Lokale Einstellung Netzwerk nicht gesetzt: ") + e.message());
        }
    }
    // Each addition stands alone; a failed one is skipped silently.
    addColumn(db, QStringLiteral("DateiAblagePfad"), QStringLiteral("VARCHAR(150)"));
    addColumn(db, QStringLiteral("ProxyPasswort"), QStringLiteral("VARCHAR(100)"));
    addColumn(db, QStringLiteral("DatenbankVerbunden"), QStringLiteral("VARCHAR(255)"));
    addColumn(db, QStringLiteral("CalDAVAdresse"), QStringLiteral("VARCHAR(255)"));
    addColumn(db, QStringLiteral("CalDAVBenutzer"), QStringLiteral("VARCHAR(100)"));
    addColumn(db, QStringLiteral("CalDAVPasswort"), QStringLiteral("VARCHAR(100)"));
}

QString connectedDatabase(const QSqlDatabase &db) {
    // Reads as empty from a file whose table lacks the column.
    if (!Db::columnExists(db, QStringLiteral("localsysdat"), QStringLiteral("DatenbankVerbunden")))
        return {};
    return Db::scalar(db, QStringLiteral("SELECT DatenbankVerbunden FROM localsysdat ORDER BY ID LIMIT 1"))
        .toString();
}

void setConnectedDatabase(const QSqlDatabase &db, const QString &path) {
    // Only the row with the lowest ID changes. In an empty table nothing is written.
    Db::run(db,
            QStringLiteral("UPDATE localsysdat SET DatenbankVerbunden = ? WHERE ID = (SELECT MIN(ID) FROM "
                           "localsysdat)"),
            {path});
}

Row load(const QSqlDatabase &db) {
    Row r;
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT * FROM localsysdat ORDER BY ID LIMIT 1"));
    // With no row, a default-constructed Row is returned.
    if (!q.next())
        return r;
    const QSqlRecord rec = q.record();
    // A missing column reads as an empty string and a missing flag as false, so files from older
    // versions still load.
    auto text = [&](const char *name) {
        const int i = rec.indexOf(QLatin1String(name));
        return i < 0 ? QString() : q.value(i).toString();
    };
    auto flag = [&](const char *name) {
        const int i = rec.indexOf(QLatin1String(name));
        return i >= 0 && q.value(i).toBool();
    };
    r.datenbankart = text("Datenbankart").toInt();
    r.datenbankpfad = text("Datenbankpfad");
    r.accessString = text("AccessString");
    r.ipAdresse = text("IPAdresse");
    r.benutzername = text("Benutzername");
    r.internetverbindung = flag("Internetverbindung");
    r.ftpBenutzer = text("FTPBenutzer");
    r.ftpPasswort = text("FTPPasswort");
    r.sqlDatenbankname = text("SQLDatenbankname");
    r.datumBeginn = Db::toDateTime(text("DatumBeginn"));
    r.datumEnde = Db::toDateTime(text("DatumEnde"));
    r.accessDbPasswort = text("AccessDBPasswort");
    r.dateiAblagePfad = text("DateiAblagePfad");
    r.proxyPasswort = text("ProxyPasswort");
    r.calDavAdresse = text("CalDAVAdresse");
    r.calDavBenutzer = text("CalDAVBenutzer");
    r.calDavPasswort = text("CalDAVPasswort");
    return r;
}

void save(const QSqlDatabase &db, const Row &row) {
    // The order of the values matches the column order of both the INSERT and the UPDATE below.
    const QVariantList values = {row.internetverbindung ? 1 : 0,
                                 row.datenbankpfad,
                                 row.accessString,
                                 row.ipAdresse,
                                 row.benutzername,
                                 row.internetverbindung,
                                 row.ftpBenutzer,
                                 row.ftpPasswort,
                                 row.sqlDatenbankname,
                                 Db::dateTimeValue(row.datumBeginn),
                                 Db::dateTimeValue(row.datumEnde),
                                 row.accessDbPasswort,
                                 row.dateiAblagePfad,
                                 row.proxyPasswort,
                                 row.calDavAdresse,
                                 row.calDavBenutzer,
                                 row.calDavPasswort};
    // MIN(ID) over an empty table is NULL, which selects the INSERT branch.
    const QVariant id = Db::scalar(db, QStringLiteral("SELECT MIN(ID) FROM localsysdat"));
    if (id.isNull() || !id.isValid()) {
        Db::run(
            db,
            QStringLiteral("INSERT INTO localsysdat (Datenbankart, Datenbankpfad, AccessString, IPAdresse, "
                           "Benutzername, Internetverbindung, FTPBenutzer, FTPPasswort, SQLDatenbankname, "
                           "DatumBeginn, DatumEnde, AccessDBPasswort, DateiAblagePfad, ProxyPasswort, CalDAVAdresse, "
                           "CalDAVBenutzer, CalDAVPasswort) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            values);
        return;
    }
    QVariantList params = values;
    // The ID is appended last, for the WHERE ID = ? of the UPDATE.
    params << id;
    Db::run(db,
            QStringLiteral("UPDATE localsysdat SET Datenbankart = ?, Datenbankpfad = ?, AccessString = ?, "
                           "IPAdresse = ?, Benutzername = ?, Internetverbindung = ?, FTPBenutzer = ?, "
                           "FTPPasswort = ?, SQLDatenbankname = ?, DatumBeginn = ?, DatumEnde = ?, "
                           "AccessDBPasswort = ?, DateiAblagePfad = ?, ProxyPasswort = ?, CalDAVAdresse = ?, "
                           "CalDAVBenutzer = ?, CalDAVPasswort = ? WHERE ID = ?"),
            params);
}

// Only these three fields are replaced; the other connection settings of the session stay as they
// are.
void toSession(const Row &row) {
    ::Session::Verbindung v = session().verbindung();
    v.sqlservermodus = row.internetverbindung;
    v.sqlserver = row.ipAdresse;
    v.sqldatenbank = row.sqlDatenbankname;
    session().setVerbindung(v);
}

QString openFailureMessage(OpenResult result, const QString &path, const QString &reason) {
    if (result == OpenResult::AlreadyRunning)
        return QStringLiteral("Diese Instanz von Velmo ist bereits gestartet worden");
    // The reason is added in parentheses only when it is not empty, for example "…: /a/grunddat.db
    // (keine Datei)".
    return QStringLiteral("Lokale Einstellungsdatei kann nicht geöffnet werden: ") + path +
           (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')');
}

Session::~Session() {
    close();
}

QSqlDatabase Session::db() const {
    // The false argument only looks up the named connection; it does not open it.
    return QSqlDatabase::database(m_conn, false);
}

OpenResult Session::open(const QString &folder, const QString &connectionName) {
    // Closing first releases any previous connection and lock before a new one is taken.
    close();
    m_conn = connectionName;
    m_path = Paths::join(folder, QString::fromLatin1(kFileName));
    m_error.clear();
    // The result of mkpath is not checked; a folder that is still missing shows up when the lock
    // file cannot be made.
    QDir().mkpath(folder);

    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    // Never stale while the holder runs; a lock left by a crashed copy is taken over.
    m_lock->setStaleLockTime(0);
    // The zero timeout makes the attempt return at once instead of waiting for another holder.
    bool locked = m_lock->tryLock(0);
    if (!locked && m_lock->error() == QLockFile::LockFailedError) {
        // A lock without an owner (left empty by a kill or power loss while it was
        // created) is taken over when no copy holds it: removeStaleLockFile only removes
        // a file on which nobody holds the system lock.
        qint64 pid = 0;
        QString host, app;
        if (!m_lock->getLockInfo(&pid, &host, &app) && m_lock->removeStaleLockFile())
            locked = m_lock->tryLock(0);
    }
    if (!locked) {
        // The error is read before the lock object is reset, because it goes with that object.
        const QLockFile::LockError e = m_lock->error();
        m_lock.reset();
        // Only a lock held by someone else counts as a running instance; every other error is a
        // plain failure with a reason.
        if (e == QLockFile::LockFailedError)
            return OpenResult::AlreadyRunning;
        m_error = e == QLockFile::PermissionError ? QStringLiteral("keine Berechtigung für die Sperrdatei")
                                                  : QStringLiteral("Sperrdatei nicht anlegbar");
        return OpenResult::Failed;
    }

    const QFileInfo fi(m_path);
    if (fi.exists() && !fi.isFile()) {
        m_error = QStringLiteral("keine Datei");
        close();
        return OpenResult::Failed;
    }
    // A new file is created empty and limited to the owner before any setting is written to it.
    // SQLite treats an empty file as an empty database.
    const bool created = !fi.exists();
    if (created) {
        QFile f(m_path);
        if (!f.open(QIODevice::WriteOnly)) {
            m_error = f.errorString();
            close();
            return OpenResult::Failed;
        }
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    try {
        QSqlDatabase db = Db::openSqlite(m_path, m_conn);
        // Reading the schema fails on a file that is no SQLite database.
        Db::run(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        upgrade(db);
        // upgrade() swallows its own errors, so the table is checked here explicitly.
        if (!Db::tableExists(db, QStringLiteral("localsysdat")))
            throw Db::Error(QStringLiteral("Tabelle localsysdat fehlt"));
    } catch (const Db::Error &e) {
        m_error = e.message();
        // Every failure path closes, which also releases the lock taken above.
        close();
        return OpenResult::Failed;
    }
    // WAL side files hold the same secrets.
    for (const char *suffix : {"", "-wal", "-shm"})
        if (QFile::exists(m_path + QLatin1String(suffix)))
            QFile::setPermissions(m_path + QLatin1String(suffix),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_open = true;
    return OpenResult::Ok;
}

void Session::close() {
    // Only a connection that was named and is still registered is removed.
    if (!m_conn.isEmpty() && QSqlDatabase::contains(m_conn))
        Db::closeConnection(m_conn);
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_open = false;
}

} // namespace LocalSettings
