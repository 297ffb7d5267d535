// The windows a clerk opens at the size of a real company (10,000 employees, 1,000,000
// absences, a worked month of everybody; connectdata.h), each beside the bare statement
// of what it shows, in one run (the reporter prints measured : bare):
//   statistik: "Statistik" opened and painted; bare: the join of all absences with their
//     employees, read row by row. Counters: the window's peak memory above what the
//     process held before ("peak_mib", goal <= 300) and what it still holds after closing
//     ("kept_mib").
//   statistik_sortiert: the opened "Statistik" sorted by another column (the start of
//     the absences), as a title click does, and painted; bare: the keys of the join read
//     in that order (goal: within 1 s and at most 1.2 times).
//   zeiterfassung: the time-recording window opened and painted; bare: the employee list
//     it shows.
//   auswertungstage: the page "Auswertung Zeiterfassung" selected with a whole month of
//     unevaluated scans of everybody (sign-in and sign-off on every working day of
//     February 2024); bare: the days read grouped from the scans in SQL. Also on
//     PostgreSQL when VELMO_TEST_PG_* is set (the database "velmo_bench_connect" there,
//     kept between runs). Counter: what the window still holds after closing ("kept_mib").
//   lohn: the payroll evaluation of March 2024 for everybody; bare: the month's worked days
//     and absence bookings summed per employee in SQL (goal: at most 3 times).
// Goal of every window: within 1 s. SQLite (the kept file of VELMO_BENCH_DIR, else a new one).
#include "absence/ui/unit_resturlaub.h"
#include "base/clock.h"
#include "base/localzone.h"
#include "base/ui/msgbox.h"
#include "connectdata.h"
#include "data/db.h"
#include "data/schema_upgrade.h"
#include "ratioreporter.h"
#include "testdb.h"
#include "timerecording/lohnauswertung.h"
#include "timerecording/ui/unit_zeiterfassung.h"

#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTabWidget>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

namespace {

QString g_conn;

QSqlDatabase database() {
    return QSqlDatabase::database(g_conn, false);
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMib(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The peak memory starts again from what is held now.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void readAll(QSqlQuery &q, int columns) {
    qint64 n = 0;
    while (q.next())
        for (int c = 0; c < columns; ++c)
            n += q.value(c).isNull() ? 0 : 1;
    benchmark::DoNotOptimize(n);
}

void statistikBare(benchmark::State &state) {
    for (auto _ : state) {
        QSqlQuery q = Db::run(database(), QStringLiteral("SELECT Fehlzeiten.*, Personal.Postleitzahl, Personal.Ort "
                                                         "FROM Personal INNER JOIN Fehlzeiten ON "
                                                         "Personal.Personalnummer = Fehlzeiten.Personalnummer"));
        readAll(q, 27);
    }
}

void statistikWindow(benchmark::State &state) {
    double peak = 0, kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = statusMib("VmRSS");
        resetPeak();
        state.ResumeTiming();
        auto w = std::make_unique<TStatistik>(database());
        w->resize(1200, 700);
        w->show(); // opens the list of all absences
        const QImage first = w->grab().toImage();
        benchmark::DoNotOptimize(first.constBits());
        state.PauseTiming();
        if (w->alle()->rowCount() == 0)
            state.SkipWithError("Die Statistik zeigt keine Fehlzeiten");
        peak = std::max(peak, statusMib("VmHWM") - before);
        w->reject();
        w.reset();
        malloc_trim(0);
        kept = std::max(kept, statusMib("VmRSS") - before);
        state.ResumeTiming();
    }
    state.counters["peak_mib"] = peak;
    state.counters["kept_mib"] = kept;
}

void statistikSortBare(benchmark::State &state) {
    for (auto _ : state) {
        QSqlQuery q = Db::run(database(), QStringLiteral("SELECT f.ID FROM Personal p INNER JOIN Fehlzeiten f ON "
                                                         "p.Personalnummer = f.Personalnummer ORDER BY f.Datumvon, f.ID"));
        readAll(q, 1);
    }
}

void statistikSortWindow(benchmark::State &state) {
    auto w = std::make_unique<TStatistik>(database());
    w->resize(1200, 700);
    w->show();
    const QString opened = w->alle()->sortText();
    for (auto _ : state) {
        w->alle()->setSort(QStringLiteral("Datumvon"));
        const QImage shown = w->grab().toImage();
        benchmark::DoNotOptimize(shown.constBits());
        state.PauseTiming();
        if (w->alle()->rowCount() == 0)
            state.SkipWithError("Die Statistik zeigt keine Fehlzeiten");
        w->alle()->setSort(opened);
        state.ResumeTiming();
    }
    w->reject();
}

void zeiterfassungBare(benchmark::State &state) {
    for (auto _ : state) {
        QSqlQuery q = Db::run(database(), QStringLiteral("SELECT Personalnummer, Nachname, Vorname, aktiv FROM Personal "
                                                         "ORDER BY Nachname, Vorname"));
        readAll(q, 4);
    }
}

void zeiterfassungWindow(benchmark::State &state) {
    for (auto _ : state) {
        auto w = std::make_unique<TZeiterfassung>(database());
        w->resize(1200, 700);
        w->show();
        const QImage first = w->grab().toImage();
        benchmark::DoNotOptimize(first.constBits());
        state.PauseTiming();
        w->close();
        w.reset();
        state.ResumeTiming();
    }
}

// A sign-in at 07:00 and a sign-off at 16:00 on every working day of February 2024 of
// everybody, none evaluated; added to a kept database that has no scans yet.
void addScans(const QSqlDatabase &db) {
    if (Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ZeitenScan")).toInt() > 0)
        return;
    const bool pg = Db::isPostgres(db);
    Db::Transaction tx(db);
    for (const auto &[code, time] : {std::pair{1, "07:00:00"}, std::pair{8, "16:00:00"}})
        Db::run(db,
                pg ? QStringLiteral("INSERT INTO ZeitenScan (Personalnummer, ProzessID, Funktion, Datum, Uhrzeit, "
                                    "verarbeitet) SELECT e.n, 0, ?, timestamp '2024-02-01' + d.n * interval '1 day', "
                                    "CAST(? AS timestamp), ? FROM generate_series(1, %1) AS e(n) CROSS JOIN "
                                    "generate_series(0, 28) AS d(n) WHERE extract(isodow FROM date '2024-02-01' + "
                                    "d.n) < 6")
                        .arg(BenchData::kEmployees)
                   : QStringLiteral("WITH RECURSIVE e(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM e WHERE n < %1), "
                                    "d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE n < 28) "
                                    "INSERT INTO ZeitenScan (Personalnummer, ProzessID, Funktion, Datum, Uhrzeit, "
                                    "verarbeitet) SELECT e.n, 0, ?, date('2024-02-01', '+' || d.n || ' days') || "
                                    "' 00:00:00', ?, ? FROM e CROSS JOIN d WHERE strftime('%w', '2024-02-01', '+' "
                                    "|| d.n || ' days') NOT IN ('0', '6')")
                        .arg(BenchData::kEmployees),
                {code, QStringLiteral("1899-12-30 ") + QLatin1String(time), false});
    tx.commit();
    Db::run(db, pg ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

void auswertungstageBare(benchmark::State &state, const QString &conn) {
    for (auto _ : state) {
        QSqlQuery q = Db::run(QSqlDatabase::database(conn, false),
                              QStringLiteral("SELECT s.Datum, MAX(s.Uhrzeit), s.Personalnummer, p.Nachname, p.Vorname "
                                             "FROM Personal p INNER JOIN ZeitenScan s ON p.Personalnummer = "
                                             "s.Personalnummer WHERE s.Datum < ? AND s.verarbeitet = ? "
                                             "GROUP BY s.Datum, s.Personalnummer, p.Nachname, p.Vorname"),
                              {Db::dateValue(Clock::today()), false});
        readAll(q, 5);
    }
}

void auswertungstageWindow(benchmark::State &state, const QString &conn) {
    malloc_trim(0);
    const double before = statusMib("VmRSS");
    auto w = std::make_unique<TZeiterfassung>(QSqlDatabase::database(conn, false));
    w->resize(1200, 700);
    w->show();
    for (auto _ : state) {
        w->pages()->setCurrentIndex(TZeiterfassung::PageAuswertung);
        const QImage shown = w->grab().toImage();
        benchmark::DoNotOptimize(shown.constBits());
        state.PauseTiming();
        if (w->tageAuswertung()->rowCount() == 0)
            state.SkipWithError("Die Liste der auszuwertenden Tage ist leer");
        w->pages()->setCurrentIndex(TZeiterfassung::PagePersonalzeiten);
        state.ResumeTiming();
    }
    w->pages()->setCurrentIndex(TZeiterfassung::PageAuswertung);
    w->close(); // kept by the program for the next opening
    malloc_trim(0);
    state.counters["kept_mib"] = statusMib("VmRSS") - before;
}

const QDate kVon(2024, 3, 1), kBis(2024, 3, 31);

void lohnBare(benchmark::State &state) {
    const QVariantList params{Db::dateValue(kVon), Db::dateValue(kBis.addDays(1))};
    for (auto _ : state) {
        QSqlQuery q = Db::run(database(),
                              QStringLiteral("SELECT p.Personalnummer, p.Nachname, p.Vorname, SUM(e.ADBrutto), "
                                             "SUM(e.PauseDauer), SUM(e.ADNetto), SUM(e.Zuschlag25), SUM(e.ADN2), "
                                             "SUM(e.ADN2 * p.Stundenlohn) FROM Personal p INNER JOIN Einzelzeit e ON "
                                             "p.Personalnummer = e.Personalnummer WHERE e.Datum >= ? AND e.Datum < ? "
                                             "GROUP BY p.Personalnummer, p.Nachname, p.Vorname"),
                              params);
        readAll(q, 9);
        QSqlQuery f = Db::run(database(),
                              QStringLiteral("SELECT f.Personalnummer, f.Fehlart, SUM(f.Werktage), SUM(f.enthFreitage) "
                                             "FROM Personal p INNER JOIN Fehlzeiten f ON p.Personalnummer = "
                                             "f.Personalnummer WHERE f.Datumvon >= ? AND f.Datumvon < ? "
                                             "GROUP BY f.Personalnummer, f.Fehlart"),
                              params);
        readAll(f, 4);
    }
}

void lohnMeasured(benchmark::State &state) {
    for (auto _ : state) {
        TimeRecording::Lohnauswertung eval(database());
        eval.auswerten(TimeRecording::SeiteSteuerberater, {kVon, kBis, true, -1});
        state.PauseTiming();
        if (eval.lauf().arbeitszeit.isEmpty())
            state.SkipWithError("Die Auswertung hat keine Zeilen");
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv) {
    LocalZone::settle(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Msg::Test::enable();
    VelmoTest::TempDataRoot root;
    Clock::setFixed(QDateTime(QDate(2024, 4, 2), QTime(9, 0)));

    std::unique_ptr<VelmoTest::TestDatabase> fresh;
    const QString kept = BenchData::keptSqlitePath();
    if (kept.isEmpty()) {
        fresh = std::make_unique<VelmoTest::TestDatabase>(QStringLiteral("sqlite"));
        BenchData::fill(fresh->db());
        g_conn = fresh->connectionName();
    } else {
        g_conn = QStringLiteral("bench_fenster");
        Db::openSqlite(kept, g_conn);
    }
    // The upkeep of the connect has run once, as in the program.
    Db::run(database(), QStringLiteral("SELECT 1"));
    if (SchemaUpgrade::upgradeNeeded(database()))
        SchemaUpgrade::upgrade(database()); // a kept file of an older program gets the new indexes
    addScans(database());
    {
        auto w = std::make_unique<TZeiterfassung>(database());
        w->show();
        w->close();
    }
    QString pgConn;
    if (VelmoTest::engines().contains(QStringLiteral("postgresql"))) {
        pgConn = BenchData::openKept(QStringLiteral("postgresql"), QString());
        if (SchemaUpgrade::upgradeNeeded(QSqlDatabase::database(pgConn, false)))
            SchemaUpgrade::upgrade(QSqlDatabase::database(pgConn, false));
        addScans(QSqlDatabase::database(pgConn, false));
    }

    const auto ms = [](benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
    ms(benchmark::RegisterBenchmark("statistik/bare/sqlite", statistikBare)->Iterations(2));
    ms(benchmark::RegisterBenchmark("statistik/measured/sqlite", statistikWindow)->Iterations(2));
    ms(benchmark::RegisterBenchmark("statistik_sortiert/bare/sqlite", statistikSortBare)->Iterations(2));
    ms(benchmark::RegisterBenchmark("statistik_sortiert/measured/sqlite", statistikSortWindow)->Iterations(2));
    ms(benchmark::RegisterBenchmark("zeiterfassung/bare/sqlite", zeiterfassungBare)->Iterations(3));
    ms(benchmark::RegisterBenchmark("zeiterfassung/measured/sqlite", zeiterfassungWindow)->Iterations(3));
    for (const QString &conn : {g_conn, pgConn}) {
        if (conn.isEmpty())
            continue;
        const std::string engine = conn == g_conn ? "sqlite" : "postgresql";
        ms(benchmark::RegisterBenchmark(("auswertungstage/bare/" + engine).c_str(),
                                        [conn](benchmark::State &s) { auswertungstageBare(s, conn); })
               ->Iterations(3));
        ms(benchmark::RegisterBenchmark(("auswertungstage/measured/" + engine).c_str(),
                                        [conn](benchmark::State &s) { auswertungstageWindow(s, conn); })
               ->Iterations(3));
    }
    ms(benchmark::RegisterBenchmark("lohn/bare/sqlite/10000", lohnBare)->Iterations(3));
    ms(benchmark::RegisterBenchmark("lohn/measured/sqlite/10000", lohnMeasured)->Iterations(3));
    benchmark::Initialize(&argc, argv);
    RatioReporter windows("/measured/", "/bare/");
    benchmark::RunSpecifiedBenchmarks(&windows);
    benchmark::Shutdown();
    return 0;
}
