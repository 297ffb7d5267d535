#include "data/dbmaintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>

namespace DbMaintenance {
namespace {

struct Handle {
    sqlite3 *db = nullptr;
    ~Handle() {
        if (db)
            sqlite3_close_v2(db);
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

} // namespace

bool copyDatabase(const QString &source, const QString &target, QString *error) {
    auto fail = [error](const QString &why) {
        *error = QStringLiteral("Kopieren fehlgeschlagen: ") + why;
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
    QString why;
    {
        Handle in, out;
        if (!openFile(in, source, SQLITE_OPEN_READONLY, &why))
            return fail(why);
        if (!openFile(out, tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &why)) {
            dropTmp();
            return fail(QStringLiteral("%1 kann nicht geschrieben werden (%2).").arg(target, why));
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
    if (!openFile(h, databaseFile, SQLITE_OPEN_READWRITE, &out.error))
        return out;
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
        out.error = h.error();
        out.result = isBusy(rc) ? RepairResult::OtherUsers : RepairResult::Failed;
        exec(h.db, "PRAGMA journal_mode=WAL");
        return out;
    }
    say(kExclusiveOk);

    QStringList check;
    rc = exec(h.db, "PRAGMA integrity_check", &check);
    if (rc != SQLITE_OK) {
        out.error = h.error();
    } else if (check != QStringList{QStringLiteral("ok")}) {
        out.error = check.mid(0, 10).join(QLatin1Char('\n'));
    } else if (exec(h.db, "VACUUM") != SQLITE_OK) {
        out.error = h.error();
    } else {
        out.result = RepairResult::Repaired;
    }
    exec(h.db, "PRAGMA journal_mode=WAL");
    return out;
}

} // namespace DbMaintenance
