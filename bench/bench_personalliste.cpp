// The staff list ("Personalliste") opened on 1,000 and 10,000 employees with their
// addresses, beside the bare read of what it shows: every column of every employee in
// its order, read value by value. SQLite always; PostgreSQL when VELMO_TEST_PG_* is set.
// The reporter prints measured : bare of the CPU times in the same run (goal: within 1 s).
#include "base/clock.h"
#include "base/ui/msgbox.h"
#include "data/db.h"
#include "personnel/ui/unit_personalliste.h"
#include "ratioreporter.h"
#include "testdb.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Fills Personal with `employees` generated rows in one INSERT … SELECT over a number series, so
// the rows are written inside the database without one round trip per row.
void fill(const QSqlDatabase &db, int employees) {
    VelmoTest::createSchema(db);
    const bool pg = Db::isPostgres(db);
    // Both branches yield n = 1 … employees, one row per employee: PostgreSQL through
    // generate_series, SQLite through a recursive CTE.
    const QString series = pg ? QStringLiteral("SELECT n FROM generate_series(1, %1) AS s(n)").arg(employees)
                              : QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
                                               "WHERE n < %1) SELECT n FROM s")
                                    .arg(employees);
    // The birth date lies (n * 37 % 15000) days after 1960-01-01; for n = 1000 that is 37000 %
    // 15000 = 7000 days. SQLite appends ' 00:00:00' so its text carries a time like the PostgreSQL
    // timestamp.
    const QString born = pg ? QStringLiteral("timestamp '1960-01-01' + (n * 37 % 15000) * interval '1 day'")
                            : QStringLiteral("date('1960-01-01', '+' || (n * 37 % 15000) || ' days') || ' 00:00:00'");
    Db::Transaction tx(db);
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Strasse, Postleitzahl, Ort, "
                               "Telefon, Email, Geburtsdatum, Abteilung, Taetigkeit, Schreibzeichen, UrlaubsanspruchTage, "
                               "Bemerkungen) SELECT n, 'Nachname' || n, 'Vorname' || (n % 97), 'Hauptstraße ' || "
                               "(n % 200), '8' || (1000 + n % 9000), 'Ort' || (n % 300), '0821 ' || n, 'ma' || n "
                               "|| '@firma.de', %1, 'Abteilung' || (n % 12), 'Sachbearbeitung', 'MA' || n, 30, "
                               "'Bemerkung zum Mitarbeiter ' || n FROM (%2) g")
                    .arg(born, series));
    tx.commit();
    // Refreshes the planner statistics after the bulk insert, so the timed reads do not run on
    // stale estimates.
    Db::run(db, pg ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

// The yardstick: the same rows in the list's order, every column read value by value; counting the
// non-null values and passing the count to DoNotOptimize keeps the reads from being dropped.
void bare(benchmark::State &state, const QString &conn) {
    const QSqlDatabase db = QSqlDatabase::database(conn, false);
    for (auto _ : state) {
        QSqlQuery q = Db::run(db, QStringLiteral("SELECT * FROM Personal ORDER BY Nachname, Vorname"));
        const int columns = q.record().count();
        qint64 n = 0;
        while (q.next())
            for (int c = 0; c < columns; ++c)
                n += q.value(c).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(n);
    }
}

// Each iteration builds, shows and grabs a new list; closing and destroying it is paused, so only
// opening and painting are timed.
void window(benchmark::State &state, const QString &conn) {
    const QSqlDatabase db = QSqlDatabase::database(conn, false);
    for (auto _ : state) {
        auto w = std::make_unique<TPersonalliste>(db);
        w->resize(1200, 700);
        w->show(); // reads the employees and fits the columns
        // Grabbing renders the window into an image, so painting is part of the measure even
        // offscreen.
        const QImage shown = w->grab().toImage();
        benchmark::DoNotOptimize(shown.constBits());
        state.PauseTiming();
        w->close();
        w.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Msg::Test::enable();
    VelmoTest::TempDataRoot root;
    // The clock is set to a fixed moment, so every run sees the same date.
    Clock::setFixed(QDateTime(QDate(2024, 4, 2), QTime(9, 0)));
    std::vector<std::unique_ptr<VelmoTest::TestDatabase>> dbs;
    // One database per engine and size, filled before anything is registered; the vector keeps
    // each alive until main returns, since the benchmarks capture only its connection name.
    for (const QString &engine : VelmoTest::engines())
        for (const int employees : {1000, 10000}) {
            dbs.push_back(std::make_unique<VelmoTest::TestDatabase>(engine));
            fill(dbs.back()->db(), employees);
            const QString conn = dbs.back()->connectionName();
            const QString tag = engine + u'/' + QString::number(employees);
            benchmark::RegisterBenchmark(qPrintable(QStringLiteral("personalliste/bare/") + tag),
                                         [conn](benchmark::State &s) { bare(s, conn); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            benchmark::RegisterBenchmark(qPrintable(QStringLiteral("personalliste/measured/") + tag),
                                         [conn](benchmark::State &s) { window(s, conn); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    benchmark::Initialize(&argc, argv);
    // Prints each /measured/ result against the /bare/ one with the same engine and size.
    RatioReporter reporter("/measured/", "/bare/", true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
