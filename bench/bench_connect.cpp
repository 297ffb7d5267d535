// The connect-time upkeep on 10,000 employees and 1,000,000 absences, beside the bare
// set-based statements run directly on the same database.
//   first:  every derived column is stale (a database after an import)
//   repeat: a connect right after another one (the daily case)
// "upkeep" is the connect with its colours as the program runs it; "upkeep_colours_apart"
// runs the colours after it as a step of their own, which checks the employees again.
// The ratio of the upkeep to the bare statements of the same run is printed at the end.
// VELMO_BENCH_DIR keeps the filled databases between runs (connectdata.h).
// VELMO_BENCH_EMPLOYEES=100000 runs it on that many employees (a new database each run;
// SQLite only above 32,767, the largest Personalnummer PostgreSQL holds).
#include "base/clock.h"
#include "data/connect_upkeep.h"
#include "data/db.h"
#include "testdb.h"
#include "connectdata.h"
#include "ratioreporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using BenchData::kAbsences;
using BenchData::kEmployees;

void makeStale(const QSqlDatabase &db) {
    Db::run(db, QStringLiteral("UPDATE Fehlzeiten SET Nachname = NULL, Vorname = NULL, MonatJahr = NULL, "
                               "Farbe = NULL, FarbeMA = NULL"));
    Db::run(db, QStringLiteral("UPDATE Personal SET Betriebszugehörigkeit = NULL"));
}

// The same work as plain statements, without reading anything into the program.
void bareStatements(const QSqlDatabase &db) {
    const bool pg = Db::isPostgres(db);
    const QString ne = pg ? QStringLiteral(" IS DISTINCT FROM ") : QStringLiteral(" IS NOT ");
    const QString month = pg ? QStringLiteral("date_trunc('month', Datumvon)")
                             : QStringLiteral("strftime('%Y-%m-01 00:00:00', Datumvon)");
    const QStringList sql = {
        QStringLiteral("UPDATE Fehlzeiten SET Nachname = p.Nachname, Vorname = p.Vorname FROM Personal p "
                       "WHERE Fehlzeiten.Personalnummer = p.Personalnummer AND (Fehlzeiten.Nachname") +
            ne + QStringLiteral("p.Nachname OR Fehlzeiten.Vorname") + ne + QStringLiteral("p.Vorname)"),
        QStringLiteral("UPDATE Fehlzeiten SET MonatJahr = ") + month + QStringLiteral(" WHERE MonatJahr") +
            ne + month,
        QStringLiteral("DELETE FROM Listen WHERE anzeigen = false"),
        QStringLiteral("DELETE FROM GeburtsdatenNeuP"),
        QStringLiteral(
            "INSERT INTO GeburtsdatenNeuP (ID, Geburtsdatum, GebDatLfd, GebKal, Jahre, Quelle, Nachname, "
            "Vorname, Kundennummer) SELECT PersonalGUID, Geburtsdatum, Geburtsdatum, GebKal, 0, 'PE', "
            "Nachname, Vorname, Schreibzeichen FROM Personal WHERE Geburtsdatum IS NOT NULL"),
        QStringLiteral("DELETE FROM TermineNeu WHERE Geburtstag = true"),
        QStringLiteral(
            "INSERT INTO TermineNeu (UID, Kundennummer, Terminart, Beginn, Ende, Betreff, Geburtstag, "
            "Shape, Color, AllDayEventOutlook, TerminNotiz, Artikelnummer) SELECT ID, Kundennummer, 2, "
            "GebDatLfd, GebDatLfd, Nachname, true, 1, 255, true, Nachname, '0' FROM GeburtsdatenNeuP "
            "WHERE GebKal = true"),
        QStringLiteral("UPDATE Fehlzeiten SET Farbe = a.Farbe FROM Fehlarten a WHERE ") +
            (pg ? QStringLiteral("lower(Fehlzeiten.Fehlart) = lower(a.Fehlart)")
                : QStringLiteral("Fehlzeiten.Fehlart = a.Fehlart COLLATE NOCASE")) +
            QStringLiteral(" AND Fehlzeiten.Farbe") + ne + QStringLiteral("a.Farbe"),
        QStringLiteral(
            "UPDATE Fehlzeiten SET FarbeMA = p.Farbe FROM Personal p WHERE Fehlzeiten.Personalnummer = "
            "p.Personalnummer AND Fehlzeiten.FarbeMA") +
            ne + QStringLiteral("p.Farbe"),
    };
    for (const QString &s : sql)
        Db::run(db, s);
}

// Each step on its own, to see where the time goes.
const std::vector<std::pair<const char *, std::function<void(const QSqlDatabase &)>>> &steps() {
    static const std::vector<std::pair<const char *, std::function<void(const QSqlDatabase &)>>> s = {
        {"names", Upkeep::copyNamesToAbsences},
        {"month_keys", Upkeep::setMonthKeys},
        {"months_of_service",
         [](const QSqlDatabase &db) { Upkeep::refreshMonthsOfService(db, Clock::today()); }},
        {"birthday_table", [](const QSqlDatabase &db) { Upkeep::fillBirthdayTable(db, Clock::today()); }},
        {"birthday_entries", [](const QSqlDatabase &db) { Upkeep::kalkalletermine(db); }},
        {"farbensetzen", Upkeep::farbensetzen},
    };
    return s;
}

// The connect as the program runs it, the colours as its last step.
void upkeep(const QSqlDatabase &db) {
    Upkeep::Options o;
    o.colours = true;
    Upkeep::runConnectUpkeep(db, o);
}

// The same with the colours run after it on their own (each step checking for itself).
void upkeepColoursApart(const QSqlDatabase &db) {
    Upkeep::runConnectUpkeep(db, {});
    Upkeep::farbensetzen(db);
}

struct Fixture {
    std::unique_ptr<VelmoTest::TempDataRoot> root;
    std::unique_ptr<VelmoTest::TestDatabase> t; // without VELMO_BENCH_DIR
    QString kept;                               // connection name of a kept database
    QSqlDatabase db() const { return t ? t->db() : QSqlDatabase::database(kept, false); }
};

std::map<QString, Fixture> fixtures;

Fixture &fixture(const QString &engine) {
    Fixture &f = fixtures[engine];
    if (!f.t && f.kept.isEmpty()) {
        f.root = std::make_unique<VelmoTest::TempDataRoot>();
        const QString dir = qEnvironmentVariable("VELMO_BENCH_DIR");
        const int employees = qEnvironmentVariableIntValue("VELMO_BENCH_EMPLOYEES");
        if (employees > 0) {
            f.t = std::make_unique<VelmoTest::TestDatabase>(engine);
            BenchData::fill(f.t->db(), employees);
        } else if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            f.kept = BenchData::openKept(engine, dir);
        } else {
            f.t = std::make_unique<VelmoTest::TestDatabase>(engine);
            BenchData::fill(f.t->db());
        }
    }
    return f;
}

using Work = std::function<void(const QSqlDatabase &)>;

void run(benchmark::State &state, const QString &engine, const Work &work, bool stale) {
    Clock::setFixed(QDateTime(QDate(2025, 6, 1), QTime(8, 0)));
    QSqlDatabase db = fixture(engine).db();
    upkeep(db); // every iteration starts from a connected, current database
    for (auto _ : state) {
        if (stale) {
            state.PauseTiming();
            makeStale(db);
            state.ResumeTiming();
        }
        work(db);
    }
}

void add(const QString &name, const QString &engine, const Work &work, bool stale) {
    benchmark::RegisterBenchmark(qPrintable(engine + u'/' + name),
                                 [=](benchmark::State &s) { run(s, engine, work, stale); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    for (const QString &engine : VelmoTest::engines()) {
        // PostgreSQL keeps Personalnummer in a smallint: a larger company is SQLite's alone.
        if (engine == QLatin1String("postgresql") && qEnvironmentVariableIntValue("VELMO_BENCH_EMPLOYEES") > 32767)
            continue;
        for (bool stale : {false, true}) {
            const QString when = stale ? QStringLiteral("/first") : QStringLiteral("/repeat");
            add(QStringLiteral("upkeep") + when, engine, upkeep, stale);
            add(QStringLiteral("upkeep_colours_apart") + when, engine, upkeepColoursApart, stale);
            add(QStringLiteral("bare_statements") + when, engine, bareStatements, stale);
        }
        for (const auto &[name, work] : steps())
            add(QStringLiteral("step/") + QLatin1String(name) + QStringLiteral("/repeat"), engine, work,
                false);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("/upkeep/", "/bare_statements/");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fixtures.clear();
    return 0;
}
