// Creating the full schema on an empty SQLite file, and the check that runs at every
// connect on an up-to-date database.
#include "base/paths.h"
#include "data/db.h"
#include "data/schema_upgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Every iteration uses a new file and a new connection name, so the check always meets an empty
// database and creates the whole schema.
void BM_CreateSchemaSqlite(benchmark::State &state) {
    QTemporaryDir dir;
    Paths::initProgramPaths(dir.path());
    int n = 0;
    for (auto _ : state) {
        const QString conn = QStringLiteral("bench_create_%1").arg(n);
        const QString path = dir.path() + QStringLiteral("/create_%1.db").arg(n++);
        {
            QSqlDatabase db = Db::openSqlite(path, conn);
            const auto r = SchemaUpgrade::datenbankcheck(db);
            if (!r.ok)
                state.SkipWithError(qPrintable(r.error));
        }
        // Closing the connection and deleting the file are kept out of the time.
        state.PauseTiming();
        Db::closeConnection(conn);
        QFile::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateSchemaSqlite)->Unit(benchmark::kMillisecond);

// The schema is created once, untimed; the loop then times only the quick decision whether an
// upgrade is needed, in microseconds.
void BM_UpToDateCheckSqlite(benchmark::State &state) {
    QTemporaryDir dir;
    Paths::initProgramPaths(dir.path());
    const QString conn = QStringLiteral("bench_check");
    {
        QSqlDatabase db = Db::openSqlite(dir.path() + QStringLiteral("/velmo.db"), conn);
        if (!SchemaUpgrade::datenbankcheck(db).ok)
            state.SkipWithError("schema");
    }
    QSqlDatabase db = QSqlDatabase::database(conn);
    for (auto _ : state)
        benchmark::DoNotOptimize(SchemaUpgrade::upgradeNeeded(db));
    // The handle is dropped before the connection is closed, so no copy of it remains open.
    db = QSqlDatabase();
    Db::closeConnection(conn);
}
BENCHMARK(BM_UpToDateCheckSqlite)->Unit(benchmark::kMicrosecond);

// The full comparison on an up-to-date database (what a repair or a differing stamp costs).
void BM_CompareUpToDateSqlite(benchmark::State &state) {
    QTemporaryDir dir;
    Paths::initProgramPaths(dir.path());
    const QString conn = QStringLiteral("bench_compare");
    {
        QSqlDatabase db = Db::openSqlite(dir.path() + QStringLiteral("/velmo.db"), conn);
        if (!SchemaUpgrade::datenbankcheck(db).ok)
            state.SkipWithError("schema");
    }
    // Runs the full check each iteration on the schema made above, so nothing is left to change;
    // the count of DDL statements is kept.
    QSqlDatabase db = QSqlDatabase::database(conn);
    for (auto _ : state)
        benchmark::DoNotOptimize(SchemaUpgrade::datenbankcheck(db).ddlStatements);
    db = QSqlDatabase();
    Db::closeConnection(conn);
}
BENCHMARK(BM_CompareUpToDateSqlite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
