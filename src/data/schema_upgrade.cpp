#include "data/schema_upgrade.h"

#include "base/gf.h"
#include "base/paths.h"
#include "data/db.h"
#include "data/schema_catalogue.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace SchemaUpgrade {

namespace {

using Schema::Column;
using Schema::ForeignKey;
using Schema::Table;
using Schema::Type;

// Every key of the Live maps goes through this, so a lookup matches a table or view however its
// name is cased.
QString lower(const QString &s) {
    return s.toLower();
}

// How the engine stores a name the catalogue writes: PostgreSQL folds an unquoted name's
// ASCII letters to lower case.
QString storedName(const QString &name, Db::Engine e) {
    // A name that Db::sqlName writes differently is kept as given, and SQLite never folds. Only a
    // name written as is gets folded, and only on PostgreSQL.
    if (e != Db::Engine::PostgreSQL || Db::sqlName(name) != name)
        return name;
    QString s = name;
    // Only ASCII letters are lowered, so "DVersion" is stored as "dversion", while any non-ASCII
    // letter keeps its case.
    for (QChar &c : s)
        if (c.unicode() < 128)
            c = c.toLower();
    return s;
}

// One column as the database holds it: either read from the live catalog, or built by liveColumn
// after this run's own ALTER or CREATE.
struct LiveColumn {
    QString name;    // as the database spells it
    QString type;    // declared type (SQLite) or format_type (PostgreSQL)
    int length = -1; // varchar length, -1 unbounded or not text
};

// Only the first column of a constraint is recorded, since the PostgreSQL query joins on conkey[1]
// and confkey[1]. The SQLite reader leaves name empty.
struct LiveFk {
    QString name; // PostgreSQL only
    QString column;
    QString parent;
    QString parentColumn;
};

// Snapshot of one live table. pk and fks hold lower-case names, so callers compare them with
// lower() of catalogue names. column() compares case-insensitively and returns the live spelling.
struct LiveTable {
    QString name;
    QList<LiveColumn> columns;
    QSet<QString> pk;    // lower case
    QList<LiveFk> fks;   // lower case
    QStringList indexes; // as spelled

    const LiveColumn *column(const QString &n) const {
        for (const LiveColumn &c : columns)
            if (c.name.compare(n, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }
};

// The snapshot of the whole database that the Upgrader keeps up to date. tables[] on a name it
// does not have inserts an empty entry, which readers rely on while filling it column by column.
struct Live {
    QHash<QString, LiveTable> tables;          // lower-case name
    QSet<QString> views;                       // lower case
    QHash<QString, QSet<QString>> viewColumns; // lower case

    bool hasTable(const QString &n) const { return tables.contains(lower(n)); }
    const LiveTable *table(const QString &n) const {
        auto it = tables.constFind(lower(n));
        return it == tables.cend() ? nullptr : &*it;
    }
};

// Reads the declared length from either engine's spelling. "character varying(40)" gives 40 and
// "VARCHAR(12)" gives 12. "text", "integer" or "varchar" without a length all give -1.
int varcharLength(const QString &type) {
    static const QRegularExpression re(QStringLiteral("^(character varying|varchar)\\((\\d+)\\)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(type.trimmed());
    return m.hasMatch() ? m.captured(2).toInt() : -1;
}

Live readSqlite(const QSqlDatabase &db) {
    Live live;
    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view') "
                                   "AND name NOT LIKE 'sqlite_%'"));
    while (q.next()) {
        // The view's name goes only into views; its columns are read further down.
        if (q.value(0).toString() == QLatin1String("view"))
            live.views.insert(lower(q.value(1).toString()));
        else
            live.tables[lower(q.value(1).toString())].name = q.value(1).toString();
    }
    // p.pk is the column's position within the primary key and 0 for other columns. So any value
    // above 0 puts the column into pk.
    q = Db::run(db, QStringLiteral("SELECT m.name, p.name, p.type, p.pk FROM sqlite_master m "
                                   "JOIN pragma_table_info(m.name) p WHERE m.type = 'table'"));
    while (q.next()) {
        LiveTable &t = live.tables[lower(q.value(0).toString())];
        t.columns.append(
            {q.value(1).toString(), q.value(2).toString(), varcharLength(q.value(2).toString())});
        if (q.value(3).toInt() > 0)
            t.pk.insert(lower(q.value(1).toString()));
    }
    // "to" is null when a reference names no parent column. It then becomes an empty parentColumn,
    // which hasForeignKey accepts for any catalogue parent column.
    q = Db::run(db, QStringLiteral("SELECT m.name, f.\"from\", f.\"table\", f.\"to\" FROM sqlite_master m "
                                   "JOIN pragma_foreign_key_list(m.name) f WHERE m.type = 'table'"));
    while (q.next())
        live.tables[lower(q.value(0).toString())].fks.append({QString(), lower(q.value(1).toString()),
                                                              lower(q.value(2).toString()),
                                                              lower(q.value(3).toString())});
    q = Db::run(db, QStringLiteral("SELECT m.name, p.name FROM sqlite_master m "
                                   "JOIN pragma_table_info(m.name) p WHERE m.type = 'view'"));
    while (q.next())
        live.viewColumns[lower(q.value(0).toString())].insert(lower(q.value(1).toString()));
    // Automatic indexes that SQLite makes for keys are listed as well, since index names are not
    // filtered here.
    q = Db::run(db, QStringLiteral("SELECT tbl_name, name FROM sqlite_master WHERE type = 'index'"));
    while (q.next())
        live.tables[lower(q.value(0).toString())].indexes.append(q.value(1).toString());
    return live;
}

// Reads the PostgreSQL snapshot, limited to current_schema(). Plain and partitioned tables ('r',
// 'p') count as tables, and views and materialized views ('v', 'm') count as views.
Live readPostgres(const QSqlDatabase &db) {
    Live live;
    const QString inSchema = QStringLiteral("JOIN pg_namespace n ON n.oid = cl.relnamespace "
                                            "WHERE n.nspname = current_schema()");
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT cl.relkind, cl.relname FROM pg_class cl %1 "
                                             "AND cl.relkind IN ('r', 'p', 'v', 'm')")
                                  .arg(inSchema));
    while (q.next()) {
        const QString kind = q.value(0).toString();
        if (kind == QLatin1String("v") || kind == QLatin1String("m"))
            live.views.insert(lower(q.value(1).toString()));
        else
            live.tables[lower(q.value(1).toString())].name = q.value(1).toString();
    }
    // attnum > 0 skips system columns, and attisdropped skips columns dropped earlier. format_type
    // gives text such as "character varying(40)" that varcharLength understands.
    q = Db::run(db,
                QStringLiteral("SELECT cl.relname, a.attname, format_type(a.atttypid, a.atttypmod) "
                               "FROM pg_attribute a JOIN pg_class cl ON cl.oid = a.attrelid %1 "
                               "AND cl.relkind IN ('r', 'p', 'v') AND a.attnum > 0 AND NOT a.attisdropped "
                               "ORDER BY cl.relname, a.attnum")
                    .arg(inSchema));
    while (q.next()) {
        const QString rel = lower(q.value(0).toString());
        if (live.views.contains(rel))
            live.viewColumns[rel].insert(lower(q.value(1).toString()));
        else
            live.tables[rel].columns.append(
                {q.value(1).toString(), q.value(2).toString(), varcharLength(q.value(2).toString())});
    }
    // Each column of a primary key comes as its own row, so a key over two columns adds both names
    // to pk.
    q = Db::run(db,
                QStringLiteral("SELECT cl.relname, a.attname FROM pg_constraint c "
                               "JOIN pg_class cl ON cl.oid = c.conrelid "
                               "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = ANY (c.conkey) "
                               "%1 AND c.contype = 'p'")
                    .arg(inSchema));
    while (q.next())
        live.tables[lower(q.value(0).toString())].pk.insert(lower(q.value(1).toString()));
    // The constraint name is kept because PostgreSQL drops a foreign key by its name, as
    // dropObsoletePostgres does.
    q = Db::run(
        db, QStringLiteral("SELECT cl.relname, c.conname, a.attname, pcl.relname, pa.attname "
                           "FROM pg_constraint c JOIN pg_class cl ON cl.oid = c.conrelid "
                           "JOIN pg_class pcl ON pcl.oid = c.confrelid "
                           "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1] "
                           "JOIN pg_attribute pa ON pa.attrelid = c.confrelid AND pa.attnum = c.confkey[1] "
                           "%1 AND c.contype = 'f'")
                .arg(inSchema));
    while (q.next())
        live.tables[lower(q.value(0).toString())].fks.append(
            {q.value(1).toString(), lower(q.value(2).toString()), lower(q.value(3).toString()),
             lower(q.value(4).toString())});
    q = Db::run(db, QStringLiteral(
                        "SELECT tablename, indexname FROM pg_indexes WHERE schemaname = current_schema()"));
    while (q.next())
        live.tables[lower(q.value(0).toString())].indexes.append(q.value(1).toString());
    return live;
}

// Looks at the first six characters only, so " drop view x" counts as DDL, while INSERT and UPDATE
// do not.
bool isDdl(const QString &sql) {
    const QString s = sql.trimmed().left(6).toUpper();
    return s.startsWith(QLatin1String("CREATE")) || s.startsWith(QLatin1String("ALTER")) ||
           s.startsWith(QLatin1String("DROP"));
}

// State of one upgrade run. m_live keeps pace with every statement run. m_created, m_keyed and
// m_added record what this run did, so that later steps (fills, foreign-key checks, list imports)
// can depend on it.
class Upgrader {
public:
    Upgrader(const QSqlDatabase &db, const Progress &progress, UpgradeResult &result)
        : m_db(db), m_engine(Db::engine(db)), m_progress(progress), m_result(result) {}

    void run();

private:
    bool pg() const { return m_engine == Db::Engine::PostgreSQL; }
    QSqlQuery exec(const QString &sql, const QVariantList &params = {});
    void report(const QString &sql);
    void warn(const QString &text);

    void createTable(const Table &t);
    void seedTable(const Table &t);
    void seedFromFile(const Table &t);
    void runFills(const Table &t, const QList<const Column *> &columns);
    void moveRows();
    void upgradeTable(const Table &t);
    // The column as it will exist once created from the catalogue, so the snapshot can be updated
    // without reading the database again.
    LiveColumn liveColumn(const Column &c) const {
        return {storedName(c.name, m_engine), Schema::columnType(c, m_engine),
                c.type == Type::Text ? c.length : -1};
    }
    void addColumns(const Table &t, LiveTable &lt, const QList<const Column *> &columns);
    void rebuildSqlite(const Table &t, const LiveTable &lt, bool withPk, const QList<ForeignKey> &fks);
    bool primaryKeyApplicable(const Table &t, const LiveTable *lt);
    bool foreignKeyApplicable(const Table &t, const ForeignKey &fk);
    bool hasForeignKey(const LiveTable &lt, const ForeignKey &fk) const;
    void addForeignKeysPostgres();
    void dropObsoletePostgres();
    void dropObsoleteTables();
    void createViews();
    void createIndexes();
    void refreshCountries();
    void fillHolidays();
    void importList(const QString &failure, const std::function<TextLists::ImportResult()> &run);
    void stamp();

    QSqlDatabase m_db;
    Db::Engine m_engine;
    const Progress &m_progress;
    UpgradeResult &m_result;
    Live m_live;
    QSet<QString> m_created;             // lower-case tables created in this run
    QSet<QString> m_keyed;               // lower-case tables whose catalogue key is in place
    QHash<QString, QStringList> m_added; // lower-case table -> columns added in this run
    // Set once all catalogue views have been dropped for the first type change, so later changes
    // in the same run do not drop them again.
    bool m_viewsDropped = false;

public:
    QSet<QString> m_rebuilt; // SQLite tables rebuilt in this run, checked before commit
};

// Every statement goes into the result in the order it ran, and DDL is counted as well.
void Upgrader::report(const QString &sql) {
    m_result.statements.append(sql);
    if (isDdl(sql))
        ++m_result.ddlStatements;
    if (m_progress)
        m_progress(sql);
}

// A warning never stops the run: it is kept in the result and written to the log.
void Upgrader::warn(const QString &text) {
    m_result.warnings.append(text);
    TGF::writelogentry(QStringLiteral("Datenbankaktualisierung: ") + text);
}

// failedStatement is set before the statement runs and cleared only after it returns. When Db::run
// throws, it still names the failing statement, which upgrade() then writes to the log.
QSqlQuery Upgrader::exec(const QString &sql, const QVariantList &params) {
    m_result.failedStatement = sql;
    report(sql);
    QSqlQuery q = Db::run(m_db, sql, params);
    m_result.failedStatement.clear();
    return q;
}

// Adds the new table to the snapshot in its catalogue shape and marks it keyed, because the CREATE
// already carries its primary key. Then it seeds the table.
void Upgrader::createTable(const Table &t) {
    // On PostgreSQL the keys to other tables follow once every table and key exists.
    exec(Schema::createTableSql(t, m_engine, !pg()));
    m_created.insert(lower(t.name));
    m_keyed.insert(lower(t.name));
    m_result.createdTables.append(t.name);
    LiveTable lt;
    lt.name = storedName(t.name, m_engine);
    for (const Column &c : t.columns)
        lt.columns.append(liveColumn(c));
    for (const QString &k : t.primaryKey)
        lt.pk.insert(lower(k));
    // Only SQLite's CREATE carries the foreign keys, so only there does the snapshot list them
    // now. On PostgreSQL, addForeignKeysPostgres adds them later and records them.
    if (!pg())
        for (const ForeignKey &fk : t.foreignKeys)
            lt.fks.append({fk.name, lower(fk.column), lower(fk.parentTable), lower(fk.parentColumn)});
    m_live.tables.insert(lower(t.name), lt);
    seedTable(t);
}

// Seed-file rows go in first, then seedRows. After that, every column's fills run, as for columns
// added in an upgrade.
void Upgrader::seedTable(const Table &t) {
    if (!t.seedFile.isEmpty())
        seedFromFile(t);
    if (!t.seedRows)
        return;
    QStringList cols;
    QStringList marks;
    // Values bind by position, so each row from seedRows must match seedColumns in count and
    // order.
    for (const QString &c : t.seedColumns) {
        cols << Db::sqlName(c);
        marks << QStringLiteral("?");
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(Db::sqlName(t.name), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    for (const QVariantList &row : t.seedRows())
        exec(sql, row);
    // The rows get the values an upgraded table gets in its added columns.
    QList<const Column *> all;
    for (const Column &c : t.columns)
        all.append(&c);
    runFills(t, all);
}

// Copies the whole table of the same name from a shipped SQLite file, opened read-only on its own
// connection. A file that cannot be opened or read only gives a warning, and the table stays
// empty. An insert that fails throws and ends the whole upgrade.
void Upgrader::seedFromFile(const Table &t) {
    const QString path = Paths::findSharedFile(t.seedFile);
    if (path.isEmpty())
        return; // the table stays empty, as without the seed file
    // A fresh UUID in the connection name keeps it apart from every other named connection in the
    // process.
    const QString conn = QStringLiteral("velmo_seed_") + QUuid::createUuid().toString(QUuid::Id128);
    QStringList cols;
    QStringList marks;
    for (const Column &c : t.columns) {
        cols << Db::sqlName(c.name);
        marks << QStringLiteral("?");
    }
    QList<QVariantList> rows;
    QString error;
    {
        QSqlDatabase seed = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        seed.setDatabaseName(path);
        seed.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!seed.open()) {
            error = Db::errorMessage(seed.lastError());
        } else {
            try {
                // Selects every catalogue column of the table, so a seed file that lacks one fails
                // here and ends in the warning.
                QSqlQuery q = Db::run(seed, QStringLiteral("SELECT %1 FROM %2")
                                                .arg(cols.join(QStringLiteral(", ")), Db::sqlName(t.name)));
                while (q.next()) {
                    QVariantList row;
                    for (int i = 0; i < t.columns.size(); ++i) {
                        const QVariant v = q.value(i);
                        // Each value is bound as text, and a null as Db::nullText(), so that both
                        // engines get the same kind of parameter.
                        row << (v.isNull() ? Db::nullText() : QVariant(v.toString()));
                    }
                    rows.append(row);
                }
            } catch (const Db::Error &e) {
                error = e.message();
            }
            seed.close();
        }
    }
    QSqlDatabase::removeDatabase(conn);
    if (!error.isEmpty()) {
        warn(QStringLiteral("%1 konnte nicht gelesen werden, %2 bleibt leer: %3").arg(path, t.name, error));
        return;
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(Db::sqlName(t.name), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // Reported once with its row count instead of once per row. The rows then run on one statement
    // that is prepared once.
    report(sql + QStringLiteral(" -- %1 Zeilen aus %2").arg(rows.size()).arg(t.seedFile));
    QSqlQuery q(m_db);
    if (!q.prepare(sql))
        throw Db::Error(Db::errorMessage(q.lastError()));
    for (const QVariantList &row : rows) {
        for (int i = 0; i < row.size(); ++i)
            q.bindValue(i, row.at(i));
        if (!q.exec()) {
            // Set here by hand, because these inserts do not go through exec.
            m_result.failedStatement = sql;
            throw Db::Error(Db::errorMessage(q.lastError()));
        }
    }
}

// Runs one UPDATE per fill, in the order of the columns and of each column's fills. A later fill
// overwrites an earlier one on the rows it matches. Value binds one parameter, and Column copies
// from the source column ("SET A = B"). YearOf extracts the year on PostgreSQL, and on SQLite
// casts the first four characters of 'YYYY-MM-DD HH:MM:SS' text. A condition is added as raw SQL.
void Upgrader::runFills(const Table &t, const QList<const Column *> &columns) {
    for (const Column *c : columns) {
        for (const Schema::Fill &f : c->fills) {
            QString value = QStringLiteral("?");
            QVariantList params;
            switch (f.kind) {
            case Schema::Fill::Kind::Value:
                params << f.value;
                break;
            case Schema::Fill::Kind::Column:
                value = Db::sqlName(f.column);
                break;
            case Schema::Fill::Kind::YearOf:
                value = pg() ? QStringLiteral("EXTRACT(YEAR FROM %1)").arg(Db::sqlName(f.column))
                             : QStringLiteral("CAST(substr(%1, 1, 4) AS INTEGER)").arg(Db::sqlName(f.column));
                break;
            }
            QString sql =
                QStringLiteral("UPDATE %1 SET %2 = %3").arg(Db::sqlName(t.name), Db::sqlName(c->name), value);
            if (!f.condition.isEmpty())
                sql += QStringLiteral(" WHERE ") + f.condition;
            exec(sql, params);
        }
    }
}

// Runs on every upgrade in which the old table still has its column and the new table exists.
// Nulls are skipped, and NOT EXISTS keeps a repeat run from adding duplicates. Example: old values
// A, A, B and null, with B already in the new table, insert only A.
void Upgrader::moveRows() {
    for (const Schema::TableMove &m : Schema::catalogue().moves) {
        const LiveTable *old = m_live.table(m.oldTable);
        if (!old || !old->column(m.oldColumn) || !m_live.hasTable(m.newTable))
            continue;
        // Every value of the old table that the new one lacks; nothing is lost.
        exec(QStringLiteral("INSERT INTO %1 (%2) SELECT DISTINCT o.%3 FROM %4 o WHERE o.%3 IS NOT NULL "
                            "AND NOT EXISTS (SELECT 1 FROM %1 n WHERE n.%2 = o.%3)")
                 .arg(Db::sqlName(m.newTable), Db::sqlName(m.newColumn),
                      Db::quoteIdent(old->column(m.oldColumn)->name), Db::quoteIdent(old->name)));
    }
}

// A live key matches on child column and parent table. The parent column is compared only when the
// live entry names one.
bool Upgrader::hasForeignKey(const LiveTable &lt, const ForeignKey &fk) const {
    for (const LiveFk &l : lt.fks)
        if (l.column == lower(fk.column) && l.parent == lower(fk.parentTable) &&
            (l.parentColumn.isEmpty() || l.parentColumn == lower(fk.parentColumn)))
            return true;
    return false;
}

// Decides whether the catalogue key can be created without failing on existing data. A missing
// Counter column is skipped, because it is numbered as it is added. Any other missing key column
// is acceptable only when the table has no rows. The key columns that exist are then checked for
// nulls and duplicates.
bool Upgrader::primaryKeyApplicable(const Table &t, const LiveTable *lt) {
    if (t.primaryKey.isEmpty() || !lt)
        return true;
    QStringList keys;
    for (const QString &k : t.primaryKey) {
        const Column *c = t.column(k);
        const LiveColumn *l = lt->column(k);
        if (c && c->type == Type::Counter && !l)
            continue; // numbered when it is added
        if (!l) {
            // A key column that does not exist yet is empty in every row.
            if (Db::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(Db::quoteIdent(lt->name)))
                    .toInt() > 0) {
                warn(QStringLiteral("Primärschlüssel von %1 nicht angelegt: die Spalte %2 ist in vorhandenen "
                                    "Zeilen leer.")
                         .arg(t.name, k));
                return false;
            }
            continue;
        }
        keys << Db::quoteIdent(l->name);
    }
    if (keys.isEmpty())
        return true;
    const QString tn = Db::quoteIdent(lt->name);
    QStringList nulls;
    for (const QString &k : keys)
        nulls << k + QStringLiteral(" IS NULL");
    // Rows with a null key column plus the number of key values that occur more than once.
    // Example: two rows with a null key and one value stored three times give 2 + 1 = 3.
    const int bad =
        Db::scalar(
            m_db,
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(tn, nulls.join(QStringLiteral(" OR "))))
            .toInt() +
        Db::scalar(
            m_db, QStringLiteral("SELECT COUNT(*) FROM (SELECT %2 FROM %1 GROUP BY %2 HAVING COUNT(*) > 1) d")
                      .arg(tn, keys.join(QStringLiteral(", "))))
            .toInt();
    if (bad > 0) {
        warn(QStringLiteral(
                 "Primärschlüssel von %1 nicht angelegt: %2 Zeilen mit leerem oder doppeltem Schlüssel.")
                 .arg(t.name)
                 .arg(bad));
        return false;
    }
    return true;
}

// A parent counts as keyed when this run established its key (m_keyed) or its live key contains
// the parent column. Its catalogue key must also be single-column, unless the parent is not in the
// catalogue. A child table created in this run, or one that lacks the column, is accepted without
// an orphan count.
bool Upgrader::foreignKeyApplicable(const Table &t, const ForeignKey &fk) {
    const QString parent = lower(fk.parentTable);
    const LiveTable *plt = m_live.table(parent);
    const bool parentKeyed =
        plt && (m_keyed.contains(parent) ? true : plt->pk.contains(lower(fk.parentColumn))) &&
        (!Schema::table(fk.parentTable) || Schema::table(fk.parentTable)->primaryKey.size() == 1);
    if (!parentKeyed || !plt->column(fk.parentColumn)) {
        warn(QStringLiteral("Fremdschlüssel %1 nicht angelegt: %2.%3 ist kein Schlüssel.")
                 .arg(fk.name, fk.parentTable, fk.parentColumn));
        return false;
    }
    const LiveTable *lt = m_live.table(t.name);
    const LiveColumn *child = lt ? lt->column(fk.column) : nullptr;
    if (!child || m_created.contains(lower(t.name)))
        return true;
    // Orphans are non-null child values with no matching parent row, and any one of them rejects
    // the key.
    const int orphans =
        Db::scalar(m_db,
                   QStringLiteral("SELECT COUNT(*) FROM %1 c WHERE c.%2 IS NOT NULL AND NOT EXISTS "
                                  "(SELECT 1 FROM %3 p WHERE p.%4 = c.%2)")
                       .arg(Db::quoteIdent(lt->name), Db::quoteIdent(child->name), Db::quoteIdent(plt->name),
                            Db::quoteIdent(plt->column(fk.parentColumn)->name)))
            .toInt();
    if (orphans > 0) {
        warn(QStringLiteral(
                 "Fremdschlüssel %1 nicht angelegt: %2 Zeilen von %3 verweisen auf fehlende Werte in %4.")
                 .arg(fk.name)
                 .arg(orphans)
                 .arg(t.name, fk.parentTable));
        return false;
    }
    return true;
}

void Upgrader::upgradeTable(const Table &t) {
    LiveTable &lt = m_live.tables[lower(t.name)];
    QList<const Column *> missing;
    for (const Column &c : t.columns)
        if (!lt.column(c.name))
            missing.append(&c);
    bool obsoletePresent = false;
    for (const QString &o : t.obsoleteColumns)
        obsoletePresent = obsoletePresent || lt.column(o);

    QSet<QString> wantPk;
    for (const QString &k : t.primaryKey)
        wantPk.insert(lower(k));
    // The two sets are compared without regard to order. A live key over other columns counts as
    // missing just as no key does.
    const bool pkMissing = !wantPk.isEmpty() && lt.pk != wantPk;
    const bool pkOk = pkMissing ? primaryKeyApplicable(t, &lt) : true;
    // Even when the key cannot be applied, a table whose key already matches stays keyed, so that
    // children may still refer to it.
    if (!pkMissing || pkOk)
        m_keyed.insert(lower(t.name));

    if (!pg()) {
        // SQLite adds plain columns in place; a key, a counter, a foreign key or a removed
        // column needs the table rebuilt.
        bool rebuild = obsoletePresent || (pkMissing && pkOk);
        // SQLite cannot add a key column with ALTER TABLE ADD COLUMN, and a Counter is always the
        // table's key.
        for (const Column *c : missing)
            rebuild = rebuild || c->type == Type::Counter;
        QList<ForeignKey> fks;
        // A catalogue key already live is kept. An applicable new one forces the rebuild. One that
        // is not applicable is left out of the rebuilt table.
        for (const ForeignKey &fk : t.foreignKeys) {
            if (hasForeignKey(lt, fk)) {
                fks.append(fk);
            } else if (foreignKeyApplicable(t, fk)) {
                fks.append(fk);
                rebuild = true;
            }
        }
        // A live foreign key that the catalogue does not name forces a rebuild. The rebuilt table
        // carries only the catalogue keys in fks, so this one is dropped.
        for (const LiveFk &l : lt.fks) {
            bool known = false;
            for (const ForeignKey &fk : t.foreignKeys)
                known = known || (l.column == lower(fk.column) && l.parent == lower(fk.parentTable));
            rebuild = rebuild || !known;
        }
        // The rebuilt table gets the catalogue key only when that key already matches or the data
        // allows it. Otherwise it gets no key at all.
        if (rebuild)
            rebuildSqlite(t, lt, !pkMissing || pkOk, fks);
        else
            addColumns(t, lt, missing);
    } else {
        addColumns(t, lt, missing);
        // Text columns narrower than the catalogue's are widened, never narrowed.
        for (const Column &c : t.columns) {
            const LiveColumn *l = lt.column(c.name);
            // Unbounded live text has length -1 and is skipped. A Memo column that is still
            // bounded is widened to the catalogue's type. Example: live varchar(30) with a
            // catalogue length of 50 is altered, while live varchar(60) is left alone.
            if (!l || l->length < 0 || (c.type != Type::Text && c.type != Type::Memo))
                continue;
            if (c.type == Type::Text && l->length >= c.length)
                continue;
            if (!m_viewsDropped) {
                // PostgreSQL refuses to change a column that a view reads; the views are
                // created again at the end of the run.
                for (const Schema::View &v : Schema::catalogue().views)
                    if (m_live.views.contains(lower(v.name))) {
                        exec(QStringLiteral("DROP VIEW %1").arg(Db::sqlName(v.name)));
                        m_live.views.remove(lower(v.name));
                    }
                m_viewsDropped = true;
            }
            exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3")
                     .arg(Db::sqlName(t.name), Db::quoteIdent(l->name), Schema::columnType(c, m_engine)));
        }
        // A differing live key is only reported, never replaced. A missing key is added and put
        // into the snapshot.
        if (pkMissing && pkOk) {
            if (!lt.pk.isEmpty()) {
                warn(QStringLiteral("Primärschlüssel von %1 weicht ab und bleibt unverändert.").arg(t.name));
            } else {
                QStringList keys;
                for (const QString &k : t.primaryKey)
                    keys << Db::sqlName(k);
                exec(QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (%2)")
                         .arg(Db::sqlName(t.name), keys.join(QStringLiteral(", "))));
                lt.pk = wantPk;
            }
        }
    }
    // Fills run only on the columns added in this run, so data that already exists is never
    // overwritten by later runs. m_added lets refreshCountries see which columns are new.
    if (!missing.isEmpty()) {
        for (const Column *c : missing)
            m_added[lower(t.name)].append(c->name);
        runFills(t, missing);
    }
}

// Each column is added with its catalogue definition, outside a CREATE and without an inline key,
// and then recorded in the snapshot.
void Upgrader::addColumns(const Table &t, LiveTable &lt, const QList<const Column *> &columns) {
    for (const Column *c : columns) {
        exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                 .arg(Db::sqlName(t.name), Schema::columnDefinition(*c, m_engine, false, false)));
        lt.columns.append(liveColumn(*c));
    }
}

// Rebuilds a SQLite table in four steps: create velmo_rebuild_<name> with the catalogue layout,
// copy the shared columns, drop the old table and rename the new one. Live columns the catalogue
// does not know survive, while obsolete ones are left behind. The old table's indexes go with it,
// and createIndexes adds the catalogue's again.
void Upgrader::rebuildSqlite(const Table &t, const LiveTable &lt, bool withPk, const QList<ForeignKey> &fks) {
    Table target = t;
    target.name = QStringLiteral("velmo_rebuild_") + t.name;
    target.foreignKeys = fks;
    if (!withPk)
        target.primaryKey.clear();
    // Only columns present both live and in the target are copied. New columns start out as their
    // definitions leave them, and fills run on them afterwards.
    QStringList common;
    for (const Column &c : t.columns)
        if (const LiveColumn *l = lt.column(c.name))
            common << Db::quoteIdent(l->name);
    // Columns the catalogue does not know are kept with their data.
    for (const LiveColumn &l : lt.columns) {
        bool known = t.column(l.name) != nullptr;
        for (const QString &o : t.obsoleteColumns)
            known = known || o.compare(l.name, Qt::CaseInsensitive) == 0;
        if (known)
            continue;
        Column extra;
        extra.name = l.name;
        // The extra column keeps its live declared type, and an empty declared type becomes TEXT.
        extra.rawType = l.type.isEmpty() ? QStringLiteral("TEXT") : l.type;
        target.columns.append(extra);
        common << Db::quoteIdent(l.name);
    }
    // foreign_keys cannot be changed inside the transaction. If it were on, dropping the old table
    // could act on rows that refer to it, so the run is stopped and rolled back instead.
    if (Db::scalar(m_db, QStringLiteral("PRAGMA foreign_keys")).toInt() != 0)
        throw Db::Error(
            QStringLiteral("Die Tabelle %1 kann nicht umgebaut werden, solange Fremdschlüssel geprüft werden "
                           "(offene Transaktion).")
                .arg(t.name));
    exec(Schema::createTableSql(target, m_engine, true));
    exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
             .arg(Db::sqlName(target.name), common.join(QStringLiteral(", ")), Db::quoteIdent(lt.name)));
    exec(QStringLiteral("DROP TABLE %1").arg(Db::quoteIdent(lt.name)));
    // Runs with legacy_alter_table, which upgrade() turns on for SQLite.
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Db::sqlName(target.name), Db::sqlName(t.name)));
    m_rebuilt.insert(t.name);
    // The new snapshot lists no indexes, matching a rebuilt table that has lost them.
    LiveTable fresh;
    fresh.name = t.name;
    for (const Column &c : target.columns)
        fresh.columns.append(liveColumn(c));
    for (const QString &k : target.primaryKey)
        fresh.pk.insert(lower(k));
    for (const ForeignKey &fk : fks)
        fresh.fks.append({fk.name, lower(fk.column), lower(fk.parentTable), lower(fk.parentColumn)});
    m_live.tables[lower(t.name)] = fresh;
}

// Drops foreign keys first: those named obsolete and those pointing to obsolete tables.
// dropObsoleteTables can then drop those tables later. After that come the obsolete indexes and
// columns of catalogue tables.
void Upgrader::dropObsoletePostgres() {
    const Schema::Catalogue &cat = Schema::catalogue();
    QSet<QString> obsoleteTables;
    for (const QString &o : cat.obsoleteTables)
        obsoleteTables.insert(lower(o));
    QSet<QString> obsoleteFks;
    for (const QString &o : cat.obsoleteForeignKeys)
        obsoleteFks.insert(lower(o));
    for (auto it = m_live.tables.begin(); it != m_live.tables.end(); ++it) {
        LiveTable &lt = *it;
        // Walking backwards keeps removeAt from skipping the entry that follows a removed one.
        for (qsizetype i = lt.fks.size() - 1; i >= 0; --i) {
            const LiveFk &l = lt.fks.at(i);
            if (obsoleteFks.contains(lower(l.name)) || obsoleteTables.contains(l.parent)) {
                exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
                         .arg(Db::quoteIdent(lt.name), Db::quoteIdent(l.name)));
                lt.fks.removeAt(i);
            }
        }
    }
    for (const Table &t : cat.tables) {
        LiveTable *lt = m_live.tables.contains(lower(t.name)) ? &m_live.tables[lower(t.name)] : nullptr;
        if (!lt)
            continue;
        for (const QString &ix : t.obsoleteIndexes)
            for (const QString &live : lt->indexes)
                if (live.compare(ix, Qt::CaseInsensitive) == 0)
                    exec(QStringLiteral("DROP INDEX %1").arg(Db::quoteIdent(live)));
        for (const QString &o : t.obsoleteColumns)
            if (const LiveColumn *l = lt->column(o)) {
                // The name is copied because l points into the very list that removeIf changes.
                const QString name = l->name;
                exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                         .arg(Db::sqlName(t.name), Db::quoteIdent(name)));
                lt->columns.removeIf([&](const LiveColumn &c) { return c.name == name; });
            }
    }
}

// Runs after moveRows has copied the old rows and, on PostgreSQL, after the keys pointing to these
// tables were dropped.
void Upgrader::dropObsoleteTables() {
    for (const QString &o : Schema::catalogue().obsoleteTables) {
        const LiveTable *lt = m_live.table(o);
        if (!lt)
            continue;
        exec(QStringLiteral("DROP TABLE %1").arg(Db::quoteIdent(lt->name)));
        m_live.tables.remove(lower(o));
    }
}

// Runs after every table has been upgraded, so each parent's key is in place and m_keyed is
// complete. Keys already live, or rejected by foreignKeyApplicable, are skipped.
void Upgrader::addForeignKeysPostgres() {
    for (const Table &t : Schema::catalogue().tables) {
        LiveTable &lt = m_live.tables[lower(t.name)];
        for (const ForeignKey &fk : t.foreignKeys) {
            if (hasForeignKey(lt, fk) || !foreignKeyApplicable(t, fk))
                continue;
            exec(QStringLiteral("ALTER TABLE %1 ADD %2")
                     .arg(Db::sqlName(t.name), Schema::foreignKeyClause(fk)));
            lt.fks.append({fk.name, lower(fk.column), lower(fk.parentTable), lower(fk.parentColumn)});
        }
    }
}

// Creates each catalogue view that is missing, including those dropped for widening, which were
// removed from m_live.views. A live view that lacks a listed column is dropped and created again.
// Example: live columns a and b, with a, b and c listed, mean the view is replaced.
void Upgrader::createViews() {
    for (const Schema::View &v : Schema::catalogue().views) {
        if (m_live.views.contains(lower(v.name))) {
            // An older definition that lacks a column its readers need is replaced.
            const QSet<QString> have = m_live.viewColumns.value(lower(v.name));
            bool complete = true;
            for (const QString &c : v.columns)
                complete = complete && have.contains(lower(c));
            if (complete)
                continue;
            exec(QStringLiteral("DROP VIEW %1").arg(Db::sqlName(v.name)));
        }
        exec(Schema::createViewSql(v));
        m_live.views.insert(lower(v.name));
    }
}

// The missing indexes are read from the database as it now is, so tables rebuilt or created in
// this run get their indexes too.
void Upgrader::createIndexes() {
    const QStringList missing = missingIndexes(m_db);
    for (const Table &t : Schema::catalogue().tables)
        for (const Schema::Index &ix : t.indexes)
            if (missing.contains(ix.name.toLower()))
                exec(Schema::createIndexSql(t, ix, m_engine));
}

// The country list is imported only when Laender was created or got its LKZALT column in this run.
void Upgrader::refreshCountries() {
    const bool created = m_created.contains(QStringLiteral("laender"));
    const bool lkzAdded = m_added.value(QStringLiteral("laender")).contains(QStringLiteral("LKZALT"));
    if (!created && !lkzAdded)
        return;
    importList(QStringLiteral("Länderaktualisierung fehlgeschlagen: "),
               [this] { return laenderaktuell(m_db, [this](const QString &s) { report(s); }); });
}

// A Db::Error from the import is rolled back through the guard and becomes a warning, so the run
// goes on. An error reported in the result becomes a warning too, but the import is still
// committed.
void Upgrader::importList(const QString &failure, const std::function<TextLists::ImportResult()> &run) {
    // A faulty list leaves its table as it was; the schema still comes up to date.
    Db::Transaction guard(m_db);
    try {
        const TextLists::ImportResult r = run();
        if (!r.error.isEmpty())
            warn(r.error);
        guard.commit();
    } catch (const Db::Error &e) {
        guard.rollback();
        warn(failure + e.message());
    }
}

void Upgrader::fillHolidays() {
    // A new database counts the shipped holidays at once, and the calendar shows them.
    if (!m_created.contains(QStringLiteral("feiertagnamen")))
        return;
    importList(QStringLiteral("Feiertage konnten nicht eingetragen werden: "), [this] {
        const QString path = Paths::findSharedFile(QStringLiteral("feiertageneu.txt"));
        report(QStringLiteral("INSERT INTO FeiertagNamen -- Feiertagsliste %1").arg(path));
        return TextLists::importHolidayFile(m_db, path);
    });
}

// Without any row, the target is inserted. A row older than the target, or any row of a DBVERSION
// created in this run, is set to the target. A stamp later than the target is left as it is.
void Upgrader::stamp() {
    const QDate target = schemadatum();
    const QVariant current = Db::scalar(m_db, QStringLiteral("SELECT MAX(DVersion) FROM DBVERSION"));
    if (current.isNull() || !current.isValid()) {
        exec(QStringLiteral("INSERT INTO DBVERSION (DVersion) VALUES (?)"), {Db::dateValue(target)});
    } else if (m_created.contains(QStringLiteral("dbversion")) || Db::toDate(current) < target) {
        // The first row of a new DBVERSION holds only the day of its creation.
        exec(QStringLiteral("UPDATE DBVERSION SET DVersion = ? WHERE DVersion = ?"),
             {Db::dateValue(target), Db::dateTimeValue(Db::toDateTime(current))});
    }
    m_result.stamped = true;
}

// The order matters. Missing tables are created in catalogue order, parents first, so SQLite's
// inline keys find their parents. Rows move before obsolete tables are dropped, and foreign keys
// follow the key changes. Views and indexes come after all table changes, then the lists, and the
// stamp comes last.
void Upgrader::run() {
    m_live = pg() ? readPostgres(m_db) : readSqlite(m_db);
    const Schema::Catalogue &cat = Schema::catalogue();
    for (const Table &t : cat.tables) {
        if (m_live.hasTable(t.name))
            continue;
        createTable(t);
    }
    moveRows();
    if (pg())
        dropObsoletePostgres();
    for (const Table &t : cat.tables)
        if (!m_created.contains(lower(t.name)))
            upgradeTable(t);
    if (pg())
        addForeignKeysPostgres();
    dropObsoleteTables();
    // The snapshot may still list an index that has since gone with a dropped or rebuilt table, so
    // each index is looked up in sqlite_master before it is dropped.
    if (!pg()) {
        // Indexes of older databases (a rebuilt table has already lost them).
        for (const Table &t : cat.tables)
            if (const LiveTable *lt = m_live.table(t.name))
                for (const QString &ix : t.obsoleteIndexes)
                    for (const QString &live : lt->indexes)
                        if (live.compare(ix, Qt::CaseInsensitive) == 0 &&
                            Db::scalar(m_db,
                                       QStringLiteral(
                                           "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"),
                                       {live})
                                .isValid())
                            exec(QStringLiteral("DROP INDEX %1").arg(Db::quoteIdent(live)));
    }
    createViews();
    createIndexes();
    refreshCountries();
    fillHolidays();
    stamp();
}

} // namespace

// The stamp a current database carries. stamp writes it, and upgradeNeeded compares the stored
// stamp with it.
QDate schemadatum() {
    return QDate(2018, 2, 17);
}

// Runs the query directly rather than through Db::run. A missing DBVERSION table or an empty
// result then gives an invalid date instead of an exception.
QDate stampedDate(const QSqlDatabase &db) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT MAX(DVersion) FROM DBVERSION")) || !q.next())
        return {};
    return Db::toDate(q.value(0));
}

// Lower-case names of catalogue indexes that have a definition for this engine but are not in the
// database. Only tables that already exist are considered, so indexes of absent tables are not
// reported.
QStringList missingIndexes(const QSqlDatabase &db) {
    QSet<QString> tables, indexes;
    const bool pg = Db::isPostgres(db);
    QSqlQuery q = Db::run(db, pg ? QStringLiteral("SELECT lower(tablename), 'table' FROM pg_tables WHERE schemaname = "
                                                  "current_schema() UNION ALL SELECT lower(indexname), 'index' FROM "
                                                  "pg_indexes WHERE schemaname = current_schema()")
                                 : QStringLiteral("SELECT lower(name), type FROM sqlite_master WHERE type IN "
                                                  "('table', 'index')"));
    while (q.next())
        (q.value(1).toString() == QLatin1String("index") ? indexes : tables).insert(q.value(0).toString());
    QStringList missing;
    for (const Schema::Table &t : Schema::catalogue().tables)
        if (tables.contains(t.name.toLower()))
            for (const Schema::Index &ix : t.indexes)
                if (!ix.definition(Db::engine(db)).isEmpty() && !indexes.contains(ix.name.toLower()))
                    missing << ix.name.toLower();
    return missing;
}

// Any stamp other than schemadatum(), an unreadable one included, needs an upgrade. A current
// stamp still needs one while an index is missing, and an error while looking counts as needed.
bool upgradeNeeded(const QSqlDatabase &db) {
    if (stampedDate(db) != schemadatum())
        return true;
    try {
        return !missingIndexes(db).isEmpty();
    } catch (const Db::Error &) {
        return true;
    }
}

// Imports the country file, then sets the code column in Adressen and Zusatzanschriften from
// Laender wherever a row's Land matches a country name. MIN picks one code when a name occurs more
// than once, and rows without a match keep their code. A table for which Db::liveColumn gives no
// name for either column is skipped.
TextLists::ImportResult laenderaktuell(const QSqlDatabase &db, const Progress &progress) {
    const QString path = Paths::findSharedFile(QStringLiteral("laenderneu.txt"));
    if (progress && !path.isEmpty())
        progress(QStringLiteral("DELETE FROM Laender -- Länderliste %1").arg(path));
    const TextLists::ImportResult r = TextLists::importCountryFile(db, path);
    // The trade application's addresses take the code of their country name.
    for (const QString &table : {QStringLiteral("Adressen"), QStringLiteral("Zusatzanschriften")}) {
        const QString land = Db::liveColumn(db, table, QStringLiteral("Land"));
        const QString code = Db::liveColumn(db, table, QStringLiteral("Länderkürzel"));
        if (land.isEmpty() || code.isEmpty())
            continue;
        const QString sql =
            QStringLiteral(
                "UPDATE %1 SET %2 = (SELECT MIN(l.Laenderkuerzel) FROM Laender l WHERE l.Land = %1.%3) "
                "WHERE EXISTS (SELECT 1 FROM Laender l WHERE l.Land = %1.%3)")
                .arg(Db::sqlName(table), Db::quoteIdent(code), Db::quoteIdent(land));
        if (progress)
            progress(sql);
        Db::run(db, sql);
    }
    return r;
}

// On SQLite, the current foreign_keys setting is remembered and switched off, and
// legacy_alter_table is switched on, before the transaction starts. The whole run happens in one
// transaction. Any exception leaves tx uncommitted and sets ok and stamped to false, with the
// message in error and the failing statement in the log.
UpgradeResult upgrade(const QSqlDatabase &db, const Progress &progress) {
    UpgradeResult result;
    const bool sqlite = !Db::isPostgres(db);
    bool fkWasOn = false;
    if (sqlite) {
        // Rebuilding a table must not cascade into the rows that refer to it; the keys are
        // checked per rebuilt table instead. Only possible outside a transaction.
        fkWasOn = Db::scalar(db, QStringLiteral("PRAGMA foreign_keys")).toInt() != 0;
        Db::run(db, QStringLiteral("PRAGMA foreign_keys=OFF"));
        Db::run(db, QStringLiteral("PRAGMA legacy_alter_table=ON"));
    }
    try {
        Db::Transaction tx(db);
        Upgrader upgrader(db, progress, result);
        upgrader.run();
        // Any row from foreign_key_check means a rebuilt table kept a reference without a parent.
        // The resulting throw leaves the transaction uncommitted.
        for (const QString &t : std::as_const(upgrader.m_rebuilt)) {
            QSqlQuery check = Db::run(db, QStringLiteral("PRAGMA foreign_key_check(%1)").arg(Db::sqlName(t)));
            if (check.next())
                throw Db::Error(QStringLiteral("Fremdschlüsselverletzung in %1").arg(t));
        }
        tx.commit();
    } catch (const std::exception &e) {
        result.ok = false;
        result.stamped = false;
        const QString msg = QString::fromStdString(e.what());
        result.error =
            QStringLiteral("Die Datenbankaktualisierung ist fehlgeschlagen, es wurde nichts geändert: %1")
                .arg(msg);
        TGF::writelogentry(QStringLiteral("Datenbankaktualisierung fehlgeschlagen: %1 -- Anweisung: %2")
                               .arg(msg, result.failedStatement));
    }
    // Restored after success and failure alike. foreign_keys is turned back on only when it was on
    // before.
    if (sqlite) {
        Db::run(db, QStringLiteral("PRAGMA legacy_alter_table=OFF"));
        if (fkWasOn)
            Db::run(db, QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    return result;
}

UpgradeResult datenbankcheck(const QSqlDatabase &db, const Progress &progress) {
    return upgrade(db, progress);
}

// Upgrades only a PostgreSQL database. Any other engine gets a default-constructed result, and
// nothing runs.
UpgradeResult datenbankchecksql(const QSqlDatabase &db, const Progress &progress) {
    if (!Db::isPostgres(db))
        return {};
    return upgrade(db, progress);
}

} // namespace SchemaUpgrade
