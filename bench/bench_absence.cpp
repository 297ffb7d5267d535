// Absence counting and booking throughput.
//   BM_CountAbsences: one million random absences 2000-2035 against the holidays of
//     those years (goal: more than 10 million absences a second on one core).
//   BM_BookAbsences: 100,000 absences saved through the full rule into SQLite
//     (goal: under 10 s).
#include "absence/absencerules.h"
#include "absence/daycount.h"
#include "absence/fehlzeitenstore.h"
#include "data/db.h"
#include "data/schema_upgrade.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Absence;

namespace {
// Eight fixed dates for each year from fromYear to toYear inclusive, not sorted within a year;
// 2000 to 2035 gives 36 × 8 = 288 dates.
QList<QDate> holidaysOf(int fromYear, int toYear) {
    QList<QDate> list;
    for (int y = fromYear; y <= toYear; ++y)
        for (auto [m, d] : {std::pair{1, 1}, {5, 1}, {10, 3}, {12, 25}, {12, 26}, {1, 6}, {11, 1}, {8, 15}})
            list.append(QDate(y, m, d));
    return list;
}

void BM_CountAbsences(benchmark::State &state) {
    const HolidayList holidays(holidaysOf(2000, 2035));
    // Absences are Julian day numbers, so span is the day count from the first to the last day of
    // the range.
    const qint64 first = QDate(2000, 1, 1).toJulianDay();
    const qint64 span = QDate(2035, 12, 31).toJulianDay() - first;
    // A fixed seed gives every run the same million absences, built before the timed loop.
    QRandomGenerator rng(42);
    const int n = 1000000;
    std::vector<std::pair<qint64, qint64>> absences(n);
    for (auto &a : absences) {
        a.first = first + rng.bounded(int(span));
        // Each absence lasts up to 400 days but is clamped to the range's last day; since
        // bounded(400) is never negative, the end is never before the start.
        a.second = std::min(first + span, a.first + rng.bounded(400));
    }
    for (auto _ : state) {
        long long sum = 0;
        for (const auto &a : absences) {
            const DayCount c = countDays(a.first, a.second, holidays);
            // The counts are summed and passed to DoNotOptimize so the counting cannot be dropped
            // as unused.
            sum += c.werktage + c.freitage;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Items per second is the figure to compare against the goal of ten million absences a second.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CountAbsences)->Unit(benchmark::kMillisecond);

void BM_BookAbsences(benchmark::State &state) {
    const int n = 100000;
    for (auto _ : state) {
        // Making the database, its schema, its holidays and its employees stays outside the
        // measured time.
        state.PauseTiming();
        QTemporaryDir dir;
        QSqlDatabase db = Db::openSqlite(dir.filePath(QStringLiteral("bench.db")), QStringLiteral("bench"));
        const SchemaUpgrade::UpgradeResult schema = SchemaUpgrade::upgrade(db);
        if (!schema.ok) {
            state.SkipWithError(schema.error.toStdString().c_str());
            // Timing is still paused here, so the skipped run reports no time.
            return;
        }
        {
            Db::Transaction tx(db);
            // Any holidays from the schema are removed, so the rule counts against the same 288
            // dates as the first benchmark.
            Db::run(db, QStringLiteral("DELETE FROM FeiertagNamen"));
            for (const QDate &h : holidaysOf(2000, 2035))
                Db::run(db,
                        QStringLiteral("INSERT INTO FeiertagNamen (Datum, beruecksichtigen) VALUES (?, ?)"),
                        {Db::dateValue(h), true});
            for (int p = 1; p <= 100; ++p)
                Db::run(
                    db,
                    QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe, aktiv, "
                                   "UrlaubsanspruchTage) VALUES (?, ?, ?, 0, ?, 30)"),
                    {p, QStringLiteral("N%1").arg(p), QStringLiteral("V"), true});
            tx.commit();
        }
        QRandomGenerator rng(7);
        const QDateTime now(QDate(2024, 3, 7), QTime(12, 0));
        const FehlartInfo urlaub{QStringLiteral("Urlaub"), true, 255, 0};
        state.ResumeTiming();
        {
            Db::Transaction tx(db);
            FehlzeitWriter writer(db);
            for (int i = 0; i < n; ++i) {
                // Bookings cycle through employees 1 to 100 in turn.
                Fehlzeit r = newFehlzeit({1 + i % 100, QStringLiteral("N"), QStringLiteral("V"), 0}, now,
                                         QStringLiteral("bench"));
                // Starts fall within about 35 years from 2000, and each absence lasts 0 to 29
                // days.
                r.datumvon = QDateTime(QDate(2000, 1, 1).addDays(rng.bounded(13000)), QTime(0, 0));
                r.datumbis = r.datumvon.addDays(rng.bounded(30));
                applyTypeChoice(r, urlaub);
                // A non-empty result is a refusal; it marks the run skipped, but the loop still
                // goes on.
                if (!writer.save(r, now, QStringLiteral("bench")).isEmpty())
                    state.SkipWithError("refused");
            }
            tx.commit();
        }
        state.PauseTiming();
        // The local handle is released before its named connection is closed.
        db = QSqlDatabase();
        Db::closeConnection(QStringLiteral("bench"));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// One iteration only, since a single run books all 100,000 absences.
BENCHMARK(BM_BookAbsences)->Unit(benchmark::kSecond)->Iterations(1);
} // namespace

int main(int argc, char **argv) {
    // Qt's database classes expect an application object to exist before any connection is opened.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
