#pragma once
// The tables and columns the connect-time upkeep touches, with a sysdat row and a
// current schema stamp.
#include <QSqlDatabase>

namespace VelmoTest {
void createUpkeepTables(const QSqlDatabase &db);
} // namespace VelmoTest
