#include "data/directsql.h"

#include "data/db.h"

#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

namespace DirectSql {

bool isSingleStatement(const QString &sql) {
    const qsizetype n = sql.size();
    bool ended = false; // a ";" was seen: only blanks and comments may follow
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c.isSpace())
            continue;
        if (c == u'-' && next == u'-') {
            while (i < n && sql.at(i) != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && next == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
            continue;
        }
        if (ended)
            return false;
        if (c == u';') {
            ended = true;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // a quote ends at its closing mark; a doubled mark stays inside, and in
            // PostgreSQL's E'...' a backslash escapes the next character
            const QChar close = c == u'[' ? u']' : c;
            const bool backslash = c == u'\'' && i > 0 && (sql.at(i - 1) == u'E' || sql.at(i - 1) == u'e');
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return false;
                if (backslash && sql.at(j) == u'\\') {
                    ++j;
                    continue;
                }
                if (sql.at(j) == close) {
                    if (close != u']' && j + 1 < n && sql.at(j + 1) == close) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            i = j;
            continue;
        }
        if (c == u'$' && (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == u'_'))) {
            // PostgreSQL's dollar quote: $tag$ ... $tag$ (a "$1" parameter is no quote)
            qsizetype j = i + 1;
            while (j < n && (sql.at(j).isLetter() || sql.at(j) == u'_' || (j > i + 1 && sql.at(j).isDigit())))
                ++j;
            if (j < n && sql.at(j) == u'$') {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype end = sql.indexOf(tag, j + 1);
                if (end < 0)
                    return false;
                i = end + tag.size() - 1;
            }
            continue;
        }
    }
    return true;
}

namespace {
void requireOne(const QString &sql) {
    if (sql.trimmed().isEmpty())
        throw Db::Error(QStringLiteral("Bitte geben Sie eine Anweisung ein."));
    if (!isSingleStatement(sql))
        throw Db::Error(QStringLiteral("Es kann nur eine Anweisung auf einmal ausgeführt werden. Bitte trennen "
                                       "Sie die Anweisungen und führen Sie sie einzeln aus."));
}

// A "BEGIN" or "SAVEPOINT" run through OPEN must not leave the shared connection in a
// transaction that the program's own writes would then wait in.
void endOpenTransaction(QSqlDatabase &conn) {
    const QVariant v = conn.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(v.constData());
    if (handle && !sqlite3_get_autocommit(handle)) {
        QSqlQuery end(conn);
        end.exec(QStringLiteral("ROLLBACK"));
    }
}

QString readOnlyMessage(const QSqlError &e) {
    const QString t = (e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText()).trimmed();
    const QString lower = t.toLower();
    if (lower.contains(QLatin1String("read-only transaction")) || lower.contains(QLatin1String("query_only")) ||
        lower.contains(QLatin1String("readonly database")) || lower.contains(QLatin1String("read only")))
        return QStringLiteral("OPEN liest nur; Änderungen an der Datenbank werden mit EXEC ausgeführt. "
                              "(Meldung der Datenbank: ") +
               t + u')';
    return Db::errorMessage(e);
}
} // namespace

QSqlQuery open(const QSqlDatabase &db, const QString &sql) {
    requireOne(sql);
    QSqlDatabase conn = db;
    const bool pg = Db::isPostgres(db);
    if (pg) {
        if (!conn.transaction())
            throw Db::Error(Db::errorMessage(conn.lastError()));
        QSqlQuery ro(conn);
        if (!ro.exec(QStringLiteral("SET TRANSACTION READ ONLY"))) {
            const QString msg = Db::errorMessage(ro.lastError());
            conn.rollback();
            throw Db::Error(msg);
        }
    } else {
        Db::run(conn, QStringLiteral("PRAGMA query_only = ON"));
    }
    QSqlQuery q(conn);
    const bool ok = q.exec(sql);
    QString msg;
    if (ok) {
        // every row is read while nothing can change, then the statement is done
        while (q.next()) {
        }
        q.seek(QSql::BeforeFirstRow);
    } else {
        msg = readOnlyMessage(q.lastError());
    }
    if (pg) {
        conn.rollback();
    } else {
        endOpenTransaction(conn);
        QSqlQuery off(conn);
        off.exec(QStringLiteral("PRAGMA query_only = OFF"));
    }
    if (!ok)
        throw Db::Error(msg);
    return q;
}

void exec(const QSqlDatabase &db, const QString &sql) {
    requireOne(sql);
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Db::Error(Db::errorMessage(q.lastError()));
}

} // namespace DirectSql
