// Quick search over 100,000 employees: the search itself and the result window's search
// (rows into the grid, columns sized). SQLite always; PostgreSQL when VELMO_TEST_PG_* is set.
// On SQLite the same statement also runs on a plain connection with SQLite's own LIKE
// (ASCII case only), and the ratio of the two is printed at the end.
#include "common/schnellsuche.h"
#include "common/ui/unit_ergebnisschnellsuche.h"
#include "data/db.h"
#include "testdb.h"
#include "ratioreporter.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {
// Row count of Personal; it makes the "mei" case return thousands of rows, so reading and showing
// the rows weigh in the timing.
constexpr int kEmployees = 100000;

// Creates only the two tables and the view this benchmark reads, not the full schema, on the
// database of either engine.
void fill(const QSqlDatabase &db) {
    Db::run(db, QStringLiteral("CREATE TABLE Personal (Personalnummer integer PRIMARY KEY, Nachname varchar(50), "
                               "Vorname varchar(50), Schreibzeichen varchar(10), Ort varchar(50))"));
    Db::run(db, QStringLiteral("CREATE VIEW SucheMitarbeiter AS SELECT Personalnummer, Nachname, Vorname, "
                               "Schreibzeichen, Ort FROM Personal"));
    Db::run(db, QStringLiteral("CREATE TABLE bn (i integer, nach varchar(50), vor varchar(50))"));
    // 32 surnames, several with umlauts, so a case-insensitive search has to fold non-ASCII
    // letters; Meier and Meister hold "mei".
    const QStringList nach{"Meier",  "Müller", "Schmidt", "Schneider", "Fischer", "Weber",  "Wagner", "Becker",
                           "Schulz", "Hoffmann", "Schäfer", "Koch",    "Bauer",   "Richter", "Klein",  "Wolf",
                           "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann", "Hartmann",
                           "Lange",  "Schmitt", "Werner", "Schmitz",   "Krause",  "Meister", "Lehmann", "Köhler"};
    // 20 first names; row i of bn takes first name i % 20, so surnames and first names are paired
    // the same way in every round.
    const QStringList vor{"Hans", "Eva", "Jörg", "Anna", "Karl", "Maria", "Uwe", "Sabine", "Peter", "Ute", "Klaus",
                          "Jürgen", "Monika", "Stefan", "Petra", "Frank", "Andrea", "Thomas", "Birgit", "Michael"};
    {
        Db::Transaction tx(db);
        for (int i = 0; i < nach.size(); ++i)
            Db::run(db, QStringLiteral("INSERT INTO bn VALUES (?, ?, ?)"), {i, nach.at(i), vor.at(i % vor.size())});
        // Generates numbers 1 to 100,000 and joins each to bn row n % 32. Example: n = 33 gives
        // row 1, so Nachname "Müller 33", Vorname "Eva" and Schreibzeichen "EM". Meier and Meister
        // each cover every 32nd number, 3,125 rows each.
        Db::run(db, QStringLiteral("WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < %1) "
                                   "INSERT INTO Personal SELECT g.n, bn.nach || ' ' || CAST(g.n % 997 AS TEXT), "
                                   "bn.vor, upper(substr(bn.vor, 1, 1) || substr(bn.nach, 1, 1)), 'Ort' "
                                   "FROM g JOIN bn ON bn.i = g.n % %2")
                        .arg(kEmployees)
                        .arg(nach.size()));
        // The single employee whose first name holds "xav", which gives the "one_hit" case its one
        // row; no generated value holds "qqq".
        Db::run(db, QStringLiteral("UPDATE Personal SET Vorname = ? WHERE Personalnummer = ?"), {"Xaver", 77777});
        tx.commit();
    }
    // Fresh statistics, so the planner of either engine sees the 100,000 rows before the first
    // search.
    Db::run(db, QStringLiteral("ANALYZE"));
}

// Searches the view over the same four fields that searchWindow sets on the window, so core and
// window cases look at the same columns.
Schnellsuche::Request request(const QString &value) {
    return {QStringLiteral("SucheMitarbeiter"),
            {QStringLiteral("Nachname"), QStringLiteral("Vorname"), QStringLiteral("Personalnummer"),
             QStringLiteral("Schreibzeichen")},
            value,
            false};
}

// Each iteration runs the whole quick search through Schnellsuche::run, statement building
// included; the row count is kept so the result isn't discarded.
void searchCore(benchmark::State &state, const QString &conn, const QString &value) {
    const QSqlDatabase db = QSqlDatabase::database(conn, false);
    for (auto _ : state) {
        const Schnellsuche::Result r = Schnellsuche::run(db, request(value));
        benchmark::DoNotOptimize(r.rows.size());
    }
}

// The statement of the quick search with SQLite's built-in LIKE.
void builtinLike(benchmark::State &state, const QString &conn, const QString &plain, const QString &value) {
    // The statement is built once, before the loop and on the benchmark's connection, so only
    // running it and reading the rows are timed on the plain connection.
    const Schnellsuche::Statement st = Schnellsuche::build(QSqlDatabase::database(conn, false), request(value));
    const QSqlDatabase db = QSqlDatabase::database(plain, false);
    for (auto _ : state) {
        QSqlQuery q = Db::run(db, st.sql, st.params);
        int n = 0;
        while (q.next()) {
            // The record of each row is fetched so every row is read, not only stepped over, as
            // the quick search does.
            const QSqlRecord r = q.record();
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
}

// The window is made once; its field, view name and search value stay set across all iterations.
void searchWindow(benchmark::State &state, const QString &conn, const QString &value) {
    TErgebnisSchnellsuche w(QSqlDatabase::database(conn, false));
    w.label999->setText(QStringLiteral("SucheMitarbeiter"));
    w.combosearchfield->setCurrentText(QStringLiteral("Nachname"));
    w.wwDBEdit1->setText(value);
    for (auto _ : state) {
        // The three extra search fields are set again before every suchen() call, so each
        // iteration searches the same fields as request().
        w.schnellsuchfeld2 = QStringLiteral("Vorname");
        w.schnellsuchfeld3 = QStringLiteral("Personalnummer");
        w.schnellsuchfeld4 = QStringLiteral("Schreibzeichen");
        w.suchen();
    }
}

// Registers three cases for one engine: many hits, one hit and none. The builtin_like case is
// registered only when a plain connection name is given, that is on SQLite.
void registerFor(const QString &engine, const QString &conn, const QString &plain) {
    const struct {
        const char *name;
        const char *value;
    } cases[] = {{"many_hits", "mei"}, {"one_hit", "xav"}, {"no_hit", "qqq"}};
    for (const auto &c : cases) {
        const QString value = QString::fromUtf8(c.value);
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("search/%1/%2").arg(engine, QLatin1String(c.name))),
                                     [conn, value](benchmark::State &s) { searchCore(s, conn, value); })
            ->Unit(benchmark::kMillisecond);
        if (!plain.isEmpty())
            benchmark::RegisterBenchmark(
                qPrintable(QStringLiteral("builtin_like/%1/%2").arg(engine, QLatin1String(c.name))),
                [conn, plain, value](benchmark::State &s) { builtinLike(s, conn, plain, value); })
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("window/%1/%2").arg(engine, QLatin1String(c.name))),
                                     [conn, value](benchmark::State &s) { searchWindow(s, conn, value); })
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The test databases must live until the benchmarks have run, since the registered lambdas
    // capture only connection names.
    std::vector<std::unique_ptr<VelmoTest::TestDatabase>> dbs;
    for (const QString &engine : VelmoTest::engines()) {
        dbs.push_back(std::make_unique<VelmoTest::TestDatabase>(engine));
        fill(dbs.back()->db());
        QString plain;
        // A second connection to the same SQLite file, opened directly through the QSQLITE driver;
        // if it can't be opened the program ends with 1.
        if (engine == QLatin1String("sqlite")) {
            plain = QStringLiteral("plain_sqlite");
            QSqlDatabase p = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), plain);
            p.setDatabaseName(dbs.back()->path());
            if (!p.open())
                return 1;
        }
        registerFor(engine, dbs.back()->connectionName(), plain);
    }

    benchmark::Initialize(&argc, argv);
    // Pairs each search case with the builtin_like case of the same name part for the ratio
    // printed at the end.
    RatioReporter reporter("search/", "builtin_like/", true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
