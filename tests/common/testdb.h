#pragma once
// Runs the same cases against SQLite and, when the test command started a server
// (VELMO_TEST_PG_*), against PostgreSQL. Each TestDatabase is a fresh, empty database.
//
//   void X::foo_data() {
//       QTest::addColumn<QString>("engine");
//       QTest::addColumn<int>("value");
//       for (const QString &e : VelmoTest::engines())
//           QTest::newRow(qPrintable(e + ": case")) << e << 1;
//   }
//   void X::foo() {
//       QFETCH(QString, engine);
//       VelmoTest::TestDatabase t(engine);
//       QSqlDatabase db = t.db();
//       ...
//   }
#include "data/db.h"
#include "data/localsettings.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>

namespace VelmoTest {
// "sqlite" always, "postgresql" when the server is configured.
QStringList engines();
bool postgresAvailable();
// Adds the column "engine" and one row per engine named "<engine>".
void addEngineRows();
Db::PgParams pgParams(const QString &database);
// Whether the test command lets a test stop and start its PostgreSQL server
// (VELMO_TEST_PG_CTL ...). Such a test runs alone and leaves the server running.
bool serverControlAvailable();
// "stop", "start" or "restart" of that server, fast shutdown, waiting until done; false
// (with pg_ctl's output as a test warning) when it failed. "status": whether it runs.
// "freeze": the server and all its processes stopped (SIGSTOP): connections stay, nothing
// answers, as on a hanging host; "thaw" lets them go on (SIGCONT).
bool controlServer(const QString &action);
// Short bounds for a hanging server while it lives, so that a frozen server costs a test
// seconds, not minutes; made before the test's connections (each session takes its
// statement bound when it opens).
class ShortServerTimeouts {
public:
    ShortServerTimeouts();
    ~ShortServerTimeouts();

private:
    const Db::ServerTimeouts m_before;
};
// Lets a frozen server go on when it leaves the scope, whatever the test did.
struct Thaw {
    ~Thaw() { controlServer(QStringLiteral("thaw")); }
};

class TestDatabase {
public:
    explicit TestDatabase(const QString &engine, const QString &connectionName = QString());
    ~TestDatabase();
    QSqlDatabase db() const;
    // Another connection to the same database (a second workstation); the caller closes
    // it with Db::closeConnection before the TestDatabase goes.
    QSqlDatabase openAnother(const QString &connectionName) const;
    QString connectionName() const { return m_conn; }
    Db::Engine engine() const { return m_engine; }
    QString path() const { return m_path; }         // SQLite file
    QString database() const { return m_database; } // PostgreSQL database

private:
    Db::Engine m_engine;
    QString m_conn;
    QString m_path;
    QString m_database;
    QTemporaryDir m_dir;
};

// Points a workstation's connection settings at the test database (server mode for
// PostgreSQL, the file for SQLite).
void pointSettingsAt(LocalSettings::Row &row, const TestDatabase &t);

// Runs the full schema upgrade on a fresh database (every table, view and seed row);
// throws Db::Error when it fails.
void createSchema(const QSqlDatabase &db);

// A temporary data root: sets programmpfad and the folders below it.
class TempDataRoot {
public:
    TempDataRoot();
    QString path() const { return m_dir.path() + QLatin1Char('/'); }

private:
    QTemporaryDir m_dir;
};

// A fresh database of that engine with the full schema, on a temporary data root.
class SchemaDatabase {
public:
    explicit SchemaDatabase(const QString &engine);
    QSqlDatabase db() const { return m_database.db(); }
    QString rootPath() const { return m_root.path(); }

private:
    TempDataRoot m_root;
    TestDatabase m_database;
};

// Rows of a table, optionally those meeting a condition with '?' bound to params.
int countRows(const QSqlDatabase &db, const QString &table, const QString &where = QString(),
              const QVariantList &params = {});
// The bytes of a shipped file (data root, installed share, source share/); empty when
// there is none.
QByteArray shippedFile(const QString &name);
} // namespace VelmoTest
