#pragma once
// The workstation's own settings: grunddat.db (SQLite, table localsysdat, one row) in the
// data root, opened once per run and guarded by a lock file beside it, so that a second
// copy using the same data root is kept out.
#include <QDateTime>
#include <QLockFile>
#include <QSqlDatabase>
#include <QString>
#include <memory>

namespace LocalSettings {

inline constexpr const char *kFileName = "grunddat.db";
inline constexpr const char *kConnection = "localconnect";

// The row of localsysdat as the program uses it.
struct Row {
    int datenbankart = 0;  // 0 = file mode (SQLite), 1 = server mode (PostgreSQL)
    QString datenbankpfad; // the SQLite file of the shared database
    QString accessString;  // kept in step with datenbankpfad
    QString ipAdresse;     // "host" or "host:port"
    QString benutzername;
    bool internetverbindung = false; // server mode
    QString ftpBenutzer;             // provider/driver; empty means PostgreSQL
    QString ftpPasswort;             // server password (stays in this 0600 file)
    QString sqlDatenbankname;
    QDateTime datumBeginn;
    QDateTime datumEnde;
    QString accessDbPasswort;
    QString dateiAblagePfad;
    QString proxyPasswort; // moved here from Aktualisierung.INI
    // The calendar server: the address of the calendar collection and its login (the
    // password stays in this 0600 file like the others).
    QString calDavAdresse;
    QString calDavBenutzer;
    QString calDavPasswort;
};

// The stored provider value and its shown text; the only provider offered.
QString defaultProvider(); // "PostgreSQL"
// The file-mode database a new installation uses: Database/velmo.db below the data root.
QString defaultDatabasePath();
// What AccessString holds for a database file.
QString accessStringFor(const QString &datenbankpfad);

enum class OpenResult { Ok, AlreadyRunning, Failed };

// Holds the lock and the open connection "localconnect" for the whole run.
class Session {
public:
    Session() = default;
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Takes the lock beside grunddat.db in `folder`, opens the file (created with
    // defaults and mode 0600 when missing) and runs the start-time upgrade.
    OpenResult open(const QString &folder, const QString &connectionName = QString::fromLatin1(kConnection));
    // Releases the lock and closes the connection.
    void close();
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }
    // Reason of a failed open, for the message.
    QString errorText() const { return m_error; }
    QSqlDatabase db() const;

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
    QString m_conn;
    QString m_error;
    bool m_open = false;
};

// The message a failed open gives the user.
QString openFailureMessage(OpenResult result, const QString &path, const QString &reason);

// Creates the table when missing and adds the columns of later versions. Errors of a
// single step are ignored, as each only adds what is missing. A newly added `Netzwerk`
// column is set to true once.
void upgrade(const QSqlDatabase &db);

// The file-mode database this workstation last connected to (column DatenbankVerbunden):
// when that file is gone or empty later, a new empty database is not made unasked.
QString connectedDatabase(const QSqlDatabase &db);
void setConnectedDatabase(const QSqlDatabase &db, const QString &path); // throws Db::Error

// The one row (an empty table gives the defaults with an invalid id).
Row load(const QSqlDatabase &db);
// Writes the row, inserting it when the table is empty. Datenbankart follows the
// server-mode flag so the two never disagree. Throws Db::Error.
void save(const QSqlDatabase &db, const Row &row);

// Row -> the session's connection kind and server (the password stays in the row).
void toSession(const Row &row);
} // namespace LocalSettings
