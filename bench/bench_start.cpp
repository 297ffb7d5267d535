// Program start to a usable main window (the deferred start completed, the caption names
// the user) on the SQLite database of 10,000 employees and 1,000,000 absences, a repeat
// start (nothing changed since the last one).
//   start/sqlite/usable_window/repeat: the main window made in this process, offscreen.
//     Besides the time it reports the longest stretch in which the window handled no event
//     ("max_block_ms"): a 5 ms timer on the window's thread notes every gap
//     (VELMO_BENCH_TRACE=1 prints each gap over 30 ms).
//   start/sqlite/program/repeat: the program itself, from its process start until its
//     caption names the user, on a virtual X display (Xvfb, whose windows' captions are
//     read over its protocol every 5 ms).
//     Goal: at most 1.5 s.
//   start/sqlite/bare_window/repeat: the bare baseline, measured the same way on the same
//     display: a Qt program (bare_window, no database) that shows a main window and then
//     gives it a caption with "User:". The ratio of the two is printed at the end.
#include "app/unit1.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/ui/msgbox.h"
#include "data/dm2.h"
#include "data/localsettings.h"
#include "testdb.h"
#include "connectdata.h"
#include "ratioreporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

QString g_database;

void pointSettingsAt(const QString &path) {
    LocalSettings::Session s;
    if (s.open(session().programmpfad(), QStringLiteral("bench_setup")) != LocalSettings::OpenResult::Ok)
        throw Db::Error(QStringLiteral("grunddat.db lässt sich nicht öffnen"));
    LocalSettings::Row r = LocalSettings::load(s.db());
    r.internetverbindung = false;
    r.datenbankpfad = path;
    LocalSettings::save(s.db(), r);
}

// One start: creation, first showing, the deferred start by its timer, until started().
struct StartRun {
    double maxBlockMs = 0;
    bool ok = false;
};

StartRun startOnce() {
    StartRun run;
    QElapsedTimer gap;
    QTimer ticker;
    ticker.setInterval(5);
    QElapsedTimer since;
    since.start();
    TForm1 *f = nullptr;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (qEnvironmentVariableIsSet("VELMO_BENCH_TRACE") && gap.nsecsElapsed() > 30000000)
            fprintf(stderr, "gap %.1f ms ending at %lld ms, state %d\n", gap.nsecsElapsed() / 1e6,
                    (long long)since.elapsed(), f ? int(f->startState()) : -1);
        run.maxBlockMs = std::max(run.maxBlockMs, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    gap.start();
    ticker.start();

    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    f = form.get();
    auto dm = std::make_unique<TDM2>();
    DM2 = dm.get();
    QEventLoop loop;
    QObject::connect(form.get(), &TForm1::started, &loop, [&] {
        run.ok = form->windowTitle().contains(QStringLiteral("User:"));
        loop.quit();
    });
    // A start that stops (no database) ends the wait as well.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        const auto st = form->startState();
        if (st == TForm1::StartState::NotConnected || st == TForm1::StartState::Ended)
            loop.quit();
    });
    guard.start(20);
    form->show(); // the first showing runs the start-up road, which arms the deferred start
    loop.exec();
    ticker.stop();
    // The gap of the last tick up to the end of the start counts as well.
    if (qEnvironmentVariableIsSet("VELMO_BENCH_TRACE"))
        fprintf(stderr, "final gap %.1f ms at %lld ms\n", gap.nsecsElapsed() / 1e6, (long long)since.elapsed());
    run.maxBlockMs = std::max(run.maxBlockMs, double(gap.nsecsElapsed()) / 1e6);
    form->FormCloseQuery();
    form.reset();
    dm.reset();
    DM2 = nullptr;
    Form1 = nullptr;
    return run;
}

void startToUsableWindow(benchmark::State &state) {
    double worst = 0;
    for (auto _ : state) {
        const StartRun r = startOnce();
        if (!r.ok) {
            state.SkipWithError("Der Start wurde nicht abgeschlossen");
            break;
        }
        worst = std::max(worst, r.maxBlockMs);
    }
    state.counters["max_block_ms"] = worst;
}

// A virtual X display for the program's own runs; stopped with the benchmark.
class VirtualDisplay {
public:
    VirtualDisplay() {
        m_x.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1366x768x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (m_x.waitForStarted(5000) && m_x.waitForReadyRead(10000))
            m_display = QStringLiteral(":") + QString::fromLatin1(m_x.readLine().trimmed());
    }
    ~VirtualDisplay() {
        m_x.terminate();
        m_x.waitForFinished(5000);
    }
    QString name() const { return m_display.size() > 1 ? m_display : QString(); }

private:
    QProcess m_x;
    QString m_display;
};

// Whether a top-level window of the display has a caption (WM_NAME) that holds `text`.
bool captionShown(xcb_connection_t *c, const QByteArray &text) {
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return false;
    bool found = false;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_property_reply_t *name = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        if (name) {
            found = QByteArray(static_cast<const char *>(xcb_get_property_value(name)),
                               xcb_get_property_value_length(name))
                        .contains(text);
            std::free(name);
        }
    }
    std::free(tree);
    return found;
}

// From the start of `program` until a caption of its names the user.
void programStart(benchmark::State &state, const QString &program, const QString &dataRoot) {
    VirtualDisplay x;
    if (x.name().isEmpty()) {
        state.SkipWithError("Xvfb lässt sich nicht starten");
        return;
    }
    xcb_connection_t *x11 = xcb_connect(qPrintable(x.name()), nullptr);
    if (xcb_connection_has_error(x11)) {
        xcb_disconnect(x11);
        state.SkipWithError("Die virtuelle Anzeige ist nicht erreichbar");
        return;
    }
    QTemporaryDir sockets; // the single-instance guard of these runs only
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VELMO_HOME"), dataRoot);
    env.insert(QStringLiteral("TMPDIR"), sockets.path());
    for (auto _ : state) {
        QProcess velmo;
        velmo.setProcessEnvironment(env);
        // Nothing it writes may wait on this process reading it.
        velmo.setStandardOutputFile(QProcess::nullDevice());
        velmo.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        velmo.start(program, {});
        bool shown = false;
        while (!shown && velmo.state() != QProcess::NotRunning && t.elapsed() < 60000) {
            shown = captionShown(x11, QByteArrayLiteral("User:"));
            if (!shown)
                QThread::msleep(5);
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        velmo.terminate();
        if (!velmo.waitForFinished(10000))
            velmo.kill();
        velmo.waitForFinished(5000);
        if (!shown) {
            state.SkipWithError("Das Programm hat seinen Start nicht abgeschlossen");
            break;
        }
    }
    xcb_disconnect(x11);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelmoPersonal"));
    QApplication::setApplicationVersion(QStringLiteral("bench"));
    Msg::Test::enable();
    VelmoTest::TempDataRoot root;
    TGF::FormCreate();

    // Without VELMO_BENCH_DIR the database is made afresh in a temporary folder.
    std::unique_ptr<VelmoTest::TestDatabase> fresh;
    g_database = BenchData::keptSqlitePath();
    if (g_database.isEmpty()) {
        fresh = std::make_unique<VelmoTest::TestDatabase>(QStringLiteral("sqlite"));
        BenchData::fill(fresh->db());
        g_database = fresh->path();
    }
    pointSettingsAt(g_database);
    // The first start brings the schema and the derived columns up to date; the measured
    // ones are repeat starts.
    startOnce();

    benchmark::RegisterBenchmark("start/sqlite/usable_window/repeat", startToUsableWindow)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    const QString dataRoot = root.path();
    const QString dir = QCoreApplication::applicationDirPath();
    const std::pair<const char *, QString> programs[] = {
        {"start/sqlite/program/repeat", dir + QStringLiteral("/../velmopersonal")},
        {"start/sqlite/bare_window/repeat", dir + QStringLiteral("/bare_window")}};
    for (const auto &[name, program] : programs)
        benchmark::RegisterBenchmark(name, [program, dataRoot](benchmark::State &s) {
            programStart(s, program, dataRoot);
        })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("/program/", "/bare_window/");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
