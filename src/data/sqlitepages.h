#pragma once
// Reads the rows of an SQLite file from its pages, for the repair of a damaged file.
// Each table's b-tree is walked as far as it is sound; table leaf pages that no sound
// tree reaches (below a damaged interior page) are read on their own and given to the
// damaged table whose columns their rows fit, so one broken page loses only what it held.
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace SqlitePages {

struct TableSchema {
    QString name;
    quint32 rootPage = 0;
    int columns = 0;      // stored columns
    int rowidColumn = -1; // the INTEGER PRIMARY KEY column that holds the rowid, -1 without
};

struct IndexSchema {
    QString table;
    quint32 rootPage = 0;
    bool partial = false; // holds only some rows of its table
};

struct Row {
    qint64 rowid = 0;
    QVariantList values; // as stored; a shorter record lacks columns added later
};

struct TableStats {
    qint64 before = -1;   // rows by its sound tree or a sound full index; -1: unknown
    int damagedPages = 0; // pages of its tree that could not be read
    int pageCapacity = 0; // how many rows like those read one page can hold at most
};

// Hands each row read to `sink` (the table's index in `tables`); a row may come twice
// when a stray page repeats it, which the sink's key refuses. `stats` gets one entry per
// table. False with *error when the file cannot be read at all.
using Sink = std::function<void(int table, const Row &row)>;
bool readTables(const QString &file, const QList<TableSchema> &tables, const QList<IndexSchema> &indexes,
                const Sink &sink, QList<TableStats> *stats, QString *error);

} // namespace SqlitePages
