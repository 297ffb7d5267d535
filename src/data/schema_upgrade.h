#pragma once
// Brings the shared database to the schema of the catalogue: compares the live database
// with it, adds what is missing in one transaction and stamps the schema date in
// DBVERSION only when every step succeeded.
#include "data/textlists.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>

namespace SchemaUpgrade {

// Receives every statement before it runs (the main window shows it in status panel 5).
using Progress = std::function<void(const QString &)>;

// The schema date this program brings a database to: 17.02.2018.
QDate schemadatum();

struct UpgradeResult {
    bool ok = true;
    bool stamped = false; // DBVERSION holds schemadatum (or a newer date) after the run
    QString error;        // German text for the caller when !ok; the run was rolled back
    QString failedStatement;
    QStringList statements; // every statement run, in order
    int ddlStatements = 0;  // CREATE / ALTER / DROP among them
    QStringList warnings;   // parts left out without failing the run (also in the daily log)
    QStringList createdTables;
};

// The stamped schema date; invalid when DBVERSION is missing, empty or unreadable.
QDate stampedDate(const QSqlDatabase &db);
// Cheap check for every connect: true when the stamp differs from schemadatum or cannot
// be read, or when an index of the catalogue is missing on a table that exists.
bool upgradeNeeded(const QSqlDatabase &db);
// Lower-case names of the catalogue's indexes missing on tables that exist. Throws.
QStringList missingIndexes(const QSqlDatabase &db);

// File mode (SQLite); also used by the repair, whatever the stamp says.
UpgradeResult datenbankcheck(const QSqlDatabase &db, const Progress &progress = {});
// Server mode (PostgreSQL); does nothing on another engine.
UpgradeResult datenbankchecksql(const QSqlDatabase &db, const Progress &progress = {});
// The engine-aware upgrade both entry points run.
UpgradeResult upgrade(const QSqlDatabase &db, const Progress &progress = {});

// The countries refresh: Laender replaced by the shipped "laenderneu.txt" (nothing changes
// when the file is missing or faulty), then the country codes of the trade application's
// addresses set from Laender by the country name. Throws Db::Error when the addresses
// cannot be updated.
TextLists::ImportResult laenderaktuell(const QSqlDatabase &db, const Progress &progress = {});

} // namespace SchemaUpgrade
