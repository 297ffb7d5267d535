#include "data/dbmaintenance.h"

#include "base/paths.h"
#include "data/db.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QProcess>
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

// What the long steps of the running repair ask whether to go on (set by repair()).
thread_local const std::function<bool()> *tKeepWaiting = nullptr;
thread_local bool tStopped = false;
QString g_recoveryProgram; // a test's stand-in for velmo-recover

// False once the one waiting for the repair has stopped it.
bool goOn() {
    if (!tStopped && tKeepWaiting && *tKeepWaiting && !(*tKeepWaiting)())
        tStopped = true;
    return !tStopped;
}

// SQLite's progress handler of the repair's connections: asks at the first call and then
// every 20 ms whether to go on; a stop interrupts the statement, which then changes nothing.
int progress(void *clock) {
    auto *since = static_cast<QElapsedTimer *>(clock);
    if (since->isValid() && since->elapsed() < 20)
        return 0;
    since->start();
    return goOn() ? 0 : 1;
}

void askWhileRunning(sqlite3 *db, QElapsedTimer *clock) {
    if (!tKeepWaiting || !*tKeepWaiting)
        return;
    clock->invalidate();
    sqlite3_progress_handler(db, 1000, progress, clock);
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
    QElapsedTimer clock;
    askWhileRunning(h.db, &clock);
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
    void bind(int i, const QString &v) {
        const QByteArray t = v.toUtf8();
        sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
};

// count(*) of one statement; -1 when the engine cannot read it to the end.
qint64 countOf(sqlite3 *db, const QString &sql) {
    Stmt st(db, sql);
    if (!st || sqlite3_step(st.st) != SQLITE_ROW)
        return -1;
    const qint64 n = sqlite3_column_int64(st.st, 0);
    return sqlite3_step(st.st) == SQLITE_DONE ? n : -1;
}

// The user tables of a database file.
QStringList tablesOf(sqlite3 *db) {
    QStringList names;
    Stmt st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                               "ESCAPE '\\' ORDER BY rowid"));
    while (st && sqlite3_step(st.st) == SQLITE_ROW)
        names << st.text(0);
    return names;
}

// The rows of each table of the damaged file, as far as they can be counted: by the
// table's own tree, and by each index that holds every row and can be read. Counts that
// disagree show a damaged tree; the largest count of an index stands then. The own tree
// of a `tangled` table reaches pages of another tree: its count says nothing.
QList<TableCount> countBefore(sqlite3 *db, const QHash<QString, qint64> &tangled) {
    QList<TableCount> counts;
    for (const QString &table : tablesOf(db)) {
        TableCount c{
            table,
            tangled.contains(table)
                ? -1
                : countOf(db, QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(quoted(table))),
            0};
        QList<qint64> byIndex;
        Stmt idx(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND "
                                    "(sql IS NULL OR sql NOT LIKE '% WHERE %')"));
        if (idx)
            idx.bind(1, table);
        while (idx && sqlite3_step(idx.st) == SQLITE_ROW) {
            const qint64 n =
                countOf(db, QStringLiteral("SELECT count(_rowid_) FROM %1 INDEXED BY %2").arg(quoted(table), quoted(idx.text(0))));
            if (n >= 0) // a damaged index counts nothing; count(*) alone would read the table
                byIndex << n;
        }
        const bool agree = std::all_of(byIndex.cbegin(), byIndex.cend(), [&c](qint64 n) { return n == c.before; });
        if (!agree || c.before < 0) {
            c.before = -1;
            for (qint64 n : std::as_const(byIndex))
                c.before = std::max(c.before, n);
        }
        counts << c;
    }
    return counts;
}

// At most this long for the recovery of one file.
constexpr int kRecoveryTimeoutMs = 30 * 60 * 1000;

// Runs SQLite's recovery (our helper program velmo-recover) on `damaged` into `fresh`;
// *said gets what it reports on stdout.
bool recoverInto(const QString &damaged, const QString &fresh, QString *error, QByteArray *said) {
    const QString tool =
        g_recoveryProgram.isEmpty() ? Paths::findHelperProgram(QStringLiteral("velmo-recover")) : g_recoveryProgram;
    if (tool.isEmpty()) {
        *error = QStringLiteral("Das Wiederherstellungsprogramm velmo-recover wurde nicht gefunden. Bitte installieren "
                                "Sie VelmoPersonal vollständig.");
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(tool, {damaged, fresh});
    if (!p.waitForStarted(30000)) {
        *error = QStringLiteral("Das Wiederherstellungsprogramm kann nicht gestartet werden. (%1)").arg(p.errorString());
        return false;
    }
    // The window goes on repainting meanwhile and can stop the recovery.
    const QDeadlineTimer deadline(kRecoveryTimeoutMs);
    while (p.state() != QProcess::NotRunning && !p.waitForFinished(20)) {
        const bool stopped = !goOn();
        if (!stopped && !deadline.hasExpired())
            continue;
        p.kill();
        p.waitForFinished();
        *error = stopped ? QString::fromUtf8(kRepairStopped)
                         : QStringLiteral("Die Wiederherstellung wurde nach %1 Minuten abgebrochen.")
                               .arg(kRecoveryTimeoutMs / 60000);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString said = QString::fromUtf8(p.readAllStandardError().left(2000)).trimmed();
        *error = QStringLiteral("Die Wiederherstellung ist fehlgeschlagen.") +
                 (said.isEmpty() ? QString() : QStringLiteral(" (Meldung: %1)").arg(said));
        return false;
    }
    *said = p.readAllStandardOutput().left(1 << 20);
    return true;
}

// What the recovery reports per table, lines "<what><TAB>rows<TAB>table name in hex":
// the rows of each table named with `what`.
QHash<QString, qint64> reportedRows(const QByteArray &said, const QByteArray &what) {
    QHash<QString, qint64> rows;
    for (const QByteArray &line : said.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        bool ok = false;
        const qint64 n = f.value(1).toLongLong(&ok);
        if (f.size() == 3 && f.at(0) == what && ok && n > 0)
            rows[QString::fromUtf8(QByteArray::fromHex(f.at(2)))] += n;
    }
    return rows;
}

// Rebuilds the damaged file (its copy `damaged`, made under the lock) into `fresh` and
// counts the rows of each table before and after.
bool rebuild(sqlite3 *locked, const QString &damaged, const QString &fresh, RepairOutcome *out, QString *error) {
    QByteArray said;
    if (!recoverInto(damaged, fresh, error, &said))
        return false;
    out->tables = countBefore(locked, reportedRows(said, "tangled"));
    const QHash<QString, qint64> shortened = reportedRows(said, "shortened");
    Handle dst;
    if (!openFile(dst, fresh, SQLITE_OPEN_READWRITE, error))
        return false;
    const QStringList recovered = tablesOf(dst.db);
    QStringList known;
    for (TableCount &t : out->tables) {
        known << t.table;
        t.after = recovered.contains(t.table) ? std::max<qint64>(0, countOf(dst.db, QStringLiteral("SELECT count(*) FROM %1").arg(quoted(t.table)))) : 0;
        t.shortened = std::min(t.after, shortened.value(t.table));
    }
    for (const QString &name : recovered) {
        if (known.contains(name))
            continue;
        const qint64 n = std::max<qint64>(0, countOf(dst.db, QStringLiteral("SELECT count(*) FROM %1").arg(quoted(name))));
        if (name.startsWith(QLatin1String("lost_and_found"))) {
            out->lostAndFound = name;
            out->lostRows = n;
        } else {
            // the damaged schema did not show this table, the recovery found it
            out->tables.append({name, -1, n});
        }
    }
    // a lost-and-found table that holds nothing is no use to anyone
    if (!out->lostAndFound.isEmpty() && out->lostRows == 0) {
        exec(dst.db, QStringLiteral("DROP TABLE %1").arg(quoted(out->lostAndFound)).toUtf8().constData());
        out->lostAndFound.clear();
    }
    return true;
}

// Whether a table lacks rows or could not be counted, or rows could not be placed.
bool rowsLacking(const RepairOutcome &r) {
    return r.lostRows > 0 ||
           std::any_of(r.tables.cbegin(), r.tables.cend(), [](const TableCount &t) { return t.before < 0 || t.after < t.before; });
}

bool rowsShortened(const RepairOutcome &r) {
    return std::any_of(r.tables.cbegin(), r.tables.cend(),
                       [](const TableCount &t) { return t.shortened > 0; });
}

// Whether rows are missing from their tables or came back incomplete.
bool rowsMissing(const RepairOutcome &r) {
    return rowsLacking(r) || rowsShortened(r);
}

// A plain copy of the file, for the recovery to read while the lock keeps others out.
bool copyFile(const QString &from, const QString &to, QString *error) {
    QFile::remove(to);
    if (!Paths::createPrivateFile(to)) {
        *error = QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(to);
        return false;
    }
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("Die Datei %1 kann nicht kopiert werden.").arg(from);
        return false;
    }
    QByteArray buf;
    while (!(buf = in.read(1 << 20)).isEmpty() && goOn())
        if (out.write(buf) != buf.size()) {
            *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(to);
            return false;
        }
    if (!goOn()) {
        *error = QString::fromUtf8(kRepairStopped);
        return false;
    }
    return out.flush();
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
        if (t.before >= 0 && t.before == t.after && t.shortened == 0) {
            ++whole;
            continue;
        }
        QString line = QStringLiteral("- Tabelle %1: vorher %2, jetzt %3 Datensätze")
                           .arg(t.table, t.before >= 0 ? de.toString(t.before) : QStringLiteral("unbekannt"),
                                de.toString(t.after));
        if (t.shortened > 0)
            line += (t.shortened == 1
                         ? QStringLiteral(", davon 1 Datensatz gekürzt")
                         : QStringLiteral(", davon %1 Datensätze gekürzt").arg(de.toString(t.shortened))) +
                    QStringLiteral(" (ein langer Text war nicht vollständig lesbar)");
        changed << line;
    }
    if (rowsLacking(r))
        lines << QStringLiteral("Nicht alle Datensätze konnten in ihre Tabelle zurückgeholt werden.");
    else if (rowsShortened(r))
        lines << QStringLiteral("Alle Datensätze sind wieder in ihrer Tabelle, aber nicht alle vollständig.");
    else
        lines << QStringLiteral("Alle Datensätze konnten gelesen werden.");
    lines << changed;
    if (!changed.isEmpty() && whole > 0)
        lines << QStringLiteral("Die übrigen %1 Tabellen sind vollständig.").arg(whole);
    if (r.lostRows > 0)
        lines << QStringLiteral("%1 Datensätze konnten keiner Tabelle zugeordnet werden; sie stehen in der Tabelle %2.")
                     .arg(de.toString(r.lostRows), r.lostAndFound);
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
        while (b && ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || isBusy(rc)) && goOn())
            if (rc != SQLITE_OK)
                QThread::msleep(20);
        if (!goOn())
            rc = SQLITE_INTERRUPT;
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
                     const std::function<bool(const QString &)> &confirm, const std::function<bool()> &keepWaiting) {
    auto say = [&status](const char *text) {
        if (status)
            status(QString::fromUtf8(text));
    };
    struct Asking {
        explicit Asking(const std::function<bool()> *f) {
            tKeepWaiting = f;
            tStopped = false;
        }
        ~Asking() {
            tKeepWaiting = nullptr;
            tStopped = false; // a later copy or check runs to its end
        }
    } asking(&keepWaiting);
    RepairOutcome out;
    auto stopped = [&out] {
        out.result = RepairResult::Stopped;
        out.error = QString::fromUtf8(kRepairStopped);
        out.tables.clear();
        return out;
    };
    // Without a safety copy nothing is touched.
    const QString copy = safetyCopyName(safetyFolder, now);
    if (!copyDatabase(databaseFile, copy, &out.error)) {
        if (tStopped) {
            QFile::remove(copy);
            return stopped();
        }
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
    QElapsedTimer clock;
    askWhileRunning(h.db, &clock);
    // back to the shared mode; nothing may interrupt that
    auto shared = [&h] {
        sqlite3_progress_handler(h.db, 0, nullptr, nullptr);
        exec(h.db, "PRAGMA journal_mode=WAL");
    };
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
        shared();
        return tStopped ? stopped() : out;
    }
    say(kExclusiveOk);

    QStringList check;
    rc = exec(h.db, "PRAGMA integrity_check", &check);
    if (tStopped) {
        shared();
        return stopped();
    }
    if (rc == SQLITE_OK && check == QStringList{QStringLiteral("ok")}) {
        if (exec(h.db, "VACUUM") != SQLITE_OK)
            out.error = Db::userMessage(h.error());
        else
            out.result = RepairResult::Repaired;
        shared();
        // a compaction that was stopped left the file as it was
        return tStopped && out.result != RepairResult::Repaired ? stopped() : out;
    }
    out.damage = findings(rc == SQLITE_OK ? check : QStringList{h.error()});

    // Damaged: SQLite's recovery reads a copy made under the lock into a new file beside
    // it, which is checked before it takes the file's place. The lock stays held until then.
    const QString fresh = databaseFile + QStringLiteral(".neu");
    const QString damaged = databaseFile + QStringLiteral(".defekt");
    auto dropWork = [&] {
        removeWithJournal(fresh);
        removeWithJournal(damaged);
    };
    dropWork(); // what an interrupted repair left
    QString why;
    bool built = Paths::createPrivateFile(fresh) && copyFile(databaseFile, damaged, &why) &&
                 rebuild(h.db, damaged, fresh, &out, &why);
    if (built) {
        why = integrityOf(fresh);
        built = why.isEmpty();
    } else if (why.isEmpty()) {
        why = QStringLiteral("Die neue Datei %1 kann nicht angelegt werden.").arg(fresh);
    }
    removeWithJournal(damaged);
    built = built && !tStopped;
    // Rows missing from their tables: the user decides whether the rebuilt file takes the
    // place of the damaged one.
    if (built && rowsMissing(out) &&
        !(confirm && confirm(rebuildReport(out) + QStringLiteral("\n\n") + QString::fromUtf8(kReplaceQuestion)))) {
        built = false;
        why = QStringLiteral("Die Datenbank wurde nicht ersetzt, weil nicht alle Datensätze in ihre Tabelle "
                             "zurückgeholt werden konnten.");
    }
    if (!built) {
        dropWork();
        out.tables.clear();
        out.error = why + QStringLiteral("\n") + out.damage;
        shared();
        return tStopped ? stopped() : out;
    }
    sqlite3_progress_handler(h.db, 0, nullptr, nullptr);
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

void Test::setRecoveryProgram(const QString &program) { g_recoveryProgram = program; }

} // namespace DbMaintenance
