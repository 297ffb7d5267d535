#pragma once
// Shared database helpers: connections, the one date binding, identifiers,
// statements with bound values and the transaction guard.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <stdexcept>

namespace Db {

enum class Engine { SQLite, PostgreSQL };

// A failed statement; what() carries the database's text.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_msg(message) {}
    const QString &message() const { return m_msg; }

private:
    QString m_msg;
};

// The server went away (stopped, restarted, network down). Recognised by the driver's
// state and the error's SQLSTATE, never by its text. What the user typed stays pending;
// the connection is opened again at the next statement (Db::reconnect).
class ConnectionLost : public Error {
public:
    explicit ConnectionLost(bool reconnected);
    bool reconnected() const { return m_reconnected; }

private:
    bool m_reconnected;
};
// "Die Verbindung zum Datenbankserver ist unterbrochen oder der Server antwortet nicht. ..."
// with what is kept and what must be started again (or, once it is back: was interrupted,
// please repeat).
QString connectionLostMessage(bool reconnected);
// Whether a failed statement lost its connection: the driver reports it closed, or the
// SQLSTATE is a connection exception (08...) or a server shut-down (57P01 ... 57P03).
bool isConnectionLost(const QSqlDatabase &db, const QSqlError &e);
// A statement the server stopped at its bound (SQLSTATE 57014): the user is told as for a
// lost connection; the connection itself stays.
bool isTimedOut(const QSqlError &e);

// How long the program waits for the server. A statement is bounded on the server
// (statement_timeout); a server that does not answer at all (a frozen host, a network that
// swallows the packets) is given `graceMs` more, then the connection is taken as lost.
// Keep-alives and the TCP user timeout find a dead peer of an idle or a sending
// connection within seconds. Applies to server connections opened (or opened again) after
// it is set; tests shorten it.
struct ServerTimeouts {
    int connectSeconds = 10;
    int reconnectSeconds = 5;
    int statementMs = 30000;
    int graceMs = 5000;
    int keepaliveIdleSeconds = 10;
    int keepaliveIntervalSeconds = 3;
    int keepaliveCount = 3;
    int tcpUserTimeoutMs = 20000;
};
ServerTimeouts serverTimeouts();
void setServerTimeouts(const ServerTimeouts &timeouts);
// The libpq options of a server connection: connect timeout, keep-alives, TCP user timeout.
QString serverConnectOptions(int connectTimeoutSeconds);
// A server connection that this program opened and whose server went away since.
bool isLost(const QSqlDatabase &db);
// Opens a lost server connection again with its own settings (no new login). False while
// the server is still not reachable. Never inside an open transaction of the connection.
bool reconnect(const QSqlDatabase &db);
// Told after reconnect() opened a connection again (the data module reads its windows'
// rows again then).
void setReconnectedHook(std::function<void(const QString &connectionName)> hook);

// The engine's message for the user: the common failures (damaged or foreign file, full
// disk, no write access, duplicate key, text too long, server not reachable ...) in
// German with what to do, the engine's own text after it; others as they are.
QString userMessage(const QString &engineText);
// By the error's SQLSTATE where the server gave one (its text may be German or English),
// else by the text; never empty.
QString errorMessage(const QSqlError &e);
// Whether a message (engine text or userMessage) tells of a full disk.
bool isDiskFull(const QString &message);
// A write refused for a key that exists already (a message of errorMessage/userMessage).
bool isDuplicateKey(const QString &message);
// The refusal naming the key's values, in German: "Ein Datensatz mit "DE" für
// "Laenderkuerzel" ist bereits vorhanden. ..."; without values the general text.
QString duplicateKeyMessage(const QList<std::pair<QString, QString>> &keyValues);

Engine engine(const QSqlDatabase &db);
inline bool isPostgres(const QSqlDatabase &db) { return engine(db) == Engine::PostgreSQL; }

// File mode: WAL, busy timeout, foreign keys on, and lower(), upper() and LIKE that
// treat every letter without case (SQLite's own know ASCII only). Throws Db::Error.
QSqlDatabase openSqlite(const QString &path, const QString &connectionName);

struct PgParams {
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString database;
    QString user;
    QString password;
};
// "host" or "host:port" as kept in localsysdat.IPAdresse.
void splitHostPort(const QString &hostPort, QString *host, int *port);
// Server mode: each parameter is set on its own. Throws Db::Error; a server that does not
// answer at all is told as not reachable, with what to check.
// The connect timeout is serverTimeouts().connectSeconds unless given.
QSqlDatabase openPostgres(const PgParams &params, const QString &connectionName, int connectTimeoutSeconds = 0);
void closeConnection(const QString &connectionName);

// Dates and times are bound only through these (text 'YYYY-MM-DD HH:MM:SS' on both
// engines; PostgreSQL keeps them as timestamp(0)). Invalid values bind as NULL.
QVariant dateTimeValue(const QDateTime &dt);
// A day and a time of day, without going through a local QDateTime (cheaper in bulk).
QVariant dateTimeValue(const QDate &d, const QTime &t);
QVariant dateValue(const QDate &d);
// A time of day in the system's form: a date-time on 30.12.1899.
QVariant timeValue(const QTime &t);
QDateTime toDateTime(const QVariant &v);
QDate toDate(const QVariant &v);
QTime toTime(const QVariant &v);
// A text NULL for binding.
QVariant nullText();

// The German sort order of names and texts in ORDER BY (ä as a, ö as o, ü as u, ß as ss,
// case-blind; the same order on both engines): " COLLATE deutsch" on SQLite (registered
// on every connection), " COLLATE \"de-x-icu\"" on PostgreSQL (none when the server has no
// ICU). Append it to text columns only.
QString collateGerman(const QSqlDatabase &db);
// "Nachname, Vorname DESC" -> each term with the German collation.
QString germanOrder(const QSqlDatabase &db, const QString &terms);

// Table names as the engine stores them (PostgreSQL folds unquoted names to lower case);
// use for QSqlTableModel::setTable and QSqlDatabase::record.
QString tableName(const QSqlDatabase &db, const QString &name);
QString quoteIdent(const QString &name);
// The spelling to write a catalogue name in SQL: quoted with its exact spelling when it
// holds a blank or hyphen or is a reserved word (the work-plan column "DO").
QString sqlName(const QString &name);
bool isReservedWord(const QString &name);
bool tableExists(const QSqlDatabase &db, const QString &name);
// The stored spelling of a table or view that matches without case, or an empty string.
QString liveTable(const QSqlDatabase &db, const QString &name);
bool columnExists(const QSqlDatabase &db, const QString &table, const QString &column);
// The driver's catalogue reads, bounded like a statement; a lost server connection is
// opened again first (Db::ConnectionLost while it cannot be).
QSqlRecord record(const QSqlDatabase &db, const QString &table);
QSqlIndex primaryIndex(const QSqlDatabase &db, const QString &table);
// The live column name that matches without case, or an empty string.
QString liveColumn(const QSqlDatabase &db, const QString &table, const QString &column);

// Binds values in order to a prepared statement. Every value the program writes or
// searches with passes here: a text holding a NUL character is refused (PostgreSQL
// cannot take one, SQLite would cut the text there). Throws Db::Error.
void bindAll(QSqlQuery &q, const QVariantList &params);
// Prepares `sql` on the query's connection, opening a lost server connection again first
// (a prepare changes nothing, so it is tried once more on the connection opened again).
// Throws Db::Error, Db::ConnectionLost.
void prepare(QSqlQuery &q, const QString &sql);
// Executes a prepared statement after bindAll; throws Db::Error with the statement's error.
// A statement whose server connection went away is prepared again on the connection opened
// again: at once when the loss was known before it ran, and for a read that failed with it
// (outside a transaction); a write that failed with it is told (Db::ConnectionLost).
void exec(QSqlQuery &q, const QVariantList &params);

// Prepares, binds in order, executes. Throws Db::Error with the statement's error.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});
// First column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});

// Writes that another workstation may have overtaken. An UPDATE or DELETE names the
// values it read in its WHERE; no row hit means the row changed or went meanwhile.
enum class Compare { Plain, Text, DateTime, Bool };
// "<column> still holds <read>": NULL-safe, an empty text counts as NULL, date-times
// compared as such. `column` is already quoted; `read` is a bound value.
QString unchangedCondition(const QSqlDatabase &db, const QString &column, Compare how, const QVariant &read,
                           QVariantList *params);
// "<column> = <column> || ?": a change-log memo gets its new lines in the statement
// that writes the change, so two workstations never drop each other's lines.
QString appendAssignment(const QString &column);
QString changedElsewhereMessage();

// Transaction guard: commit() makes it permanent; leaving the scope without it rolls
// back. Nested guards on one connection use savepoints.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit(); // throws Db::Error
    void rollback();

private:
    QSqlDatabase m_db;
    QString m_savepoint;
    bool m_open = false;
};

} // namespace Db
