// A staff list of 10,000 rows prepared and written as a PDF (goal: under 5 s).
#include "base/paths.h"
#include "platform/reportengine.h"
#include "platform/reportpainter.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Builds n rows in memory under the table name the template reads. Example for i = 10,000: street
// "Hauptstraße 0", postcode 11000, entry date "2015-06-05", department "Abteilung 4".
std::shared_ptr<Report::TableDataSet> staffList(int n) {
    auto list = std::make_shared<Report::TableDataSet>(
        QStringLiteral("tablepersonalliste"),
        QStringList{"Personalnummer", "Nachname", "Vorname", "Strasse", "Postleitzahl", "Ort", "Telefon",
                    "Eintrittsdatum", "Abteilung"});
    for (int i = 1; i <= n; ++i)
        list->appendRow({i, QStringLiteral("Nachname%1").arg(i), QStringLiteral("Vorname"),
                         QStringLiteral("Hauptstraße %1").arg(i % 200), QStringLiteral("%1").arg(10000 + i % 9000),
                         QStringLiteral("Köln"), QStringLiteral("0221-%1").arg(i),
                         QStringLiteral("2015-06-%1 00:00:00").arg(i % 28 + 1, 2, 10, QChar(u'0')),
                         QStringLiteral("Abteilung %1").arg(i % 12)});
    return list;
}

// The one-row company table, with an empty graphic, that the template's header reads.
std::shared_ptr<Report::TableDataSet> sysdat() {
    return std::make_shared<Report::TableDataSet>(
        QStringLiteral("tablesysdat"), QStringList{"Nachname", "Vorname", "Strasse", "Postleitzahl", "Ort", "grafik"},
        QList<QVariantList>{{"Velmo GmbH", "", "Ring 1", "50667", "Köln", QVariant()}});
}

// A template that can't be loaded ends the program with the collected error text, since no case
// can run without it.
Report::Template staffTemplate() {
    QList<Report::TemplateError> errors;
    auto t = Report::loadTemplate(Paths::findSharedFile(QStringLiteral("reports/Personalliste.vrt")), &errors);
    if (!t)
        qFatal("template: %s", qPrintable(Report::errorText(errors)));
    return *t;
}

// Template and data are made before the loop, so only the preparation is timed; the page count is
// reported as a counter.
void BM_StaffListPrepare(benchmark::State &state) {
    const auto t = staffTemplate();
    const auto list = staffList(int(state.range(0)));
    const auto sys = sysdat();
    for (auto _ : state) {
        Report::PreparedReport r = Report::prepare(t, {sys, list});
        benchmark::DoNotOptimize(r.pages.size());
        state.counters["pages"] = double(r.pages.size());
    }
}

// Each iteration prepares the report again and writes it over the same file in a temporary folder;
// a failed write skips the case with its error text.
void BM_StaffListToPdf(benchmark::State &state) {
    const auto t = staffTemplate();
    const auto list = staffList(int(state.range(0)));
    const auto sys = sysdat();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Personalliste.pdf"));
    for (auto _ : state) {
        Report::PreparedReport r = Report::prepare(t, {sys, list});
        QString error;
        if (!Report::writePdf(r, file, Report::PdfOptions(), &error))
            state.SkipWithError(qPrintable(error));
        state.counters["pages"] = double(r.pages.size());
    }
}

} // namespace

BENCHMARK(BM_StaffListPrepare)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaffListToPdf)->Arg(10000)->Unit(benchmark::kMillisecond);

// The platform is set to offscreen unconditionally; a GUI application object exists before any
// report is prepared or painted.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
