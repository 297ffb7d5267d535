#pragma once
// Connecting and disconnecting the shared database ("ADOConnection1" of the data module).
// File mode: the SQLite file of localsysdat.Datenbankpfad (Database/velmo.db below the
// data root when empty). Server mode: PostgreSQL from localsysdat, each parameter set on
// its own. The connect-time upkeep is added here as well.
#include "data/localsettings.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

class TDM2;

// Progress of the connect, 0 ... 100.
using ConnectProgress = std::function<void(int percent)>;

// The shared database file of a settings row in file mode.
QString effectiveDatabasePath(const LocalSettings::Row &row);

// The schema upgrade of a connect; a failure stops the connect with "Die Datenbank konnte
// nicht eingerichtet werden: " and the reason (Db::Error).
void upgradeSchema(const QSqlDatabase &shared, const std::function<void(const QString &)> &statement = {});

// Connects the shared database from the settings row of dm.local() (closing an open
// connection first, with the data module's announcements) and runs the connect-time
// upkeep, reporting progress 1 ... 99. On failure returns false with the reason in
// *error and leaves the shared connection closed; *opened tells whether the database
// itself was reached (a later upkeep step failed) or not.
// File mode: asked before a new empty database replaces one this workstation used
// before and that is now missing or empty; without an answer none is made.
using ConfirmNewDatabase = std::function<bool(const QString &path)>;
// Each statement of a schema upgrade it runs goes to `statement` (status panel 5).
// The upkeep runs on a worker thread with a connection of its own while this thread keeps
// handling events; progress and statements arrive here. With colours, the colours of the
// absences (farbensetzen) are copied as its last step; their failure fails the connect.
bool datenbankverbinden(TDM2 &dm, const ConnectProgress &progress, QString *error, bool *opened = nullptr,
                        const ConfirmNewDatabase &confirmNewDatabase = {},
                        const std::function<void(const QString &)> &statement = {}, bool colours = false);
// The warning for a server login with superuser rights, else empty: such a login lets
// the free SQL page reach the server's files and programs.
QString superuserWarning(const QSqlDatabase &db);
// What the last connect has to tell in the status bar (the file-storage fallback), or empty.
QString connectStatusNote();
// Announces the close and closes the shared connection.
void datenbanktrennen(TDM2 &dm);

// Copies the colours of absence types and employees into the absences. Errors reach
// the caller (Db::Error).
void farbensetzen(const QSqlDatabase &db);
// Rebuilds the birthday entries of the calendar table; never fails.
void kalkalletermine(const QSqlDatabase &db);

// Opens a separate connection from the row (server mode) and removes it again.
bool testServerConnection(const LocalSettings::Row &row, QString *error);
