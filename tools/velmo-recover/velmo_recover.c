/* velmo-recover DAMAGED OUT: copies every row that SQLite's recover extension can read
 * from the damaged database file DAMAGED into the new file OUT (replaced when it exists).
 * Rows it cannot place in a table of the schema go to its lost-and-found table.
 *
 * The recovery follows each table's child pointers; a damaged pointer can lead it into a
 * page of another tree (another table, an index, the schema). Such a page is reached by
 * two trees and belongs to neither for certain, so its rows are taken out of every table
 * that read them and go to the lost-and-found table too: no table receives rows of another.
 *
 * A page of rows that no sound tree reaches, or that two trees reach, goes back to its
 * table where the evidence names one: of the damaged tables whose rows it can be (field
 * count, the rowid column, NOT NULL columns, rowids not taken), the one whose index holds
 * each row's key and rowid, else the only one. Otherwise its rows stay lost and found.
 *
 * On stdout: the rows per table whose overflow list the check finds broken, and the
 * tables whose tree reaches pages of another tree, so that their own count says nothing.
 *
 * Entries of damaged indexes go, since every index is made again from its table.
 *
 * A program of its own, so that this copy of SQLite (built with sqlite_dbpage) never
 * shares a process with the system library the program uses.
 * Exit status 0 when the recovery ran to its end, 1 on a failure (message on stderr),
 * 2 on wrong use. */
#include "sqlite3.h"
#include "sqlite3recover.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int sqlite3_dbdata_init(sqlite3 *, char **, const sqlite3_api_routines *);

static const char *kLostAndFound = "lost_and_found";

static int fail(sqlite3 *db, const char *what) {
    fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return 1;
}

static int exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, NULL, NULL, NULL); }

/* The lost-and-found table the recovery made (a name taken by a table of the damaged
 * file gets a number), or NULL when it made none. sqlite3_free() the result. */
static char *lostAndFoundName(sqlite3 *in, sqlite3 *out) {
    for (int i = -1; i < 1000; ++i) {
        char *name = i < 0 ? sqlite3_mprintf("%s", kLostAndFound) : sqlite3_mprintf("%s_%d", kLostAndFound, i);
        sqlite3_stmt *st = NULL;
        int inOut = 0, inIn = 0;
        if (sqlite3_prepare_v2(out, "SELECT 1 FROM sqlite_schema WHERE name = ?1", -1, &st, NULL) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            inOut = sqlite3_step(st) == SQLITE_ROW;
        }
        sqlite3_finalize(st);
        st = NULL;
        if (sqlite3_prepare_v2(in, "SELECT 1 FROM sqlite_schema WHERE name = ?1", -1, &st, NULL) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            inIn = sqlite3_step(st) == SQLITE_ROW;
        }
        sqlite3_finalize(st);
        if (inOut && !inIn)
            return name;
        sqlite3_free(name);
        if (!inOut)
            return NULL;
    }
    return NULL;
}

/* A lost-and-found table with at least `fields` value columns: the recovery's own, widened,
 * or a new one of the same layout. sqlite3_free() the result. */
static char *lostAndFound(sqlite3 *in, sqlite3 *out, int fields) {
    char *name = lostAndFoundName(in, out);
    int have = 0;
    if (!name) {
        /* a free name: the damaged file's tables keep theirs */
        for (int i = -1; i < 1000 && !name; ++i) {
            char *n = i < 0 ? sqlite3_mprintf("%s", kLostAndFound) : sqlite3_mprintf("%s_%d", kLostAndFound, i);
            sqlite3_stmt *st = NULL;
            int taken = 1;
            if (sqlite3_prepare_v2(out, "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE", -1, &st, NULL) ==
                SQLITE_OK) {
                sqlite3_bind_text(st, 1, n, -1, SQLITE_STATIC);
                taken = sqlite3_step(st) == SQLITE_ROW;
            }
            sqlite3_finalize(st);
            if (taken)
                sqlite3_free(n);
            else
                name = n;
        }
        if (!name)
            return NULL;
        char *sql = sqlite3_mprintf("CREATE TABLE \"%w\"(rootpgno INTEGER, pgno INTEGER, nfield INTEGER, id INTEGER)",
                                    name);
        const int rc = exec(out, sql);
        sqlite3_free(sql);
        if (rc != SQLITE_OK) {
            sqlite3_free(name);
            return NULL;
        }
    } else {
        char *sql = sqlite3_mprintf("SELECT count(*) - 4 FROM pragma_table_info(%Q)", name);
        sqlite3_stmt *st = NULL;
        if (sqlite3_prepare_v2(out, sql, -1, &st, NULL) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            have = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_free(sql);
    }
    for (int c = have; c < fields; ++c) {
        char *sql = sqlite3_mprintf("ALTER TABLE \"%w\" ADD COLUMN c%d", name, c);
        const int rc = exec(out, sql);
        sqlite3_free(sql);
        if (rc != SQLITE_OK) {
            sqlite3_free(name);
            return NULL;
        }
    }
    return name;
}

/* One cell of a page: its key and values, as sqlite_dbdata reads them. */
typedef struct {
    sqlite3_int64 rowid;
    int hasRowid;
    int n;
    sqlite3_value **values;
} Cell;

static void freeCells(Cell *cells, int n) {
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < cells[i].n; ++k)
            sqlite3_value_free(cells[i].values[k]);
        free(cells[i].values);
    }
    free(cells);
}

/* The cells with values on page `page`; *count gets their number. */
static Cell *readCells(sqlite3 *in, sqlite3_int64 page, int *count) {
    sqlite3_stmt *st = NULL;
    Cell *cells = NULL;
    int n = 0, cap = 0;
    long lastCell = -1;
    *count = 0;
    if (sqlite3_prepare_v2(in, "SELECT cell, field, value FROM sqlite_dbdata WHERE pgno = ?1 ORDER BY cell, field", -1,
                           &st, NULL) != SQLITE_OK)
        return NULL;
    sqlite3_bind_int64(st, 1, page);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const long cell = (long)sqlite3_column_int64(st, 0);
        const int field = sqlite3_column_int(st, 1);
        if (cell != lastCell) {
            if (n == cap) {
                cap = cap ? cap * 2 : 64;
                cells = realloc(cells, sizeof(Cell) * (size_t)cap);
                if (!cells)
                    break;
            }
            memset(&cells[n], 0, sizeof(Cell));
            ++n;
            lastCell = cell;
        }
        Cell *c = &cells[n - 1];
        if (field < 0) {
            c->rowid = sqlite3_column_int64(st, 2);
            c->hasRowid = 1;
        } else if (field == c->n) {
            sqlite3_value **grown = realloc(c->values, sizeof(sqlite3_value *) * (size_t)(c->n + 1));
            if (!grown)
                break;
            c->values = grown;
            c->values[c->n++] = sqlite3_value_dup(sqlite3_column_value(st, 2));
        }
    }
    sqlite3_finalize(st);
    *count = n;
    return cells;
}

/* The columns of a table of the recovered file. */
typedef struct {
    char *cols[2000];
    unsigned char notNull[2000];
    int ncol;
    int ipk; /* the INTEGER PRIMARY KEY column, which holds the rowid; -1 without */
} Columns;

static int columnsOf(sqlite3 *out, const char *table, Columns *c) {
    sqlite3_stmt *info = NULL;
    int pkCount = 0;
    c->ncol = 0;
    c->ipk = -1;
    char *sql =
        sqlite3_mprintf("SELECT name, upper(type), pk, \"notnull\" FROM pragma_table_info(%Q)", table);
    int rc = sqlite3_prepare_v2(out, sql, -1, &info, NULL);
    sqlite3_free(sql);
    if (rc != SQLITE_OK)
        return 0;
    while (sqlite3_step(info) == SQLITE_ROW && c->ncol < 2000) {
        if (sqlite3_column_int(info, 2) > 0) {
            ++pkCount;
            if (strcmp((const char *)sqlite3_column_text(info, 1), "INTEGER") == 0)
                c->ipk = c->ncol;
        }
        c->notNull[c->ncol] = sqlite3_column_int(info, 3) != 0;
        c->cols[c->ncol++] = sqlite3_mprintf("%s", (const char *)sqlite3_column_text(info, 0));
    }
    sqlite3_finalize(info);
    if (pkCount != 1)
        c->ipk = -1;
    return c->ncol;
}

static void freeColumns(Columns *c) {
    for (int k = 0; k < c->ncol; ++k)
        sqlite3_free(c->cols[k]);
    c->ncol = 0;
}

/* Takes the rows of `cells` out of table `table` of the recovered file where a row has
 * the cell's rowid and values; the rowids taken out are noted in temp.gone of `in`. A
 * table without rowid has its rows keyed by their values: a row whose every column holds
 * the cell's value goes. */
static int dropFromTable(sqlite3 *in, sqlite3 *out, const char *table, const Cell *cells, int n) {
    Columns c;
    if (!columnsOf(out, table, &c))
        return SQLITE_OK; /* the table did not come back: nothing to take out */
    char *probe = sqlite3_mprintf("SELECT _rowid_ FROM \"%w\"", table);
    sqlite3_stmt *st = NULL;
    const int keyed = sqlite3_prepare_v2(out, probe, -1, &st, NULL) == SQLITE_OK;
    sqlite3_finalize(st);
    sqlite3_free(probe);
    int rc = SQLITE_OK;
    for (int i = 0; i < n && rc == SQLITE_OK; ++i) {
        const Cell *cell = &cells[i];
        if (cell->n == 0 || (keyed && !cell->hasRowid))
            continue;
        /* the recovery keeps as many fields as the table has columns */
        const int fields = cell->n < c.ncol ? cell->n : c.ncol;
        char *where = sqlite3_mprintf(keyed ? "_rowid_ = ?1" : "?1 IS ?1");
        for (int k = 0; k < fields; ++k)
            if (k != c.ipk)
                where = sqlite3_mprintf("%z AND \"%w\" IS ?%d", where, c.cols[k], k + 2);
        char *del = sqlite3_mprintf("DELETE FROM \"%w\" WHERE %z", table, where);
        rc = sqlite3_prepare_v2(out, del, -1, &st, NULL);
        sqlite3_free(del);
        if (rc != SQLITE_OK)
            break;
        sqlite3_bind_int64(st, 1, cell->rowid);
        for (int k = 0; k < fields; ++k)
            if (k != c.ipk)
                sqlite3_bind_value(st, k + 2, cell->values[k]);
        rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(out);
        sqlite3_finalize(st);
        if (rc == SQLITE_OK && keyed && sqlite3_changes(out) > 0) {
            char *note = sqlite3_mprintf("INSERT OR IGNORE INTO temp.gone VALUES (%Q, %lld)", table, cell->rowid);
            rc = exec(in, note);
            sqlite3_free(note);
        }
    }
    freeColumns(&c);
    return rc;
}

/* Writes one cell as a row of `table`; a rowid that is taken leaves the table as it is,
 * or, with `strict`, fails. */
static int insertCell(sqlite3 *out, const char *table, const Columns *c, const Cell *cell, int strict) {
    if (!cell->hasRowid || cell->n == 0 || cell->n > c->ncol)
        return strict ? SQLITE_MISMATCH : SQLITE_OK;
    char *cols = sqlite3_mprintf("_rowid_"), *marks = sqlite3_mprintf("?1");
    for (int k = 0; k < cell->n; ++k)
        if (k != c->ipk) {
            cols = sqlite3_mprintf("%z, \"%w\"", cols, c->cols[k]);
            marks = sqlite3_mprintf("%z, ?%d", marks, k + 2);
        }
    char *sql = sqlite3_mprintf("INSERT %s INTO \"%w\"(%z) VALUES (%z)", strict ? "" : "OR IGNORE", table,
                                cols, marks);
    sqlite3_stmt *st = NULL;
    int rc = sqlite3_prepare_v2(out, sql, -1, &st, NULL);
    sqlite3_free(sql);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_bind_int64(st, 1, cell->rowid);
    for (int k = 0; k < cell->n; ++k)
        if (k != c->ipk)
            sqlite3_bind_value(st, k + 2, cell->values[k]);
    rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(out);
    sqlite3_finalize(st);
    return rc;
}

/* A row read from a foreign page may have kept the table's own row of the same rowid
 * out (the first one read stays); once the foreign row is gone, the table's own row is
 * read again from the pages only that table reaches. */
static int restoreOwnRows(sqlite3 *in, sqlite3 *out) {
    sqlite3_stmt *tables = NULL, *cells = NULL, *gone = NULL;
    int rc = sqlite3_prepare_v2(in, "SELECT DISTINCT g.tbl, t.root FROM temp.gone g JOIN temp.roots t ON t.name = g.tbl",
                                -1, &tables, NULL);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(in,
                                "SELECT d.pgno, d.cell, d.field, d.value FROM temp.own o, sqlite_dbdata d "
                                "WHERE o.root = ?1 AND d.pgno = o.page AND o.page NOT IN (SELECT page FROM temp.shared) "
                                "ORDER BY d.pgno, d.cell, d.field",
                                -1, &cells, NULL);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(in, "SELECT 1 FROM temp.gone WHERE tbl = ?1 AND id = ?2", -1, &gone, NULL);
    while (rc == SQLITE_OK && sqlite3_step(tables) == SQLITE_ROW) {
        const char *table = (const char *)sqlite3_column_text(tables, 0);
        Columns c;
        if (!columnsOf(out, table, &c))
            continue;
        sqlite3_bind_int64(cells, 1, sqlite3_column_int64(tables, 1));
        Cell cell;
        memset(&cell, 0, sizeof cell);
        sqlite3_int64 lastPage = -1, lastCell = -1;
        int more = 1;
        while (rc == SQLITE_OK && more) {
            more = sqlite3_step(cells) == SQLITE_ROW;
            const sqlite3_int64 page = more ? sqlite3_column_int64(cells, 0) : -2;
            const sqlite3_int64 at = more ? sqlite3_column_int64(cells, 1) : -2;
            if (page != lastPage || at != lastCell) {
                /* the cell before is complete */
                if (cell.hasRowid) {
                    sqlite3_bind_text(gone, 1, table, -1, SQLITE_TRANSIENT);
                    sqlite3_bind_int64(gone, 2, cell.rowid);
                    if (sqlite3_step(gone) == SQLITE_ROW)
                        rc = insertCell(out, table, &c, &cell, 0);
                    sqlite3_reset(gone);
                }
                for (int k = 0; k < cell.n; ++k)
                    sqlite3_value_free(cell.values[k]);
                free(cell.values);
                memset(&cell, 0, sizeof cell);
                lastPage = page;
                lastCell = at;
            }
            if (!more)
                break;
            const int field = sqlite3_column_int(cells, 2);
            if (field < 0) {
                cell.rowid = sqlite3_column_int64(cells, 3);
                cell.hasRowid = 1;
            } else if (field == cell.n) {
                sqlite3_value **grown = realloc(cell.values, sizeof(sqlite3_value *) * (size_t)(cell.n + 1));
                if (!grown) {
                    rc = SQLITE_NOMEM;
                    break;
                }
                cell.values = grown;
                cell.values[cell.n++] = sqlite3_value_dup(sqlite3_column_value(cells, 3));
            }
        }
        for (int k = 0; k < cell.n; ++k)
            sqlite3_value_free(cell.values[k]);
        free(cell.values);
        sqlite3_reset(cells);
        freeColumns(&c);
    }
    sqlite3_finalize(tables);
    sqlite3_finalize(cells);
    sqlite3_finalize(gone);
    return rc;
}

/* The kind of each page the trees reach, as its header says, in temp.kinds: 0 for a page
 * of rows keyed by rowid, 1 for an index page, NULL for anything else. (sqlite_dbpage is
 * read in a statement of its own: within a write it would ask for a write lock.) */
static int notePageKinds(sqlite3 *in) {
    sqlite3_stmt *pages = NULL, *ins = NULL;
    int rc = sqlite3_prepare_v2(in,
                                "SELECT pgno, CASE substr(data, CASE pgno WHEN 1 THEN 101 ELSE 1 END, 1) "
                                "WHEN x'0D' THEN 0 WHEN x'05' THEN 0 WHEN x'0A' THEN 1 WHEN x'02' THEN 1 END "
                                "FROM sqlite_dbpage WHERE pgno IN (SELECT page FROM temp.reach)",
                                -1, &pages, NULL);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(in, "INSERT INTO temp.kinds VALUES (?1, ?2)", -1, &ins, NULL);
    while (rc == SQLITE_OK && sqlite3_step(pages) == SQLITE_ROW) {
        sqlite3_bind_value(ins, 1, sqlite3_column_value(pages, 0));
        sqlite3_bind_value(ins, 2, sqlite3_column_value(pages, 1));
        rc = sqlite3_step(ins) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(in);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(pages);
    sqlite3_finalize(ins);
    return rc;
}

/* Pages that more than one tree of the damaged file reaches, and the rows read from them
 * into tables. A tree that reaches the root of another tree reads that tree's pages as
 * its own: they stay with the tree whose root they are below and leave the other. A page
 * that two trees reach on their own ways belongs to neither for certain: its rows leave
 * every table that read them and go to the lost-and-found table. */
static int separateSharedPages(sqlite3 *in, sqlite3 *out) {
    if (sqlite3_dbdata_init(in, NULL, NULL) != SQLITE_OK)
        return fail(in, "sqlite_dbdata");
    /* the schema table is a tree as well; a schema that cannot be read leaves nothing to compare */
    /* kind 0: a tree of rows keyed by rowid; 1: an index, or a table without rowid */
    if (exec(in, "CREATE TEMP TABLE roots AS SELECT 1 AS root, 'sqlite_schema' AS name, 'table' AS type, 0 "
                 "AS kind "
                 "UNION SELECT rootpage, name, type, type = 'index' OR sql LIKE '%WITHOUT%ROWID%' "
                 "FROM main.sqlite_schema WHERE rootpage > 0 AND type IN ('table', 'index')") != SQLITE_OK)
        return 0;
    /* reach: what the recovery walked from each root; own: the same walk, stopping at the
     * root of another tree and at a page of the other kind, which no pointer of this tree
     * can rightly name */
    if (exec(in, "CREATE TEMP TABLE reach AS WITH RECURSIVE r(root, page) AS ("
                 " SELECT root, root FROM temp.roots"
                 " UNION SELECT r.root, p.child FROM sqlite_dbptr p, r WHERE p.pgno = r.page"
                 ") SELECT root, page FROM r") != SQLITE_OK ||
        exec(in, "CREATE TEMP TABLE kinds (page INTEGER PRIMARY KEY, kind INTEGER)") != SQLITE_OK ||
        notePageKinds(in) != SQLITE_OK ||
        exec(in, "CREATE TEMP TABLE own AS WITH RECURSIVE r(root, page, kind) AS ("
                 " SELECT root, root, kind FROM temp.roots"
                 " UNION SELECT r.root, p.child, r.kind FROM sqlite_dbptr p, r WHERE p.pgno = r.page"
                 "  AND p.child NOT IN (SELECT root FROM temp.roots)"
                 "  AND (SELECT k.kind FROM temp.kinds k WHERE k.page = p.child) IS r.kind"
                 ") SELECT root, page FROM r") != SQLITE_OK ||
        exec(in, "CREATE TEMP TABLE gone (tbl TEXT, id INTEGER, PRIMARY KEY (tbl, id))") != SQLITE_OK ||
        exec(in, "CREATE TEMP TABLE shared AS SELECT page, (SELECT count(DISTINCT o.root) FROM temp.own o "
                 "WHERE o.page = reach.page) AS owners FROM temp.reach GROUP BY page "
                 "HAVING count(DISTINCT root) > 1 ORDER BY page") != SQLITE_OK)
        return fail(in, "sqlite_dbptr");
    sqlite3_stmt *pages = NULL, *tables = NULL;
    /* the tables that read a page and do not own it alone */
    if (sqlite3_prepare_v2(in, "SELECT page, owners FROM temp.shared", -1, &pages, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(in,
                           "SELECT DISTINCT t.name FROM temp.reach r JOIN temp.roots t ON t.root = r.root "
                           "WHERE r.page = ?1 AND t.type = 'table' AND t.root <> 1 AND (?2 <> 1 OR NOT EXISTS "
                           "(SELECT 1 FROM temp.own o WHERE o.root = r.root AND o.page = r.page))",
                           -1, &tables, NULL) != SQLITE_OK) {
        sqlite3_finalize(pages);
        return fail(in, "shared pages");
    }
    int rc = SQLITE_OK;
    while (rc == SQLITE_OK && sqlite3_step(pages) == SQLITE_ROW) {
        const sqlite3_int64 page = sqlite3_column_int64(pages, 0);
        const int owners = sqlite3_column_int(pages, 1);
        int n = 0, widest = 0;
        Cell *cells = readCells(in, page, &n);
        for (int i = 0; i < n; ++i)
            if (cells[i].n > widest)
                widest = cells[i].n;
        if (widest == 0) {
            freeCells(cells, n);
            continue;
        }
        sqlite3_bind_int64(tables, 1, page);
        sqlite3_bind_int(tables, 2, owners);
        while (rc == SQLITE_OK && sqlite3_step(tables) == SQLITE_ROW)
            rc = dropFromTable(in, out, (const char *)sqlite3_column_text(tables, 0), cells, n);
        sqlite3_reset(tables);
        /* a page with one owner keeps its rows there */
        char *laf = rc == SQLITE_OK && owners != 1 ? lostAndFound(in, out, widest) : NULL;
        if (rc == SQLITE_OK && owners != 1 && !laf)
            rc = SQLITE_ERROR;
        for (int i = 0; i < n && rc == SQLITE_OK && laf; ++i) {
            if (cells[i].n == 0)
                continue;
            char *sql = sqlite3_mprintf("INSERT INTO \"%w\"(rootpgno, pgno, nfield, id", laf);
            for (int k = 0; k < cells[i].n; ++k)
                sql = sqlite3_mprintf("%z, c%d", sql, k);
            sql = sqlite3_mprintf("%z) VALUES (NULL, ?1, ?2, ?3", sql);
            for (int k = 0; k < cells[i].n; ++k)
                sql = sqlite3_mprintf("%z, ?%d", sql, k + 4);
            sql = sqlite3_mprintf("%z)", sql);
            sqlite3_stmt *ins = NULL;
            rc = sqlite3_prepare_v2(out, sql, -1, &ins, NULL);
            sqlite3_free(sql);
            if (rc != SQLITE_OK)
                break;
            sqlite3_bind_int64(ins, 1, page);
            sqlite3_bind_int(ins, 2, cells[i].n);
            if (cells[i].hasRowid)
                sqlite3_bind_int64(ins, 3, cells[i].rowid);
            for (int k = 0; k < cells[i].n; ++k)
                sqlite3_bind_value(ins, k + 4, cells[i].values[k]);
            rc = sqlite3_step(ins) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(out);
            sqlite3_finalize(ins);
        }
        sqlite3_free(laf);
        freeCells(cells, n);
    }
    sqlite3_finalize(pages);
    sqlite3_finalize(tables);
    if (rc == SQLITE_OK)
        rc = restoreOwnRows(in, out);
    return rc == SQLITE_OK ? 0 : fail(out, "lost_and_found");
}

/* Whether the walk of the trees (temp.reach and the rest) could be made: not when the
 * damaged file's schema could not be read. */
static int treesKnown(sqlite3 *in) {
    sqlite3_stmt *st = NULL;
    const int known =
        sqlite3_prepare_v2(in, "SELECT 1 FROM temp.sqlite_schema WHERE name = 'reach'", -1, &st, NULL) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return known;
}

/* A table of the damaged file that may have lost pages, with what tells its rows apart. */
typedef struct {
    char *name;
    Columns c;
    int nIdx;
    sqlite3_int64 idxRoot[64];
    int idxCol[64];  /* the column of the index's first key; -1 for the rowid */
    int idxFull[64]; /* the index holds every row of the table */
} Suspect;

static int step1(sqlite3_stmt *st) {
    const int row = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    return row;
}

/* Whether the table's tree in the damaged file is not sound: it cannot be read to its
 * end, or it shares a page with another tree. */
static int damaged(sqlite3 *in, const char *table, sqlite3_int64 root) {
    char *sql = sqlite3_mprintf("SELECT count(*) FROM \"%w\" NOT INDEXED", table);
    sqlite3_stmt *st = NULL;
    int bad = sqlite3_prepare_v2(in, sql, -1, &st, NULL) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW ||
              sqlite3_step(st) != SQLITE_DONE;
    sqlite3_finalize(st);
    sqlite3_free(sql);
    st = NULL;
    if (!bad && sqlite3_prepare_v2(in,
                                   "SELECT 1 FROM temp.reach r JOIN temp.shared s ON s.page = r.page "
                                   "WHERE r.root = ?1",
                                   -1, &st, NULL) == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, root);
        bad = step1(st);
    }
    sqlite3_finalize(st);
    return bad;
}

/* The entries of index tree `root` that only this tree reaches, as (first key, rowid) in
 * temp.ixe of `in`; their number. */
static long loadIndexEntries(sqlite3 *in, sqlite3_int64 root) {
    sqlite3_stmt *cells = NULL, *ins = NULL;
    long n = 0;
    if (sqlite3_prepare_v2(
            in,
            "SELECT d.pgno, d.cell, d.field, d.value FROM temp.reach r, sqlite_dbdata d "
            "WHERE r.root = ?1 AND d.pgno = r.page AND r.page NOT IN (SELECT page FROM temp.shared) "
            "ORDER BY 1, 2, 3",
            -1, &cells, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(in, "INSERT INTO temp.ixe VALUES (?1, ?2, ?3)", -1, &ins, NULL) != SQLITE_OK) {
        sqlite3_finalize(cells);
        return 0;
    }
    sqlite3_bind_int64(cells, 1, root);
    sqlite3_bind_int64(ins, 1, root);
    sqlite3_int64 page = -1, cell = -1;
    sqlite3_value *first = NULL, *last = NULL;
    int more = 1;
    while (more) {
        more = sqlite3_step(cells) == SQLITE_ROW;
        const sqlite3_int64 p = more ? sqlite3_column_int64(cells, 0) : -2,
                            c = more ? sqlite3_column_int64(cells, 1) : -2;
        if ((p != page || c != cell) && first && last) {
            /* the rowid is the last field of an entry */
            if (sqlite3_value_type(last) == SQLITE_INTEGER) {
                sqlite3_bind_value(ins, 2, last);
                sqlite3_bind_value(ins, 3, first);
                if (sqlite3_step(ins) == SQLITE_DONE)
                    ++n;
                sqlite3_reset(ins);
            }
        }
        if (p != page || c != cell) {
            sqlite3_value_free(first);
            sqlite3_value_free(last);
            first = last = NULL;
            page = p;
            cell = c;
        }
        if (!more)
            break;
        sqlite3_value *v = sqlite3_value_dup(sqlite3_column_value(cells, 3));
        if (sqlite3_column_int(cells, 2) == 0 && !first) {
            first = v;
            v = sqlite3_value_dup(first);
        }
        sqlite3_value_free(last);
        last = v;
    }
    sqlite3_value_free(first);
    sqlite3_value_free(last);
    sqlite3_finalize(cells);
    sqlite3_finalize(ins);
    return n;
}

/* The damaged tables of the file and the entries of their indexes; *count gets their number. */
static Suspect *suspects(sqlite3 *in, sqlite3 *out, int *count) {
    sqlite3_stmt *tables = NULL, *indexes = NULL;
    Suspect *s = NULL;
    int n = 0;
    *count = 0;
    if (exec(in, "CREATE TEMP TABLE ixe (root INTEGER, rid INTEGER, v)") != SQLITE_OK ||
        exec(in, "CREATE INDEX temp.ixe_key ON ixe (root, rid)") != SQLITE_OK ||
        sqlite3_prepare_v2(
            in,
            "SELECT name, rootpage FROM main.sqlite_schema WHERE type = 'table' AND rootpage > 1 "
            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND sql NOT LIKE '%WITHOUT%ROWID%'",
            -1, &tables, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(in,
                           "SELECT s.rootpage, (SELECT cid FROM pragma_index_xinfo(s.name) WHERE seqno = 0), "
                           "s.sql IS NULL OR s.sql NOT LIKE '% WHERE %' FROM main.sqlite_schema s "
                           "WHERE s.type = 'index' AND s.tbl_name = ?1 AND s.rootpage > 1",
                           -1, &indexes, NULL) != SQLITE_OK) {
        sqlite3_finalize(tables);
        return NULL;
    }
    while (sqlite3_step(tables) == SQLITE_ROW) {
        const char *name = (const char *)sqlite3_column_text(tables, 0);
        if (!damaged(in, name, sqlite3_column_int64(tables, 1)))
            continue;
        Suspect *grown = realloc(s, sizeof(Suspect) * (size_t)(n + 1));
        if (!grown)
            break;
        s = grown;
        Suspect *t = &s[n];
        memset(t, 0, sizeof *t);
        if (!columnsOf(out, name, &t->c))
            continue; /* the table did not come back */
        t->name = sqlite3_mprintf("%s", name);
        ++n;
        sqlite3_bind_text(indexes, 1, name, -1, SQLITE_TRANSIENT);
        while (sqlite3_step(indexes) == SQLITE_ROW && t->nIdx < 64) {
            if (sqlite3_column_type(indexes, 1) == SQLITE_NULL || sqlite3_column_int(indexes, 1) < -1)
                continue; /* an index on an expression */
            const sqlite3_int64 root = sqlite3_column_int64(indexes, 0);
            const long entries = loadIndexEntries(in, root);
            if (entries == 0)
                continue;
            t->idxRoot[t->nIdx] = root;
            t->idxCol[t->nIdx] =
                sqlite3_column_int(indexes, 1) == t->c.ipk ? -1 : sqlite3_column_int(indexes, 1);
            t->idxFull[t->nIdx] = sqlite3_column_int(indexes, 2);
            ++t->nIdx;
        }
        sqlite3_reset(indexes);
    }
    sqlite3_finalize(tables);
    sqlite3_finalize(indexes);
    *count = n;
    return s;
}

/* Whether the cells can be rows of the table: no more fields than columns, the rowid
 * column empty as the engine keeps it, no empty NOT NULL column, no rowid taken. */
static int fits(sqlite3 *out, const Suspect *t, const Cell *cells, int n) {
    char *sql = sqlite3_mprintf("SELECT 1 FROM \"%w\" WHERE _rowid_ = ?1", t->name);
    sqlite3_stmt *taken = NULL;
    int ok = sqlite3_prepare_v2(out, sql, -1, &taken, NULL) == SQLITE_OK;
    sqlite3_free(sql);
    for (int i = 0; i < n && ok; ++i) {
        const Cell *cell = &cells[i];
        ok = cell->hasRowid && cell->n > 0 && cell->n <= t->c.ncol;
        for (int k = 0; k < cell->n && ok; ++k) {
            const int empty = sqlite3_value_type(cell->values[k]) == SQLITE_NULL;
            ok = k == t->c.ipk ? empty : !(empty && t->c.notNull[k]);
        }
        if (ok) {
            sqlite3_bind_int64(taken, 1, cell->rowid);
            ok = !step1(taken);
        }
    }
    sqlite3_finalize(taken);
    return ok;
}

/* What the table's indexes say of the cells: 1 when an index holds an entry of each cell
 * (its rowid and its key), -1 when an index of every row lacks one, 0 when they cannot tell. */
static int indexed(sqlite3 *in, const Suspect *t, const Cell *cells, int n) {
    if (t->nIdx == 0)
        return 0;
    sqlite3_stmt *entry = NULL;
    if (sqlite3_prepare_v2(in, "SELECT 1 FROM temp.ixe WHERE root = ?1 AND rid = ?2 AND v IS ?3", -1, &entry,
                           NULL) != SQLITE_OK)
        return 0;
    int verdict = 1;
    for (int i = 0; i < n && verdict >= 0; ++i) {
        int found = 0, judged = 0;
        for (int k = 0; k < t->nIdx && !found; ++k) {
            const int col = t->idxCol[k];
            if (col >= cells[i].n)
                continue; /* a column added after the row was written: the entry holds its default */
            sqlite3_bind_int64(entry, 1, t->idxRoot[k]);
            sqlite3_bind_int64(entry, 2, cells[i].rowid);
            if (col < 0)
                sqlite3_bind_int64(entry, 3, cells[i].rowid);
            else
                sqlite3_bind_value(entry, 3, cells[i].values[col]);
            found = step1(entry);
            judged = judged || t->idxFull[k];
        }
        if (!found)
            verdict = judged ? -1 : 0;
    }
    sqlite3_finalize(entry);
    return verdict;
}

/* Whether the cells are rows of the schema itself, which the recovery has read already. */
static int schemaRows(sqlite3 *in, sqlite3_int64 page, const Cell *cells, int n) {
    sqlite3_stmt *st = NULL;
    int all = sqlite3_prepare_v2(in, "SELECT 1 FROM temp.reach WHERE root = 1 AND page = ?1", -1, &st,
                                 NULL) == SQLITE_OK;
    if (all) {
        sqlite3_bind_int64(st, 1, page);
        all = step1(st);
    }
    sqlite3_finalize(st);
    st = NULL;
    if (!all || sqlite3_prepare_v2(
                    in, "SELECT 1 FROM main.sqlite_schema WHERE rowid = ?1 AND type IS ?2 AND name IS ?3", -1,
                    &st, NULL) != SQLITE_OK)
        return 0;
    for (int i = 0; i < n && all; ++i) {
        all = cells[i].hasRowid && cells[i].n == 5;
        if (all) {
            sqlite3_bind_int64(st, 1, cells[i].rowid);
            sqlite3_bind_value(st, 2, cells[i].values[0]);
            sqlite3_bind_value(st, 3, cells[i].values[1]);
            all = step1(st);
        }
    }
    sqlite3_finalize(st);
    return all;
}

/* The table the rows of one page belong to, on evidence that leaves no doubt: of the
 * damaged tables whose rows they can be, the one whose index holds them all, else the
 * only one; a table whose full index lacks them is none. -1 when in doubt. */
static int ownerOf(sqlite3 *in, sqlite3 *out, const Suspect *s, int ns, const Cell *cells, int n) {
    int fitting = 0, fit = -1, confirmed = 0, conf = -1;
    for (int t = 0; t < ns; ++t) {
        if (!fits(out, &s[t], cells, n))
            continue;
        const int verdict = indexed(in, &s[t], cells, n);
        if (verdict < 0)
            continue;
        if (verdict > 0) {
            ++confirmed;
            conf = t;
        }
        ++fitting;
        fit = t;
    }
    return confirmed == 1 ? conf : confirmed == 0 && fitting == 1 ? fit : -1;
}

/* Gives the rows of the lost-and-found table back to their tables, page by page, where
 * the evidence names one table; rows of the schema that a damaged pointer reached leave
 * it, being in place already. The rest stays for the report. */
static int placeLostRows(sqlite3 *in, sqlite3 *out) {
    sqlite3_stmt *st = NULL;
    char *laf = treesKnown(in) ? lostAndFoundName(in, out) : NULL;
    if (!laf)
        return 0;
    int ns = 0, width = 0;
    Suspect *s = suspects(in, out, &ns);
    char *sql = sqlite3_mprintf("SELECT count(*) - 4 FROM pragma_table_info(%Q)", laf);
    if (sqlite3_prepare_v2(out, sql, -1, &st, NULL) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        width = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_free(sql);
    sql = sqlite3_mprintf("SELECT rowid, pgno, nfield, id");
    for (int k = 0; k < width; ++k)
        sql = sqlite3_mprintf("%z, c%d", sql, k);
    sql = sqlite3_mprintf("%z FROM \"%w\" WHERE id IS NOT NULL AND pgno IS NOT NULL ORDER BY pgno, rowid",
                          sql, laf);
    sqlite3_stmt *rows = NULL, *drop = NULL;
    int rc = sqlite3_prepare_v2(out, sql, -1, &rows, NULL);
    sqlite3_free(sql);
    sql = sqlite3_mprintf("DELETE FROM \"%w\" WHERE rowid = ?1", laf);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(out, sql, -1, &drop, NULL);
    sqlite3_free(sql);
    /* the rows of one page, read whole before the table changes */
    typedef struct {
        sqlite3_int64 page;
        int n;
        Cell *cells;
        sqlite3_int64 *rows; /* in the lost-and-found table */
    } Page;
    Page *pages = NULL;
    int np = 0;
    while (rc == SQLITE_OK && sqlite3_step(rows) == SQLITE_ROW) {
        const sqlite3_int64 page = sqlite3_column_int64(rows, 1);
        if (np == 0 || pages[np - 1].page != page) {
            Page *grown = realloc(pages, sizeof(Page) * (size_t)(np + 1));
            if (!grown) {
                rc = SQLITE_NOMEM;
                break;
            }
            pages = grown;
            pages[np].page = page;
            pages[np].n = 0;
            pages[np].cells = NULL;
            pages[np].rows = NULL;
            ++np;
        }
        Page *p = &pages[np - 1];
        Cell *grown = realloc(p->cells, sizeof(Cell) * (size_t)(p->n + 1));
        sqlite3_int64 *ids = grown ? realloc(p->rows, sizeof(sqlite3_int64) * (size_t)(p->n + 1)) : NULL;
        if (grown)
            p->cells = grown;
        if (!ids) {
            rc = SQLITE_NOMEM;
            break;
        }
        p->rows = ids;
        ids[p->n] = sqlite3_column_int64(rows, 0);
        Cell *c = &p->cells[p->n++];
        c->rowid = sqlite3_column_int64(rows, 3);
        c->hasRowid = 1;
        c->n = sqlite3_column_int(rows, 2);
        if (c->n < 0 || c->n > width)
            c->n = 0;
        c->values = c->n ? malloc(sizeof(sqlite3_value *) * (size_t)c->n) : NULL;
        if (c->n && !c->values)
            c->n = 0;
        for (int k = 0; k < c->n; ++k)
            c->values[k] = sqlite3_value_dup(sqlite3_column_value(rows, 4 + k));
    }
    sqlite3_finalize(rows);
    for (int i = 0; i < np && rc == SQLITE_OK; ++i) {
        const Page *p = &pages[i];
        const int schema = schemaRows(in, p->page, p->cells, p->n);
        const int t = schema ? -1 : ownerOf(in, out, s, ns, p->cells, p->n);
        if (!schema && t < 0)
            continue;
        exec(out, "SAVEPOINT place");
        int placed = SQLITE_OK;
        for (int k = 0; t >= 0 && k < p->n && placed == SQLITE_OK; ++k)
            placed = insertCell(out, s[t].name, &s[t].c, &p->cells[k], 1);
        for (int k = 0; k < p->n && placed == SQLITE_OK; ++k) {
            sqlite3_bind_int64(drop, 1, p->rows[k]);
            placed = sqlite3_step(drop) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(out);
            sqlite3_reset(drop);
        }
        /* a row the table refuses (a unique key taken): the page stays lost */
        if (placed != SQLITE_OK)
            exec(out, "ROLLBACK TO place");
        rc = exec(out, "RELEASE place");
    }
    sqlite3_finalize(drop);
    for (int i = 0; i < np; ++i) {
        freeCells(pages[i].cells, pages[i].n);
        free(pages[i].rows);
    }
    free(pages);
    for (int t = 0; t < ns; ++t) {
        sqlite3_free(s[t].name);
        freeColumns(&s[t].c);
    }
    free(s);
    sqlite3_free(laf);
    return rc == SQLITE_OK ? 0 : fail(out, "lost_and_found");
}

/* Cells of index pages in the lost-and-found table (they have no rowid) are entries of an
 * index, which the recovery makes again from its table. Only a table without rowid keeps
 * its rows in such pages; while the damaged file has one, they stay. */
static int dropIndexEntries(sqlite3 *in, sqlite3 *out) {
    sqlite3_stmt *st = NULL;
    int withoutRowid = 1;
    if (sqlite3_prepare_v2(in, "SELECT count(*) FROM main.sqlite_schema WHERE type = 'table' AND "
                               "sql LIKE '%WITHOUT%ROWID%'", -1, &st, NULL) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        withoutRowid = sqlite3_column_int(st, 0) > 0;
    sqlite3_finalize(st);
    char *laf = withoutRowid ? NULL : lostAndFoundName(in, out);
    int rc = SQLITE_OK;
    if (laf) {
        char *sql = sqlite3_mprintf("DELETE FROM \"%w\" WHERE id IS NULL", laf);
        rc = exec(out, sql);
        sqlite3_free(sql);
        sqlite3_free(laf);
    }
    return rc == SQLITE_OK ? 0 : fail(out, "lost_and_found");
}

/* A table's tree that a damaged pointer leads into a page of an index has had that page's
 * entries read as rows, under rowids the engine chose; they cannot be told from the
 * table's own rows by key. Such a table is read again from the pages that are its own:
 * those only its tree reaches, and those it owns alone. */
static int rereadTablesThroughIndexPages(sqlite3 *in, sqlite3 *out) {
    sqlite3_stmt *tables = NULL, *pages = NULL;
    int rc = sqlite3_prepare_v2(
        in,
        "SELECT DISTINCT t.name, t.root FROM temp.reach r "
        "JOIN temp.roots t ON t.root = r.root AND t.type = 'table' AND t.root <> 1 "
        "JOIN main.sqlite_schema m ON m.name = t.name AND m.sql NOT LIKE '%WITHOUT%ROWID%' "
        "JOIN sqlite_dbpage p ON p.pgno = r.page "
        "WHERE substr(p.data, CASE r.page WHEN 1 THEN 101 ELSE 1 END, 1) IN (x'0A', x'02')",
        -1, &tables, NULL);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(in,
                                "SELECT o.page FROM temp.own o LEFT JOIN temp.shared s ON s.page = o.page "
                                "WHERE o.root = ?1 AND (s.page IS NULL OR s.owners = 1) ORDER BY o.page",
                                -1, &pages, NULL);
    while (rc == SQLITE_OK && sqlite3_step(tables) == SQLITE_ROW) {
        const char *table = (const char *)sqlite3_column_text(tables, 0);
        Columns c;
        if (!columnsOf(out, table, &c))
            continue;
        char *sql = sqlite3_mprintf("DELETE FROM \"%w\"", table);
        rc = exec(out, sql);
        sqlite3_free(sql);
        sqlite3_bind_int64(pages, 1, sqlite3_column_int64(tables, 1));
        while (rc == SQLITE_OK && sqlite3_step(pages) == SQLITE_ROW) {
            int n = 0;
            Cell *cells = readCells(in, sqlite3_column_int64(pages, 0), &n);
            for (int i = 0; i < n && rc == SQLITE_OK; ++i)
                rc = insertCell(out, table, &c, &cells[i], 0);
            freeCells(cells, n);
        }
        sqlite3_reset(pages);
        freeColumns(&c);
    }
    sqlite3_finalize(tables);
    sqlite3_finalize(pages);
    return rc == SQLITE_OK ? 0 : fail(out, "index pages");
}

/* Tables whose tree reaches a page that is not theirs alone: their own count says
 * nothing, since it counts rows of another tree or counts rows twice. One line each on
 * stdout, "tangled<TAB>1<TAB>table name in hex". */
static int reportTangledTrees(sqlite3 *in) {
    sqlite3_stmt *st = NULL;
    if (!treesKnown(in))
        return 0;
    if (sqlite3_prepare_v2(
            in,
            "SELECT DISTINCT hex(t.name) FROM temp.reach r JOIN temp.shared s ON s.page = r.page "
            "JOIN temp.roots t ON t.root = r.root WHERE t.type = 'table' AND t.root <> 1 AND "
            "NOT (s.owners = 1 AND EXISTS (SELECT 1 FROM temp.own o WHERE o.root = r.root AND "
            "o.page = r.page)) ORDER BY 1",
            -1, &st, NULL) != SQLITE_OK)
        return fail(in, "shared pages");
    while (sqlite3_step(st) == SQLITE_ROW)
        printf("tangled\t1\t%s\n", (const char *)sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return 0;
}

/* Notes the row that one line of the integrity check names, when the line tells of a
 * broken overflow list of a cell of a table leaf and the row came back into its table. */
static int noteShortened(const char *line, sqlite3_stmt *leaf, sqlite3_stmt *rowid, sqlite3_stmt *owners,
                         sqlite3_stmt *note, sqlite3 *out) {
    unsigned page = 0;
    int cell = 0, at = 0;
    if (sscanf(line, "On tree page %u cell %d: %n", &page, &cell, &at) != 2 || at == 0)
        return SQLITE_OK;
    const char *what = line + at;
    if (strncmp(what, "invalid page number", 19) != 0 && strncmp(what, "2nd reference to page", 21) != 0 &&
        strncmp(what, "failed to get page", 18) != 0 && strncmp(what, "overflow list length", 20) != 0)
        return SQLITE_OK;
    sqlite3_bind_int64(leaf, 1, page);
    const int isLeaf = step1(leaf);
    sqlite3_bind_int64(rowid, 1, page);
    sqlite3_bind_int(rowid, 2, cell);
    if (!isLeaf || sqlite3_step(rowid) != SQLITE_ROW) {
        sqlite3_reset(rowid);
        return SQLITE_OK;
    }
    const sqlite3_int64 id = sqlite3_column_int64(rowid, 0);
    sqlite3_reset(rowid);
    int rc = SQLITE_OK;
    sqlite3_bind_int64(owners, 1, page);
    while (rc == SQLITE_OK && sqlite3_step(owners) == SQLITE_ROW) {
        const char *table = (const char *)sqlite3_column_text(owners, 0);
        /* only a row that came back into the table counts here; a lost one is counted there */
        char *sql = sqlite3_mprintf("SELECT 1 FROM \"%w\" WHERE _rowid_ = ?1", table);
        sqlite3_stmt *has = NULL;
        if (sqlite3_prepare_v2(out, sql, -1, &has, NULL) == SQLITE_OK) {
            sqlite3_bind_int64(has, 1, id);
            if (sqlite3_step(has) == SQLITE_ROW) {
                sqlite3_bind_text(note, 1, table, -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(note, 2, id);
                rc = sqlite3_step(note) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
                sqlite3_reset(note);
            }
        }
        sqlite3_finalize(has);
        sqlite3_free(sql);
    }
    sqlite3_reset(owners);
    return rc;
}

/* Rows whose long value runs on overflow pages that the check found broken come back
 * shortened or with foreign bytes: one line per table on stdout,
 * "shortened<TAB>rows<TAB>table name in hex". */
static int reportShortened(sqlite3 *in, sqlite3 *out) {
    if (!treesKnown(in))
        return 0;
    sqlite3_stmt *check = NULL, *leaf = NULL, *rowid = NULL, *owners = NULL, *note = NULL, *counts = NULL;
    int rc = exec(in, "CREATE TEMP TABLE cut (tbl TEXT, id INTEGER, PRIMARY KEY (tbl, id))");
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(in, "PRAGMA main.integrity_check(100000)", -1, &check, NULL);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(in,
                                "SELECT 1 FROM sqlite_dbpage WHERE pgno = ?1 AND "
                                "substr(data, CASE ?1 WHEN 1 THEN 101 ELSE 1 END, 1) = x'0D'",
                                -1, &leaf, NULL);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(
            in, "SELECT value FROM sqlite_dbdata WHERE pgno = ?1 AND cell = ?2 AND field = -1", -1, &rowid,
            NULL);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(
            in,
            "SELECT DISTINCT t.name FROM temp.reach r JOIN temp.roots t ON t.root = r.root "
            "WHERE r.page = ?1 AND t.type = 'table' AND t.root <> 1",
            -1, &owners, NULL);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(in, "INSERT OR IGNORE INTO temp.cut VALUES (?1, ?2)", -1, &note, NULL);
    /* the check gives its findings as lines, several in one row */
    while (rc == SQLITE_OK && sqlite3_step(check) == SQLITE_ROW) {
        const char *text = (const char *)sqlite3_column_text(check, 0);
        for (const char *line = text; rc == SQLITE_OK && line && *line;
             line = strchr(line, '\n') ? strchr(line, '\n') + 1 : NULL) {
            rc = noteShortened(line, leaf, rowid, owners, note, out);
        }
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(in, "SELECT hex(tbl), count(*) FROM temp.cut GROUP BY tbl ORDER BY tbl", -1,
                                &counts, NULL);
    while (rc == SQLITE_OK && sqlite3_step(counts) == SQLITE_ROW)
        printf("shortened\t%lld\t%s\n", (long long)sqlite3_column_int64(counts, 1),
               (const char *)sqlite3_column_text(counts, 0));
    sqlite3_finalize(check);
    sqlite3_finalize(leaf);
    sqlite3_finalize(rowid);
    sqlite3_finalize(owners);
    sqlite3_finalize(note);
    sqlite3_finalize(counts);
    return rc == SQLITE_OK ? 0 : fail(in, "integrity_check");
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: velmo-recover DAMAGED OUT\n");
        return 2;
    }
    sqlite3 *db = NULL;
    /* read only: the damaged file is never changed */
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    sqlite3_recover *r = sqlite3_recover_init(db, "main", argv[2]);
    if (!r) {
        fprintf(stderr, "out of memory\n");
        sqlite3_close(db);
        return 1;
    }
    int freelistCorrupt = 0; /* a freelist page may hold deleted rows: never bring them back */
    int rowids = 1;
    sqlite3_recover_config(r, SQLITE_RECOVER_LOST_AND_FOUND, (void *)kLostAndFound);
    sqlite3_recover_config(r, SQLITE_RECOVER_FREELIST_CORRUPT, &freelistCorrupt);
    sqlite3_recover_config(r, SQLITE_RECOVER_ROWIDS, &rowids);
    sqlite3_recover_run(r);
    int rc = sqlite3_recover_errcode(r);
    if (rc != SQLITE_OK) {
        const char *msg = sqlite3_recover_errmsg(r);
        fprintf(stderr, "%s\n", msg ? msg : sqlite3_errstr(rc));
    }
    sqlite3_recover_finish(r);
    int status = rc == SQLITE_OK ? 0 : 1;
    if (status == 0) {
        sqlite3 *out = NULL;
        if (sqlite3_open_v2(argv[2], &out, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) {
            status = fail(out, argv[2]);
        } else {
            exec(out, "BEGIN");
            status = separateSharedPages(db, out);
            if (status == 0)
                status = rereadTablesThroughIndexPages(db, out);
            if (status == 0)
                status = reportTangledTrees(db);
            if (status == 0)
                status = placeLostRows(db, out);
            if (status == 0)
                status = dropIndexEntries(db, out);
            if (status == 0)
                status = reportShortened(db, out);
            if (status == 0 && exec(out, "COMMIT") != SQLITE_OK)
                status = fail(out, "commit");
        }
        sqlite3_close(out);
    }
    sqlite3_close(db);
    return status;
}
