#pragma once
// The table export: which tables of the shared database may be shown, with which
// columns, and whether their rows may be edited.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace Employee::DataExport {

// Tables and views of the shared database (system tables left out), sorted without case,
// in the catalogue's spelling where the catalogue has them (PostgreSQL keeps the names
// folded to lower case).
QStringList tableNames(const QSqlDatabase &db);

struct TableInfo {
    QString name;           // the live spelling
    QString title;          // the catalogue's spelling, else the live one
    bool isView = false;
    QStringList primaryKey; // empty: the rows are read-only
    QStringList columns;    // shown columns in table order (secret and binary ones left out)
    QStringList titles;     // their names in the catalogue's spelling, else the live one
    bool editable() const { return !isView && !primaryKey.isEmpty(); }
};
// The table a typed or chosen name means; nothing (and *error) when the database has no
// such table or view.
std::optional<TableInfo> describe(const QSqlDatabase &db, const QString &name, QString *error);
// The select of the shown columns, every name quoted.
QString selectSql(const TableInfo &info);
// The proposed export file: the table name + ".xls".
QString exportFileName(const QString &table);

} // namespace Employee::DataExport
