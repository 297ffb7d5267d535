/*
 * Every row is generated inside the database with set-based INSERT ... SELECT statements over a
 * number series, so ten thousand employees and a million absences need no per-row round trips. The
 * SQL text is assembled for each engine: PostgreSQL gets generate_series, timestamp arithmetic and
 * lpad, while SQLite gets a recursive CTE, date() and substr. openKept decides whether a kept
 * database can be reused or must be rebuilt through fill. keptSqlitePath wraps openKept for
 * callers that only need the SQLite file name.
 */
#pragma once
// The database of the connect benchmarks: 10,000 employees and 1,000,000 absences, and
// for the payroll a worked month (March 2024) of every employee.
// VELMO_BENCH_DIR keeps it between runs (SQLite file "connect.db" there, PostgreSQL
// database "velmo_bench_connect" on the VELMO_TEST_PG_* server): building it takes minutes.
#include "data/db.h"
#include "testdb.h"

#include <QDir>
#include <QFile>

namespace BenchData {

constexpr int kEmployees = 10000;
constexpr int kAbsences = 1000000;

// `employees` people share the absences (more than kEmployees: the upkeep at a larger company).
inline void fill(const QSqlDatabase &db, int employees = kEmployees) {
    // The schema comes first; every later statement writes into its tables.
    VelmoTest::createSchema(db);
    Db::run(db, QStringLiteral("UPDATE sysdat SET GeburtstageKalender = ?"), {true});
    // Fehlarten is emptied so that the twenty types inserted below are the only ones the generated
    // absences refer to.
    Db::run(db, QStringLiteral("DELETE FROM Fehlarten"));
    const bool pg = Db::isPostgres(db);
    // n = 1 .. count, generated in the database.
    auto series = [&](int count) {
        // Produces one row per n from 1 to count. For count 3 the rows are 1, 2, 3: the recursive
        // CTE stops adding rows once n reaches count.
        return pg ? QStringLiteral("SELECT n FROM generate_series(1, %1) AS s(n)").arg(count)
                  : QStringLiteral(
                        "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < %1) "
                        "SELECT n FROM s")
                        .arg(count);
    };
    // An SQL expression for midnight of `base` plus `offset` days. For example, base 2015-01-01
    // and offset 2 give 2015-01-03, a timestamp on PostgreSQL and the text '2015-01-03 00:00:00'
    // on SQLite.
    auto day = [&](const QString &base, const QString &offset) {
        return pg ? QStringLiteral("(timestamp '%1' + (%2) * interval '1 day')").arg(base, offset)
                  : QStringLiteral("(date('%1', '+' || (%2) || ' days') || ' 00:00:00')").arg(base, offset);
    };
    // All inserts run in one transaction, so an interrupted fill leaves none of them behind, and
    // SQLite does not commit after every statement.
    Db::Transaction tx(db);
    // The birthday is 1960-01-01 plus n*37 % 15000 days and the entry date is 2000-01-01 plus n %
    // 8000 days. The GUID ends in n padded to twelve digits, so n = 42 gives ...-000000000042}.
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Geburtsdatum, GebKal, "
                           "PersonalGUID, Schreibzeichen, Eintrittsdatum, Farbe) "
                           "SELECT n, 'Name' || n, 'Vor' || n, %1, ?, "
                           "'{00000000-0000-0000-0000-' || %2 || '}', 'MA' || n, %3, n * 7 FROM (%4) g")
                .arg(day(QStringLiteral("1960-01-01"), QStringLiteral("n * 37 % 15000")),
                     pg ? QStringLiteral("lpad(CAST(n AS text), 12, '0')")
                        : QStringLiteral("substr('000000000000' || n, -12)"),
                     day(QStringLiteral("2000-01-01"), QStringLiteral("n % 8000")), series(employees)),
            {true});
    // The types are Art0 to Art19, the names that the absences below build with n % 20.
    for (int i = 0; i < 20; ++i)
        Db::run(db, QStringLiteral("INSERT INTO Fehlarten (Fehlart, Farbe) VALUES (?, ?)"),
                {QStringLiteral("Art%1").arg(i), i * 1000});
    // Absence n goes to employee 1 + n % employees and lasts one day, since from and to are the
    // same. With the defaults, each employee gets 100 absences; n = 10001 goes to employee 2 on
    // 2015-01-01 plus 2701 days.
    Db::run(db, QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Datumvon, Datumbis, Fehlart) "
                               "SELECT 1 + n % %1, %2, %2, 'Art' || (n % 20) FROM (%3) g")
                    .arg(employees)
                    .arg(day(QStringLiteral("2015-01-01"), QStringLiteral("n % 3650")), series(kAbsences)));
    // Every working day of the month: 8 hours net, some with a bonus quarter hour.
    Db::run(db, QStringLiteral("INSERT INTO Einzelzeit (Personalnummer, Wochentag, Datum, ADBrutto, PauseDauer, "
                               "UnterbrechungDauer, ADNetto, ADN2, Zuschlag25, Zuschlag50) "
                               "SELECT e.n, 'Montag', %1, 540, 60, 0, 480, 480, CASE WHEN e.n % 3 = 0 THEN 15 "
                               "ELSE 0 END, 0 FROM (%2) e CROSS JOIN (%3) d WHERE d.n % 7 NOT IN (2, 3)")
                    .arg(day(QStringLiteral("2024-03-01"), QStringLiteral("d.n - 1")), series(employees), series(31)));
    // The hourly wage runs from 15 to 24 by the last digit of the staff number.
    Db::run(db, QStringLiteral("UPDATE Personal SET aktiv = ?, Stundenlohn = 15 + Personalnummer % 10"), {true});
    // The 2000 list rows spread over ten lists, Liste0 to Liste9.
    Db::run(db,
            QStringLiteral("INSERT INTO Listen (Liste, Personalnummer, Ressource, anzeigen) SELECT 'Liste' "
                           "|| (n % 10), n, n % 100, ? FROM (%1) g")
                .arg(series(2000)),
            {true});
    tx.commit();
    // Statistics are refreshed after the commit so the benchmark queries are planned on the filled
    // tables. PostgreSQL cannot run VACUUM inside a transaction block.
    if (pg)
        Db::run(db, QStringLiteral("VACUUM ANALYZE"));
    else
        Db::run(db, QStringLiteral("ANALYZE"));
}


// A kept database: opened when it is there and complete, else made and filled.
inline QString openKept(const QString &engine, const QString &dir) {
    // The connection name depends on the engine, so a SQLite and a PostgreSQL kept database can be
    // open side by side.
    const QString conn = QStringLiteral("bench_kept_") + engine;
    const QString name = QStringLiteral("velmo_bench_connect");
    if (engine == QLatin1String("sqlite")) {
        const QString path = dir + QStringLiteral("/connect.db");
        // The marker file is created only after fill has returned. Without it, any database file
        // there counts as unfinished, and it is deleted together with its WAL and shared-memory
        // files before refilling.
        const QString done = path + QStringLiteral(".filled-2");
        if (!QFile::exists(done)) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
            fill(Db::openSqlite(path, conn));
            QFile marker(done);
            // The marker stays empty; only its existence is checked.
            marker.open(QIODevice::WriteOnly);
            return conn;
        }
        Db::openSqlite(path, conn);
        return conn;
    }
    // An existing PostgreSQL database is reused only when Personal holds exactly kEmployees rows
    // and Einzelzeit is not empty. Otherwise the connection is closed and the database is rebuilt.
    try {
        QSqlDatabase db = Db::openPostgres(VelmoTest::pgParams(name), conn);
        if (Db::scalar(db, QStringLiteral("SELECT count(*) FROM Personal")).toInt() == kEmployees &&
            Db::scalar(db, QStringLiteral("SELECT count(*) FROM Einzelzeit")).toInt() > 0)
            return conn;
        Db::closeConnection(conn);
    } catch (const Db::Error &) {
        if (QSqlDatabase::contains(conn))
            Db::closeConnection(conn);
    }
    {
        // The drop and create run through a separate connection to the postgres database. WITH
        // (FORCE) ends the other sessions on the benchmark database so the drop can proceed. The
        // inner scope releases the handle `a` before its connection is removed.
        const QString admin = QStringLiteral("bench_admin");
        {
            QSqlDatabase a = Db::openPostgres(VelmoTest::pgParams(QStringLiteral("postgres")), admin);
            Db::run(a, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
            // template0 with an explicit UTF8 encoding gives an empty database whatever template1
            // holds.
            Db::run(a, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
        }
        Db::closeConnection(admin);
    }
    fill(Db::openPostgres(VelmoTest::pgParams(name), conn));
    return conn;
}


// The kept SQLite file of VELMO_BENCH_DIR, filled when missing; empty without the variable.
inline QString keptSqlitePath() {
    // Without VELMO_BENCH_DIR, the result is an empty string and nothing is created.
    const QString dir = qEnvironmentVariable("VELMO_BENCH_DIR");
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    const QString conn = openKept(QStringLiteral("sqlite"), dir);
    // The file name is read without reopening the connection. The connection is then removed so
    // the caller can open the file under its own connection.
    const QString path = QSqlDatabase::database(conn, false).databaseName();
    Db::closeConnection(conn);
    return path;
}

} // namespace BenchData
