/*
 * Builds and runs the quick search. build checks the table and fields against the live schema,
 * then makes one SELECT with a LIKE condition per field joined by OR, binding the same escaped
 * pattern once per field. run executes it, keeps at most maxRows rows and notes whether more
 * exist, and status turns that result into the result line and its colour. The match-at-start
 * option lives in Schnellsuche.INI in the program folder.
 */
#include "common/schnellsuche.h"

#include "base/session.h"
#include "base/inifile.h"
#include "base/paths.h"
#include "data/db.h"

#include <QSqlQuery>

namespace Schnellsuche {

namespace {
constexpr int kRed = 255;
constexpr int kLightGreen = 65408;

QString iniFileName() { return Paths::join(session().programmpfad(), QStringLiteral("Schnellsuche.INI")); }
} // namespace

QString escapeLike(const QString &value) {
    QString s = value;
    // The backslash is doubled first, otherwise the backslashes added for % and _ would be doubled
    // again. For example, "10%_a\" becomes "10\%\_a\\".
    s.replace(u'\\', QLatin1String("\\\\"));
    s.replace(u'%', QLatin1String("\\%"));
    s.replace(u'_', QLatin1String("\\_"));
    return s;
}

QString pattern(const QString &value, bool atStart) {
    const QString p = escapeLike(value) + u'%';
    // For example, "Mü" gives "Mü%" with atStart and "%Mü%" without it.
    return atStart ? p : u'%' + p;
}

Statement build(const QSqlDatabase &db, const Request &request) {
    const QString table = Db::liveTable(db, request.table.trimmed());
    if (request.table.trimmed().isEmpty() || table.isEmpty())
        throw Db::Error(QStringLiteral("Die Tabelle \"%1\" gibt es in der Datenbank nicht.").arg(request.table));
    QStringList columns;
    for (const QString &f : request.fields) {
        if (f.trimmed().isEmpty())
            continue;
        const QString col = Db::liveColumn(db, table, f.trimmed());
        if (col.isEmpty())
            throw Db::Error(QStringLiteral("Das Feld \"%1\" gibt es in \"%2\" nicht.").arg(f, request.table));
        // Duplicate fields give only one condition, so the pattern is bound once per distinct
        // column.
        if (!columns.contains(col))
            columns << col;
    }
    if (columns.isEmpty())
        throw Db::Error(QStringLiteral("Bitte wählen Sie das Feld, in dem gesucht werden soll."));

    Statement st;
    const QString p = pattern(request.value, request.atStart);
    // Without case for every letter. PostgreSQL: lower() on both sides (its ILIKE is far
    // slower); SQLite: LIKE, which the connection replaced by one that knows more than ASCII.
    const QString condition = Db::isPostgres(db) ? QStringLiteral("(lower(CAST(%1 AS TEXT)) LIKE lower(?) ESCAPE '\\')")
                                                 : QStringLiteral("(CAST(%1 AS TEXT) LIKE ? ESCAPE '\\')");
    QStringList conditions;
    for (const QString &col : columns) {
        conditions << condition.arg(Db::quoteIdent(col));
        // One parameter is added per condition, in the same order as the ? markers.
        st.params << p;
    }
    // One row more than maxRows is requested (101), so run can tell that more rows exist.
    st.sql = QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT %3")
                 .arg(Db::quoteIdent(table), conditions.join(QLatin1String(" OR ")))
                 .arg(maxRows + 1);
    return st;
}

Result run(const QSqlDatabase &db, const Request &request) {
    const Statement st = build(db, request);
    QSqlQuery q = Db::run(db, st.sql, st.params);
    Result r;
    r.fields = q.record();
    // clearValues keeps only the column information, so fields lists the columns even when no row
    // matched.
    r.fields.clearValues();
    while (q.next()) {
        // The extra row is not kept; it only sets more.
        if (r.rows.size() == maxRows) {
            r.more = true;
            break;
        }
        r.rows << q.record();
    }
    return r;
}

Status status(const Result &result) {
    // Both an empty result and an overflowing one get kRed; only 1 to maxRows rows get
    // kLightGreen.
    if (result.rows.isEmpty())
        return {QStringLiteral(" Es wurde keine Übereinstimmung gefunden! / No result for this search!"), kRed};
    if (result.more)
        return {QStringLiteral(" Es wurden mehr als 100 Übereinstimmungen gefunden, nur die ersten 100 werden "
                               "angezeigt. Bitte setzen Sie neue Suchkriterien. // More than 100 results, please set "
                               "new criteria."),
                kRed};
    return {QStringLiteral(" Übereinstimmungen / Results: ") + QString::number(result.rows.size()), kLightGreen};
}

bool matchAtStartOption() {
    return IniFile(iniFileName()).readBool(QStringLiteral("Schnellsuche"), QStringLiteral("Uebereinstimmung"), false);
}

void setMatchAtStartOption(bool atStart) {
    IniFile(iniFileName()).writeBool(QStringLiteral("Schnellsuche"), QStringLiteral("Uebereinstimmung"), atStart);
}

QSqlDatabase connection(const QString &name) {
    // Only "1" is mapped to "ADOConnection1". If no connection of that name is registered, the
    // default connection is returned, and the false argument means it is not opened here.
    const QString shared = name == QLatin1String("1") ? QStringLiteral("ADOConnection1") : name;
    if (QSqlDatabase::contains(shared))
        return QSqlDatabase::database(shared, false);
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

} // namespace Schnellsuche
