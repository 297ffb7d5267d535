#pragma once
// The tables the absence rules read and write, for tests that run before the full
// schema catalogue is in place.
#include <QSqlDatabase>

namespace VelmoTest {
void createAbsenceTables(const QSqlDatabase &db);
}
