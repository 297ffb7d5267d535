// The appointment calendar at the size of a real company, and recurrence rules that
// libical would walk for minutes.
//   BM_CalendarOpen_*/N: the window made, shown on a day and painted, with N appointments
//     over three years (goal: at most 2x the bare query of the shown period, printed as a
//     ratio against BM_CalendarOpen_bare in the same run).
//   BM_CalendarOpen_empty: the same window on an empty table, what opening costs at every
//     size; each open is also printed less this, against the same bare query.
//   BM_CalendarReopen_*/N: the kept window closed and opened again (its period read anew).
//   BM_CalendarLoad_*/N: the same without making the widgets: what the window reads and
//     expands for its period, against the same bare query.
//   BM_CalendarDayStep_*/N: one step to the next day in the open window (goal: at most
//     100 ms at 100,000 appointments; ratio against the same bare query).
//   BM_CalendarMonthStep_*/N: the month calendar paged a month on and back (only the new
//     days are read; ratio against the same bare query).
//   BM_HostileRule/i: one view of six weeks of a series with a hostile rule (goal: at
//     most 20 ms each).
#include "base/gf.h"
#include "base/localzone.h"
#include "base/ui/gf_ui.h"
#include "calendar/kalender.h"
#include "calendar/ui/unit_terminkalender.h"
#include "data/dm2.h"
#include "data/termine.h"
#include "platform/recurrence.h"
#include "platform/ui/dayplanner.h"
#include "platform/ui/monthcalendar.h"
#include "ratioreporter.h"
#include "testdb.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSqlRecord>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
const QDate kToday(2026, 12, 15);

struct Fixture {
    explicit Fixture(int n) : count(n) {
        TGF::FormCreate();
        VelmoTest::createSchema(shared.db());
        DM2 = &dm;
        QRandomGenerator rng(11);
        const QDate first = kToday.addYears(-1).addMonths(-6);
        QList<Termine::Termin> rows;
        rows.reserve(n);
        for (int i = 0; i < n; ++i) {
            Termine::Termin t;
            t.uid = QUuid::createUuid().toString().toUpper();
            t.beginn = QDateTime(first.addDays(rng.bounded(3 * 365)), QTime(7 + rng.bounded(10), 15 * rng.bounded(4)));
            t.ende = t.beginn.addSecs(60 * (30 + 30 * rng.bounded(6)));
            t.allDay = i % 100 == 0;
            if (t.allDay)
                t.ende = QDateTime(t.beginn.date().addDays(1 + rng.bounded(3)), QTime(0, 0));
            t.minTime = t.beginn;
            t.maxTime = t.ende;
            t.betreff = QStringLiteral("Termin %1").arg(i);
            t.alarm = i % 3 == 0;
            rows << t;
        }
        if (n == 0)
            return;
        Db::Transaction tx(shared.db());
        Termine::insertGenerated(shared.db(), rows);
        // Some weekly series without end.
        for (int s = 0; s < 50; ++s) {
            Termine::Termin t;
            t.beginn = QDateTime(first.addDays(s * 7 + s % 5), QTime(9 + s % 8, 0));
            t.ende = t.beginn.addSecs(3600);
            t.betreff = QStringLiteral("Serie %1").arg(s);
            t.recurrency = QStringLiteral("RRULE:FREQ=WEEKLY");
            Calendar::saveTermin(shared.db(), t, true);
        }
        tx.commit();
    }
    ~Fixture() {
        dm.closeShared();
        DM2 = nullptr;
    }
    int count;
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase shared{QStringLiteral("sqlite"), QLatin1String(TDM2::kShared)};
    TDM2 dm;
};
std::unique_ptr<Fixture> g_fixture;

Fixture &fixture(int n) {
    if (!g_fixture || g_fixture->count != n) {
        g_fixture.reset();
        g_fixture = std::make_unique<Fixture>(n);
    }
    return *g_fixture;
}

// The period the window shows: the month of its month calendar with the weeks around it
// (the day planner's days lie inside).
void bareQuery(const QSqlDatabase &db) {
    const QDate month(kToday.year(), kToday.month(), 1);
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT * FROM TermineNeu WHERE Beginn >= ? AND Beginn < ? ORDER BY Beginn"),
                          {Db::dateValue(month.addDays(-7)), Db::dateValue(month.addMonths(1).addDays(7))});
    qint64 n = 0;
    while (q.next()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            benchmark::DoNotOptimize(r.value(i));
        ++n;
    }
    benchmark::DoNotOptimize(n);
}

void BM_CalendarOpen_bare(benchmark::State &state) {
    Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state)
        bareQuery(f.shared.db());
}

// The window shown on the bench's day and painted, as on every open.
void showOpen(TTerminkalender &k) {
    k.resize(1366, 768);
    k.showDay(kToday, true);
    k.show();
    QApplication::processEvents();
}

void openWindows(benchmark::State &state) {
    for (auto _ : state) {
        auto *k = new TTerminkalender;
        showOpen(*k);
        benchmark::DoNotOptimize(k->DBPlanner1->items().size());
        state.PauseTiming();
        delete k;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_CalendarOpen_measured(benchmark::State &state) {
    fixture(int(state.range(0)));
    openWindows(state);
}

void BM_CalendarOpen_empty(benchmark::State &state) {
    fixture(0);
    openWindows(state);
}

// The window is kept for the run: opened again after it was closed, it reads its period
// anew and paints, without being made.
void BM_CalendarReopen_bare(benchmark::State &state) {
    BM_CalendarOpen_bare(state);
}

void BM_CalendarReopen_measured(benchmark::State &state) {
    fixture(int(state.range(0)));
    TTerminkalender k;
    for (auto _ : state) {
        showOpen(k);
        benchmark::DoNotOptimize(k.DBPlanner1->items().size());
        state.PauseTiming();
        k.close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// What the window reads and works out on opening, without making its widgets: the rows of
// the period it holds and the items of the day planner and the month calendar.
void BM_CalendarLoad_bare(benchmark::State &state) {
    BM_CalendarOpen_bare(state);
}

void BM_CalendarLoad_measured(benchmark::State &state) {
    Fixture &f = fixture(int(state.range(0)));
    const QDate month(kToday.year(), kToday.month(), 1);
    for (auto _ : state) {
        const QList<Termine::Termin> rows =
            Calendar::periodRows(f.shared.db(), month.addDays(-7), month.addMonths(1).addDays(7));
        const QDateTime day(kToday, QTime(0, 0));
        benchmark::DoNotOptimize(Calendar::expand(rows, day, day.addDays(2)).size());
        benchmark::DoNotOptimize(
            Calendar::expand(rows, QDateTime(month.addDays(-7), QTime(0, 0)), QDateTime(month.addMonths(1).addDays(7), QTime(0, 0)))
                .size());
    }
}

void BM_CalendarDayStep_bare(benchmark::State &state) {
    BM_CalendarOpen_bare(state);
}

void BM_CalendarDayStep_measured(benchmark::State &state) {
    fixture(int(state.range(0)));
    TTerminkalender k;
    showOpen(k);
    int step = 0;
    for (auto _ : state) {
        // Back and forth over two weeks, as someone clicks through them.
        const int day = step++ % 28;
        k.showDay(kToday.addDays(day < 14 ? day : 28 - day), false);
        k.DBPlanner1->viewport()->repaint();
        k.DBPlanner1->header()->repaint();
    }
    k.close();
}

// The month calendar paged to the next month and back: the window reads only the days
// that are new to it (ratio against the same bare query).
void BM_CalendarMonthStep_bare(benchmark::State &state) {
    BM_CalendarOpen_bare(state);
}

void BM_CalendarMonthStep_measured(benchmark::State &state) {
    fixture(int(state.range(0)));
    TTerminkalender k;
    showOpen(k);
    int step = 0;
    for (auto _ : state) {
        const QDate month = kToday.addMonths(step++ % 2);
        k.MonthCalendar1->setCurrentPage(month.year(), month.month());
        k.MonthCalendar1->repaint();
        k.DBPlanner1->viewport()->repaint();
    }
    k.close();
}

void BM_HostileRule(benchmark::State &state) {
    static const QStringList rules = {QStringLiteral("RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30"),
                                      QStringLiteral("RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30;COUNT=3"),
                                      QStringLiteral("RRULE:FREQ=SECONDLY"),
                                      QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=-366"),
                                      QStringLiteral("RRULE:FREQ=MINUTELY"),
                                      QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=3")};
    const QString rule = rules.at(int(state.range(0)));
    state.SetLabel(rule.toStdString());
    Termine::Termin t;
    t.uid = QStringLiteral("x");
    t.beginn = QDateTime(QDate(2020, 12, 15), QTime(12, 0));
    t.ende = t.beginn.addSecs(600);
    t.recurrency = rule;
    const QDateTime from(QDate(2027, 2, 1), QTime(0, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Calendar::expand({t}, from, from.addDays(42)).size());
}
} // namespace

BENCHMARK(BM_CalendarOpen_empty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarOpen_bare)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarOpen_measured)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarReopen_bare)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarReopen_measured)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarLoad_bare)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarLoad_measured)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarDayStep_bare)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarDayStep_measured)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonthStep_bare)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonthStep_measured)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarOpen_bare)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarOpen_measured)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarReopen_bare)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarReopen_measured)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarLoad_bare)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarLoad_measured)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarDayStep_bare)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarDayStep_measured)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonthStep_bare)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarMonthStep_measured)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileRule)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    LocalZone::settle(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Opened as in the program: German formats and its application style.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TGF::applyStyle(&app);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("measured", "bare", false, "empty");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_fixture.reset();
    benchmark::Shutdown();
    return 0;
}
