#pragma once
// The one description of the shared database: tables, columns, keys, foreign keys,
// views, the values written into columns when they are added and the rows written into
// tables when they are created. The DDL of both engines is generated from it.
#include "base/typed.h"
#include "data/db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace Schema {

enum class Type {
    Text,     // varchar(n): text stays text on both engines
    Memo,     // unbounded text
    Bit,      // boolean (INTEGER 0/1 on SQLite), bound as bool
    SmallInt, // 16-bit integer
    Integer,  // 32-bit integer
    Double,   // double precision
    Currency, // fixed-point amount
    DateTime, // timestamp(0) / 'YYYY-MM-DD HH:MM:SS', bound through Db::dateValue and friends
    Guid,     // braced upper-case text of 38 characters
    Image,    // binary data
    Counter,  // integer assigned by the database; always the table's key
};

// A value written into a column in the run that adds it.
struct Fill {
    enum class Kind { Value, Column, YearOf };
    Kind kind = Kind::Value;
    QVariant value;    // Kind::Value: bound
    QString column;    // Kind::Column / YearOf: the source column of the same row
    QString condition; // fixed SQL condition, empty = every row
};

struct Column {
    QString name;
    Type type = Type::Text;
    int length = 0; // Text only
    bool notNull = false;
    bool hidden = false; // surrogate key that windows do not show
    QString rawType;     // a live column's own type, kept when a table is rebuilt
    QList<Fill> fills;

    Column &notNullable() {
        notNull = true;
        return *this;
    }
    Column &fill(const QVariant &v, const QString &condition = QString()) {
        fills.append({Fill::Kind::Value, v, QString(), condition});
        return *this;
    }
    Column &fillFrom(const QString &source) {
        fills.append({Fill::Kind::Column, QVariant(), source, QString()});
        return *this;
    }
    Column &fillYearOf(const QString &source) {
        fills.append({Fill::Kind::YearOf, QVariant(), source, QString()});
        return *this;
    }
};

struct ForeignKey {
    QString name;
    QString column;
    QString parentTable;
    QString parentColumn;
    bool cascadeDelete = false; // every key cascades on update
};

// An index the upkeep relies on to find stale rows without reading every row. The
// definition follows "ON <table>": columns or expressions and an optional WHERE, per engine;
// empty = none on that engine.
struct Index {
    QString name;
    QString sqlite;
    QString postgres;
    QString definition(Db::Engine e) const;
};

struct Table {
    QString name;
    QList<Column> columns;
    QStringList primaryKey;
    QList<ForeignKey> foreignKeys;
    // Rows written only in the run that creates the table (then the columns' fills run
    // on them as well, so a new table's rows look like those of an upgraded one).
    QStringList seedColumns;
    std::function<QList<QVariantList>()> seedRows;
    // A shipped SQLite file whose table of the same name seeds the new table.
    QString seedFile;
    // Columns of older databases that the upgrade removes.
    QStringList obsoleteColumns;
    // Indexes of older databases on this table that the upgrade removes.
    QStringList obsoleteIndexes;
    QList<Index> indexes;

    const Column *column(const QString &name) const;
};

struct View {
    QString name;
    QString select;      // the SELECT text, names already in their SQL spelling
    QStringList columns; // what readers rely on; a live view without one of them is replaced
};

// A table of older databases whose rows move into a new table in the run that
// creates the new one; the old table is dropped afterwards.
struct TableMove {
    QString oldTable;
    QString oldColumn;
    QString newTable;
    QString newColumn;
};

struct Catalogue {
    QList<Table> tables; // parents before children
    QList<View> views;
    QList<TableMove> moves;
    QStringList obsoleteTables; // dropped when present (after the moves)
    QStringList obsoleteForeignKeys;

    const Table *table(const QString &name) const;
};

const Catalogue &catalogue();
inline const Table *table(const QString &name) {
    return catalogue().table(name);
}

// A column name as the catalogue spells it in any table or view (the first found), or
// the name as given when no table has it.
QString columnSpelling(const QString &column);

// Surrogate keys of grid-edited tables that windows keep out of sight.
bool isHiddenColumn(const QString &table, const QString &column);
// A column that holds a secret (a password's hash, a mail account's password kept as
// typed), under whatever table, view or select it comes: never shown in a grid nor handed
// to a report, an export or a document.
bool isSecretColumn(const QString &column);
// Declared length of a text column, 0 when unbounded or unknown.
int textLength(const QString &table, const QString &column);
// What a number column holds (its integer type, or decimals); decimals when unknown.
Typed::NumberRange numberRange(const QString &table, const QString &column);
// Empty when the text fits its column, else the message naming the field. Both engines
// keep to the declared length, so a file-mode database can always move to the server.
QString textTooLong(const QString &table, const QString &column, const QString &text);

// DDL for one engine.
QString columnType(const Column &c, Db::Engine e);
QString columnDefinition(const Column &c, Db::Engine e, bool inCreate, bool inlineKey);
QString foreignKeyClause(const ForeignKey &fk);
// CREATE TABLE; foreign keys inline when withForeignKeys.
QString createTableSql(const Table &t, Db::Engine e, bool withForeignKeys);
QString createViewSql(const View &v);
QString createIndexSql(const Table &t, const Index &ix, Db::Engine e);
// The month key of an absence (first day of the month of Datumvon), and the condition of
// a row whose stored key differs; the partial index on Fehlzeiten is written with the
// very same text, so that the database finds the rows through it.
QString monthKeyExpression(Db::Engine e);
QString staleMonthKeyCondition(Db::Engine e);
// The partial index of the absences whose month key is stale.
QString monthKeyIndex();

} // namespace Schema
