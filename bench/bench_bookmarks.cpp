// The bookmark list of a Word template with up to 200,000 bookmarks (goal: linear, the
// 200,000 within 2 s; the complexity line below shows the growth).
#include "docxfixture.h"
#include "platform/ooxml.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A template with n bookmarks in n paragraphs, every tenth name twice, in no order.
QString templateWith(const QTemporaryDir &dir, int n) {
    const QString file = dir.filePath(QStringLiteral("marken%1.dotx").arg(n));
    QString body;
    body.reserve(qsizetype(n) * 110);
    for (int i = 0; i < n; ++i) {
        const int name = i % 10 == 9 ? i - 1 : (i * 7919) % n;
        body += QStringLiteral("<w:p><w:bookmarkStart w:id=\"%1\" w:name=\"Marke%2\"/><w:bookmarkEnd w:id=\"%1\"/></w:p>")
                    .arg(i)
                    .arg(name);
    }
    if (!VelmoTest::writeDocx(file, body, true))
        qFatal("template not written");
    return file;
}

void BM_BookmarkList(benchmark::State &state) {
    QTemporaryDir dir;
    const int n = int(state.range(0));
    const QString file = templateWith(dir, n);
    for (auto _ : state) {
        QStringList names;
        QString error;
        if (!Ooxml::bookmarks(file, &names, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(names.size());
        state.counters["names"] = double(names.size());
    }
    state.SetComplexityN(n);
}

} // namespace

BENCHMARK(BM_BookmarkList)
    ->Arg(12500)
    ->Arg(50000)
    ->Arg(200000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
