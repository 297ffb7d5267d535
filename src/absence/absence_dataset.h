#pragma once
// The absence and overtime rows of one employee on the dataset controller: the rules of
// the absence form hung on as hooks (the full rule of every Fehlzeiten writer, the payout
// sign and change log of PersonalUeberstunden) and the look of their grids.
#include "absence/fehlzeitenstore.h"
#include "absence/ueberstunden.h"
#include "data/dataset.h"

#include <functional>

namespace Absence {

// Who is booking, asked at the time of the store.
struct Booker {
    std::function<QDateTime()> now;
    std::function<QString()> user;
};

// The absence row of a dataset row (-1 or past the end: an empty row).
Fehlzeit fehlzeitAt(const Dataset &ds, int row);
// Puts the current row into editing and sets the fields that differ from `values`.
bool setFehlzeit(Dataset &ds, const Fehlzeit &values);

// Fehlzeiten of the employee `employee()` gives: a new row has the form's defaults,
// every store goes through the full rule (a refusal comes back as DatasetRefused with
// the rule's message). The grid shows the columns of the form's layout, the type's
// colour on Tage and a deduction of its own in red.
void installFehlzeitenRules(Dataset &ds, std::function<Mitarbeiter()> employee, Booker booker);
void setupFehlzeitenGrid(DatasetModel &model);
// Fehlzeiten in the lists over all employees: no new rows; a change of Datumvon, Datumbis
// or Fehlart goes through the full rule, other fields are stored as typed.
void installFehlzeitenListRules(Dataset &ds, Booker booker);
// Opens the employee's rows ordered by start, the last one current.
void openFehlzeiten(Dataset &ds, int personalnummer);

Ueberstunde ueberstundeAt(const Dataset &ds, int row);
// PersonalUeberstunden of the employee: the new-row defaults and, before every store,
// the payout sign and the change-log line.
void installUeberstundenRules(Dataset &ds, std::function<int()> personalnummer, Booker booker);
void setupUeberstundenGrid(DatasetModel &model);
void openUeberstunden(Dataset &ds, int personalnummer);

} // namespace Absence
