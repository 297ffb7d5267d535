#include "data/dbmaintenance.h"

#include "base/paths.h"
#include "data/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace DbMaintenance {
namespace {

struct Handle {
    sqlite3 *db = nullptr;
    ~Handle() { close(); }
    void close() {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
    QString error() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("kein Speicher"); }
};

bool openFile(Handle &h, const QString &path, int flags, QString *error) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h.db, flags, nullptr) != SQLITE_OK) {
        *error = h.error();
        return false;
    }
    return true;
}

// Runs one statement and collects the first column of every row; the result code.
int exec(sqlite3 *db, const char *sql, QStringList *rows = nullptr) {
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (rows)
            rows->append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool isBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

void removeWithJournal(const QString &path) {
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

QString quoted(const QString &name) {
    QString n = name;
    n.replace(u'"', QLatin1String("\"\""));
    return u'"' + n + u'"';
}

// The findings of a check, German first.
QString findings(const QStringList &rows) {
    return QStringLiteral("Die Prüfung der Datenbank hat Schäden gefunden. (Meldung der Datenbank: %1)")
        .arg(rows.mid(0, 5).join(QStringLiteral("; ")));
}

// A check of a file (integrity_check or quick_check): empty when sound.
QString checkFile(const QString &file, const char *pragma) {
    Handle h;
    QString why;
    if (!openFile(h, file, SQLITE_OPEN_READONLY, &why))
        return Db::userMessage(why);
    QStringList rows;
    if (exec(h.db, pragma, &rows) != SQLITE_OK)
        return findings({h.error()});
    return rows == QStringList{QStringLiteral("ok")} ? QString() : findings(rows);
}

QString integrityOf(const QString &file) { return checkFile(file, "PRAGMA integrity_check"); }

// A prepared statement that finalizes itself.
struct Stmt {
    sqlite3_stmt *st = nullptr;
    Stmt(sqlite3 *db, const QString &sql) { sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr); }
    ~Stmt() { sqlite3_finalize(st); }
    explicit operator bool() const { return st != nullptr; }
};

// Copies the rows of one table that can be read: forward by rowid until a damaged page
// stops the scan, then backward from the end to that point. Returns the rows copied;
// *broken tells whether a read failed.
qint64 copyRows(sqlite3 *src, sqlite3 *dst, const QString &table, bool *broken) {
    *broken = false;
    qint64 copied = 0;
    Stmt probe(src, QStringLiteral("SELECT * FROM %1").arg(quoted(table)));
    if (!probe) {
        *broken = true;
        return 0;
    }
    const int cols = sqlite3_column_count(probe.st);
    QStringList marks;
    for (int i = 0; i < cols; ++i)
        marks << QStringLiteral("?");
    Stmt ins(dst, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(table), marks.join(u',')));
    if (!ins) {
        *broken = true;
        return 0;
    }
    auto insert = [&](sqlite3_stmt *row, int offset) {
        for (int i = 0; i < cols; ++i)
            sqlite3_bind_value(ins.st, i + 1, sqlite3_column_value(row, i + offset));
        const bool ok = sqlite3_step(ins.st) == SQLITE_DONE;
        sqlite3_reset(ins.st);
        sqlite3_clear_bindings(ins.st);
        if (ok)
            ++copied;
        else
            *broken = true;
    };
    Stmt forward(src, QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(quoted(table)));
    if (!forward) {
        // a table without rowid: one plain scan
        int rc;
        while ((rc = sqlite3_step(probe.st)) == SQLITE_ROW)
            insert(probe.st, 0);
        if (rc != SQLITE_DONE)
            *broken = true;
        return copied;
    }
    qint64 last = std::numeric_limits<qint64>::min();
    int rc;
    while ((rc = sqlite3_step(forward.st)) == SQLITE_ROW) {
        last = sqlite3_column_int64(forward.st, 0);
        insert(forward.st, 1);
    }
    if (rc == SQLITE_DONE)
        return copied;
    *broken = true;
    Stmt backward(src, QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid > ?1 ORDER BY rowid DESC").arg(quoted(table)));
    if (!backward)
        return copied;
    sqlite3_bind_int64(backward.st, 1, last);
    while (sqlite3_step(backward.st) == SQLITE_ROW)
        insert(backward.st, 1);
    return copied;
}

// Rebuilds the schema and every readable row of `src` into the empty file `fresh`;
// indexes, views and triggers are made after the rows. False with *error when even the
// schema cannot be read or a table cannot be made.
bool rebuildTableByTable(sqlite3 *src, const QString &fresh, RepairOutcome *out, QString *error) {
    Handle dst;
    if (!openFile(dst, fresh, SQLITE_OPEN_READWRITE, error))
        return false;
    struct Entry {
        QString type, name, table, sql;
    };
    QList<Entry> schema;
    {
        Stmt st(src, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
        int rc = SQLITE_ERROR;
        if (st)
            while ((rc = sqlite3_step(st.st)) == SQLITE_ROW)
                schema.append({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.st, 0))),
                               QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.st, 1))),
                               QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.st, 2))),
                               QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.st, 3)))});
        if (rc != SQLITE_DONE) {
            *error = Db::userMessage(QString::fromUtf8(sqlite3_errmsg(src)));
            return false;
        }
    }
    QStringList version;
    exec(src, "PRAGMA user_version", &version);
    exec(dst.db, "BEGIN");
    for (const Entry &e : std::as_const(schema)) {
        if (e.type != QLatin1String("table"))
            continue;
        if (exec(dst.db, e.sql.toUtf8().constData()) != SQLITE_OK) {
            *error = Db::userMessage(dst.error());
            return false;
        }
    }
    for (const Entry &e : std::as_const(schema)) {
        if (e.type != QLatin1String("table"))
            continue;
        // How many rows there were: an index that is still sound counts them where the
        // table itself can no longer be read to its end.
        qint64 expected = -1;
        QStringList counts{QStringLiteral("SELECT count(*) FROM %1").arg(quoted(e.name))};
        for (const Entry &ix : std::as_const(schema))
            if (ix.type == QLatin1String("index") && ix.table.compare(e.name, Qt::CaseInsensitive) == 0)
                // count(1): count(*) would read the table's own tree even so
                counts << QStringLiteral("SELECT count(1) FROM %1 INDEXED BY %2").arg(quoted(e.name), quoted(ix.name));
        for (const QString &sql : std::as_const(counts)) {
            Stmt count(src, sql);
            if (count && sqlite3_step(count.st) == SQLITE_ROW)
                expected = std::max(expected, qint64(sqlite3_column_int64(count.st, 0)));
        }
        bool broken = false;
        const qint64 copied = copyRows(src, dst.db, e.name, &broken);
        if (broken || (expected >= 0 && copied < expected))
            out->lost.append({e.name, expected > copied ? expected - copied : -1});
    }
    {
        // the counters of AUTOINCREMENT keys
        Stmt seq(src, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
        Stmt put(dst.db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"));
        if (seq && put)
            while (sqlite3_step(seq.st) == SQLITE_ROW) {
                sqlite3_bind_value(put.st, 1, sqlite3_column_value(seq.st, 0));
                sqlite3_bind_value(put.st, 2, sqlite3_column_value(seq.st, 1));
                sqlite3_step(put.st);
                sqlite3_reset(put.st);
            }
    }
    for (const Entry &e : std::as_const(schema)) {
        if (e.type == QLatin1String("table"))
            continue;
        if (exec(dst.db, e.sql.toUtf8().constData()) != SQLITE_OK)
            out->notes << QStringLiteral("%1 %2 konnte nicht wieder angelegt werden (Meldung der Datenbank: %3)")
                              .arg(e.type == QLatin1String("index") ? QStringLiteral("Der Index") : QStringLiteral("Das Objekt"),
                                   e.name, dst.error());
    }
    if (!version.isEmpty())
        exec(dst.db, QStringLiteral("PRAGMA user_version = %1").arg(version.first().toLongLong()).toUtf8().constData());
    if (exec(dst.db, "COMMIT") != SQLITE_OK) {
        *error = Db::userMessage(dst.error());
        return false;
    }
    return true;
}

// VACUUM INTO a new file: the whole database in one pass, where the damage allows it.
bool rebuildByVacuum(sqlite3 *src, const QString &fresh) {
    Stmt st(src, QStringLiteral("VACUUM INTO ?1"));
    if (!st)
        return false;
    const QByteArray name = QFile::encodeName(fresh);
    sqlite3_bind_text(st.st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    return sqlite3_step(st.st) == SQLITE_DONE;
}

} // namespace

QString quickCheck(const QString &file) { return checkFile(file, "PRAGMA quick_check"); }

QString damagedCopyNote(const QString &damage) {
    return QStringLiteral("Achtung: Die Datenbank ist beschädigt, die Kopie enthält denselben Schaden. Bitte führen "
                          "Sie die Datenbankreparatur aus.\n") +
           damage;
}

QString rebuildReport(const RepairOutcome &r) {
    QStringList lines{QStringLiteral("Die Datenbank war beschädigt und wurde aus den lesbaren Daten neu aufgebaut.")};
    if (r.lost.isEmpty()) {
        lines << QStringLiteral("Alle Datensätze konnten gelesen werden.");
    } else {
        lines << QStringLiteral("Diese Datensätze konnten nicht gelesen werden und fehlen jetzt:");
        for (const LostRows &l : r.lost)
            lines << (l.rows >= 0 ? QStringLiteral("- Tabelle %1: %2 Datensätze").arg(l.table).arg(l.rows)
                                  : QStringLiteral("- Tabelle %1: eine unbekannte Zahl von Datensätzen").arg(l.table));
    }
    lines << r.notes;
    lines << QStringLiteral("Der alte Stand liegt in der Sicherungskopie %1.").arg(r.safetyCopy);
    if (!r.damage.isEmpty())
        lines << QString() << r.damage;
    return lines.join(u'\n');
}

bool copyDatabase(const QString &source, const QString &target, QString *error, QString *damage) {
    auto fail = [error](const QString &why) {
        *error = QStringLiteral("Kopieren fehlgeschlagen: ") + Db::userMessage(why);
        return false;
    };
    const QFileInfo src(source);
    if (!src.isFile())
        return fail(QStringLiteral("Die Datenbankdatei %1 wurde nicht gefunden.").arg(source));
    const QFileInfo dst(target);
    if (dst.exists() && dst.canonicalFilePath() == src.canonicalFilePath())
        return fail(QStringLiteral("Die Kopie kann nicht die Datenbankdatei selbst ersetzen."));
    if (dst.isDir())
        return fail(QStringLiteral("%1 ist ein Ordner.").arg(target));

    const QString tmp = target + QStringLiteral(".part");
    auto dropTmp = [&tmp] {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
    };
    dropTmp();
    if (damage)
        *damage = quickCheck(source);
    QString why;
    {
        Handle in, out;
        if (!openFile(in, source, SQLITE_OPEN_READONLY, &why))
            return fail(why);
        if (!Paths::createPrivateFile(tmp) || !openFile(out, tmp, SQLITE_OPEN_READWRITE, &why)) {
            if (why.isEmpty())
                why = QString::fromLocal8Bit(std::strerror(errno));
            dropTmp();
            *error = QStringLiteral("Kopieren fehlgeschlagen: %1 kann nicht geschrieben werden. (%2)").arg(target, why);
            return false;
        }
        sqlite3_backup *b = sqlite3_backup_init(out.db, "main", in.db, "main");
        int rc = SQLITE_ERROR;
        if (!b)
            why = out.error();
        // Other connections may write meanwhile; the copy restarts then and stays consistent.
        while (b && ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || isBusy(rc)))
            if (rc != SQLITE_OK)
                QThread::msleep(20);
        if (b)
            sqlite3_backup_finish(b);
        if (b && rc != SQLITE_DONE) {
            why = QString::fromUtf8(sqlite3_errstr(rc));
        } else if (b) {
            // the copy is a standalone file: no write-ahead log beside it
            QStringList mode;
            exec(out.db, "PRAGMA journal_mode=DELETE", &mode);
        }
    }
    if (!why.isEmpty()) {
        dropTmp();
        return fail(why);
    }
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        dropTmp();
        return fail(QStringLiteral("%1 kann nicht geschrieben werden.").arg(target));
    }
    return true;
}

QString safetyCopyName(const QString &folder, const QDateTime &now) {
    const QDir dir(folder);
    const QString stem = QStringLiteral("velmorep_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString name = dir.filePath(stem + QStringLiteral(".db"));
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = dir.filePath(stem + QStringLiteral("_%1.db").arg(n));
    return name;
}

RepairOutcome repair(const QString &databaseFile, const QString &safetyFolder, const QDateTime &now,
                     const std::function<void(const QString &)> &status, int lockWaitMs) {
    auto say = [&status](const char *text) {
        if (status)
            status(QString::fromUtf8(text));
    };
    RepairOutcome out;
    // Without a safety copy nothing is touched.
    const QString copy = safetyCopyName(safetyFolder, now);
    if (!copyDatabase(databaseFile, copy, &out.error)) {
        out.result = RepairResult::SafetyCopyFailed;
        return out;
    }
    out.safetyCopy = copy;
    say(kSafetyCopyMade);

    Handle h;
    if (!openFile(h, databaseFile, SQLITE_OPEN_READWRITE, &out.error)) {
        out.error = Db::userMessage(out.error);
        return out;
    }
    sqlite3_busy_timeout(h.db, lockWaitMs);
    // Leaving the write-ahead log succeeds only while no other connection has the file
    // open; the exclusive locking mode then keeps every other connection out until the
    // compaction is done.
    QStringList mode;
    int rc = exec(h.db, "PRAGMA journal_mode=DELETE", &mode);
    if (rc == SQLITE_OK && mode.value(0).compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        rc = SQLITE_BUSY;
    if (rc == SQLITE_OK)
        rc = exec(h.db, "PRAGMA locking_mode=EXCLUSIVE");
    if (rc == SQLITE_OK)
        rc = exec(h.db, "BEGIN EXCLUSIVE");
    if (rc == SQLITE_OK)
        rc = exec(h.db, "COMMIT");
    if (rc != SQLITE_OK) {
        out.error = Db::userMessage(h.error());
        out.result = isBusy(rc) ? RepairResult::OtherUsers : RepairResult::Failed;
        exec(h.db, "PRAGMA journal_mode=WAL");
        return out;
    }
    say(kExclusiveOk);

    QStringList check;
    rc = exec(h.db, "PRAGMA integrity_check", &check);
    if (rc == SQLITE_OK && check == QStringList{QStringLiteral("ok")}) {
        if (exec(h.db, "VACUUM") != SQLITE_OK)
            out.error = Db::userMessage(h.error());
        else
            out.result = RepairResult::Repaired;
        exec(h.db, "PRAGMA journal_mode=WAL");
        return out;
    }
    out.damage = findings(rc == SQLITE_OK ? check : QStringList{h.error()});

    // Damaged: what can be read goes into a new file beside it, which is checked before
    // it takes the file's place. The exclusive lock stays held until then.
    const QString fresh = databaseFile + QStringLiteral(".neu");
    auto freshFile = [&fresh] {
        removeWithJournal(fresh);
        return Paths::createPrivateFile(fresh);
    };
    QString why;
    bool built = freshFile() && rebuildByVacuum(h.db, fresh) && integrityOf(fresh).isEmpty();
    if (!built) {
        out.lost.clear();
        out.notes.clear();
        built = freshFile() && rebuildTableByTable(h.db, fresh, &out, &why);
        if (built) {
            why = integrityOf(fresh);
            built = why.isEmpty();
        } else if (why.isEmpty()) {
            why = QStringLiteral("Die neue Datei %1 kann nicht angelegt werden.").arg(fresh);
        }
    }
    if (!built) {
        removeWithJournal(fresh);
        out.lost.clear();
        out.error = why + QStringLiteral("\n") + out.damage;
        exec(h.db, "PRAGMA journal_mode=WAL");
        return out;
    }
    h.close();
    // the damaged file's journal belongs to it alone; the safety copy keeps its state
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(databaseFile + QLatin1String(suffix));
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(databaseFile).constData()) != 0) {
        removeWithJournal(fresh);
        out.error = QStringLiteral("Die neu aufgebaute Datenbank kann nicht an die Stelle von %1 treten. (%2)")
                        .arg(databaseFile, QString::fromLocal8Bit(std::strerror(errno)));
        return out;
    }
    Handle wal;
    if (openFile(wal, databaseFile, SQLITE_OPEN_READWRITE, &why))
        exec(wal.db, "PRAGMA journal_mode=WAL");
    out.rebuilt = true;
    out.result = RepairResult::Repaired;
    return out;
}

} // namespace DbMaintenance
