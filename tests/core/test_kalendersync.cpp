#include "base/clock.h"
#include "caldavtest.h"
#include "calendar/kalender.h"
#include "calendar/kalendersync.h"
#include "data/kalenderfeiertage.h"
#include "data/termine.h"
#include "testdb.h"

#include <QtTest>

using Termine::Termin;

namespace {
QDateTime at(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}
const QDate kFrom(2026, 6, 1);

// One database and one fresh collection on the test server.
struct Env {
    explicit Env(const QString &engine) : database(engine) { VelmoTest::createSchema(database.db()); }
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase database;
    std::optional<CalDav::Account> account = VelmoTest::caldavAccount();
    std::optional<CalDav::Client> client = account ? std::optional<CalDav::Client>(std::in_place, *account)
                                                   : std::nullopt;
    QSqlDatabase db() const { return database.db(); }
    KalenderSync::Result run(const QDate &from = kFrom) { return KalenderSync::run(db(), *client, from); }
    int rows(const QString &where = QString(), const QVariantList &p = {}) const {
        return VelmoTest::countRows(db(), QStringLiteral("TermineNeu"), where, p);
    }
    // The server's items by subject.
    QMap<QString, ICalendar::Event> items() {
        QMap<QString, ICalendar::Event> out;
        for (const CalDav::Resource &r : client->fetchAll()) {
            const ICalendar::Event e = *ICalendar::fromIcs(r.data);
            out.insert(e.summary, e);
        }
        return out;
    }
    Termin add(const QString &betreff, const QDateTime &beginn, const QDateTime &modified = {}) {
        Termin t;
        t.betreff = betreff;
        t.beginn = beginn;
        t.ende = beginn.addSecs(3600);
        if (modified.isValid())
            Clock::setFixed(modified);
        Kalender::saveTermin(db(), t, true);
        Clock::setFixed(at(2026, 6, 1, 12, 0));
        return t;
    }
    // An item as another program writes it.
    QString putForeign(const QString &name, const QString &summary, const QDateTime &start,
                       const QDateTime &modifiedLocal) {
        ICalendar::Event e;
        e.uid = name + QStringLiteral("@andere");
        e.start = start;
        e.end = start.addSecs(1800);
        e.summary = summary;
        e.alarm = true;
        e.alarmMinutes = 30;
        e.lastModified = modifiedLocal;
        const QString href = account->collection.path() + name + QStringLiteral(".ics");
        client->put(href, ICalendar::toIcs(e, modifiedLocal), QString());
        return href;
    }
};

#define NEED_SERVER(env)                                                                                      \
    if (!(env).client)                                                                                         \
        QSKIP(VelmoTest::kNoCalDav);
} // namespace

class TestKalenderSync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }
    void init() { Clock::setFixed(at(2026, 6, 1, 12, 0)); }
    void cleanup() { Clock::reset(); }

    // Import: the start boundary, what a new row carries, a case-blind link, newer wins.
    void importRules_data() { VelmoTest::addEngineRows(); }
    void importRules() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        env.putForeign(QStringLiteral("vorher"), QStringLiteral("Vorher"), at(2026, 5, 31, 23, 59), at(2026, 5, 1, 8, 0));
        const QString longSubject = QStringLiteral("Ü").repeated(300);
        env.putForeign(QStringLiteral("grenze"), longSubject, at(2026, 6, 1, 0, 0), at(2026, 5, 1, 8, 0));
        // A linked row whose link differs in case, older than the item.
        const QString href = env.putForeign(QStringLiteral("verknuepft"), QStringLiteral("Vom Server geändert"),
                                            at(2026, 6, 10, 9, 0), at(2026, 5, 20, 8, 0));
        Termin linked = env.add(QStringLiteral("Alt"), at(2026, 6, 10, 8, 0), at(2026, 5, 10, 8, 0));
        linked.guidOutlook = href.toUpper();
        Termine::save(env.db(), linked, false, {.keepModified = true});
        // A linked row newer than its item: the row wins.
        const QString href2 = env.putForeign(QStringLiteral("zeile-neuer"), QStringLiteral("Server alt"),
                                             at(2026, 6, 11, 9, 0), at(2026, 5, 1, 8, 0));
        Termin newer = env.add(QStringLiteral("Zeile neu"), at(2026, 6, 11, 10, 0), at(2026, 5, 25, 8, 0));
        newer.guidOutlook = href2;
        Termine::save(env.db(), newer, false, {.keepModified = true});

        const KalenderSync::Result r = env.run();
        QCOMPARE(r.imported, 1);
        QCOMPARE(r.updatedRows, 1);
        QCOMPARE(r.updatedItems, 1);
        QCOMPARE(r.failures, 0);
        QCOMPARE(env.rows(QStringLiteral("Betreff LIKE ?"), {QStringLiteral("Vorher%")}), 0);
        const QList<Termin> imported = Termine::select(env.db(), QStringLiteral("Quelle = ?"), {QStringLiteral("CalDAV")});
        QCOMPARE(imported.size(), 1);
        const Termin &n = imported.first();
        QCOMPARE(n.betreff, longSubject.left(255));
        QCOMPARE(n.beginn, at(2026, 6, 1, 0, 0));
        QCOMPARE(n.shape, 0);
        QCOMPARE(n.color, 65535);
        QCOMPARE(n.terminArt, 0);
        QVERIFY(n.alarm);
        QCOMPARE(n.alarmBefore.toInt(), 30);
        QCOMPARE(n.lastModified, at(2026, 5, 1, 8, 0));
        QVERIFY(n.uid.startsWith(u'{') && n.uid.size() == 38);

        const Termin updated = Termine::find(env.db(), linked.uid);
        QCOMPARE(updated.betreff, QStringLiteral("Vom Server geändert"));
        QCOMPARE(updated.beginn, at(2026, 6, 10, 9, 0));
        QCOMPARE(updated.lastModified, at(2026, 5, 20, 8, 0));
        QCOMPARE(env.rows(), 3);
        QCOMPARE(env.items().value(QStringLiteral("Zeile neu")).start, at(2026, 6, 11, 10, 0));
        QVERIFY(!env.items().contains(QStringLiteral("Server alt")));
    }

    // Export: the start boundary, birthdays never, holidays yes, the link kept; a second
    // run changes nothing; an item deleted on the server leaves its row and is not sent again.
    void exportRules_data() { VelmoTest::addEngineRows(); }
    void exportRules() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        env.add(QStringLiteral("Davor"), at(2026, 5, 31, 23, 0));
        Termin meeting = env.add(QStringLiteral("Besprechung"), at(2026, 6, 1, 0, 0));
        Termin birthday = Termine::generatedEntry(Termine::KindGeburtstag, QDate(2026, 6, 5), QStringLiteral("{GEB}"),
                                                  QStringLiteral("Geburtstag Muster"), 255);
        Termine::insertGenerated(env.db(), {birthday});
        Db::run(env.db(), QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen, TerminGUID) "
                                         "VALUES (?, ?, ?, ?)"),
                {Db::dateValue(QDate(2026, 10, 3)), QStringLiteral("Tag der Einheit"), true, QStringLiteral("{F1}")});
        TGF::FeiertageInKalender(env.db());

        KalenderSync::Result r = env.run();
        QCOMPARE(r.exported, 2);
        QCOMPARE(r.failures, 0);
        QMap<QString, ICalendar::Event> items = env.items();
        QCOMPARE(items.keys(), (QStringList{QStringLiteral("Besprechung"), QStringLiteral("Tag der Einheit")}));
        QVERIFY(items.value(QStringLiteral("Tag der Einheit")).allDay);
        QCOMPARE(items.value(QStringLiteral("Besprechung")).uid, meeting.uid);
        const Termin linked = Termine::find(env.db(), meeting.uid);
        QVERIFY(env.client->owns(linked.guidOutlook));
        QCOMPARE(linked.lastModified, meeting.lastModified);
        QCOMPARE(items.value(QStringLiteral("Besprechung")).lastModified, meeting.lastModified);

        // Idempotent: nothing moves, not even an ETag.
        QList<CalDav::Resource> before = env.client->list();
        Clock::setFixed(at(2026, 6, 2, 9, 0));
        r = env.run();
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures, 0);
        QList<CalDav::Resource> after = env.client->list();
        auto byHref = [](auto &a, auto &b) { return a.href < b.href; };
        std::sort(before.begin(), before.end(), byHref);
        std::sort(after.begin(), after.end(), byHref);
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].etag, before[i].etag);
        QCOMPARE(env.rows(), 4);

        // Deleted on the server: the row stays and is not sent again.
        env.client->remove(linked.guidOutlook, QString());
        r = env.run();
        QCOMPARE(r.gone, 1);
        QCOMPARE(r.exported, 0);
        QCOMPARE(env.items().size(), 1);
        QCOMPARE(env.rows(), 4);
    }

    // The link is found in the whole table, whatever the calendar window shows; a holiday
    // rebuild keeps the keys; a run cut off after sending but before linking sends no copy.
    void noDuplicates_data() { VelmoTest::addEngineRows(); }
    void noDuplicates() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        const QDate from = QDate(2026, 6, 1).addDays(-120);
        env.add(QStringLiteral("Vor 100 Tagen"), QDateTime(QDate(2026, 6, 1).addDays(-100), QTime(9, 0)));
        Db::run(env.db(), QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen, TerminGUID) "
                                         "VALUES (?, ?, ?, ?)"),
                {Db::dateValue(QDate(2026, 12, 25)), QStringLiteral("1. Weihnachtstag"), true, QStringLiteral("{W1}")});
        TGF::FeiertageInKalender(env.db());
        QCOMPARE(env.run(from).exported, 2);
        TGF::FeiertageInKalender(env.db());
        Db::run(env.db(), QStringLiteral("UPDATE FeiertagNamen SET Feiertagsname = ?"), {QStringLiteral("Weihnachten")});
        Clock::setFixed(at(2026, 6, 2, 9, 0));
        TGF::FeiertageInKalender(env.db());
        const KalenderSync::Result r = env.run(from);
        QCOMPARE(r.exported, 0);
        QCOMPARE(r.imported, 0);
        QCOMPARE(r.updatedItems, 1);
        QCOMPARE(env.items().keys(), (QStringList{QStringLiteral("Vor 100 Tagen"), QStringLiteral("Weihnachten")}));
        QCOMPARE(env.rows(), 2);

        // Sent, then cut off before the link was stored.
        Termin lost = env.add(QStringLiteral("Abgebrochen"), at(2026, 6, 20, 9, 0));
        env.client->put(env.client->hrefFor(lost.uid), ICalendar::toIcs(KalenderSync::toEvent(lost), Clock::now()),
                        QString());
        const KalenderSync::Result again = env.run(from);
        QCOMPARE(again.imported, 0);
        QCOMPARE(again.failures, 0);
        QCOMPARE(env.items().size(), 3);
        QCOMPARE(env.rows(), 3);
        QVERIFY(env.client->owns(Termine::find(env.db(), lost.uid).guidOutlook));
    }

    // Two workstations import the same new item at the same moment: one row.
    void twoWorkstations_data() { VelmoTest::addEngineRows(); }
    void twoWorkstations() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        env.putForeign(QStringLiteral("gleichzeitig"), QStringLiteral("Gleichzeitig"), at(2026, 6, 5, 9, 0),
                       at(2026, 5, 1, 8, 0));
        KalenderSync::Result other;
        {
            QSqlDatabase second = env.database.openAnother(QStringLiteral("zweiterArbeitsplatz"));
            CalDav::Client secondClient(*env.account);
            KalenderSync::Observer o;
            bool once = false;
            // The other workstation runs between this one's reading of the links and its insert.
            o.subject = [&](const QString &) {
                if (!std::exchange(once, true))
                    other = KalenderSync::run(second, secondClient, kFrom);
            };
            const KalenderSync::Result mine = KalenderSync::run(env.db(), *env.client, kFrom, o);
            QCOMPARE(mine.imported, 0);
            QCOMPARE(mine.failures, 0);
        }
        Db::closeConnection(QStringLiteral("zweiterArbeitsplatz"));
        QCOMPARE(other.imported, 1);
        QCOMPARE(env.rows(), 1);
        QCOMPARE(env.items().size(), 1);
    }

    // The single transfer stores its link, so the next run sends no second copy.
    void singleTransfer_data() { VelmoTest::addEngineRows(); }
    void singleTransfer() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        Termin t = env.add(QStringLiteral("Einzeln"), at(2026, 6, 3, 14, 0));
        t.notiz = QStringLiteral("mit Hinweis");
        Kalender::saveTermin(env.db(), t, false);
        KalenderSync::transfer(env.db(), *env.client, t);
        const Termin stored = Termine::find(env.db(), t.uid);
        QCOMPARE(stored.quelle, QStringLiteral("CalDAV"));
        QVERIFY(env.client->owns(stored.guidOutlook));
        QCOMPARE(env.items().value(QStringLiteral("Einzeln")).description, QStringLiteral("mit Hinweis"));
        // Again: the same item is updated.
        KalenderSync::transfer(env.db(), *env.client, t);
        const KalenderSync::Result r = env.run();
        QCOMPARE(r.exported + r.updatedItems + r.imported + r.updatedRows, 0);
        QCOMPARE(env.items().size(), 1);

        // A row that came from another program: its item keeps that program's UID.
        env.putForeign(QStringLiteral("fremd"), QStringLiteral("Fremd"), at(2026, 6, 4, 9, 0), at(2026, 5, 1, 8, 0));
        QCOMPARE(env.run().imported, 1);
        Termin foreign = Termine::select(env.db(), QStringLiteral("Quelle = ? AND Betreff = ?"),
                                         {QStringLiteral("CalDAV"), QStringLiteral("Fremd")})
                             .value(0);
        foreign.betreff = QStringLiteral("Fremd geändert");
        KalenderSync::transfer(env.db(), *env.client, foreign);
        QCOMPARE(env.items().value(QStringLiteral("Fremd geändert")).uid, QStringLiteral("fremd@andere"));
        QCOMPARE(env.items().size(), 2);
    }

    // Without a server: a clear message, nothing written.
    void unreachable_data() { VelmoTest::addEngineRows(); }
    void unreachable() {
        QFETCH(QString, engine);
        VelmoTest::SchemaDatabase database(engine);
        Termin t;
        t.betreff = QStringLiteral("Bleibt");
        t.beginn = at(2026, 6, 3, 14, 0);
        t.ende = t.beginn.addSecs(600);
        Kalender::saveTermin(database.db(), t, true);
        CalDav::Client client(CalDav::Account{QUrl(QStringLiteral("http://127.0.0.1:1/kalender/")), {}, {}, 3000});
        try {
            KalenderSync::run(database.db(), client, kFrom);
            QFAIL("no error");
        } catch (const CalDav::Error &e) {
            QCOMPARE(e.kind(), CalDav::Error::Unreachable);
            QVERIFY(e.message().startsWith(QStringLiteral("Der Kalenderserver 127.0.0.1 ist nicht erreichbar")));
        }
        QCOMPARE(Termine::find(database.db(), t.uid).guidOutlook, QString());
        QCOMPARE(KalenderSync::doneText({.failures = 2}),
                 QStringLiteral("Import und Export von Terminen erledigt, 2 Termine mit Fehlern (siehe Protokoll)"));
    }
};

QTEST_GUILESS_MAIN(TestKalenderSync)
#include "test_kalendersync.moc"
