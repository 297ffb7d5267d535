#include "data/bulk.h"

#include "data/db.h"

namespace Db {

namespace {
// SQLite builds before 3.32 allow 999 variables; PostgreSQL allows 65535.
int variableBudget(const QSqlDatabase &db) {
    return isPostgres(db) ? 30000 : 999;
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
    QStringList names;
    for (const QString &c : columns)
        names << sqlName(c);
    const QString head =
        QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(sqlName(table), names.join(QStringLiteral(", ")));
    const QString one = placeholders(int(columns.size()));
    const int perStatement = qMax(1, variableBudget(db) / int(columns.size()));
    for (qsizetype start = 0; start < rows.size(); start += perStatement) {
        const qsizetype n = qMin<qsizetype>(perStatement, rows.size() - start);
        QString sql = head;
        QVariantList params;
        params.reserve(n * columns.size());
        for (qsizetype i = 0; i < n; ++i) {
            const QVariantList &row = rows.at(start + i);
            if (row.size() != columns.size())
                throw Error(QStringLiteral("Zeile mit %1 statt %2 Werten für %3")
                                .arg(row.size())
                                .arg(columns.size())
                                .arg(table));
            if (i)
                sql += u',';
            sql += one;
            params += row;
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

} // namespace Db
