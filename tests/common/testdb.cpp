/*
 * Gives tests fresh databases. TestDatabase opens a named connection either to a new SQLite file
 * in its own temporary directory or to a new PostgreSQL database created over an admin connection;
 * it drops that PostgreSQL database when it goes. The VELMO_TEST_PG_* environment variables name
 * the server and decide whether PostgreSQL is tested and whether a test may stop, start, freeze or
 * thaw the server. createSchema, SchemaDatabase and TempDataRoot layer the full schema and a
 * temporary program root on top of this.
 */
#include "testdb.h"

#include "base/paths.h"
#include "data/schema_upgrade.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

namespace VelmoTest {

// Only the host decides. Once it is set, port, user and password are read from their own variables
// without further checks.
bool postgresAvailable() { return !qEnvironmentVariable("VELMO_TEST_PG_HOST").isEmpty(); }

QStringList engines() {
    // SQLite always comes first, so data rows and runs keep that order.
    QStringList e{QStringLiteral("sqlite")};
    if (postgresAvailable())
        e << QStringLiteral("postgresql");
    return e;
}

void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : engines())
        QTest::newRow(qPrintable(e)) << e;
}

Db::PgParams pgParams(const QString &database) {
    Db::PgParams p;
    p.host = qEnvironmentVariable("VELMO_TEST_PG_HOST");
    // An unset or non-numeric port variable gives 0 here.
    p.port = qEnvironmentVariableIntValue("VELMO_TEST_PG_PORT");
    p.user = qEnvironmentVariable("VELMO_TEST_PG_USER");
    p.password = qEnvironmentVariable("VELMO_TEST_PG_PASSWORD");
    p.database = database;
    return p;
}

// Needs the pg_ctl path and the data directory on top of a configured server. The log, options and
// run-as variables stay optional.
bool serverControlAvailable() {
    return postgresAvailable() && !qEnvironmentVariable("VELMO_TEST_PG_CTL").isEmpty() &&
           !qEnvironmentVariable("VELMO_TEST_PG_DATA").isEmpty();
}

namespace {
// The postmaster (first line of postmaster.pid) and every process it started.
QList<qint64> serverProcesses() {
    // Without a readable postmaster.pid the list is empty, so signalServer reports failure.
    QFile pidFile(qEnvironmentVariable("VELMO_TEST_PG_DATA") + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return {};
    const qint64 postmaster = QString::fromLatin1(pidFile.readLine()).trimmed().toLongLong();
    if (postmaster <= 0)
        return {};
    QList<qint64> pids{postmaster};
    // Only direct children of the postmaster are found; processes further down are not followed.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, the rest follows its ')'.
        const QByteArray line = stat.readAll();
        // For example, "123 (a b) S 99 ..." gives rest = [S, 99, ...]. lastIndexOf(')') skips a
        // name with blanks, +2 steps past ") ", and rest[1] is the parent pid 99.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == postmaster)
            pids << entry.toLongLong();
    }
    return pids;
}

// A session that ends meanwhile is gone by itself; the postmaster must take the signal.
bool signalServer(int signal) {
    const QList<qint64> pids = serverProcesses();
    for (qint64 pid : pids)
        ::kill(pid_t(pid), signal);
    // Success means the postmaster still exists after the signal; kill with signal 0 only probes.
    // A stopped process still exists, so freeze succeeds.
    return !pids.isEmpty() && ::kill(pid_t(pids.first()), 0) == 0;
}
} // namespace

bool controlServer(const QString &action) {
    // freeze and thaw go through signals, not pg_ctl.
    if (action == QLatin1String("freeze"))
        return signalServer(SIGSTOP);
    if (action == QLatin1String("thaw"))
        return signalServer(SIGCONT);
    QStringList args{qEnvironmentVariable("VELMO_TEST_PG_CTL"), QStringLiteral("-D"),
                     qEnvironmentVariable("VELMO_TEST_PG_DATA")};
    // status gets no shutdown mode and no wait flag. Every other action gets fast shutdown and -w,
    // so the call returns only when pg_ctl has finished.
    if (action != QLatin1String("status"))
        args << QStringLiteral("-m") << QStringLiteral("fast") << QStringLiteral("-w");
    // Only start and restart take a log file and server options. Unset variables are passed as
    // empty arguments.
    if (action == QLatin1String("start") || action == QLatin1String("restart"))
        args << QStringLiteral("-l") << qEnvironmentVariable("VELMO_TEST_PG_LOG") << QStringLiteral("-o")
             << qEnvironmentVariable("VELMO_TEST_PG_OPTIONS");
    args << action;
    const QString runAs = qEnvironmentVariable("VELMO_TEST_PG_RUNAS");
    if (!runAs.isEmpty())
        args = QStringList{QStringLiteral("-u"), runAs, QStringLiteral("--")} + args;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = runAs.isEmpty() ? args.takeFirst() : QStringLiteral("runuser");
    p.start(program, args);
    // Waits up to 60 seconds. A timeout, a crash and a non-zero exit all count as failure. For
    // status the exit code alone is the answer, so a stopped server returns false with no warning.
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && action != QLatin1String("status"))
        qWarning("pg_ctl %s: %s", qPrintable(action), p.readAll().constData());
    return ok;
}

// Keeps the current timeouts in m_before and lowers four bounds to two seconds. The destructor
// writes m_before back, so nested instances restore in reverse order.
ShortServerTimeouts::ShortServerTimeouts() : m_before(Db::serverTimeouts()) {
    Db::ServerTimeouts t = m_before;
    t.connectSeconds = 2; // libpq's least
    t.reconnectSeconds = 2;
    t.statementMs = 2000;
    t.graceMs = 2000;
    Db::setServerTimeouts(t);
}

ShortServerTimeouts::~ShortServerTimeouts() { Db::setServerTimeouts(m_before); }

namespace {
// Combines the process id, a per-process counter and 8 hex characters of a fresh UUID. Names stay
// distinct across threads and across test processes that share one server.
QString uniqueSuffix() {
    static QAtomicInt counter;
    return QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_') +
           QString::number(counter.fetchAndAddRelaxed(1)) + QLatin1Char('_') +
           QUuid::createUuid().toString(QUuid::Id128).left(8);
}

void adminExec(const QString &sql) {
    const QString conn = QStringLiteral("velmo_test_admin_") + uniqueSuffix();
    {
        QSqlDatabase admin = Db::openPostgres(pgParams(QStringLiteral("postgres")), conn);
        Db::run(admin, sql);
    }
    Db::closeConnection(conn);
}
} // namespace

// Any engine name other than "postgresql" gives SQLite. Without a connection name, a unique one
// starting "test_" is made.
TestDatabase::TestDatabase(const QString &engine, const QString &connectionName)
    : m_engine(engine == QLatin1String("postgresql") ? Db::Engine::PostgreSQL : Db::Engine::SQLite),
      m_conn(connectionName.isEmpty() ? QStringLiteral("test_") + uniqueSuffix() : connectionName) {
    if (m_engine == Db::Engine::SQLite) {
        // The file lies in m_dir, which lives exactly as long as this object, so the SQLite
        // database vanishes with it.
        m_path = m_dir.path() + QStringLiteral("/velmo.db");
        Db::openSqlite(m_path, m_conn);
    } else {
        // Lowered so that the unquoted name in CREATE and DROP, which PostgreSQL folds to lower
        // case, is the same string pgParams later connects with.
        m_database = QStringLiteral("velmo_t_") + uniqueSuffix().toLower();
        // template0 with UTF8 gives a database that does not depend on the server's default
        // template or encoding.
        adminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(m_database));
        Db::openPostgres(pgParams(m_database), m_conn);
    }
}

void pointSettingsAt(LocalSettings::Row &r, const TestDatabase &t) {
    // internetverbindung switches between server mode and the file, and only the fields of the
    // chosen mode are written.
    r.internetverbindung = t.engine() == Db::Engine::PostgreSQL;
    if (r.internetverbindung) {
        const Db::PgParams p = pgParams(t.database());
        // A host h and port 5432 give "h:5432".
        r.ipAdresse = p.host + u':' + QString::number(p.port);
        r.sqlDatenbankname = p.database;
        r.benutzername = p.user;
        r.ftpPasswort = p.password;
    } else {
        r.datenbankpfad = t.path();
    }
}

TestDatabase::~TestDatabase() {
    // The connection closes first. WITH (FORCE) also ends sessions still open from openAnother,
    // since PostgreSQL otherwise refuses to drop a database in use.
    Db::closeConnection(m_conn);
    if (m_engine == Db::Engine::PostgreSQL) {
        // A failed drop is swallowed, because an exception must not leave a destructor, and a
        // leftover database does not fail the test.
        try {
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
        } catch (const Db::Error &) {
        }
    }
}

// false means the connection opened in the constructor is returned without being opened again.
QSqlDatabase TestDatabase::db() const { return QSqlDatabase::database(m_conn, false); }

QSqlDatabase TestDatabase::openAnother(const QString &connectionName) const {
    // Opens a second connection under the caller's name, to the same file or the same database.
    return m_engine == Db::Engine::SQLite ? Db::openSqlite(m_path, connectionName)
                                          : Db::openPostgres(pgParams(m_database), connectionName);
}

void createSchema(const QSqlDatabase &db) {
    const SchemaUpgrade::UpgradeResult r = SchemaUpgrade::upgrade(db);
    // A failed upgrade turns into a Db::Error that carries the upgrade's error text.
    if (!r.ok)
        throw Db::Error(r.error);
    // Tests bring their own holidays.
    Db::run(db, QStringLiteral("DELETE FROM TermineNeu WHERE TerminArt = 5"));
    Db::run(db, QStringLiteral("DELETE FROM FeiertagNamen"));
}

// Points the program paths at a fresh temporary directory for as long as this object lives.
TempDataRoot::TempDataRoot() { Paths::initProgramPaths(m_dir.path()); }

// m_root is declared before m_database, so the program paths are set before the database is
// created and the schema runs.
SchemaDatabase::SchemaDatabase(const QString &engine) : m_database(engine) { createSchema(m_database.db()); }

int countRows(const QSqlDatabase &db, const QString &table, const QString &where, const QVariantList &params) {
    // For example, table Personal, where "Enabled = ?" and params {true} run SELECT COUNT(*) FROM
    // Personal WHERE Enabled = ?. An empty where counts every row.
    return Db::scalar(db,
                      QStringLiteral("SELECT COUNT(*) FROM %1%2")
                          .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                      params)
        .toInt();
}

QByteArray shippedFile(const QString &name) {
    QFile f(Paths::findSharedFile(name));
    // A file that cannot be found or opened gives empty bytes, the same result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace VelmoTest
