#include "data/db.h"
#include "base/localzone.h"
#include "data/datetimereader.h"

#include "data/sqlitefunctions.h"

#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace Db {

namespace {
QHash<QString, int> &depths() {
    thread_local QHash<QString, int> d; // connections belong to one thread
    return d;
}

QString errorText(const QSqlError &e) {
    return errorMessage(e);
}

// PostgreSQL: the driver frees a query's prepared statement on the server when the query
// goes, and a transaction with a failed statement refuses every statement until it is
// rolled back. A query that failed inside a transaction is kept until then.
QHash<const QSqlDriver *, QList<QSqlQuery>> &inTransaction() {
    thread_local QHash<const QSqlDriver *, QList<QSqlQuery>> open; // drivers with an open transaction
    return open;
}

void keepFailed(const QSqlQuery &q) {
    const auto it = inTransaction().find(q.driver());
    if (it != inTransaction().end() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        it->append(q);
}

// A query prepared on a session that is gone would try to free its statement on the next
// one (or on none) and warn: it is kept until its driver goes.
QHash<const QSqlDriver *, QList<QSqlQuery>> &stale() {
    thread_local QHash<const QSqlDriver *, QList<QSqlQuery>> kept;
    return kept;
}

void keepStale(const QSqlQuery &q) {
    if (q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        stale()[q.driver()].append(q);
}

// The caller's query begins anew on the connection opened again.
void startAfresh(QSqlQuery &q, const QSqlDatabase &db) {
    keepStale(q);
    const bool forwardOnly = q.isForwardOnly();
    q = QSqlQuery(db);
    q.setForwardOnly(forwardOnly);
}

// After a rollback the kept queries free their statements.
void freeFailed(const QSqlDatabase &db) {
    if (const auto it = inTransaction().find(db.driver()); it != inTransaction().end())
        it->clear();
}
} // namespace

namespace {
const char *const kDuplicateKey =
    "Ein Datensatz mit diesem Schlüssel ist bereits vorhanden. Bitte geben Sie einen anderen Wert ein.";

// What the user can do about it; the engine's own words follow for the administrator.
// PostgreSQL's errors are found by their SQLSTATE (its texts follow the client's
// language), SQLite's by their text (always English).
struct Known {
    std::initializer_list<const char *> patterns;
    std::initializer_list<const char *> codes;
    const char *message;
};
const Known kKnown[] = {
    {{"file is not a database", "file is encrypted"},
     {},
     "Die Datei ist keine Datenbank von VelmoPersonal oder unlesbar beschädigt. Bitte prüfen Sie den "
     "Datenbankpfad in den Netzwerkeinstellungen oder stellen Sie eine Datensicherung wieder her."},
    {{"database disk image is malformed", "data corrupted", "invalid page in block"},
     {"XX001", "XX002"},
     "Die Datenbank ist beschädigt. Bitte führen Sie die Datenbankreparatur aus oder stellen Sie eine "
     "Datensicherung wieder her."},
    {{"database or disk is full", "no space left on device", "disk full", "could not extend file"},
     {"53100"},
     "Auf dem Datenträger ist kein Platz mehr frei. Bitte schaffen Sie Platz und versuchen Sie es "
     "erneut."},
    {{"readonly database", "read-only", "permission denied"},
     {"42501", "25006"},
     "Die Datenbank kann nicht beschrieben werden. Bitte prüfen Sie die Zugriffsrechte der Datenbank "
     "und ihres Ordners."},
    {{"unable to open database file"},
     {},
     "Die Datenbankdatei kann nicht geöffnet werden. Bitte prüfen Sie den Datenbankpfad und die "
     "Zugriffsrechte."},
    {{"database is locked", "database table is locked", "deadlock detected", "lock timeout"},
     {"40P01", "55P03"},
     "Die Datenbank ist gerade von einem anderen Vorgang gesperrt. Bitte versuchen Sie es gleich noch "
     "einmal."},
    {{"unique constraint failed", "duplicate key value", "violates unique constraint"},
     {"23505"},
     kDuplicateKey},
    {{"foreign key constraint"},
     {"23503"},
     "Der Datensatz hängt mit anderen Daten zusammen: er wird noch verwendet oder verweist auf einen "
     "Datensatz, den es nicht gibt."},
    {{"not null constraint failed", "violates not-null constraint"},
     {"23502"},
     "Ein Pflichtfeld ist leer. Bitte füllen Sie es aus."},
    {{"value too long"}, {"22001"}, "Ein Text ist länger, als das Feld erlaubt. Bitte kürzen Sie ihn."},
    {{"syntax error", "incomplete input", "unrecognized token"},
     {"42601"},
     "Die Anweisung ist fehlerhaft. Bitte prüfen Sie ihre Schreibweise."},
    {{"multiple statements", "cannot insert multiple commands"},
     {},
     "Es kann nur eine Anweisung auf einmal ausgeführt werden."},
    {{"no such table", "no such column", "does not exist"},
     {"42P01", "42703", "42883"},
     "Eine genannte Tabelle, Spalte oder Funktion gibt es in der Datenbank nicht."},
    {{"password authentication failed", "authentication failed", "no pg_hba.conf entry"},
     {"28P01", "28000"},
     "Die Anmeldung am Datenbankserver ist fehlgeschlagen. Bitte prüfen Sie Benutzer und Passwort in "
     "den Netzwerkeinstellungen."},
    {{"could not connect to server", "connection refused", "could not translate host name",
      "timeout expired", "server closed the connection", "connection to server", "no route to host",
      "network is unreachable"},
     {},
     "Der Datenbankserver ist nicht erreichbar. Bitte prüfen Sie die Netzwerkverbindung und die "
     "Serveradresse in den Netzwerkeinstellungen."},
};

QString withEngineText(const char *message, const QString &engineText) {
    return QString::fromUtf8(message) + QStringLiteral(" (Meldung der Datenbank: ") + engineText + u')';
}

// Connection exceptions (class 08) and the server shutting down or starting up.
bool isLostCode(const QString &code) {
    return code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
           code == QLatin1String("57P02") || code == QLatin1String("57P03");
}

// Set on the driver of every server connection openPostgres made: only those are opened
// again after their server went away (a connection closed on purpose is removed).
constexpr const char *kServerConnection = "velmoServerConnection";

// The connection a server driver belongs to (a query knows only its driver).
constexpr const char *kConnectionName = "velmoConnectionName";

std::mutex g_timeoutsMutex;
ServerTimeouts g_timeouts;

// A server that stops answering while a statement waits (a frozen host; a network that
// drops packets once the request was acknowledged) keeps libpq waiting without end, and
// the server's own statement bound cannot fire. Past the bound and its grace the
// statement's socket is shut: the statement fails as a lost connection, and the window
// answers again.
class Watchdog {
public:
    using Clock = std::chrono::steady_clock;
    static Watchdog &instance() {
        static Watchdog w;
        return w;
    }
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    quint64 arm(int fd, Clock::time_point deadline) {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { watch(); });
        const quint64 id = m_next++;
        m_armed.emplace(id, Armed{fd, deadline});
        m_wake.notify_all();
        return id;
    }
    // Under the lock: once this returns, the socket is never shut for this statement.
    void disarm(quint64 id) {
        std::lock_guard lock(m_mutex);
        m_armed.erase(id);
    }

private:
    struct Armed {
        int fd;
        Clock::time_point deadline;
    };
    void watch() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            auto next = Clock::time_point::max();
            const auto now = Clock::now();
            for (auto it = m_armed.begin(); it != m_armed.end();) {
                if (it->second.deadline <= now) {
                    ::shutdown(it->second.fd, SHUT_RDWR);
                    it = m_armed.erase(it);
                } else {
                    next = std::min(next, it->second.deadline);
                    ++it;
                }
            }
            if (next == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<quint64, Armed> m_armed;
    quint64 m_next = 1;
    bool m_stop = false;
    std::thread m_thread;
};

int socketOf(const QSqlDriver *driver) {
    const QVariant handle = driver->handle();
    // The driver names the type by libpq's struct, which PGconn stands for.
    const char *type = handle.isValid() ? handle.typeName() : nullptr;
    if (!type || (qstrcmp(type, "pg_conn*") != 0 && qstrcmp(type, "PGconn*") != 0))
        return -1;
    PGconn *conn = *static_cast<PGconn *const *>(handle.constData());
    return conn ? PQsocket(conn) : -1;
}

// One statement (or prepare, begin, commit) of a server connection while it waits.
class Waiting {
public:
    explicit Waiting(const QSqlDriver *driver) {
        if (!driver || !driver->property(kServerConnection).toBool() || !driver->isOpen())
            return;
        const int fd = socketOf(driver);
        if (fd < 0)
            return;
        const ServerTimeouts t = serverTimeouts();
        m_id = Watchdog::instance().arm(fd, Watchdog::Clock::now() +
                                                std::chrono::milliseconds(t.statementMs + t.graceMs));
    }
    ~Waiting() {
        if (m_id)
            Watchdog::instance().disarm(m_id);
    }
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;

private:
    quint64 m_id = 0;
};

// The session's settings, at every open: warnings only, and the statement bound.
void setUpSession(const QSqlDatabase &db) {
    QSqlQuery q(db);
    Waiting waiting(db.driver());
    q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    q.exec(QStringLiteral("SET statement_timeout = %1").arg(serverTimeouts().statementMs));
}

QSqlDatabase connectionOf(const QSqlDriver *driver) {
    if (!driver || !driver->property(kServerConnection).toBool())
        return {};
    return QSqlDatabase::database(driver->property(kConnectionName).toString(), false);
}

bool inOpenTransaction(const QSqlDatabase &db) {
    return depths().value(db.connectionName()) > 0;
}

std::function<void(const QString &)> &reconnectedHook() {
    static std::function<void(const QString &)> hook;
    return hook;
}

bool lostDriver(const QSqlDriver *driver, const QSqlError &e) {
    if (isLostCode(e.nativeErrorCode()))
        return true;
    return driver && driver->property(kServerConnection).toBool() && !driver->isOpen();
}

// Before a statement: a lost server connection is opened again when no transaction of it
// is open; while the server stays away the statement is not tried (Qt would only warn).
void ensureOpen(const QSqlDatabase &db) {
    if (!isLost(db))
        return;
    if (!reconnect(db))
        throw ConnectionLost(false);
}

bool isReadStatement(const QString &sql) {
    return sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
}
} // namespace

ConnectionLost::ConnectionLost(bool reconnected)
    : Error(connectionLostMessage(reconnected)), m_reconnected(reconnected) {}

QString connectionLostMessage(bool reconnected) {
    if (reconnected)
        return QStringLiteral("Die Verbindung zum Datenbankserver war unterbrochen und ist wiederhergestellt. "
                              "Ihre Eingaben sind erhalten; bitte wiederholen Sie den Vorgang.");
    return QStringLiteral("Die Verbindung zum Datenbankserver ist unterbrochen oder der Server antwortet nicht. "
                          "Was Sie in den Fenstern eingegeben haben, bleibt erhalten und wird gespeichert, sobald "
                          "der Server wieder erreichbar ist. Ein Vorgang, der dabei abgebrochen wurde (etwa eine "
                          "Buchung für mehrere Mitarbeiter, eine Auswertung oder ein Abgleich), hat nichts "
                          "gespeichert und muss dann neu gestartet werden. Die Verbindung wird bei der nächsten "
                          "Aktion neu aufgebaut. Bitte prüfen Sie, ob der Datenbankserver läuft und das Netzwerk "
                          "verbunden ist.");
}

bool isTimedOut(const QSqlError &e) {
    return e.nativeErrorCode() == QLatin1String("57014");
}

ServerTimeouts serverTimeouts() {
    std::lock_guard lock(g_timeoutsMutex);
    return g_timeouts;
}

void setServerTimeouts(const ServerTimeouts &timeouts) {
    std::lock_guard lock(g_timeoutsMutex);
    g_timeouts = timeouts;
}

QString serverConnectOptions(int connectTimeoutSeconds) {
    const ServerTimeouts t = serverTimeouts();
    return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;keepalives_interval=%3;"
                          "keepalives_count=%4;tcp_user_timeout=%5")
        .arg(connectTimeoutSeconds)
        .arg(t.keepaliveIdleSeconds)
        .arg(t.keepaliveIntervalSeconds)
        .arg(t.keepaliveCount)
        .arg(t.tcpUserTimeoutMs);
}

bool isConnectionLost(const QSqlDatabase &db, const QSqlError &e) {
    return isPostgres(db) && lostDriver(db.driver(), e);
}

bool isLost(const QSqlDatabase &db) {
    return db.isValid() && isPostgres(db) && db.driver()->property(kServerConnection).toBool() && !db.isOpen();
}

bool reconnect(const QSqlDatabase &connection) {
    QSqlDatabase db = connection;
    if (!db.isValid() || !isPostgres(db) || !db.driver()->property(kServerConnection).toBool())
        return false;
    if (depths().value(db.connectionName()) > 0)
        return false; // the transaction is gone with the server; its owner rolls back first
    db.close();
    // Short: every action tries again while the server is away.
    db.setConnectOptions(serverConnectOptions(serverTimeouts().reconnectSeconds));
    if (!db.open())
        return false;
    setUpSession(db);
    if (reconnectedHook())
        reconnectedHook()(db.connectionName());
    return true;
}

void setReconnectedHook(std::function<void(const QString &)> hook) { reconnectedHook() = std::move(hook); }

QString userMessage(const QString &engineText) {
    const QString t = engineText.trimmed();
    const QString lower = t.toLower();
    for (const Known &k : kKnown)
        for (const char *p : k.patterns)
            if (lower.contains(QLatin1String(p)))
                return withEngineText(k.message, t);
    return t;
}

bool isDuplicateKey(const QString &message) {
    return message.startsWith(QString::fromUtf8(kDuplicateKey));
}

QString duplicateKeyMessage(const QList<std::pair<QString, QString>> &keyValues) {
    QStringList named;
    for (const auto &[column, value] : keyValues)
        named << QStringLiteral("\"%1\" für \"%2\"").arg(value, column);
    if (named.isEmpty())
        return QString::fromUtf8(kDuplicateKey);
    return QStringLiteral("Ein Datensatz mit %1 ist bereits vorhanden. Bitte geben Sie einen anderen Wert ein.")
        .arg(named.join(QStringLiteral(" und ")));
}

bool isDiskFull(const QString &message) {
    const QString lower = message.toLower();
    return lower.contains(QLatin1String("database or disk is full")) ||
           lower.contains(QLatin1String("no space left on device")) ||
           lower.contains(QLatin1String("could not extend file")) ||
           lower.contains(QLatin1String("disk full"));
}

QString errorMessage(const QSqlError &e) {
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    const QString code = e.nativeErrorCode();
    if (isLostCode(code) || isTimedOut(e))
        return connectionLostMessage(false);
    for (const Known &k : kKnown)
        for (const char *c : k.codes)
            if (code == QLatin1String(c))
                return withEngineText(k.message, t);
    // Qt gives no text for a statement on a connection that is not open.
    if (t.isEmpty())
        return connectionLostMessage(false);
    return userMessage(t);
}

Engine engine(const QSqlDatabase &db) {
    return db.driverName() == QLatin1String("QPSQL") ? Engine::PostgreSQL : Engine::SQLite;
}

QString collateGerman(const QSqlDatabase &db) {
    if (!isPostgres(db))
        return QStringLiteral(" COLLATE deutsch");
    // Asked once per connection: a server built without ICU keeps its own order.
    QSqlDriver *driver = db.driver();
    const char *key = "velmoCollateGerman";
    QVariant known = driver ? driver->property(key) : QVariant();
    if (!known.isValid()) {
        const QString sql = QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = 'de-x-icu'");
        QSqlQuery q(db);
        bool ok = false;
        if (!isLost(db) || reconnect(db)) {
            Waiting waiting(db.driver());
            ok = q.exec(sql);
        }
        if (!ok && isConnectionLost(db, q.lastError()) && reconnect(db)) {
            q = QSqlQuery(db);
            Waiting waiting(db.driver());
            ok = q.exec(sql);
        }
        if (!ok)
            return QString(); // asked again once the server answers; the statement tells the error
        known = q.next() ? QStringLiteral(" COLLATE \"de-x-icu\"") : QString();
        if (driver)
            driver->setProperty(key, known);
    }
    return known.toString();
}

QString germanOrder(const QSqlDatabase &db, const QString &terms) {
    const QString collate = collateGerman(db);
    QStringList out;
    for (QString t : terms.split(u',', Qt::SkipEmptyParts)) {
        t = t.trimmed();
        const qsizetype blank = t.lastIndexOf(u' ');
        const QString dir = blank > 0 ? t.mid(blank + 1).toUpper() : QString();
        if (dir == QLatin1String("DESC") || dir == QLatin1String("ASC"))
            out << t.left(blank) + collate + u' ' + dir;
        else
            out << t + collate;
    }
    return out.join(QStringLiteral(", "));
}

QSqlDatabase openSqlite(const QString &path, const QString &connectionName) {
    if (QSqlDatabase::contains(connectionName))
        closeConnection(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        const QString msg = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw Error(msg);
    }
    registerSqliteFunctions(db);
    run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    run(db, QStringLiteral("PRAGMA foreign_keys=ON"));
    return db;
}

void splitHostPort(const QString &hostPort, QString *host, int *port) {
    QString h = hostPort.trimmed();
    int p = 5432;
    const qsizetype colon = h.lastIndexOf(u':');
    if (colon > 0 && !h.contains(u']') && h.count(u':') == 1) {
        bool ok = false;
        const int n = h.mid(colon + 1).toInt(&ok);
        if (ok && n > 0 && n < 65536) {
            p = n;
            h = h.left(colon);
        }
    }
    *host = h;
    *port = p;
}

QSqlDatabase openPostgres(const PgParams &params, const QString &connectionName, int connectTimeoutSeconds) {
    if (QSqlDatabase::contains(connectionName))
        closeConnection(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(params.host);
    db.setPort(params.port);
    db.setDatabaseName(params.database);
    db.setUserName(params.user);
    db.setPassword(params.password);
    if (connectTimeoutSeconds <= 0)
        connectTimeoutSeconds = serverTimeouts().connectSeconds;
    db.setConnectOptions(serverConnectOptions(connectTimeoutSeconds));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        QString msg = errorText(error);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        // Whether anything answers at that address tells an absent server from a refused
        // login, whatever language the client library speaks.
        QTcpSocket probe;
        probe.connectToHost(params.host, quint16(params.port));
        if (!probe.waitForConnected(std::min(connectTimeoutSeconds, 5) * 1000))
            msg = QStringLiteral("Der Datenbankserver %1 (Port %2) ist nicht erreichbar. Bitte prüfen Sie, ob der "
                                 "Server läuft, ob dieser Arbeitsplatz mit dem Netzwerk verbunden ist und ob "
                                 "Serveradresse und Port unter Administration → Netzwerkeinstellungen stimmen.")
                      .arg(params.host)
                      .arg(params.port);
        else if (msg == error.databaseText().trimmed() || msg == error.text().trimmed())
            msg = QStringLiteral("Die Verbindung zum Datenbankserver %1 konnte nicht aufgebaut werden. Bitte prüfen "
                                 "Sie Datenbankname, Benutzer und Passwort unter Administration → "
                                 "Netzwerkeinstellungen. (Meldung der Datenbank: %2)")
                      .arg(params.host, msg);
        throw Error(msg);
    }
    db.driver()->setProperty(kServerConnection, true);
    db.driver()->setProperty(kConnectionName, connectionName);
    run(db, QStringLiteral("SET client_min_messages TO WARNING"));
    run(db, QStringLiteral("SET statement_timeout = %1").arg(serverTimeouts().statementMs));
    return db;
}

void closeConnection(const QString &connectionName) {
    QList<QSqlQuery> failed; // go after their driver: nothing is left to free then
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        failed = inTransaction().take(db.driver());
        failed += stale().take(db.driver());
        if (db.isOpen())
            db.close();
    }
    depths().remove(connectionName);
    QSqlDatabase::removeDatabase(connectionName);
}

QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }

namespace {
// 'yyyy-MM-dd HH:mm:ss' written digit by digit: the general formatter goes through the
// locale for every value, which shows when every row of a read is compared in this form.
QString storedText(const QDate &d, const QTime &t) {
    if (d.year() < 1 || d.year() > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd ")) + t.toString(QStringLiteral("HH:mm:ss"));
    char buf[20];
    const auto put = [&buf](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            buf[at + i] = char('0' + value % 10);
    };
    put(0, d.year(), 4);
    buf[4] = '-';
    put(5, d.month(), 2);
    buf[7] = '-';
    put(8, d.day(), 2);
    buf[10] = ' ';
    put(11, t.hour(), 2);
    buf[13] = ':';
    put(14, t.minute(), 2);
    buf[16] = ':';
    put(17, t.second(), 2);
    return QString::fromLatin1(buf, 19);
}
} // namespace

QVariant dateTimeValue(const QDateTime &dt) {
    // A local time the spring clock change skips is invalid, yet it names a day and a time:
    // it is stored as the first minute that exists, never as NULL.
    const QDateTime v = LocalZone::valid(dt);
    if (!v.isValid())
        return nullText();
    return storedText(v.date(), v.time());
}

QVariant dateTimeValue(const QDate &d, const QTime &t) {
    if (!d.isValid() || !t.isValid())
        return nullText();
    return storedText(d, t);
}

QVariant dateValue(const QDate &d) {
    if (!d.isValid())
        return nullText();
    return storedText(d, QTime(0, 0));
}

QVariant timeValue(const QTime &t) {
    if (!t.isValid())
        return nullText();
    return QStringLiteral("1899-12-30 ") + t.toString(QStringLiteral("HH:mm:ss"));
}

QDateTime toDateTime(const QVariant &v) {
    if (v.isNull() || !v.isValid())
        return {};
    // PostgreSQL's driver hands over a local QDateTime: one the clocks skip is invalid but
    // keeps its day and time.
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return LocalZone::valid(v.toDateTime());
    if (v.metaType() == QMetaType::fromType<QDate>())
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return {};
    // The stored form, read without the general parser (thousands of calendar rows at a
    // time); a time the clocks skip is read as the first minute after the change.
    if (s.size() == 19 && s.at(4) == u'-' && s.at(7) == u'-' && s.at(10) == u' ' && s.at(13) == u':' &&
        s.at(16) == u':') {
        bool ok[6] = {};
        const QStringView sv(s);
        const QDate d(sv.mid(0, 4).toInt(&ok[0]), sv.mid(5, 2).toInt(&ok[1]), sv.mid(8, 2).toInt(&ok[2]));
        const QTime t(sv.mid(11, 2).toInt(&ok[3]), sv.mid(14, 2).toInt(&ok[4]), sv.mid(17, 2).toInt(&ok[5]));
        if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) && d.isValid() && t.isValid())
            return LocalZone::dateTime(d, t);
    }
    static const char *formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
                                    "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm", "yyyy-MM-dd",
                                    "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy"};
    for (const char *f : formats) {
        // The day and the wall-clock time read apart (a local parse refuses a time the
        // clocks skip), then made local.
        const QString format = QLatin1String(f);
        qsizetype cut = format.indexOf(u' ');
        if (cut < 0)
            cut = format.indexOf(u'T');
        if (cut < 0) {
            const QDate d = QDate::fromString(s, format);
            if (d.isValid())
                return QDateTime(d, QTime(0, 0));
            continue;
        }
        const qsizetype at = s.indexOf(format.at(cut));
        if (at < 0)
            continue;
        const QDate d = QDate::fromString(s.left(at), format.left(cut));
        const QTime t = QTime::fromString(s.mid(at + 1), format.mid(cut + 1));
        if (d.isValid() && t.isValid())
            return LocalZone::dateTime(d, t);
    }
    QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    if (dt.isValid())
        return LocalZone::dateTime(dt.date(), dt.time());
    return {};
}

QDateTime DateTimeReader::operator()(const QVariant &v) {
    if (v.metaType() != QMetaType::fromType<QString>())
        return toDateTime(v);
    const QString s = v.toString();
    const auto it = m_seen.constFind(s);
    if (it != m_seen.constEnd())
        return *it;
    if (m_seen.size() >= 4096) // a read of many different times: keep the memory bounded
        m_seen.clear();
    const QDateTime dt = toDateTime(v);
    m_seen.insert(s, dt);
    return dt;
}

QDate toDate(const QVariant &v) {
    // The stored text form is read without building a local QDateTime: that asks the
    // C library for the time zone each time, which shows when thousands of rows are read.
    if (v.metaType() == QMetaType::fromType<QString>()) {
        const QString s = v.toString();
        if (s.size() >= 10 && s.at(4) == u'-' && s.at(7) == u'-' && (s.size() == 10 || s.at(10) == u' ')) {
            bool y = false, m = false, d = false;
            const QDate date(QStringView(s).mid(0, 4).toInt(&y), QStringView(s).mid(5, 2).toInt(&m),
                             QStringView(s).mid(8, 2).toInt(&d));
            if (y && m && d && date.isValid())
                return date;
        }
    }
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate();
    return toDateTime(v).date();
}

QTime toTime(const QVariant &v) {
    // The wall-clock time as stored, never through a local date-time: a moment in the hour
    // the spring clock change skips keeps its time (a step from 02:30 reads 02:30).
    if (v.metaType() == QMetaType::fromType<QDateTime>() && v.toDateTime().time().isValid())
        return v.toDateTime().time();
    if (v.metaType() == QMetaType::fromType<QString>()) {
        const QString s = v.toString().trimmed();
        if (s.size() >= 19 && s.at(4) == u'-' && (s.at(10) == u' ' || s.at(10) == u'T'))
            if (const QTime t = QTime::fromString(s.mid(11, 8), QStringLiteral("HH:mm:ss")); t.isValid())
                return t;
    }
    const QDateTime dt = toDateTime(v);
    if (dt.isValid())
        return dt.time();
    return QTime::fromString(v.toString(), QStringLiteral("HH:mm:ss"));
}

QString tableName(const QSqlDatabase &db, const QString &name) {
    if (isPostgres(db) && !name.contains(u' ') && !name.contains(u'-'))
        return name.toLower();
    return name;
}

QString quoteIdent(const QString &name) {
    QString n = name;
    n.replace(u'"', QLatin1String("\"\""));
    return u'"' + n + u'"';
}

bool isReservedWord(const QString &name) {
    // Words that PostgreSQL or SQLite refuse as a bare column name (MO ... SO has "DO").
    static const QSet<QString> words = {
        QStringLiteral("ALL"),     QStringLiteral("AND"),     QStringLiteral("ANY"),        QStringLiteral("AS"),
        QStringLiteral("ASC"),     QStringLiteral("CASE"),    QStringLiteral("CHECK"),      QStringLiteral("COLUMN"),
        QStringLiteral("CONSTRAINT"), QStringLiteral("CREATE"), QStringLiteral("DEFAULT"),  QStringLiteral("DESC"),
        QStringLiteral("DISTINCT"), QStringLiteral("DO"),     QStringLiteral("ELSE"),       QStringLiteral("END"),
        QStringLiteral("FOR"),     QStringLiteral("FOREIGN"), QStringLiteral("FROM"),       QStringLiteral("GROUP"),
        QStringLiteral("HAVING"),  QStringLiteral("IN"),      QStringLiteral("INTO"),       QStringLiteral("IS"),
        QStringLiteral("JOIN"),    QStringLiteral("LIMIT"),   QStringLiteral("NOT"),        QStringLiteral("NULL"),
        QStringLiteral("OFFSET"),  QStringLiteral("ON"),      QStringLiteral("OR"),         QStringLiteral("ORDER"),
        QStringLiteral("PRIMARY"), QStringLiteral("REFERENCES"), QStringLiteral("SELECT"),  QStringLiteral("TABLE"),
        QStringLiteral("THEN"),    QStringLiteral("TO"),      QStringLiteral("UNION"),      QStringLiteral("UNIQUE"),
        QStringLiteral("USER"),    QStringLiteral("USING"),   QStringLiteral("WHEN"),       QStringLiteral("WHERE"),
        QStringLiteral("WINDOW"),  QStringLiteral("WITH")};
    return words.contains(name.toUpper());
}

QString sqlName(const QString &name) {
    if (name.contains(u' ') || name.contains(u'-') || isReservedWord(name))
        return quoteIdent(name);
    return name;
}

QString liveTable(const QSqlDatabase &db, const QString &name) {
    const QString sql =
        isPostgres(db)
            ? QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                             "AND lower(table_name) = lower(?) ORDER BY (table_name = ?) DESC")
            : QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND lower(name) = lower(?) "
                             "ORDER BY (name = ?) DESC");
    return scalar(db, sql, {name, name}).toString();
}

bool tableExists(const QSqlDatabase &db, const QString &name) { return !liveTable(db, name).isEmpty(); }

QSqlRecord record(const QSqlDatabase &db, const QString &table) {
    ensureOpen(db);
    Waiting waiting(db.driver());
    return db.record(table);
}

QSqlIndex primaryIndex(const QSqlDatabase &db, const QString &table) {
    ensureOpen(db);
    Waiting waiting(db.driver());
    return db.primaryIndex(table);
}

QString liveColumn(const QSqlDatabase &db, const QString &table, const QString &column) {
    const QSqlRecord rec = record(db, tableName(db, table));
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
            return rec.fieldName(i);
    return {};
}

bool columnExists(const QSqlDatabase &db, const QString &table, const QString &column) {
    return !liveColumn(db, table, column).isEmpty();
}

void bindAll(QSqlQuery &q, const QVariantList &params) {
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        if (v.metaType() == QMetaType::fromType<QString>() && v.toString().contains(QChar(u'\0')))
            throw Error(
                QStringLiteral("Der Text enthält ein unzulässiges Steuerzeichen (NUL) und kann nicht "
                               "verwendet werden. Bitte entfernen Sie es und versuchen Sie es erneut."));
        q.bindValue(i, v);
    }
}

void prepare(QSqlQuery &q, const QString &sql) {
    const QSqlDatabase db = connectionOf(q.driver());
    if (db.isValid())
        ensureOpen(db);
    for (int attempt = 0;; ++attempt) {
        bool ok = false;
        {
            Waiting waiting(q.driver());
            ok = q.prepare(sql);
        }
        if (ok)
            return;
        const QSqlError failed = q.lastError();
        if (isTimedOut(failed))
            throw ConnectionLost(false);
        if (!lostDriver(q.driver(), failed))
            throw Error(errorText(failed));
        // An idle connection learns of a restart only now; a prepare changes nothing.
        const bool back = db.isValid() && reconnect(db);
        if (back && attempt == 0) {
            startAfresh(q, db);
            continue;
        }
        keepStale(q);
        throw ConnectionLost(back);
    }
}

void exec(QSqlQuery &q, const QVariantList &params) {
    const QSqlDatabase db = connectionOf(q.driver());
    const QString sql = q.lastQuery();
    if (db.isValid() && isLost(db)) {
        // Known lost before it ran: the statement goes to the connection opened again.
        startAfresh(q, db);
        ensureOpen(db);
        prepare(q, sql);
    }
    for (int attempt = 0;; ++attempt) {
        bindAll(q, params);
        bool ok = false;
        {
            Waiting waiting(q.driver());
            ok = q.exec();
        }
        if (ok)
            return;
        const QSqlError failed = q.lastError();
        if (isTimedOut(failed)) {
            keepFailed(q);
            throw ConnectionLost(false);
        }
        // Prepared on a session that was opened again since (by another statement): the
        // statement did not run; outside a transaction it is prepared again and run.
        if (failed.nativeErrorCode() == QLatin1String("26000") && db.isValid() && attempt == 0) {
            const bool inTx = inOpenTransaction(db);
            startAfresh(q, db);
            if (inTx)
                throw ConnectionLost(true);
            prepare(q, sql);
            continue;
        }
        if (!lostDriver(q.driver(), failed)) {
            keepFailed(q);
            throw Error(errorText(failed));
        }
        // A read outside a transaction runs again on the connection opened again; a
        // write may have reached the server: it is told.
        const bool back = db.isValid() && !inOpenTransaction(db) && reconnect(db);
        if (back && attempt == 0 && isReadStatement(sql)) {
            startAfresh(q, db);
            prepare(q, sql);
            continue;
        }
        keepStale(q);
        throw ConnectionLost(back);
    }
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &params) {
    for (int attempt = 0;; ++attempt) {
        ensureOpen(db);
        QSqlError failed;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            bool ok = false;
            {
                Waiting waiting(db.driver());
                ok = params.isEmpty() ? q.exec(sql) : (q.prepare(sql) && (bindAll(q, params), q.exec()));
            }
            if (ok)
                return q;
            failed = q.lastError();
            if (isConnectionLost(db, failed))
                keepStale(q);
            else
                keepFailed(q);
        }
        if (isTimedOut(failed))
            throw ConnectionLost(false);
        if (!isConnectionLost(db, failed))
            throw Error(errorText(failed));
        // Outside a transaction the connection is opened again at once; a read that
        // never reached the server is simply run again.
        const bool back = reconnect(db);
        if (back && attempt == 0 && isReadStatement(sql))
            continue;
        throw ConnectionLost(back);
    }
}

QString unchangedCondition(const QSqlDatabase &db, const QString &column, Compare how, const QVariant &read,
                           QVariantList *params) {
    const bool pg = isPostgres(db);
    const bool null = !read.isValid() || read.isNull() || (how == Compare::Text && read.toString().isEmpty());
    switch (how) {
    case Compare::Text:
        // NULL and '' are one value to the program (empty texts are stored as NULL).
        if (null)
            return QStringLiteral("COALESCE(%1, '') = ''").arg(column);
        params->append(read);
        return QStringLiteral("COALESCE(%1, '') = ?").arg(column);
    case Compare::DateTime:
        if (null)
            return column + QStringLiteral(" IS NULL");
        params->append(read);
        // SQLite keeps text; an older row may hold another spelling of the same moment.
        return pg ? column + QStringLiteral(" = CAST(? AS timestamp(0))")
                  : QStringLiteral("datetime(%1) = datetime(?)").arg(column);
    case Compare::Bool:
        if (null)
            return column + QStringLiteral(" IS NULL");
        params->append(read.toBool());
        // SQLite keeps booleans as integers; older rows may hold -1 for true.
        return pg ? column + QStringLiteral(" = ?") : QStringLiteral("(%1 <> 0) = ?").arg(column);
    case Compare::Plain:
        break;
    }
    if (null)
        return column + QStringLiteral(" IS NULL");
    params->append(read);
    return column + QStringLiteral(" = ?");
}

QString appendAssignment(const QString &column) {
    return QStringLiteral("%1 = COALESCE(%1, '') || ?").arg(column);
}

QString changedElsewhereMessage() {
    return QStringLiteral("Der Datensatz wurde inzwischen an einem anderen Arbeitsplatz geändert. "
                          "Die Daten werden neu geladen.");
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &params) {
    QSqlQuery q = run(db, sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

Transaction::Transaction(const QSqlDatabase &db) : m_db(db) {
    int &depth = depths()[m_db.connectionName()];
    if (depth == 0) {
        ensureOpen(m_db);
        // An idle connection learns only now that its server restarted: opened again,
        // the transaction begins on the new one.
        const auto begin = [this] {
            Waiting waiting(m_db.driver());
            return m_db.transaction();
        };
        if (!begin() && !(isConnectionLost(m_db, m_db.lastError()) && reconnect(m_db) && begin())) {
            if (isConnectionLost(m_db, m_db.lastError()) || isTimedOut(m_db.lastError()))
                throw ConnectionLost(false);
            throw Error(errorText(m_db.lastError()));
        }
        inTransaction().insert(m_db.driver(), {});
    } else {
        m_savepoint = QStringLiteral("sp_") + QString::number(depth);
        run(m_db, QStringLiteral("SAVEPOINT ") + m_savepoint);
    }
    ++depth;
    m_open = true;
}

Transaction::~Transaction() {
    if (m_open)
        rollback();
}

void Transaction::commit() {
    if (!m_open)
        return;
    if (m_savepoint.isEmpty()) {
        bool committed = false;
        {
            Waiting waiting(m_db.driver());
            committed = m_db.commit();
        }
        if (!committed) {
            const bool lost = isConnectionLost(m_db, m_db.lastError()) || isTimedOut(m_db.lastError());
            const QString msg = errorText(m_db.lastError());
            rollback();
            if (lost)
                throw ConnectionLost(false);
            throw Error(msg);
        }
        inTransaction().remove(m_db.driver());
    } else {
        run(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    }
    m_open = false;
    --depths()[m_db.connectionName()];
}

void Transaction::rollback() {
    if (!m_open)
        return;
    m_open = false;
    --depths()[m_db.connectionName()];
    // A server that went away took the transaction with it.
    if (isLost(m_db)) {
        if (m_savepoint.isEmpty())
            inTransaction().remove(m_db.driver());
        return;
    }
    Waiting waiting(m_db.driver());
    if (m_savepoint.isEmpty()) {
        m_db.rollback();
        inTransaction().remove(m_db.driver());
    } else {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
        q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
        freeFailed(m_db);
    }
}

} // namespace Db
