#pragma once
// The free SQL page of the options: OPEN shows what one statement reads and cannot change
// anything; a change goes only through EXEC, after the user's confirmation.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace DirectSql {

// Whether `sql` holds exactly one statement: no ";" outside quotes, identifiers, dollar
// quotes and comments, except at the end. An unclosed quote or comment counts as not one.
bool isSingleStatement(const QString &sql);

// Runs one statement read-only (SQLite: query_only; PostgreSQL: a READ ONLY transaction,
// rolled back afterwards) and returns its rows, all fetched. Throws Db::Error with a
// German message first: more than one statement, an attempted change, a faulty statement.
QSqlQuery open(const QSqlDatabase &db, const QString &sql);

// Runs one statement as it stands (EXEC). Throws Db::Error as open().
void exec(const QSqlDatabase &db, const QString &sql);

} // namespace DirectSql
