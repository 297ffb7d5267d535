#pragma once
// SQL functions every SQLite connection gets, so that text compares without case for
// every letter as on PostgreSQL (SQLite's own lower(), upper() and LIKE know ASCII only),
// and names sort the German way on both engines.
#include <QSqlDatabase>
#include <QStringView>

namespace Db {
// lower(), upper() and like() (the LIKE operator, with or without ESCAPE), and the
// collation "deutsch" (GermanOrder, as PostgreSQL's "de-x-icu").
void registerSqliteFunctions(const QSqlDatabase &db);
// LIKE without case: '%' matches any run, '_' one character; the escape character
// (0 = none) takes the next character literally.
bool likeMatch(QStringView pattern, QStringView text, char16_t escape = 0);
} // namespace Db
