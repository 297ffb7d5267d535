#pragma once
// Statements of the employee record: placeholders of the look-up lists, the
// house-number move, the number proposal, the detail datasets and the delete.
#include "personnel/employee.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace Employee {

// A statement with its bound values, for datasets a window keeps open.
struct Statement {
    QString sql;
    QVariantList params;
    QString germanOrder; // text columns the rows are ordered by, the German way
};

// Detail datasets of one employee.
Statement contactLogStatement(int personalnummer);        // tablePEGespr, oldest first
Statement remainingVacationStatement(int personalnummer); // tableResturlaubMA
Statement absencesStatement(int personalnummer);          // tableFehlzeiten
// Look-up lists of the record.
Statement searchListStatement();  // querySucheP
Statement supervisorStatement();  // queryvorgesetzter
Statement jobTitlesStatement();   // tabletaetigkeit
Statement salutationsStatement(); // tableadressanrede

// Executes a statement into a query that can be scrolled (for item models).
QSqlQuery openStatement(const QSqlDatabase &db, const Statement &st);

// One employee row with the live column names, empty when there is none.
Row loadEmployee(const QSqlDatabase &db, int personalnummer);
// Highest personnel number in use (invalid when the table is empty).
QVariant highestPersonalnummer(const QSqlDatabase &db);
// "Pers.Nr.berechnen" on the database.
bool proposePersonalnummer(const QSqlDatabase &db, int *number, QString *message);

// The six look-up tables that carry the placeholder, as table and column.
struct PlaceholderList {
    const char *table;
    const char *column;
};
const QList<PlaceholderList> &placeholderLists();
// Adds "[-]" to each list that misses it (compared without case). Returns the tables changed.
QStringList ensurePlaceholders(const QSqlDatabase &db);

// Moves a house number still kept in Hausnummer into Strasse (street, blank, number),
// rebuilds the address block and runs the store rule. A row whose street would pass
// the column keeps its house number and is logged once per run.
struct HouseNumberMigration {
    int moved = 0;
    QList<int> skipped;
};
HouseNumberMigration migrateHouseNumbers(const QSqlDatabase &db, const QDateTime &now, const QString &user);

// Values of a look-up list, sorted (site, department, work group, work plan, ...).
QStringList listValues(const QSqlDatabase &db, const QString &table, const QString &column);
// A work plan by its name, a country by its code (empty when missing).
Row loadWorkPlan(const QSqlDatabase &db, const QString &bezeichnung);
Row loadCountry(const QSqlDatabase &db, const QString &laenderkuerzel);
// Countries as code and name, ordered by code.
QList<QPair<QString, QString>> countries(const QSqlDatabase &db);

// The signature picture (BMP bytes; empty clears it).
void storeSignature(const QSqlDatabase &db, int personalnummer, const QByteArray &bmp);
QByteArray loadSignature(const QSqlDatabase &db, int personalnummer);

// Removes an employee from every planner circle.
void deleteListRows(const QSqlDatabase &db, int personalnummer);
// Deletes an employee with its planner-circle rows (a user's rights too, which needs the
// account right) in one transaction; a refused delete (Db::Error) keeps both.
void deleteEmployee(const QSqlDatabase &db, int personalnummer);
// Gives a stored employee a new number: every row that refers to the number (all tables
// with a Personalnummer, the supervisor column, keys that cascade) and the archive folder
// below archiveRoot move in one transaction. Returns the reason when refused or failed;
// nothing is changed then.
QString changePersonalnummer(const QSqlDatabase &db, int from, int to, const QString &archiveRoot);

} // namespace Employee
