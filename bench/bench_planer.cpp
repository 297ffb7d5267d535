// The month planner at the size of a real company: circle "Alle" with 1,000 and 10,000
// employees, 100 absences each, one month shown. "window" opens the planner and paints it
// the first time (offscreen); "query" is the bare statement of the month's absences of
// the circle, read row by row, in the same run. The ratio of the two is printed at the end.
// Goals: first paint <= 300 ms at 1,000 and <= 1 s at 10,000 employees, growing linearly.
// SQLite always; PostgreSQL when VELMO_TEST_PG_* is set.
#include "absence/planer.h"
#include "absence/ui/unit_planer.h"
#include "base/clock.h"
#include "base/ui/msgbox.h"
#include "data/db.h"
#include "data/localsettings.h"
#include "platform/ui/timelineplanner.h"
#include "ratioreporter.h"
#include "testdb.h"

#include <QApplication>
#include <QDir>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <memory>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif
#include <vector>

namespace {
constexpr int kAbsencesEach = 100;
const QDate kFrom(2024, 3, 1);
const QDate kTo(2024, 3, 31);

void fill(const QSqlDatabase &db, int employees) {
    VelmoTest::createSchema(db);
    const bool pg = Db::isPostgres(db);
    const auto series = [&](int count) {
        return pg ? QStringLiteral("SELECT n FROM generate_series(0, %1) AS s(n)").arg(count - 1)
                  : QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n < %1) "
                                   "SELECT n FROM s")
                        .arg(count - 1);
    };
    const auto day = [&](const QString &offset) {
        return pg ? QStringLiteral("(timestamp '2020-01-01' + (%1) * interval '1 day')").arg(offset)
                  : QStringLiteral("(date('2020-01-01', '+' || (%1) || ' days') || ' 00:00:00')").arg(offset);
    };
    Db::Transaction tx(db);
    Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe) "
                               "SELECT n + 1, 'Name' || n, 'Vor' || n, n * 7919 % 16777216 FROM (%1) g")
                    .arg(series(employees))
);
    Db::run(db, QStringLiteral("INSERT INTO Listen (Liste, Personalnummer, Nachname, Vorname, Ressource, anzeigen) "
                               "SELECT 'Alle', n + 1, 'Name' || n, 'Vor' || n, n, ? FROM (%1) g")
                    .arg(series(employees)),
            {true});
    // Absence k of employee e starts on day 20 k + e mod 20 after 01.01.2020 and lasts
    // 1 to 5 days: one or two of them fall into any month.
    Db::run(db, QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Nachname, Vorname, Datumvon, Datumbis, "
                               "Fehlart, Farbe, FarbeMA, Tage) "
                               "SELECT e.n + 1, 'Name' || e.n, 'Vor' || e.n, %1, %2, 'Urlaub', 49152, 255, 1 "
                               "FROM (%3) e CROSS JOIN (%4) k")
                    .arg(day(QStringLiteral("k.n * 20 + e.n % 20")),
                         day(QStringLiteral("k.n * 20 + e.n % 20 + (e.n + k.n) % 5")), series(employees),
                         series(kAbsencesEach)));
    tx.commit();
    Db::run(db, pg ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

void query(benchmark::State &state, const QString &conn) {
    const QSqlDatabase db = QSqlDatabase::database(conn, false);
    for (auto _ : state) {
        QSqlQuery q =
            Db::run(db,
                    QStringLiteral("SELECT * FROM Fehlzeiten WHERE Personalnummer IN (SELECT Personalnummer "
                                   "FROM Listen WHERE Liste = ? AND Ressource >= 0) AND Datumvon < ? AND "
                                   "Datumbis >= ? ORDER BY Datumvon, ID"),
                    {Absence::alle(), Db::dateValue(kTo.addDays(1)), Db::dateValue(kFrom)});
        qint64 n = 0;
        while (q.next())
            for (int c = 0; c < 20; ++c)
                n += q.value(c).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(n);
    }
}

void window(benchmark::State &state, const QString &conn, const QSqlDatabase &local, int employees) {
    const QSqlDatabase db = QSqlDatabase::database(conn, false);
    // Under callgrind (--instr-atstart=no) only the window is counted, not the filling.
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        auto w = std::make_unique<TPlaner>(db, local);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(1366, 740);
        w->show(); // reads circle, members and absences
        const QImage first = w->grab().toImage();
        benchmark::DoNotOptimize(first.constBits());
        if (w->planner()->rowNames().size() != employees)
            state.SkipWithError("the planner does not show every member");
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    CALLGRIND_STOP_INSTRUMENTATION;
}
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Msg::Test::enable();
    VelmoTest::TempDataRoot root;
    QSqlDatabase local = Db::openSqlite(QDir(root.path()).filePath(QStringLiteral("grunddat.db")),
                                        QStringLiteral("lokal"));
    LocalSettings::upgrade(local);
    Absence::zeitraumSpeichern(local, {kFrom, kTo});
    std::vector<std::unique_ptr<VelmoTest::TestDatabase>> dbs;
    for (const QString &engine : VelmoTest::engines())
        for (int employees : {1000, 10000}) {
            dbs.push_back(std::make_unique<VelmoTest::TestDatabase>(engine));
            fill(dbs.back()->db(), employees);
            const QString conn = dbs.back()->connectionName();
            const QString tag = QStringLiteral("%1/%2").arg(engine).arg(employees);
            benchmark::RegisterBenchmark(qPrintable(QStringLiteral("query/") + tag),
                                         [conn](benchmark::State &s) { query(s, conn); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(qPrintable(QStringLiteral("window/") + tag),
                                         [conn, local, employees](benchmark::State &s) {
                                             window(s, conn, local, employees);
                                         })
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("window/", "query/");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
