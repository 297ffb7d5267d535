#pragma once
// The quick search over a table or view: a part of a value in one to four fields,
// matched without case, at most 100 rows.
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace Schnellsuche {

constexpr int maxRows = 100;

struct Request {
    QString table;
    QStringList fields; // the first is the chosen field; empty entries are skipped
    QString value;
    bool atStart = false; // "Uebereinstimmung nur am Anfang"
};

struct Statement {
    QString sql;
    QVariantList params;
};

struct Result {
    QSqlRecord fields; // column names of the table or view
    QList<QSqlRecord> rows; // at most maxRows
    bool more = false; // a further row exists
};

// The value with the LIKE wildcards and the escape character escaped by '\'.
QString escapeLike(const QString &value);
// The bound LIKE pattern: escaped, '%' after (and before unless atStart).
QString pattern(const QString &value, bool atStart);

// Table and fields are taken only when the live schema has them, then quoted in their
// stored spelling; a name it lacks throws Db::Error with a German message before any
// search runs. Numeric columns are compared as text.
Statement build(const QSqlDatabase &db, const Request &request);
// Runs the search; fetches one row beyond maxRows to know whether there are more.
Result run(const QSqlDatabase &db, const Request &request);
// The connection a caller names: "1" is the shared one ("ADOConnection1", else the default
// connection), any other text the connection of that name, else the default connection.
QSqlDatabase connection(const QString &name);

// The result line of the result window and its colour (0x00BBGGRR).
struct Status {
    QString text;
    int color = 0;
};
Status status(const Result &result);

// [Schnellsuche] Uebereinstimmung of Schnellsuche.INI in the program folder.
bool matchAtStartOption();
void setMatchAtStartOption(bool atStart);

} // namespace Schnellsuche
