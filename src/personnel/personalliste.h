#pragma once
// The staff list: which employees it shows, the columns it reads, the order each
// report prints in, the letter jump and the rules of an edit in its grid.
#include "data/dataset.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>

namespace Employee::StaffList {

// The columns the list reads, in the grid's order. Passwords (login and mail accounts)
// are not among them, nor the pay and tax columns for a user who may not see the
// employee record's pay data, so neither the grid, the column chooser nor an export
// shows them.
QStringList columns();
// Memo columns: shown, never edited in the grid.
QStringList memoColumns();
// Further columns the list reads for the column chooser to offer: not shown at first,
// read-only in the grid (none of them an account, pay or tax column).
QStringList extraColumns();

// The select of the list: every employee, or (alle false) those without a leaving date
// and those whose leaving date lies after today. Ordered by Nachname, Vorname.
QString selectSql(const QSqlDatabase &db, bool alle, const QDate &today, QVariantList *params);
// Puts the select on the dataset (before open()).
void setQuery(Dataset &ds, bool alle, const QDate &today);

// The reports of the combo, in order; the first is preselected.
QStringList reportNames();
// The sort a report sets before it runs; `current` is kept for the reports without a
// sort of their own (also for a typed name).
QString reportSort(const QString &report, const QString &current);

// The row (index into `surnames`, in the order shown) of the first surname beginning with
// `letter` without regard to case; 0 when none does (-1 for an empty list).
int letterRow(const QStringList &surnames, const QString &letter);

// The employee rules (new-row defaults, checks, change-log line) and, when an address
// column changed, a new address block.
void installRules(Dataset &ds, std::function<QString()> user);

} // namespace Employee::StaffList
