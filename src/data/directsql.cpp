#include "data/directsql.h"

#include "data/db.h"
#include "data/sqlitefunctions.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QMutex>
#include <QSqlDriver>
#include <QThread>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>
#include <sqlite3.h>

namespace DirectSql {

namespace {
// The tokens of a statement as the engine reads it: words (in upper case), ";" and
// anything else (a quote, a number, a mark); blanks and comments are skipped. False when
// a quote or a comment is left open.
struct Token {
    enum Kind { Word, Name, Semicolon, Other } kind;
    QString word; // a word, or the text of a quoted name, in upper case
};

bool tokens(const QString &sql, const std::function<bool(const Token &)> &take) {
    const qsizetype n = sql.size();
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
        if (c == u';') {
            if (!take({Token::Semicolon, {}}))
                return true;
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
            const QString text = sql.mid(i + 1, j - i - 1);
            i = j;
            const bool name = c == u'"' || c == u'`' || c == u'[';
            if (!take(name ? Token{Token::Name, QString(text).replace(QString(2, close), QString(close)).toUpper()}
                           : Token{Token::Other, {}}))
                return true;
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
            if (!take({Token::Other, {}}))
                return true;
            continue;
        }
        if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_' || sql.at(j) == u'$'))
                ++j;
            const QString word = sql.mid(i, j - i).toUpper();
            i = j - 1;
            if (!take({Token::Word, word}))
                return true;
            continue;
        }
        if (c.isDigit())
            while (i + 1 < n && (sql.at(i + 1).isLetterOrNumber() || sql.at(i + 1) == u'.'))
                ++i;
        if (!take({Token::Other, {}}))
            return true;
    }
    return true;
}

// The first `limit` words of a statement.
QStringList wordsOf(const QString &sql, int limit) {
    QStringList words;
    tokens(sql, [&](const Token &t) {
        if (t.kind == Token::Word)
            words << t.word;
        return words.size() < limit;
    });
    return words;
}
} // namespace

bool isSingleStatement(const QString &sql) {
    bool ended = false, one = true; // after the ";" only blanks and comments may follow
    // a trigger's body holds statements of its own between BEGIN and its END (CASE ... END inside)
    QStringList lead;
    int body = 0;
    const bool closed = tokens(sql, [&](const Token &t) {
        if (ended) {
            one = false;
            return false;
        }
        if (t.kind == Token::Semicolon) {
            ended = body == 0;
            return true;
        }
        if (t.kind != Token::Word)
            return true;
        if (lead.size() < 3)
            lead << t.word;
        const bool trigger = lead.value(0) == QLatin1String("CREATE") && lead.contains(QLatin1String("TRIGGER"));
        if (trigger && (t.word == QLatin1String("BEGIN") || (body > 0 && t.word == QLatin1String("CASE"))))
            ++body;
        else if (body > 0 && t.word == QLatin1String("END"))
            --body;
        return true;
    });
    return closed && one;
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

QString readOnlyMessage(const QSqlError &e) {
    const QString t = (e.databaseText().trimmed().isEmpty() ? e.text() : e.databaseText()).trimmed();
    const QString lower = t.toLower();
    if (lower.contains(QLatin1String("read-only transaction")) || lower.contains(QLatin1String("query_only")) ||
        lower.contains(QLatin1String("readonly database")) || lower.contains(QLatin1String("read only")) ||
        lower.contains(QLatin1String("not authorized")) || lower.contains(QLatin1String("authorization denied")) || lower.contains(QLatin1String("attached databases")) ||
        lower.contains(QLatin1String("data-modifying")))
        return QStringLiteral("OPEN liest nur; Änderungen an der Datenbank werden mit EXEC ausgeführt. "
                              "(Meldung der Datenbank: ") +
               t + u')';
    return Db::errorMessage(e);
}

// A superuser's session can take its own role back inside a query (set_config) and run
// SQL text that a query builds; in such a session OPEN refuses these names.
bool leavesTheRole(const QString &sql) {
    static const QSet<QString> names{QStringLiteral("SET_CONFIG"),         QStringLiteral("QUERY_TO_XML"),
                                     QStringLiteral("QUERY_TO_XMLSCHEMA"), QStringLiteral("QUERY_TO_XML_AND_XMLSCHEMA"),
                                     QStringLiteral("CURSOR_TO_XML"),      QStringLiteral("CURSOR_TO_XMLSCHEMA"),
                                     QStringLiteral("TS_STAT"),            QStringLiteral("TS_REWRITE")};
    // a name written with Unicode escapes could be any of them
    bool found = sql.contains(QLatin1String("U&\""), Qt::CaseInsensitive);
    tokens(sql, [&](const Token &t) {
        found = found || ((t.kind == Token::Word || t.kind == Token::Name) && names.contains(t.word));
        return !found;
    });
    return found;
}

sqlite3 *sqliteHandle(const QSqlDatabase &conn) {
    const QVariant v = conn.driver()->handle();
    return v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(v.constData())
                                                                  : nullptr;
}

// What the calling thread and the thread of the query share.
struct Run {
    QMutex mutex;
    sqlite3 *sqlite = nullptr; // while the query's SQLite connection is open
    qint64 backend = 0;        // the PostgreSQL server process of the query's session
    bool stopped = false;
    Result result;
    QString error;
};

// The settings of the shared connection, to open OPEN's own with.
struct Target {
    QString driver, database, host, user, password, options;
    int port = -1;
    bool sqlite = true;
};

const char *const kConnection = "velmo_directsql_open";

// The role under which a superuser's OPEN reads: every table, but no file or program of
// the server.
const char *const kReadRole = "pg_read_all_data";

// Opens the read-only connection: SQLite opened read-only, no attaching, no pragma that
// changes a setting; PostgreSQL a read-only session with a bound on each statement, and
// for a superuser's session *readRole set: its query reads under that role.
// Empty when it is open, else the message.
QString openReadOnly(QSqlDatabase &conn, const Target &target, const QString &sql, Run *run, bool *readRole) {
    conn.setDatabaseName(target.database);
    if (target.sqlite) {
        conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        conn.setHostName(target.host);
        conn.setPort(target.port);
        conn.setUserName(target.user);
        conn.setPassword(target.password);
        conn.setConnectOptions(target.options);
    }
    if (!conn.open())
        return Db::errorMessage(conn.lastError());
    if (target.sqlite) {
        sqlite3 *handle = sqliteHandle(conn);
        if (!handle)
            return QStringLiteral("Die Datenbank kann nicht nur zum Lesen geöffnet werden.");
        Db::registerSqliteFunctions(conn);
        // the program's own setting, so that reading it shows what the program works with
        QSqlQuery(conn).exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_set_authorizer(handle, refuseChanges, nullptr);
        QMutexLocker lock(&run->mutex);
        run->sqlite = handle;
        return {};
    }
    QSqlQuery setup(conn);
    if (!setup.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")) ||
        !setup.exec(QStringLiteral("SET statement_timeout = %1").arg(kOpenTimeoutMs)) ||
        !setup.exec(QStringLiteral("SELECT pg_backend_pid(), current_setting('is_superuser') = 'on', "
                                   "current_setting('server_version_num')::integer")) ||
        !setup.next())
        return Db::errorMessage(setup.lastError());
    *readRole = setup.value(1).toBool();
    // the role that reads all data without the server's files came with PostgreSQL 14
    if (*readRole && setup.value(2).toInt() < 140000)
        return QStringLiteral("Mit einer Anmeldung mit Superuser-Rechten führt OPEN Abfragen erst ab PostgreSQL 14 "
                              "aus, da sie sonst Dateien und Programme des Servers erreichen. Bitte melden Sie sich "
                              "mit der Rolle an, der die Datenbank gehört, ohne Superuser-Rechte.");
    if (*readRole && leavesTheRole(sql))
        return QStringLiteral("Mit einer Anmeldung mit Superuser-Rechten nimmt OPEN keine Abfrage an, die die Rolle "
                              "wechselt oder Abfragetext ausführt (set_config, query_to_xml, ts_stat …). Bitte melden "
                              "Sie sich mit der Rolle an, der die Datenbank gehört, ohne Superuser-Rechte.");
    QMutexLocker lock(&run->mutex);
    run->backend = setup.value(0).toLongLong();
    return {};
}

// Runs on the query's thread: opens the connection, reads at most kMaxRows + 1 rows,
// closes the connection again.
void runQuery(const Target &target, const QString &sql, Run *run) {
    {
        QSqlDatabase conn = QSqlDatabase::addDatabase(target.driver, QLatin1String(kConnection));
        bool readRole = false;
        QString error = openReadOnly(conn, target, sql, run, &readRole);
        bool stopped = false;
        {
            QMutexLocker lock(&run->mutex);
            stopped = run->stopped;
        }
        if (error.isEmpty() && !stopped) {
            // PostgreSQL sends a result whole: a cursor hands over only the rows shown
            const QString first = wordsOf(sql, 1).value(0);
            const bool cursor = !target.sqlite && first != QLatin1String("SHOW") && first != QLatin1String("EXPLAIN");
            QString text = sql.trimmed();
            while (text.endsWith(u';'))
                text.chop(1);
            QSqlQuery q(conn);
            q.setForwardOnly(true);
            bool ok = true;
            if (!target.sqlite) {
                ok = q.exec(QStringLiteral("BEGIN"));
                if (ok && readRole)
                    ok = q.exec(QStringLiteral("SET LOCAL ROLE ") + QLatin1String(kReadRole));
            }
            ok = ok && (cursor ? q.exec(QStringLiteral("DECLARE velmo_open NO SCROLL CURSOR FOR ") + text + u'\n') &&
                                     q.exec(QStringLiteral("FETCH FORWARD %1 FROM velmo_open").arg(kMaxRows + 1))
                               : q.exec(sql));
            if (ok) {
                const QSqlRecord rec = q.record();
                for (int i = 0; i < rec.count(); ++i)
                    run->result.columns << rec.fieldName(i);
                while (q.next()) {
                    if (run->result.rows.size() == kMaxRows) {
                        run->result.truncated = true;
                        break;
                    }
                    QVariantList row;
                    for (int i = 0; i < rec.count(); ++i)
                        row << q.value(i);
                    run->result.rows << row;
                }
            }
            if (q.lastError().type() != QSqlError::NoError)
                error = readOnlyMessage(q.lastError());
        }
        run->error = error;
        if (!target.sqlite && conn.isOpen()) {
            // what the session holds (advisory locks, prepared statements) goes now, not
            // whenever the server notices the closed connection
            QSqlQuery end(conn);
            end.exec(QStringLiteral("ROLLBACK"));
            end.exec(QStringLiteral("DISCARD ALL"));
        }
        QMutexLocker lock(&run->mutex);
        run->sqlite = nullptr;
        run->backend = 0;
        conn.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(kConnection));
}

// Stops the query: SQLite's interrupt, PostgreSQL's cancel through the shared connection.
// Sent again while the query runs, since one that comes before the query starts is lost.
void stop(const QSqlDatabase &db, Run *run) {
    qint64 backend = 0;
    {
        QMutexLocker lock(&run->mutex);
        run->stopped = true;
        if (run->sqlite)
            sqlite3_interrupt(run->sqlite);
        backend = run->backend;
    }
    if (backend) {
        QSqlQuery cancel(db);
        cancel.prepare(QStringLiteral("SELECT pg_cancel_backend(?)"));
        cancel.addBindValue(backend);
        cancel.exec();
    }
}
} // namespace

QString truncatedNote() {
    return QStringLiteral("Es werden nur die ersten %1 Zeilen angezeigt.")
        .arg(QLocale(QLocale::German, QLocale::Germany).toString(kMaxRows));
}

bool isQuery(const QString &sql, bool sqlite) {
    const QStringList words = wordsOf(sql, 64);
    static const QSet<QString> queries{QStringLiteral("SELECT"), QStringLiteral("WITH"), QStringLiteral("VALUES"),
                                       QStringLiteral("TABLE"), QStringLiteral("SHOW")};
    const QString first = words.value(0);
    if (queries.contains(first) || (sqlite && first == QLatin1String("PRAGMA")))
        return true;
    if (first != QLatin1String("EXPLAIN"))
        return false;
    // EXPLAIN ANALYZE runs the statement it explains
    for (const QString &w : words.mid(1)) {
        if (w == QLatin1String("ANALYZE") || w == QLatin1String("ANALYSE"))
            return false;
        if (queries.contains(w))
            break;
    }
    return true;
}

Result open(const QSqlDatabase &db, const QString &sql, const std::function<bool()> &keepWaiting) {
    requireOne(sql);
    Target target;
    target.sqlite = !Db::isPostgres(db);
    if (!isQuery(sql, target.sqlite))
        throw Db::Error(QStringLiteral("OPEN liest nur und nimmt nur Abfragen an (SELECT, WITH, VALUES, TABLE, SHOW, "
                                       "EXPLAIN). Änderungen an der Datenbank werden mit EXEC ausgeführt."));
    target.driver = db.driverName();
    target.database = db.databaseName();
    target.host = db.hostName();
    target.port = db.port();
    target.user = db.userName();
    target.password = db.password();
    target.options = db.connectOptions();
    Run run;
    const std::unique_ptr<QThread> worker(QThread::create(runQuery, target, sql, &run));
    worker->start();
    const QDeadlineTimer deadline(kOpenTimeoutMs);
    bool timedOut = false, cancelled = false;
    while (!worker->wait(QDeadlineTimer(20))) {
        if (!cancelled && !timedOut) {
            if (keepWaiting && !keepWaiting())
                cancelled = true;
            else if (deadline.hasExpired())
                timedOut = true;
        }
        if (cancelled || timedOut)
            stop(db, &run);
    }
    if (timedOut)
        throw Db::Error(QStringLiteral("Die Abfrage wurde nach %1 Minuten abgebrochen.").arg(kOpenTimeoutMs / 60000));
    if (cancelled)
        throw Db::Error(QStringLiteral("Die Abfrage wurde abgebrochen."));
    if (!run.error.isEmpty())
        throw Db::Error(run.error);
    return std::move(run.result);
}

void exec(const QSqlDatabase &db, const QString &sql) {
    requireOne(sql);
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Db::Error(Db::errorMessage(q.lastError()));
}

} // namespace DirectSql
