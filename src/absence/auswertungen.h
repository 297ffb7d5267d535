#pragma once
// The lists over all employees: remaining vacation per year, the absence statistics (all
// absences and those of one month) and the balances of the overtime accounts. Each opens
// a dataset that the window shows and its reports print.
#include "absence/absence_dataset.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace Absence {

// Remaining vacation per employee and vacation year: the sum of the account movements,
// rounded to two decimals. `nurAktive` keeps active employees only, `ausblendenNull` leaves
// out sums that are 0 after rounding. Ordered by Personalnummer and year.
void openResturlaubListe(Dataset &ds, bool nurAktive, bool ausblendenNull);

// All absences with the employee's data, ordered by "Personalnummer, Fehlart, Datumvon".
void openFehlzeitenAlle(Dataset &ds);
// The months that have absences, latest first.
QList<QDate> monatsListe(const QSqlDatabase &db);
// "MM.YYYY"
QString monatText(const QDate &monat);
// The absences of one month (by the month of their start), by name, type and start.
void openFehlzeitenMonat(Dataset &ds, const QDate &monat);
// Grid edits of these lists: installFehlzeitenListRules (absence_dataset.h).

// Overtime balances of every employee with bookings, active employees first.
void openUeberstundenListe(Dataset &ds);
// The bookings of one employee, oldest first.
void openUeberstundenDetail(Dataset &ds, int personalnummer);
// The sum of all bookings of all employees.
double ueberstundenGesamt(const QSqlDatabase &db);

} // namespace Absence
