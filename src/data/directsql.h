#pragma once
// The free SQL page of the options: OPEN shows what one statement reads and cannot change
// anything; a change goes only through EXEC, after the user's confirmation.
#include <QSqlDatabase>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace DirectSql {

// Whether `sql` holds exactly one statement: no ";" outside quotes, identifiers, dollar
// quotes and comments, except at the end. An unclosed quote or comment counts as not one.
bool isSingleStatement(const QString &sql);

// OPEN shows at most this many rows.
inline constexpr int kMaxRows = 10000;
// and waits at most this long for them.
inline constexpr int kOpenTimeoutMs = 5 * 60 * 1000;

// What OPEN read: the column names and the rows, at most kMaxRows of them.
struct Result {
    QStringList columns;
    QList<QVariantList> rows;
    bool truncated = false; // the statement had more rows than are shown
};

// The note below a result that shows only its first kMaxRows rows.
QString truncatedNote();

// Whether `sql` is a query that OPEN takes: SELECT, WITH, VALUES, TABLE, SHOW, EXPLAIN
// without ANALYZE (on SQLite also PRAGMA, which the read-only connection limits to reading).
bool isQuery(const QString &sql, bool sqlite);

// Runs one query on a read-only connection of its own, opened for it and closed
// afterwards, so nothing it sets or holds outlives it (SQLite: opened read-only, no
// attaching, no pragma that changes a setting; PostgreSQL: a read-only session, and with a
// superuser's login the role pg_read_all_data, which reads every table but no file,
// setting or program of the server; before PostgreSQL 14 a superuser's OPEN is refused). The
// query runs on a thread of its own; `keepWaiting` is called every few milliseconds while
// it runs (a window lets its events run there) and stops it by returning false, as does
// kOpenTimeoutMs. Returns its first kMaxRows rows. Throws Db::Error with a German message
// first: more than one statement, no query, a faulty statement, stopped.
Result open(const QSqlDatabase &db, const QString &sql, const std::function<bool()> &keepWaiting = {});

// Runs one statement as it stands (EXEC). Throws Db::Error as open().
void exec(const QSqlDatabase &db, const QString &sql);

} // namespace DirectSql
