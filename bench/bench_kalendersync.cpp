// Calendar synchronisation of 1,000 items against Radicale: a run with nothing changed and
// a run with ten items changed on the server, each against the bare calendar-query REPORT
// of the same period timed in the same process. Uses the test command's server
// (VELMO_TEST_CALDAV_*) or starts its own on loopback. SQLite; PostgreSQL as well when
// VELMO_TEST_PG_* is set. Each run works on collections of its own and removes them at
// the end, so it can be repeated against the same server.
//   kalendersync/gui/{1000,5000}/new/window and kalendersync/gui/1000/unchanged/window: the
//     calendar window's button, shown at 1366x768, for 1,000 and 5,000 items new to the
//     database and for 1,000 unchanged ones (goal: at most 1.5x the same run without the
//     window, .../headless, printed as a ratio); the ratio of 5,000 to 1,000 new items shows
//     the growth (5 is linear).
// Collections are filled when their first benchmark runs, so --benchmark_filter=gui/1000
// spares the 5,000 items and the headless runs' collections. The items are written straight
// into the server's storage folder when it is known (VELMO_TEST_CALDAV_STORAGE, or the
// server of its own), else put one by one; either way the server reads them once before
// anything is timed.
#include "base/gf.h"
#include "base/ui/dateinput.h"
#include "base/ui/msgbox.h"
#include "calendar/kalendersync.h"
#include "calendar/ui/unit_terminkalender.h"
#include "caldavtest.h"
#include "data/db.h"
#include "data/dm2.h"
#include "ratioreporter.h"
#include "testdb.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <optional>

namespace {
constexpr int kItems = 1000;
const QDate kFrom(2026, 6, 1);

// A Radicale of our own on a free loopback port that takes any login; the login names the
// owner of the collection, so one is always given.
struct OwnServer {
    QTemporaryDir dir;
    QProcess process;
    QString url;
    QString storage() const { return dir.filePath(QStringLiteral("collections")); }
    bool start() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return false;
        const quint16 port = probe.serverPort();
        probe.close();
        process.setProgram(QStringLiteral("radicale"));
        process.setArguments({QStringLiteral("--config"), QString(), QStringLiteral("--server-hosts"),
                              QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--storage-filesystem-folder"),
                              storage(), QStringLiteral("--auth-type"),
                              QStringLiteral("none"), QStringLiteral("--logging-level"), QStringLiteral("warning")});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted())
            return false;
        for (int i = 0; i < 50; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(200)) {
                url = QStringLiteral("http://127.0.0.1:%1/velmo/").arg(port);
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }
    ~OwnServer() {
        process.terminate();
        process.waitForFinished(3000);
    }
};

QByteArray itemText(int i, const QString &summary) {
    ICalendar::Event e;
    e.uid = QStringLiteral("bench-%1@andere").arg(i);
    e.start = QDateTime(kFrom.addDays(i % 200), QTime(8 + i % 9, 0));
    e.end = e.start.addSecs(3600);
    e.summary = summary;
    e.description = QStringLiteral("Beschreibung des Termins %1 mit etwas Text").arg(i);
    e.alarm = i % 3 == 0;
    e.lastModified = QDateTime(QDate(2026, 5, 1), QTime(8, 0));
    return ICalendar::toIcs(e, e.lastModified);
}

struct Setup {
    CalDav::Account account;
    std::unique_ptr<CalDav::Client> client;
    std::unique_ptr<VelmoTest::TestDatabase> database;
    QStringList hrefs;
    int round = 0;
};
std::map<std::string, std::unique_ptr<Setup>> g_setups;
// The server's filesystem storage (Radicale's "collection-root" lies below it); empty
// when unknown.
QString g_storage;

// Writes the item where Radicale keeps it: the file named by the last part of its href
// in the collection's folder. Radicale reads the folder at every request.
bool writeStored(const QString &href, const QByteArray &ics) {
    QFile f(g_storage + QStringLiteral("/collection-root") + href);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(ics) == ics.size();
}

// A new collection of this run, filled with the items: a run before may have left its own.
std::unique_ptr<CalDav::Client> fillCollection(CalDav::Account &account, const CalDav::Account &base,
                                               const QString &name, QStringList *hrefs, int items = kItems) {
    account = base;
    const QString run = QUuid::createUuid().toString(QUuid::Id128).left(8);
    account.collection = QUrl(base.collection.toString() + QStringLiteral("bench-%1-%2/").arg(name, run));
    auto client = std::make_unique<CalDav::Client>(account);
    client->makeCalendar(QStringLiteral("Benchmark"));
    const bool stored = !g_storage.isEmpty() && QFileInfo(g_storage + QStringLiteral("/collection-root") +
                                                          account.collection.path())
                                                    .isDir();
    for (int i = 0; i < items; ++i) {
        const QString href = account.collection.path() + QStringLiteral("item-%1.ics").arg(i);
        const QByteArray ics = itemText(i, QStringLiteral("Termin %1").arg(i));
        if (!stored || !writeStored(href, ics))
            client->put(href, ics, QString());
        if (hrefs)
            *hrefs << href;
    }
    // The server parses every item at its first read: not part of any measure.
    if (client->fetchAll(QDateTime(kFrom, QTime(0, 0))).size() != items)
        throw CalDav::Error(CalDav::Error::Refused, QStringLiteral("Der Server liefert nicht alle geschriebenen Termine"));
    return client;
}

void removeCollection(CalDav::Client &client, const CalDav::Account &account) {
    try {
        client.remove(account.collection.path(), QString());
    } catch (const CalDav::Error &e) {
        fprintf(stderr, "Aufräumen: %s\n", qPrintable(e.message()));
    }
}

Setup *prepare(const std::string &engine, const CalDav::Account &base) {
    auto s = std::make_unique<Setup>();
    s->client = fillCollection(s->account, base, QString::fromStdString(engine), &s->hrefs);
    s->database = std::make_unique<VelmoTest::TestDatabase>(QString::fromStdString(engine));
    VelmoTest::createSchema(s->database->db());
    // The first run imports everything; the measured ones find it unchanged.
    const Calendar::Sync::Result first = Calendar::Sync::run(s->database->db(), *s->client, kFrom);
    if (first.imported != kItems)
        return nullptr;
    Setup *out = s.get();
    g_setups[engine] = std::move(s);
    return out;
}

// The setup of an engine, made when its first benchmark runs (a filter that leaves the
// engine out spares the filling).
Setup *setupOf(const std::string &engine, const CalDav::Account &base, benchmark::State &state) {
    if (const auto it = g_setups.find(engine); it != g_setups.end())
        return it->second.get();
    try {
        if (Setup *s = prepare(engine, base))
            return s;
        state.SkipWithError("Der erste Abgleich hat nicht alle Termine übernommen");
    } catch (const CalDav::Error &err) {
        state.SkipWithError(qPrintable(QStringLiteral("Vorbereitung: ") + err.message()));
    }
    return nullptr;
}

void reportBare(benchmark::State &state, Setup *s) {
    for (auto _ : state)
        benchmark::DoNotOptimize(s->client->fetchAll(QDateTime(kFrom, QTime(0, 0))));
}

void syncUnchanged(benchmark::State &state, Setup *s) {
    for (auto _ : state) {
        const Calendar::Sync::Result r = Calendar::Sync::run(s->database->db(), *s->client, kFrom);
        if (r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures != 0) {
            state.SkipWithError("Der Abgleich hat etwas geändert");
            break;
        }
    }
}

// Ten items changed by another client before each run (not timed): ten rows written.
void syncTenChanged(benchmark::State &state, Setup *s) {
    for (auto _ : state) {
        state.PauseTiming();
        ++s->round;
        for (int i = 0; i < 10; ++i) {
            const int n = (s->round * 10 + i) % kItems;
            const CalDav::Resource r = s->client->get(s->hrefs.at(n));
            s->client->put(r.href, itemText(n, QStringLiteral("Termin %1 Runde %2").arg(n).arg(s->round)), r.etag);
        }
        state.ResumeTiming();
        const Calendar::Sync::Result r = Calendar::Sync::run(s->database->db(), *s->client, kFrom);
        if (r.updatedRows != 10) {
            state.SkipWithError("Der Abgleich hat nicht zehn Zeilen geschrieben");
            break;
        }
    }
}
// The calendar window on the shared connection, with the account typed in, beside the
// headless run on the same database and collection.
struct WindowSetup {
    explicit WindowSetup(const VelmoTest::TempDataRoot &root) {
        TGF::FormCreate();
        VelmoTest::createSchema(shared.db());
        DM2 = &dm;
        dm.local().open(root.path());
    }
    ~WindowSetup() {
        window.reset();
        dm.closeShared();
        DM2 = nullptr;
    }
    VelmoTest::TestDatabase shared{QStringLiteral("sqlite"), QLatin1String(TDM2::kShared)};
    TDM2 dm;
    // A collection per number of items, filled when its first benchmark runs (a filter
    // that leaves it out spares the filling).
    struct Collection {
        CalDav::Account account;
        std::unique_ptr<CalDav::Client> client;
    };
    CalDav::Account base;
    std::map<int, Collection> collections;
    Collection &collection(int items) {
        Collection &c = collections[items];
        if (!c.client)
            c.client = fillCollection(c.account, base, QStringLiteral("fenster%1").arg(items), nullptr, items);
        return c;
    }
    std::unique_ptr<TTerminkalender> window;
};
std::unique_ptr<WindowSetup> g_window;

bool prepareWindow(const VelmoTest::TempDataRoot &root, const CalDav::Account &base) {
    g_window = std::make_unique<WindowSetup>(root);
    WindowSetup &w = *g_window;
    w.base = base;
    w.window = std::make_unique<TTerminkalender>();
    TTerminkalender &k = *w.window;
    k.resize(1366, 768);
    k.showDay(kFrom, true);
    k.show();
    QApplication::processEvents();
    return true;
}

void clearRows(const QSqlDatabase &db) {
    Db::run(db, QStringLiteral("DELETE FROM TermineCalDav"));
    Db::run(db, QStringLiteral("DELETE FROM TermineNeu"));
}

// One run over `items` items, every one new to the database (`fresh`) or every one unchanged.
void windowSync(benchmark::State &state, int items, bool fresh, bool viaWindow) {
    WindowSetup &w = *g_window;
    WindowSetup::Collection *filled = nullptr;
    try {
        filled = &w.collection(items);
    } catch (const CalDav::Error &err) {
        state.SkipWithError(qPrintable(QStringLiteral("Vorbereitung (Fenster): ") + err.message()));
        return;
    }
    WindowSetup::Collection &c = *filled;
    const QSqlDatabase db = w.shared.db();
    w.window->edtCalDavAdresse->setText(c.account.collection.toString());
    w.window->edtCalDavBenutzer->setText(c.account.user);
    w.window->edtCalDavPasswort->setText(c.account.password);
    if (!fresh) {
        clearRows(db);
        Calendar::Sync::run(db, *c.client, kFrom);
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh)
            clearRows(db);
        w.window->pickSYNCTermine->setDate(kFrom);
        state.ResumeTiming();
        if (viaWindow) {
            w.window->btnsynchroni->click();
            if (w.window->Label91->text() != QStringLiteral("Import und Export von Terminen erledigt")) {
                state.SkipWithError(qPrintable(w.window->Label91->text() + u' ' + Msg::Test::shown().join(u' ')));
                break;
            }
        } else {
            Calendar::Sync::run(db, *c.client, kFrom);
        }
        state.PauseTiming();
        if (VelmoTest::countRows(db, QStringLiteral("TermineNeu")) != items) {
            state.SkipWithError("Der Abgleich hat nicht alle Termine übernommen");
            break;
        }
        state.ResumeTiming();
    }
}
} // namespace

int main(int argc, char **argv) {
    qputenv("TZ", "Europe/Berlin");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Msg::Test::enable();
    VelmoTest::TempDataRoot root;

    std::optional<OwnServer> own;
    CalDav::Account base;
    if (qEnvironmentVariableIsSet("VELMO_TEST_CALDAV_URL")) {
        base.collection = QUrl(qEnvironmentVariable("VELMO_TEST_CALDAV_URL"));
        base.user = qEnvironmentVariable("VELMO_TEST_CALDAV_USER");
        base.password = qEnvironmentVariable("VELMO_TEST_CALDAV_PASSWORD");
        g_storage = qEnvironmentVariable("VELMO_TEST_CALDAV_STORAGE");
    } else {
        own.emplace();
        if (!own->start()) {
            fprintf(stderr, "Radicale konnte nicht gestartet werden\n");
            return 1;
        }
        base.collection = QUrl(own->url);
        base.user = QStringLiteral("velmo");
        base.password = QStringLiteral("bench");
        g_storage = own->storage();
    }
    base.timeoutMs = 120000;

    for (const QString &engine : VelmoTest::engines()) {
        const std::string e = engine.toStdString();
        // Each measure beside its own timing of the bare REPORT, so their ratios are printed.
        for (const char *kind : {"unchanged", "10changed"}) {
            const std::string group = "kalendersync/" + e + "/1000/" + kind;
            const bool unchanged = std::string(kind) == "unchanged";
            benchmark::RegisterBenchmark((group + "/report").c_str(), [e, base](benchmark::State &st) {
                if (Setup *s = setupOf(e, base, st))
                    reportBare(st, s);
            })->Unit(benchmark::kMillisecond)->MinTime(2.0);
            benchmark::RegisterBenchmark((group + "/sync").c_str(), [e, base, unchanged](benchmark::State &st) {
                if (Setup *s = setupOf(e, base, st))
                    (unchanged ? syncUnchanged : syncTenChanged)(st, s);
            })->Unit(benchmark::kMillisecond)
                ->MinTime(2.0);
        }
    }
    const QList<std::pair<int, bool>> windowRuns = {{1000, true}, {1000, false}, {5000, true}};
    try {
        prepareWindow(root, base);
    } catch (const CalDav::Error &err) {
        fprintf(stderr, "Vorbereitung (Fenster): %s\n", qPrintable(err.message()));
        return 1;
    }
    for (const auto &[items, fresh] : windowRuns)
        for (const bool viaWindow : {true, false}) {
            const std::string name = "kalendersync/gui/" + std::to_string(items) + (fresh ? "/new" : "/unchanged") +
                                     (viaWindow ? "/window" : "/headless");
            // A fixed count, the same for every size (the growth is printed by name): a time
            // bound gives the 5,000 items a single run on a busy machine.
            benchmark::RegisterBenchmark(name.c_str(), [items, fresh, viaWindow](benchmark::State &st) {
                windowSync(st, items, fresh, viaWindow);
            })->Unit(benchmark::kMillisecond)->Iterations(5);
        }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("/sync", "/report");
    reporter.alsoCompare("/window", "/headless");
    // Five times the items: at most five times the time for linear growth.
    reporter.alsoCompare("/5000/", "/1000/");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (auto &[engine, s] : g_setups)
        removeCollection(*s->client, s->account);
    for (auto &[items, c] : g_window->collections)
        removeCollection(*c.client, c.account);
    g_window.reset();
    g_setups.clear();
    return 0;
}
