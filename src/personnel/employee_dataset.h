#pragma once
// The rules of the employee and contact-log tables, hung on their datasets so that
// every store through a window runs them.
#include "data/dataset.h"
#include "personnel/employee.h"

#include <functional>

namespace Employee {

Row toRow(const DatasetRow &r);
// Writes back the fields the row has; fields it lacks are left out.
void fromRow(DatasetRow &r, const Row &row);

// Personal: new-row defaults; before every store the check of the number (required,
// 1 ... 32767, fixed after the first store), months of service and the change-log line;
// before a delete the employee's planner-circle rows. The account rules come with the
// table (Security::installAccountRules). `user` gives the name for the change log at the
// time of the store.
void installRules(Dataset &personal, std::function<QString()> user);
// PEGespr: a new row belongs to the current employee; the duration follows the times.
void installContactRules(Dataset &contacts, std::function<int()> currentEmployee);
// Deletes the current row with what its hooks delete, in one transaction.
bool removeInTransaction(Dataset &ds);

} // namespace Employee
