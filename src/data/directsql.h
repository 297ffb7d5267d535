#pragma once
// The free SQL page of the options: OPEN shows what one statement reads and cannot change
// anything; a change goes only through EXEC, after the user's confirmation.
#include <QSqlDatabase>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace DirectSql {

// Whether `sql` holds exactly one statement: no ";" outside quotes, identifiers, dollar
// quotes and comments, except at the end. An unclosed quote or comment counts as not one.
bool isSingleStatement(const QString &sql);

// What OPEN read: the column names and every row.
struct Result {
    QStringList columns;
    QList<QVariantList> rows;
};

// Runs one statement on a read-only connection of its own, opened for it and closed
// afterwards, so nothing it sets or holds outlives it (SQLite: opened read-only, no
// attaching, no pragma that changes a setting; PostgreSQL: a read-only session). Returns
// its rows. Throws Db::Error with a German message first: more than one statement, an
// attempted change, a faulty statement.
Result open(const QSqlDatabase &db, const QString &sql);

// Runs one statement as it stands (EXEC). Throws Db::Error as open().
void exec(const QSqlDatabase &db, const QString &sql);

} // namespace DirectSql
