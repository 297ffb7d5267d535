#pragma once
// Many rows at once: writes with few statements (multi-row INSERTs with bound values, sized
// to stay below the engine's limit of bound variables), and the rows of a query read whole.
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace Db {
// Inserts rows (each with one value per column, in column order) into table. Throws
// Db::Error; run it inside a Db::Transaction when all rows must land or none.
void insertRows(const QSqlDatabase &db, const QString &table, const QStringList &columns,
                const QList<QVariantList> &rows);
// Sets column := value for every row whose key column is in keys (IN lists, chunked).
void updateWhereIn(const QSqlDatabase &db, const QString &table, const QString &column, const QVariant &value,
                   const QString &keyColumn, const QVariantList &keys);
// The rows left in an executed query, each with every column of its record.
QList<QVariantList> allRows(QSqlQuery &q);
} // namespace Db
