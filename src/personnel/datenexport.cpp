#include "personnel/datenexport.h"

#include "common/security.h"
#include "data/db.h"
#include "data/schema_catalogue.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

namespace Employee::DataExport {

namespace {
// The name of a table or view as the catalogue spells it, else as the database has it.
QString catalogueSpelling(const QString &live) {
    if (const Schema::Table *t = Schema::table(live))
        return t->name;
    for (const Schema::View &v : Schema::catalogue().views)
        if (v.name.compare(live, Qt::CaseInsensitive) == 0)
            return v.name;
    return live;
}

// A column's name as the catalogue spells it (table or view), else as the database has it.
QString columnSpelling(const QString &table, const QString &live) {
    if (const Schema::Table *t = Schema::table(table))
        if (const Schema::Column *c = t->column(live))
            return c->name;
    for (const Schema::View &v : Schema::catalogue().views)
        if (v.name.compare(table, Qt::CaseInsensitive) == 0)
            for (const QString &c : v.columns)
                if (c.compare(live, Qt::CaseInsensitive) == 0)
                    return c;
    return live;
}
} // namespace

QStringList tableNames(const QSqlDatabase &db) {
    const QString sql =
        Db::isPostgres(db)
            ? QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()")
            : QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' "
                             "ESCAPE '\\'");
    QStringList names;
    QSqlQuery q = Db::run(db, sql);
    while (q.next())
        names << catalogueSpelling(q.value(0).toString());
    names.sort(Qt::CaseInsensitive);
    return names;
}

std::optional<TableInfo> describe(const QSqlDatabase &db, const QString &name, QString *error) {
    const QString live = name.trimmed().isEmpty() ? QString() : Db::liveTable(db, name.trimmed());
    if (live.isEmpty()) {
        *error = QStringLiteral("Die Tabelle \"%1\" gibt es in der Datenbank nicht.").arg(name.trimmed());
        return std::nullopt;
    }
    TableInfo info;
    info.name = live;
    const QString viewSql =
        Db::isPostgres(db)
            ? QStringLiteral("SELECT count(*) FROM information_schema.views WHERE table_schema = current_schema() "
                             "AND table_name = ?")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'view' AND name = ?");
    info.isView = Db::scalar(db, viewSql, {live}).toInt() > 0;
    const QSqlRecord rec = Db::record(db, live);
    // pictures and other binary columns cannot be shown in a grid nor written to a sheet
    info.title = catalogueSpelling(live);
    // The employees' pay and tax data only for whoever may see it in the employee record.
    const QStringList pay =
        info.title.compare(QLatin1String("Personal"), Qt::CaseInsensitive) == 0 && !Security::holdsPayRight()
            ? Security::payColumns()
            : QStringList();
    for (int i = 0; i < rec.count(); ++i)
        if (!Schema::isSecretColumn(rec.fieldName(i)) &&
            !pay.contains(rec.fieldName(i), Qt::CaseInsensitive) &&
            rec.field(i).metaType().id() != QMetaType::QByteArray) {
            info.columns << rec.fieldName(i);
            info.titles << columnSpelling(live, rec.fieldName(i));
        }
    // rows are written through the dataset, which quotes only blanks and hyphens
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_ \\-]*$"));
    if (!info.isView && plain.match(live).hasMatch()) {
        const QSqlIndex pk = Db::primaryIndex(db, live);
        for (int i = 0; i < pk.count(); ++i)
            info.primaryKey << pk.fieldName(i);
        // a key the grid does not hold cannot address a row
        for (const QString &k : std::as_const(info.primaryKey))
            if (!info.columns.contains(k, Qt::CaseInsensitive))
                info.primaryKey.clear();
    }
    return info;
}

QString selectSql(const TableInfo &info) {
    QStringList cols;
    for (const QString &c : info.columns)
        cols << Db::quoteIdent(c);
    return QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), Db::quoteIdent(info.name));
}

QString exportFileName(const QString &table) {
    return table + QStringLiteral(".xls");
}

} // namespace Employee::DataExport
