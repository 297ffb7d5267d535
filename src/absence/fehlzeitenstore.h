#pragma once
// Reading and writing absence rows. Every writer of Fehlzeiten goes through these
// functions: FehlzeitWriter::applyRule (the absence form's dataset and its year view),
// saveFehlzeit, savePlannerMove (month planner and vacation plan),
// insertFehlzeit with a row built by multiRow / entitlementRow (bookings for many
// employees). Database failures throw Db::Error.
#include "absence/absencerules.h"

#include <QSqlDatabase>
#include <QStringList>
#include <functional>

namespace Db {
class DateTimeReader;
}

namespace Absence {

// One bound range query: the holidays between from and to (inclusive); with
// onlyCounted only those with beruecksichtigen set.
HolidayList loadHolidays(const QSqlDatabase &db, const QDate &from, const QDate &to, bool onlyCounted);

std::optional<Fehlzeit> loadFehlzeit(const QSqlDatabase &db, const QVariant &id);
// The rows matching `condition` (SQL of the program, values bound), ordered by Datumvon.
QList<Fehlzeit> loadFehlzeitenWhere(const QSqlDatabase &db, const QString &condition, const QVariantList &values);

// The columns of a row in one order ("ID" first), a row read from values in that order
// (dates as QDateTime or stored text; `dates` converts each distinct one once over many
// rows) and its bound values for every column but ID.
const QStringList &fehlzeitColumns();
Fehlzeit fehlzeitFromValues(const std::function<QVariant(int)> &value, Db::DateTimeReader *dates = nullptr);
QVariantList fehlzeitValues(const Fehlzeit &row);

// Plain writes without a rule; insert returns the new ID.
QVariant insertFehlzeit(const QSqlDatabase &db, const Fehlzeit &row);
void deleteFehlzeit(const QSqlDatabase &db, const QVariant &id);

// Writes rows through the full rule with statements prepared once; for bookings of many
// rows (the caller holds the transaction). saveFehlzeit uses one for a single row.
class FehlzeitWriter {
public:
    explicit FehlzeitWriter(const QSqlDatabase &db);
    ~FehlzeitWriter();
    FehlzeitWriter(const FehlzeitWriter &) = delete;
    FehlzeitWriter &operator=(const FehlzeitWriter &) = delete;
    // As saveFehlzeit below. A row that another workstation changed since it was read
    // (row.asRead) is not written: the message says so and `row` holds the stored row.
    QString save(Fehlzeit &row, const QDateTime &now, const QString &user);
    // The full rule alone, for a writer of its own (the absence form's dataset): reads
    // what the rule needs and runs it. On success `row` holds the values to write; on a
    // refusal only its dates are cut to whole days.
    QString applyRule(Fehlzeit &row, const QDateTime &now, const QString &user);

private:
    bool updateChecked(Fehlzeit &work);
    struct Statements;
    Statements *m;
};

// Saves a row of the absence form through the full rule: the stored values are read
// for the change check, the counted holidays of the period come from one query, the
// entitlement only for the entitlement type. Returns the rule's message when it
// refuses (nothing is written; the row keeps what was entered, dates cut to whole
// days); on success `row` holds the written values and its ID.
QString saveFehlzeit(const QSqlDatabase &db, Fehlzeit &row, const QDateTime &now, const QString &user);

// A planner bar moved or resized (or a row of the planner's list edited): the row takes
// the new days and, when it lands on another employee's row, that employee with his
// names and colour; then it is saved as saveFehlzeit does, through the full rule, so the
// counts, the account movement and the month key follow. A row another workstation
// changed since `row` was read is refused, and so is every move of a user without the
// right of the absence form. Returns the message to show (nothing is
// written then and `row` keeps its place or holds the stored row); empty when stored.
QString savePlannerMove(const QSqlDatabase &db, Fehlzeit &row, int personalnummer, const QDate &von,
                        const QDate &bis, const QDateTime &now, const QString &user);

struct ResturlaubZeile {
    QVariant jahr; // AbzugUrlaubJahr, may be empty
    double resturlaub = 0;
};
// Remaining vacation per year: the rows with a movement, summed by AbzugUrlaubJahr.
QList<ResturlaubZeile> resturlaub(const QSqlDatabase &db, int personalnummer);
double resturlaubSumme(const QList<ResturlaubZeile> &rows);

QList<FehlartInfo> loadFehlarten(const QSqlDatabase &db);
QStringList loadStatus(const QSqlDatabase &db);

// Employees for the absence form: all, or only the active ones; by Nachname, Vorname.
struct MitarbeiterZeile {
    Mitarbeiter ma;
    bool aktiv = true;
};
QList<MitarbeiterZeile> loadMitarbeiter(const QSqlDatabase &db, bool nurAktive);
// The entry of a search list a typed text stands for: the personnel number, the surname
// or "Nachname, Vorname", compared without case. -1 when it is not in the list.
int findMitarbeiter(const QList<MitarbeiterZeile> &list, const QString &typed);

// The footer format "#,##0.00" in the German form ("1.234,50").
QString formatSumme(double v);

} // namespace Absence
