#include "data/dbmaintenance.h"

#include "base/paths.h"
#include "data/db.h"
#include "data/sqlitepages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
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
    QString text(int col) const { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col))); }
};

void bindValue(sqlite3_stmt *st, int i, const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::LongLong:
        sqlite3_bind_int64(st, i, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(st, i, v.toDouble());
        break;
    case QMetaType::QString: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_null(st, i);
    }
}

// Rebuilds the schema of `src` into the empty file `fresh` and every row that can be read
// from the file's pages (a damaged interior page hides no row below it); indexes, views
// and triggers are made after the rows. False with *error when even the schema cannot be
// read or a table cannot be made.
bool rebuildFromPages(sqlite3 *src, const QString &srcFile, const QString &fresh, RepairOutcome *out,
                      QString *error) {
    Handle dst;
    if (!openFile(dst, fresh, SQLITE_OPEN_READWRITE, error))
        return false;
    struct Entry {
        QString type, name, table, sql;
        quint32 root = 0;
    };
    QList<Entry> schema;
    {
        Stmt st(src, QStringLiteral("SELECT type, name, tbl_name, sql, rootpage FROM sqlite_master WHERE sql IS NOT "
                                    "NULL AND (name NOT LIKE 'sqlite\\_%' ESCAPE '\\' OR name = 'sqlite_sequence') "
                                    "ORDER BY rowid"));
        int rc = SQLITE_ERROR;
        if (st)
            while ((rc = sqlite3_step(st.st)) == SQLITE_ROW)
                schema.append({st.text(0), st.text(1), st.text(2), st.text(3), quint32(sqlite3_column_int64(st.st, 4))});
        if (rc != SQLITE_DONE) {
            *error = Db::userMessage(QString::fromUtf8(sqlite3_errmsg(src)));
            return false;
        }
    }
    QStringList version;
    exec(src, "PRAGMA user_version", &version);
    exec(dst.db, "BEGIN");
    QList<SqlitePages::TableSchema> tables;
    QList<QStringList> columnNames;
    QList<SqlitePages::IndexSchema> indexes;
    for (const Entry &e : std::as_const(schema)) {
        if (e.type == QLatin1String("index")) {
            indexes.append({e.table, e.root, e.sql.contains(QLatin1String(" WHERE "), Qt::CaseInsensitive)});
            continue;
        }
        if (e.type != QLatin1String("table") || e.root == 0)
            continue;
        if (e.name != QLatin1String("sqlite_sequence") && exec(dst.db, e.sql.toUtf8().constData()) != SQLITE_OK) {
            *error = Db::userMessage(dst.error());
            return false;
        }
        SqlitePages::TableSchema t{e.name, e.root, 0, -1};
        QStringList names;
        int keys = 0, integerKey = -1;
        Stmt info(src, QStringLiteral("SELECT name, upper(type), pk FROM pragma_table_info(?1)"));
        const QByteArray n = e.name.toUtf8();
        sqlite3_bind_text(info.st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        while (info && sqlite3_step(info.st) == SQLITE_ROW) {
            if (sqlite3_column_int(info.st, 2) > 0) {
                ++keys;
                if (info.text(1) == QLatin1String("INTEGER"))
                    integerKey = int(names.size());
            }
            names << info.text(0);
        }
        t.columns = int(names.size());
        // a single INTEGER PRIMARY KEY is the rowid itself; WITHOUT ROWID tables keep none
        if (keys == 1 && !e.sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive))
            t.rowidColumn = integerKey;
        tables << t;
        columnNames << names;
    }
    QList<qint64> after(tables.size(), 0);
    QHash<quint64, sqlite3_stmt *> inserts; // per table and number of stored values
    auto sink = [&](int t, const SqlitePages::Row &row) {
        const int k = int(row.values.size());
        if (k > columnNames.at(t).size())
            return;
        sqlite3_stmt *&ins = inserts[(quint64(t) << 32) | quint32(k)];
        const bool keyed = tables.at(t).rowidColumn >= 0;
        if (!ins) {
            QStringList cols = keyed ? QStringList() : QStringList{QStringLiteral("rowid")}, marks;
            for (int i = 0; i < k; ++i)
                cols << quoted(columnNames.at(t).at(i));
            for (int i = 0; i < cols.size(); ++i)
                marks << QStringLiteral("?");
            sqlite3_prepare_v2(dst.db,
                               QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(tables.at(t).name), cols.join(u','), marks.join(u','))
                                   .toUtf8()
                                   .constData(),
                               -1, &ins, nullptr);
            if (!ins)
                return;
        }
        int at = 1;
        if (!keyed)
            sqlite3_bind_int64(ins, at++, row.rowid);
        for (int i = 0; i < k; ++i)
            bindValue(ins, at++, i == tables.at(t).rowidColumn ? QVariant(row.rowid) : row.values.at(i));
        if (sqlite3_step(ins) == SQLITE_DONE)
            ++after[t];
        sqlite3_reset(ins);
        sqlite3_clear_bindings(ins);
    };
    QList<SqlitePages::TableStats> stats;
    const bool read = SqlitePages::readTables(srcFile, tables, indexes, sink, &stats, error);
    for (sqlite3_stmt *st : std::as_const(inserts))
        sqlite3_finalize(st);
    if (!read)
        return false;
    for (int t = 0; t < tables.size(); ++t) {
        const SqlitePages::TableStats &s = stats.at(t);
        if (tables.at(t).name != QLatin1String("sqlite_sequence"))
            out->tables.append({tables.at(t).name, s.before, after.at(t), s.damagedPages, s.pageCapacity});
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

// Whether a table lacks more rows than its damaged pages can have held, or a damaged
// table whose size is unknown came back empty.
bool lostMoreThanDamaged(const RepairOutcome &r) {
    for (const TableCount &t : r.tables) {
        if (t.before >= 0 ? t.before - t.after > qint64(t.damagedPages) * t.pageCapacity
                          : t.damagedPages > 0 && t.after == 0)
            return true;
    }
    return false;
}

} // namespace

QString quickCheck(const QString &file) { return checkFile(file, "PRAGMA quick_check"); }

QString copyDoneMessage(const QString &source, const QString &target) {
    const QFileInfo t(target);
    return QStringLiteral("Die Datei wurde wie folgt kopiert: ") + target +
           QStringLiteral("\n\nOrdner: %1\nDatei: %2\n\nZum Wiederherstellen beenden Sie das Programm und kopieren "
                          "die Datei an die Stelle von %3, oder Sie wählen sie in den Netzwerkeinstellungen unter "
                          "\"Lokation der Datenbank\".")
               .arg(QDir::toNativeSeparators(t.absolutePath()), t.fileName(), QDir::toNativeSeparators(source));
}

QString damagedCopyNote(const QString &damage) {
    return QStringLiteral("Achtung: Die Datenbank ist beschädigt, die Kopie enthält denselben Schaden. Bitte führen "
                          "Sie die Datenbankreparatur aus.\n") +
           damage;
}

QString rebuildReport(const RepairOutcome &r) {
    QStringList lines{QStringLiteral("Die Datenbank war beschädigt und wurde aus den lesbaren Daten neu aufgebaut.")};
    QStringList changed;
    int whole = 0;
    const QLocale de(QLocale::German, QLocale::Germany);
    for (const TableCount &t : r.tables) {
        if (t.damagedPages == 0 && t.before == t.after) {
            ++whole;
            continue;
        }
        changed << QStringLiteral("- Tabelle %1: vorher %2, jetzt %3 Datensätze")
                       .arg(t.table, t.before >= 0 ? de.toString(t.before) : QStringLiteral("unbekannt"),
                            de.toString(t.after));
    }
    if (std::all_of(r.tables.cbegin(), r.tables.cend(), [](const TableCount &t) { return t.before == t.after; }))
        lines << QStringLiteral("Alle Datensätze konnten gelesen werden.");
    else
        lines << QStringLiteral("Nicht alle Datensätze konnten gelesen werden.");
    lines << changed;
    if (!changed.isEmpty() && whole > 0)
        lines << QStringLiteral("Die übrigen %1 Tabellen sind vollständig.").arg(whole);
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
                     const std::function<void(const QString &)> &status, int lockWaitMs,
                     const std::function<bool(const QString &)> &confirm) {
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
    bool built = freshFile() && rebuildFromPages(h.db, databaseFile, fresh, &out, &why);
    if (built) {
        why = integrityOf(fresh);
        built = why.isEmpty();
    } else if (why.isEmpty()) {
        why = QStringLiteral("Die neue Datei %1 kann nicht angelegt werden.").arg(fresh);
    }
    // More rows missing than the damaged pages can have held: the user decides whether
    // the rebuilt file takes the place of the damaged one.
    if (built && lostMoreThanDamaged(out) &&
        !(confirm && confirm(rebuildReport(out) + QStringLiteral("\n\n") + QString::fromUtf8(kReplaceQuestion)))) {
        built = false;
        why = QStringLiteral("Die Datenbank wurde nicht ersetzt, weil mehr Datensätze fehlen würden, als die "
                             "beschädigten Seiten enthalten konnten.");
    }
    if (!built) {
        removeWithJournal(fresh);
        out.tables.clear();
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
