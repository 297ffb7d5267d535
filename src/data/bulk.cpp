#include "data/bulk.h"

#include "data/db.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace Db {

namespace {
// PostgreSQL allows 65535 bound values per statement. Qt's SQLite driver looks each
// value's placeholder up by position, which costs time quadratic in their number, so
// SQLite (in-process, where a statement is cheap) gets short statements.
int variableBudget(const QSqlDatabase &db) {
    return isPostgres(db) ? 30000 : 120;
}

QString placeholders(int n) {
    QString s;
    s.reserve(n * 2 + 2);
    s += u'(';
    for (int i = 0; i < n; ++i) {
        if (i)
            s += u',';
        s += u'?';
    }
    s += u')';
    return s;
}
} // namespace

void insertRows(const QSqlDatabase &db, const QString &table, const QStringList &columns,
                const QList<QVariantList> &rows) {
    if (rows.isEmpty() || columns.isEmpty())
        return;
    for (const QVariantList &row : rows)
        if (row.size() != columns.size())
            throw Error(QStringLiteral("Zeile mit %1 statt %2 Werten für %3")
                            .arg(row.size())
                            .arg(columns.size())
                            .arg(table));
    QStringList names;
    for (const QString &c : columns)
        names << sqlName(c);
    const QString head =
        QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(sqlName(table), names.join(QStringLiteral(", ")));
    const QString one = placeholders(int(columns.size()));
    if (!isPostgres(db)) {
        // In-process: one prepared statement, executed per row, costs least.
        QSqlQuery q(db);
        prepare(q, head + one);
        for (const QVariantList &row : rows)
            exec(q, row);
        return;
    }
    // Over the network: as many rows per statement as the bound-value limit allows.
    const int perStatement = qMax(1, variableBudget(db) / int(columns.size()));
    for (qsizetype start = 0; start < rows.size(); start += perStatement) {
        const qsizetype n = qMin<qsizetype>(perStatement, rows.size() - start);
        QString sql = head;
        QVariantList params;
        params.reserve(n * columns.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (i)
                sql += u',';
            sql += one;
            params += rows.at(start + i);
        }
        run(db, sql, params);
    }
}

void updateWhereIn(const QSqlDatabase &db, const QString &table, const QString &column, const QVariant &value,
                   const QString &keyColumn, const QVariantList &keys) {
    const int perStatement = variableBudget(db) - 1;
    for (qsizetype start = 0; start < keys.size(); start += perStatement) {
        const QVariantList part = keys.mid(start, perStatement);
        QVariantList params{value};
        params += part;
        run(db,
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 IN %4")
                .arg(sqlName(table), sqlName(column), sqlName(keyColumn), placeholders(int(part.size()))),
            params);
    }
}

QList<QVariantList> allRows(QSqlQuery &q) {
    const int columns = q.record().count();
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << q.value(i);
        rows << row;
    }
    return rows;
}

} // namespace Db
