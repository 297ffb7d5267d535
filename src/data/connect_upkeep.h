#pragma once
// The upkeep of every connect of the shared database: schema check, the columns that
// absences and employees derive from other rows, the next-birthday table and the birthday
// entries of the calendar, the colours of absences and the file-storage folders.
// Each step works on a connection; the connect itself and the shared datasets belong to
// the data module.
#include "data/db.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>

namespace Upkeep {

// Position of the main window's progress bar (0..100).
using Progress = std::function<void(int)>;

// ---- Schema check -------------------------------------------------------------------

using Upgrade = std::function<void(const QSqlDatabase &)>;
// Runs upgrade once when the stamp in DBVERSION is not the schema date (a different date,
// no row, no table or an unreadable one); returns whether it ran.
bool checkSchema(const QSqlDatabase &db, const Upgrade &upgrade);

// ---- Rules ------------------------------------------------------------------------------

struct NextBirthday {
    QDate date; // invalid without a birth date
    int age = 0;
};
// This year's birthday, or next year's when this year's lies before yesterday; 29 February
// falls on 1 March in years without that day.
NextBirthday nextBirthday(const QDate &birth, const QDate &today);
// "* dd.MM.yyyy Nachname Vorname (age)"; a missing name part is left out with its blank.
QString birthdaySubject(const QDate &birth, const QString &nachname, const QString &vorname, int age);

// ---- Steps ------------------------------------------------------------------------------
// Each throws Db::Error when it fails, unless said otherwise.

// Surname and first name of the employee into each of their absences.
void copyNamesToAbsences(const QSqlDatabase &db);
// MonatJahr := first day of the month of Datumvon.
void setMonthKeys(const QSqlDatabase &db);
// Betriebszugehörigkeit of every employee with an entry date, by Employee::monthsOfService.
void refreshMonthsOfService(const QSqlDatabase &db, const QDate &today);
// Planner-list members that are not shown.
void deleteHiddenListRows(const QSqlDatabase &db);
// A new PersonalGUID for every employee without one; returns how many got one.
int assignMissingGuids(const QSqlDatabase &db);
// Empties GeburtsdatenNeuP and refills it from Personal with the next birthday and the
// age then reached, in one transaction. Progress 39, 42, 43, 45. The emptying throws;
// a failed refill is written to the daily log and keeps the previous rows.
void fillBirthdayTable(const QSqlDatabase &db, const QDate &today, const Progress &progress = {});
// Replaces the birthday entries of TermineNeu from GeburtsdatenNeuP (only when
// sysdat.GeburtstageKalender is set; only rows with GebKal). Progress 48, 49.
// Never throws: failures are written to the daily log.
void kalkalletermine(const QSqlDatabase &db, const Progress &progress = {});
// Colours of the absence types (matched without case) and of the employees into the
// absences; an absence whose type or employee is unknown keeps its colour.
void farbensetzen(const QSqlDatabase &db);
// The vacation flag of the absence types (matched without case) into the absences; only
// rows that differ are written.
void copyVacationFlags(const QSqlDatabase &db);
// sysdat.ZentraleBerichte := true (the central reports folder is always in use).
void setCentralReports(const QSqlDatabase &db);
// Every password that older versions stored as typed is stored as its hash, whether its
// user is enabled or not (a login rehashes only its own). Answers how many; throws Db::Error.
int hashPlainPasswords(const QSqlDatabase &db);

struct BoundSql {
    QString sql;
    QVariantList params;
};
// The calendar entries of the shared dataset: from 90 days before today on.
BoundSql termineWindow(const QDate &today);

// ---- Server settings ------------------------------------------------------------------

struct ServerSettings {
    QString ipAdresse; // host or host:port
    QString datenbank;
    QString benutzer;
    QString passwort;
};
// Empty when the settings are enough to connect, else the message for the user.
QString serverSettingsProblem(const ServerSettings &s);
// The connection parameters, each on its own. Throws Db::Error with the message of
// serverSettingsProblem when host or database is missing.
Db::PgParams serverParams(const ServerSettings &s);

// ---- File storage -----------------------------------------------------------------------

struct FileStorageSettings {
    bool serverMode = false;
    QString datenbankpfad;   // localsysdat.Datenbankpfad (file mode: empty = the default file)
    QString dateiAblagePfad; // localsysdat.DateiAblagePfad
    QString dataRoot;        // empty = programmpfad
};
struct FileStorage {
    QString dateiAblagePfad; // the value to keep in localsysdat
    bool writeBack = false;  // it was empty and must be stored
    QString dateiablageordner;
    QString zentraleberichtepfad;
    QString personalarchivpfad;
    QString statusText; // for the status bar; empty when there is nothing to say
};
// The default database file of file mode below the data root.
QString defaultDatabasePath(const QString &dataRoot);
FileStorage fileStorage(const FileStorageSettings &s);
// Sets the session's file storage and creates the central reports folder (a failure goes to the log).
void applyFileStorage(const FileStorage &f);

// ---- The whole upkeep ---------------------------------------------------------------

struct Options {
    Upgrade upgrade;                                   // the schema upgrade of this engine
    std::function<void()> openSharedDatasets;          // sysdat and the login tables
    std::function<void(const BoundSql &)> openTermine; // the shared calendar dataset
    FileStorageSettings storage;
    bool applyStorage = true; // set the session's file storage (applyFileStorage)
    bool colours = false;     // farbensetzen as the last step
};
struct Result {
    bool upgraded = false;
    FileStorage storage;
};
// Everything a connect does once the connection is open, in its order, reporting
// progress 5 ... 99. Guarded steps write their failure to the daily log and go on;
// any other failure throws Db::Error.
Result runConnectUpkeep(const QSqlDatabase &db, const Options &options, const Progress &progress = {});

} // namespace Upkeep
