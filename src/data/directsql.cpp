#include "data/directsql.h"

#include "data/db.h"
#include "data/sqlitefunctions.h"

#include <QSqlDriver>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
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

// Pragmas that only read, also when given an argument (the table or index they describe).
bool readingPragma(const char *name) {
    static const QSet<QByteArray> reads{"table_info",       "table_xinfo",     "index_info",      "index_xinfo",
                                        "index_list",       "foreign_key_list", "foreign_key_check", "integrity_check",
                                        "quick_check",      "table_list"};
    return name && reads.contains(QByteArray(name).toLower());
}

// OPEN's connection changes no setting and reaches no other file.
int refuseChanges(void *, int action, const char *first, const char *second, const char *, const char *) {
    switch (action) {
    case SQLITE_PRAGMA:
        return second && !readingPragma(first) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

// OPEN's own connection: the same database, read-only.
QSqlDatabase openReadOnly(const QSqlDatabase &db, const QString &name) {
    if (!Db::isPostgres(db)) {
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(db.databaseName());
        conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (!conn.open())
            throw Db::Error(Db::errorMessage(conn.lastError()));
        Db::registerSqliteFunctions(conn);
        // the program's own setting, so that reading it shows what the program works with
        QSqlQuery(conn).exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        const QVariant v = conn.driver()->handle();
        sqlite3 *handle = v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0
                              ? *static_cast<sqlite3 *const *>(v.constData())
                              : nullptr;
        if (!handle)
            throw Db::Error(QStringLiteral("Die Datenbank kann nicht nur zum Lesen geöffnet werden."));
        sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_set_authorizer(handle, refuseChanges, nullptr);
        return conn;
    }
    QSqlDatabase conn = QSqlDatabase::cloneDatabase(db, name);
    if (!conn.open())
        throw Db::Error(Db::errorMessage(conn.lastError()));
    QSqlQuery ro(conn);
    if (!ro.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")))
        throw Db::Error(Db::errorMessage(ro.lastError()));
    return conn;
}

QString readOnlyMessage(const QSqlError &e) {
    const QString t = (e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText()).trimmed();
    const QString lower = t.toLower();
    if (lower.contains(QLatin1String("read-only transaction")) || lower.contains(QLatin1String("query_only")) ||
        lower.contains(QLatin1String("readonly database")) || lower.contains(QLatin1String("read only")) ||
        lower.contains(QLatin1String("not authorized")) || lower.contains(QLatin1String("authorization denied")) || lower.contains(QLatin1String("attached databases")))
        return QStringLiteral("OPEN liest nur; Änderungen an der Datenbank werden mit EXEC ausgeführt. "
                              "(Meldung der Datenbank: ") +
               t + u')';
    return Db::errorMessage(e);
}
} // namespace

Result open(const QSqlDatabase &db, const QString &sql) {
    requireOne(sql);
    const QString name = QStringLiteral("velmo_directsql_open");
    Result result;
    QString msg;
    try {
        const QSqlDatabase conn = openReadOnly(db, name);
        QSqlQuery q(conn);
        q.setForwardOnly(true);
        if (q.exec(sql)) {
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i)
                result.columns << rec.fieldName(i);
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < rec.count(); ++i)
                    row << q.value(i);
                result.rows << row;
            }
        } else {
            msg = readOnlyMessage(q.lastError());
        }
    } catch (const Db::Error &e) {
        msg = e.message();
    }
    Db::closeConnection(name);
    if (!msg.isEmpty())
        throw Db::Error(msg);
    return result;
}

void exec(const QSqlDatabase &db, const QString &sql) {
    requireOne(sql);
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Db::Error(Db::errorMessage(q.lastError()));
}

} // namespace DirectSql
