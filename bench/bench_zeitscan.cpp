// Evaluation of the time-clock scans of one month (May 2026, 21 working days).
//   zeitscan/measured/<engine>/<employees>/<months of history>: the list of days to
//     evaluate and the evaluation of every listed day (breaks, process steps, day
//     records, marks), as "Auswerten" runs it.
//   zeitscan/bare/...: the same database, only the indexed statements any evaluation
//     needs: the list and per employee one read of the scans, one delete of the day
//     records, one insert per day and one update of the marks. The reporter prints
//     measured : bare.
// Goals: a month of 1,000 employees under 30 s, of 10,000 under 5 minutes; the time per
// day ("per_day") the same with 1 and with 6 months of stored scans and day records.
// SQLite always; PostgreSQL when VELMO_TEST_PG_* is set (1,000 employees).
#include "ratioreporter.h"

#include "data/db.h"
#include "testdb.h"
#include "timerecording/arbeitszeit.h"
#include "timerecording/zeitscan.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>

using namespace TimeRecording;

namespace {

// The evaluated month runs from kMonth up to but not including kToday, the date the evaluation is
// run for.
const QDate kMonth(2026, 5, 1);
const QDate kToday(2026, 6, 1);

// One scan row; done is written to verarbeitet, so history scans count as processed and the
// month's scans are left to evaluate.
struct Row {
    int nr;
    int prozess;
    int code;
    QDate day;
    QTime time;
    bool done;
};

// Multi-row inserts of 100 rows, one prepared statement reused.
class BulkScans {
public:
    // Collects rows and writes them 100 at a time; flush() must be called at the end, or up to 99
    // rows stay unwritten.
    explicit BulkScans(const QSqlDatabase &db) : m_db(db) {}
    void add(const Row &r) {
        m_rows.append(r);
        if (m_rows.size() == kRows)
            flush();
    }
    void flush() {
        if (m_rows.isEmpty())
            return;
        // A full batch reuses the one prepared 100-row statement; only the final, shorter batch
        // prepares a statement with exactly its number of rows.
        QSqlQuery &q = m_rows.size() == kRows ? full() : m_rest;
        if (&q == &m_rest)
            prepare(m_rest, int(m_rows.size()));
        QVariantList p;
        for (const Row &r : std::as_const(m_rows))
            p << r.nr << r.prozess << r.code << Db::dateValue(r.day) << Db::timeValue(r.time) << r.done;
        Db::exec(q, p);
        m_rows.clear();
    }

private:
    static constexpr int kRows = 100;
    // The 100-row statement is prepared on its first use and kept for all later full batches.
    QSqlQuery &full() {
        if (!m_fullReady) {
            prepare(m_full, kRows);
            m_fullReady = true;
        }
        return m_full;
    }
    // Builds one placeholder group per row, so 3 rows give three "(?, ?, ?, ?, ?, ?)" groups after
    // VALUES; a failed prepare throws Db::Error.
    void prepare(QSqlQuery &q, int rows) {
        q = QSqlQuery(m_db);
        if (!q.prepare(QStringLiteral("INSERT INTO ZeitenScan (Personalnummer, ProzessID, Funktion, Datum, Uhrzeit, "
                                      "verarbeitet) VALUES ") +
                       QStringList(rows, QStringLiteral("(?, ?, ?, ?, ?, ?)")).join(QStringLiteral(", "))))
            throw Db::Error(QStringLiteral("prepare"));
    }
    QSqlDatabase m_db;
    QList<Row> m_rows;
    QSqlQuery m_full, m_rest;
    bool m_fullReady = false;
};

// A working day of an employee: sign-in, process steps, lunch, sign-off; every other day
// also the morning break (the others get it from the evaluation).
void addDay(BulkScans &b, int nr, const QDate &d, bool done) {
    // One process ID per employee and day: employee 7 on the 14th gets 714. Sign-in lies between
    // 6:50 and 6:59 and sign-off between 16:10 and 16:29, varied by employee number; odd days have
    // 5 scans and even days 7.
    const int p = nr * 100 + d.day();
    b.add({nr, 0, Anmeldung, d, QTime(6, 50 + nr % 10), done});
    b.add({nr, p, Prozess, d, QTime(7, 0), done});
    if (d.day() % 2 == 0) {
        b.add({nr, 0, Fruehstueck, d, QTime(9, 0), done});
        b.add({nr, p, Prozess, d, QTime(9, 15), done});
    }
    b.add({nr, 0, Mittag, d, QTime(12, 0), done});
    b.add({nr, p, Prozess, d, QTime(12, 45), done});
    b.add({nr, 0, Abmeldung, d, QTime(16, 10 + nr % 20), done});
}

// The start day is included and the end day is not; only Monday to Friday count, with no holidays.
// May 2026 gives 21 days, April 2026 gives 22.
QList<QDate> workingDays(const QDate &from, const QDate &to) {
    QList<QDate> out;
    for (QDate d = from; d < to; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            out.append(d);
    return out;
}

// Per employee: one Personal row, for each history day processed scans and a finished day record,
// and for each day of the month unprocessed scans only.
void fill(const QSqlDatabase &db, int employees, int historyMonths) {
    VelmoTest::createSchema(db);
    Db::Transaction tx(db);
    QSqlQuery person(db);
    person.prepare(QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv) VALUES (?, ?, ?, ?)"));
    QSqlQuery record(db);
    record.prepare(QStringLiteral("INSERT INTO Einzelzeit (Personalnummer, Wochentag, Datum, Arbeitsbeginn, "
                                  "Arbeitsende, ABR, AER, Mittagspause, PauseDauer, UnterbrechungDauer, ADBrutto, "
                                  "ADNetto, ADN2, Zuschlag25, Zuschlag50) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 60, 0, "
                                  "540, 480, 480, 0, 0)"));
    // The history runs from historyMonths months before kMonth up to kMonth; with 1 that is April
    // 2026.
    const QList<QDate> history = workingDays(kMonth.addMonths(-historyMonths), kMonth);
    const QList<QDate> month = workingDays(kMonth, kToday);
    BulkScans scans(db);
    for (int nr = 1; nr <= employees; ++nr) {
        Db::exec(person, {nr, QStringLiteral("Name%1").arg(nr), QStringLiteral("Vor"), true});
        for (const QDate &d : history) {
            addDay(scans, nr, d, true);
            Db::exec(record, {nr, weekdayName(d), Db::dateValue(d), Db::timeValue(QTime(6, 55)),
                              Db::timeValue(QTime(16, 10)), Db::timeValue(QTime(7, 0)), Db::timeValue(QTime(16, 0)),
                              true});
        }
        for (const QDate &d : month)
            addDay(scans, nr, d, false);
    }
    // Writes the last batch of fewer than 100 scans before the commit.
    scans.flush();
    tx.commit();
    Db::run(db, Db::isPostgres(db) ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

// Evaluates every day listed for kToday; a day that ends in any other result than Evaluated
// throws, which run() reports as a skipped case.
int measured(const QSqlDatabase &db) {
    const QList<DayOutcome> out = evaluateDays(db, daysToEvaluate(db, kToday));
    for (const DayOutcome &o : out)
        if (o.result != DayResult::Evaluated)
            throw Db::Error(QStringLiteral("day not evaluated"));
    return int(out.size());
}

// "(?, ?, ...)" for n values.
QString marks(qsizetype n) {
    // For n = 3 this gives "?, ?, ?"; the statement around it supplies the parentheses.
    return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "));
}

// Per employee and in one transaction each: one read of the scans, one delete and per day one
// insert of day records, and the marks updated. Returns the number of day records inserted.
int bare(const QSqlDatabase &db) {
    const ListSql l = daysToEvaluateSql(kToday, Db::isPostgres(db));
    QSqlQuery list = Db::run(db, l.sql, l.params);
    QMap<int, QList<QDate>> days;
    // Groups the listed days by Personalnummer (column 2), with the date from column 0.
    while (list.next())
        days[list.value(2).toInt()].append(Db::toDate(list.value(0)));
    QSqlQuery read(db), ins(db);
    read.prepare(QStringLiteral("SELECT ID, Datum, Uhrzeit FROM ZeitenScan WHERE Personalnummer = ? AND Datum >= ? "
                                "AND Datum < ?"));
    ins.prepare(QStringLiteral("INSERT INTO Einzelzeit (Personalnummer, Datum, ABR, AER) VALUES (?, ?, ?, ?)"));
    int n = 0;
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        Db::Transaction tx(db);
        // The read spans from the first listed day up to the day after the last, in the order the
        // list returned them.
        Db::exec(read, {it.key(), Db::dateValue(it.value().first()), Db::dateValue(it.value().last().addDays(1))});
        QMap<QDate, QPair<QTime, QTime>> span;
        QVariantList ids;
        while (read.next()) {
            ids << read.value(0);
            auto &s = span[Db::toDate(read.value(1))];
            const QTime t = Db::toTime(read.value(2));
            // The earliest and latest scan of each date become the start and end of its day
            // record; an invalid QTime marks a date not yet seen.
            s.first = s.first.isValid() ? std::min(s.first, t) : t;
            s.second = s.second.isValid() ? std::max(s.second, t) : t;
        }
        QVariantList dates;
        for (auto d = span.cbegin(); d != span.cend(); ++d)
            dates << Db::dateValue(d.key());
        // Removes the employee's day records of all scanned dates in a single statement before the
        // inserts below.
        Db::run(db, QStringLiteral("DELETE FROM Einzelzeit WHERE Personalnummer = ? AND Datum IN (%1)").arg(marks(dates.size())),
                QVariantList{it.key()} + dates);
        for (auto d = span.cbegin(); d != span.cend(); ++d) {
            Db::exec(ins, {it.key(), Db::dateValue(d.key()), Db::timeValue(d.value().first),
                           Db::timeValue(d.value().second)});
            ++n;
        }
        // Marks the read scans in parts of at most 200 IDs. If the 21 May days are listed, one
        // employee has 10 even days × 7 + 11 odd days × 5 = 125 scans, one UPDATE.
        for (qsizetype from = 0; from < ids.size(); from += 200) {
            const QVariantList part = ids.mid(from, 200);
            Db::run(db, QStringLiteral("UPDATE ZeitenScan SET verarbeitet = ? WHERE ID IN (%1)").arg(marks(part.size())),
                    QVariantList{true} + part);
        }
        tx.commit();
    }
    return n;
}

// Each iteration fills a fresh database outside the timing, because one evaluation marks the scans
// it reads and the next would find other work; its removal is untimed as well.
void run(benchmark::State &state, const QString &engine, int employees, int history, bool isBare) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<VelmoTest::TestDatabase>(engine);
        try {
            fill(t->db(), employees, history);
        } catch (const Db::Error &e) {
            state.SkipWithError(e.message().toStdString().c_str());
            return;
        }
        state.ResumeTiming();
        int days = 0;
        try {
            days = isBare ? bare(t->db()) : measured(t->db());
        } catch (const Db::Error &e) {
            state.SkipWithError(e.message().toStdString().c_str());
            return;
        }
        state.PauseTiming();
        state.counters["days"] = days;
        // Rate with kInvert gives the time per evaluated day, the figure compared between 1 and 6
        // months of history.
        state.counters["per_day"] = benchmark::Counter(days, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        t.reset();
        state.ResumeTiming();
    }
}

} // namespace

// One iteration in real time per case; 10,000 employees only on SQLite. Names read
// zeitscan/<kind>/<engine>/<employees>/<history months>.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    struct Size {
        int employees, history;
    };
    for (const QString &engine : VelmoTest::engines()) {
        const bool pg = engine != QLatin1String("sqlite");
        QList<Size> sizes = {{1000, 1}, {1000, 6}};
        if (!pg)
            sizes.append({10000, 1});
        for (const Size &s : sizes)
            for (const char *kind : {"measured", "bare"}) {
                const bool isBare = QLatin1String(kind) == QLatin1String("bare");
                benchmark::RegisterBenchmark(
                    qPrintable(QStringLiteral("zeitscan/%1/%2/%3/%4")
                                   .arg(QLatin1String(kind), engine)
                                   .arg(s.employees)
                                   .arg(s.history)),
                    [engine, s, isBare](benchmark::State &st) { run(st, engine, s.employees, s.history, isBare); })
                    ->Iterations(1)
                    ->UseRealTime()
                    ->Unit(benchmark::kSecond);
            }
    }
    benchmark::Initialize(&argc, argv);
    // Pairs each measured case with the bare case of the same engine and size for the printed
    // ratio.
    RatioReporter reporter("zeitscan/measured/", "zeitscan/bare/");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
