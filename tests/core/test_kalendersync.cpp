/*
 * Qt Test cases for the two-way sync between the TermineNeu table and a CalDAV collection, most of
 * them run once per database engine through VelmoTest::addEngineRows. Env bundles a fresh schema
 * with a client on the test collection. A test seeds rows with Env::add and items with putForeign,
 * phoneSeries or raw ICS text, calls Calendar::Sync::run from a first day, and then checks the
 * Result counters, the rows and the stored server text. The Clock is fixed before each test and
 * reset after it, and every later setFixed decides the modification stamps the sync compares.
 * Tests that need a server are skipped without an account, while hostileServer, concurrentSaves
 * and unreachable use a local TinyHttp, no server, or a closed port.
 */
#include "base/clock.h"
#include "base/gf.h"
#include "base/session.h"
#include "caldavtest.h"
#include "calendar/kalender.h"
#include "calendar/kalendersync.h"
#include "data/kalenderfeiertage.h"
#include "data/termine.h"
#include "platform/recurrence.h"
#include "strictwarnings.h"
#include "testdb.h"
#include "tinyhttp.h"

#include <QRegularExpression>
#include <QtTest>

using Termine::Termin;

namespace {
// Builds a local date-time; since initTestCase sets TZ to Europe/Berlin, all expected values are
// Berlin wall-clock times, so a UTC item at 07:00Z in June reads back as 09:00 here.
QDateTime at(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}
// Default first day of a run: importRules and exportRules show that an item or row starting at
// 23:59 the day before stays out, while one starting exactly at midnight on this day takes part.
const QDate kFrom(2026, 6, 1);

// One database and one fresh collection on the test server.
struct Env {
    // Members are built in declaration order, so root exists before database opens its connection
    // here; the schema is then created in the constructor body.
    explicit Env(const QString &engine) : database(engine) { VelmoTest::createSchema(database.db()); }
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase database;
    // Empty when no CalDAV test account is configured; client is then empty too, and NEED_SERVER
    // skips the test before any member dereferences either of them.
    std::optional<CalDav::Account> account = VelmoTest::caldavAccount();
    std::optional<CalDav::Client> client = account ? std::optional<CalDav::Client>(std::in_place, *account)
                                                   : std::nullopt;
    QSqlDatabase db() const { return database.db(); }
    // Dereferences client without a check, so it may only be called after NEED_SERVER has passed.
    Calendar::Sync::Result run(const QDate &from = kFrom) { return Calendar::Sync::run(db(), *client, from); }
    // Counts TermineNeu rows through countRows, with an optional SQL condition whose ?
    // placeholders take p in order.
    int rows(const QString &where = QString(), const QVariantList &p = {}) const {
        return VelmoTest::countRows(db(), QStringLiteral("TermineNeu"), where, p);
    }
    // The server's items by subject.
    QMap<QString, ICalendar::Event> items() {
        // Keyed by summary, so if two items shared a summary only the last one fetched would
        // remain; the tests that use this map give every item its own summary.
        QMap<QString, ICalendar::Event> out;
        for (const CalDav::Resource &r : client->fetchAll()) {
            const ICalendar::Event e = *ICalendar::fromIcs(r.data);
            out.insert(e.summary, e);
        }
        return out;
    }
    // Saves a new one-hour row through saveTermin with the new-row flag set and returns it; later
    // checks read the uid and modification stamp it carries after the save. A valid modified moves
    // the clock to that time for the save, so the row is stamped with it.
    Termin add(const QString &betreff, const QDateTime &beginn, const QDateTime &modified = {}) {
        Termin t;
        t.betreff = betreff;
        t.beginn = beginn;
        t.ende = beginn.addSecs(3600);
        if (modified.isValid())
            Clock::setFixed(modified);
        Calendar::saveTermin(db(), t, true);
        // The clock always returns to the init() time afterwards, whatever a test had set before
        // calling add, so a later time must be set again after the call.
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

// A phone's weekly series of Thursdays from 03.12.2026 at `hour` (Europe/Berlin, one hour
// long), `count` times, with its k-th occurrences left out and others moved to a new hour.
QByteArray phoneSeries(int hour, int count, const QList<int> &left = {}, const QList<std::pair<int, int>> &moved = {}) {
    // Keeps the calendar text of foreignSeriesIcs before its first VEVENT as the header, then
    // appends a master VEVENT with UID telefon-1@andere and one override VEVENT for each moved
    // pair.
    const QByteArray ics = VelmoTest::foreignSeriesIcs();
    QByteArray out = ics.left(ics.indexOf("BEGIN:VEVENT"));
    // Gives the TZID parameter and local start of the k-th weekly occurrence at hour h; for k = 3
    // and h = 14 that is 3 December plus 21 days, 24 December at 14:00.
    auto at = [](int k, int h) {
        return "TZID=Europe/Berlin:" + QDate(2026, 12, 3).addDays(7 * k).toString(QStringLiteral("yyyyMMdd")).toLatin1() +
               QStringLiteral("T%1").arg(h, 2, 10, QLatin1Char('0')).toLatin1() + "0000";
    };
    // The master runs from hour to hour + 1 on 3 December with COUNT weekly occurrences; its fixed
    // DTSTAMP and LAST-MODIFIED keep the generated text identical between calls.
    out += "BEGIN:VEVENT\r\nUID:telefon-1@andere\r\nDTSTAMP:20261101T080000Z\r\nLAST-MODIFIED:20261101T080000Z\r\n"
           "DTSTART;" + at(0, hour) + "\r\nDTEND;" + at(0, hour + 1) + "\r\nRRULE:FREQ=WEEKLY;COUNT=" +
           QByteArray::number(count) + "\r\n";
    // Each left-out index becomes an EXDATE at the series' own hour; left {1} removes 10 December.
    for (int k : left)
        out += "EXDATE;" + at(k, hour) + "\r\n";
    out += "SUMMARY:Telefonserie\r\nEND:VEVENT\r\n";
    // Each moved pair {k, h} becomes an extra VEVENT with the same UID, a RECURRENCE-ID naming the
    // original slot at hour, and DTSTART and DTEND at the new hour; {{3, 14}} moves 24 December
    // from 10:00 to 14:00 and renames that occurrence.
    for (const auto &[k, h] : moved)
        out += "BEGIN:VEVENT\r\nUID:telefon-1@andere\r\nDTSTAMP:20261101T080000Z\r\nRECURRENCE-ID;" + at(k, hour) +
               "\r\nDTSTART;" + at(k, h) + "\r\nDTEND;" + at(k, h + 1) + "\r\nSUMMARY:Telefonserie verschoben\r\nEND:VEVENT\r\n";
    return out + "END:VCALENDAR\r\n";
}

// What the phone does to the item on the server: its text with these replacements (line
// folds undone), written over its ETag, marked as modified now.
void phoneEdits(CalDav::Client &client, const QString &href, const QList<std::pair<QByteArray, QByteArray>> &edits) {
    // Reads the item together with its ETag, so the later put is written against that version of
    // the item.
    const CalDav::Resource r = client.get(href);
    QByteArray text = r.data;
    // Undoes line folding (CRLF followed by a space) first, so a replacement can match text the
    // server folded across two lines.
    text.replace("\r\n ", "");
    // Replacements run over the whole text in order, so {"T100000","T120000"} followed by
    // {"T110000","T130000"} shifts every 10:00 start and 11:00 end by two hours, including EXDATE
    // and RECURRENCE-ID values, while an override moved to 14:00 keeps its own DTSTART.
    for (const auto &[from, to] : edits)
        text.replace(from, to);
    // Matches any LAST-MODIFIED value made of digits, T and Z; static, so the pattern is compiled
    // once across calls.
    static const QRegularExpression modified(QStringLiteral("LAST-MODIFIED:[0-9TZ]+"));
    // Stamps the edit with the fixed clock in UTC, which lets a test order this phone edit against
    // saves made here at other fixed times.
    const QString stamp = Clock::now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The replacement runs on a QString because QRegularExpression works on text; the result goes
    // back to UTF-8 for the put.
    text = QString::fromUtf8(text).replace(modified, QStringLiteral("LAST-MODIFIED:") + stamp).toUtf8();
    client.put(href, text, r.etag);
}

// The entries the calendar shows on a day.
QList<PlannerItem> shownOn(const QSqlDatabase &db, const QDate &day) {
    // Expands every row, series included, over one day from midnight to midnight; tests use the
    // result to check which occurrences remain on that day and at which hour.
    return Calendar::expand(Termine::select(db), QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)));
}

// Counts the whole table for tests that have a database but no Env, such as hostileServer.
int env_rows(const QSqlDatabase &db) {
    return VelmoTest::countRows(db, QStringLiteral("TermineNeu"));
}

// Skips the current test row when Env found no account. It must come right after the Env
// declaration, before any use of env.client or env.account, and is a bare if, so it is only used
// as a statement of its own.
#define NEED_SERVER(env)                                                                                      \
    if (!(env).client)                                                                                         \
        QSKIP(VelmoTest::kNoCalDav);
} // namespace

// Each private slot is a test; a slot ending in _data supplies its rows, mostly one per database
// engine, and every row gets a fresh Env.
class TestKalenderSync : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests: warnings are guarded, and TZ is set so that every local time in
    // the file, including the daylight-saving shifts in seriesInOwnZone, is Berlin time.
    void initTestCase() { VelmoTest::guardWarnings(); qputenv("TZ", "Europe/Berlin"); }
    // Every test starts at 2026-06-01 12:00, the same time Env::add returns to, so saves without
    // their own setFixed get this stamp.
    void init() { Clock::setFixed(at(2026, 6, 1, 12, 0)); }
    // Releases the fixed clock after each test, so no fixed time leaks into the next one.
    void cleanup() { Clock::reset(); }

    // Import: the start boundary, what a new row carries, a case-blind link, newer wins.
    void importRules_data() { VelmoTest::addEngineRows(); }
    void importRules() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        // Starts at 23:59 on 31 May, one minute before kFrom, so no row may be imported for it
        // (the LIKE check below finds none).
        env.putForeign(QStringLiteral("vorher"), QStringLiteral("Vorher"), at(2026, 5, 31, 23, 59), at(2026, 5, 1, 8, 0));
        const QString longSubject = QStringLiteral("Ü").repeated(300);
        // Starts exactly at midnight on kFrom and is the one item imported; its subject of 300
        // two-byte characters is expected back cut to 255 characters.
        env.putForeign(QStringLiteral("grenze"), longSubject, at(2026, 6, 1, 0, 0), at(2026, 5, 1, 8, 0));
        // A linked row whose link differs in case, older than the item.
        const QString href = env.putForeign(QStringLiteral("verknuepft"), QStringLiteral("Vom Server geändert"),
                                            at(2026, 6, 10, 9, 0), at(2026, 5, 20, 8, 0));
        // The linked row is stamped 10 May, older than its item's 20 May stamp, so the server's
        // subject and start must replace the row's.
        Termin linked = env.add(QStringLiteral("Alt"), at(2026, 6, 10, 8, 0), at(2026, 5, 10, 8, 0));
        // The link is the href in upper case; the final count of three rows shows it was matched
        // without regard to case rather than imported again.
        linked.guidOutlook = href.toUpper();
        // Saved with keepModified; the comparison in the run relies on this row still carrying its
        // 10 May stamp.
        Termine::save(env.db(), linked, false, {.keepModified = true});
        // A linked row newer than its item: the row wins.
        const QString href2 = env.putForeign(QStringLiteral("zeile-neuer"), QStringLiteral("Server alt"),
                                             at(2026, 6, 11, 9, 0), at(2026, 5, 1, 8, 0));
        // Stamped 25 May, newer than its item's 1 May, so the row's subject and start overwrite
        // the item, and "Server alt" disappears from the server.
        Termin newer = env.add(QStringLiteral("Zeile neu"), at(2026, 6, 11, 10, 0), at(2026, 5, 25, 8, 0));
        newer.guidOutlook = href2;
        Termine::save(env.db(), newer, false, {.keepModified = true});

        // Expected traffic: one import (the midnight item), one row updated from its item, one
        // item updated from its row; the earlier item is skipped without counting as a failure.
        const Calendar::Sync::Result r = env.run();
        QCOMPARE(r.imported, 1);
        QCOMPARE(r.updatedRows, 1);
        QCOMPARE(r.updatedItems, 1);
        QCOMPARE(r.failures, 0);
        QCOMPARE(env.rows(QStringLiteral("Betreff LIKE ?"), {QStringLiteral("Vorher%")}), 0);
        // Imported rows carry Quelle "CalDAV", which is how the test finds the new one among the
        // linked rows.
        const QList<Termin> imported = Termine::select(env.db(), QStringLiteral("Quelle = ?"), {QStringLiteral("CalDAV")});
        QCOMPARE(imported.size(), 1);
        const Termin &n = imported.first();
        QCOMPARE(n.betreff, longSubject.left(255));
        QCOMPARE(n.beginn, at(2026, 6, 1, 0, 0));
        // Fields the item does not carry get fixed values on import: shape 0, color 65535,
        // terminArt 0.
        QCOMPARE(n.shape, 0);
        QCOMPARE(n.color, 65535);
        QCOMPARE(n.terminArt, 0);
        // The item's 30-minute VALARM becomes an enabled alarm with a 30-minute lead.
        QVERIFY(n.alarm);
        QCOMPARE(n.alarmBefore.toInt(), 30);
        // The row takes the item's own last-modified time, not the run's clock, and gets a new
        // braced uid of 38 characters (36 plus two braces).
        QCOMPARE(n.lastModified, at(2026, 5, 1, 8, 0));
        QVERIFY(n.uid.startsWith(u'{') && n.uid.size() == 38);

        // The older linked row now holds the server's values and the server's stamp, 20 May at
        // 08:00.
        const Termin updated = Termine::find(env.db(), linked.uid);
        QCOMPARE(updated.betreff, QStringLiteral("Vom Server geändert"));
        QCOMPARE(updated.beginn, at(2026, 6, 10, 9, 0));
        QCOMPARE(updated.lastModified, at(2026, 5, 20, 8, 0));
        // Three rows: the two linked ones and the one import; no second row came from the
        // upper-case link.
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
        // Starts at 23:00 before kFrom, so it must not be sent.
        env.add(QStringLiteral("Davor"), at(2026, 5, 31, 23, 0));
        // Starts at midnight on kFrom and is one of the two items exported.
        Termin meeting = env.add(QStringLiteral("Besprechung"), at(2026, 6, 1, 0, 0));
        // A generated birthday entry lies inside the window, yet is never sent.
        Termin birthday = Termine::generatedEntry(Termine::KindGeburtstag, QDate(2026, 6, 5), QStringLiteral("{GEB}"),
                                                  QStringLiteral("Geburtstag Muster"), 255);
        Termine::insertGenerated(env.db(), {birthday});
        // A holiday to be considered is registered; FeiertageInKalender then places it in the
        // calendar as a row, which is exported as an all-day item.
        Db::run(env.db(), QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen, TerminGUID) "
                                         "VALUES (?, ?, ?, ?)"),
                {Db::dateValue(QDate(2026, 10, 3)), QStringLiteral("Tag der Einheit"), true, QStringLiteral("{F1}")});
        TGF::FeiertageInKalender(env.db());

        Calendar::Sync::Result r = env.run();
        // Two exports: the meeting and the holiday. Rows are four in all: Davor, meeting,
        // birthday, holiday.
        QCOMPARE(r.exported, 2);
        QCOMPARE(r.failures, 0);
        QMap<QString, ICalendar::Event> items = env.items();
        // QMap keys come sorted, so the expected list is in alphabetical order.
        QCOMPARE(items.keys(), (QStringList{QStringLiteral("Besprechung"), QStringLiteral("Tag der Einheit")}));
        QVERIFY(items.value(QStringLiteral("Tag der Einheit")).allDay);
        // The item takes the row's uid as its UID, and the stored link is an href this client
        // owns; linking leaves the row's stamp as it was, and the item carries that same stamp.
        QCOMPARE(items.value(QStringLiteral("Besprechung")).uid, meeting.uid);
        const Termin linked = Termine::find(env.db(), meeting.uid);
        QVERIFY(env.client->owns(linked.guidOutlook));
        QCOMPARE(linked.lastModified, meeting.lastModified);
        QCOMPARE(items.value(QStringLiteral("Besprechung")).lastModified, meeting.lastModified);

        // Idempotent: nothing moves, not even an ETag.
        QList<CalDav::Resource> before = env.client->list();
        // The clock moves a day on, so any rewrite would carry a new stamp; the second run must
        // still write nothing at all.
        Clock::setFixed(at(2026, 6, 2, 9, 0));
        r = env.run();
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures, 0);
        QList<CalDav::Resource> after = env.client->list();
        // list() order is not relied on, so both lists are sorted by href before their ETags are
        // compared pairwise.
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
        // The deletion counts as gone, the meeting row stays, and it is not exported again, so
        // only the holiday item remains on the server.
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
        // Starts 120 days before 1 June, so the row from 100 days earlier lies inside the run.
        const QDate from = QDate(2026, 6, 1).addDays(-120);
        // Lies outside what a calendar window near June would show; the second run shows that its
        // link is still found.
        env.add(QStringLiteral("Vor 100 Tagen"), QDateTime(QDate(2026, 6, 1).addDays(-100), QTime(9, 0)));
        Db::run(env.db(), QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen, TerminGUID) "
                                         "VALUES (?, ?, ?, ?)"),
                {Db::dateValue(QDate(2026, 12, 25)), QStringLiteral("1. Weihnachtstag"), true, QStringLiteral("{W1}")});
        TGF::FeiertageInKalender(env.db());
        // Exports the old row and the Christmas holiday.
        QCOMPARE(env.run(from).exported, 2);
        // Holidays are rebuilt once unchanged and once after the rename; the holiday row keeps its
        // key through both, so its link stays and no copy is exported.
        TGF::FeiertageInKalender(env.db());
        Db::run(env.db(), QStringLiteral("UPDATE FeiertagNamen SET Feiertagsname = ?"), {QStringLiteral("Weihnachten")});
        // A later clock makes the rename's stamp newer than the exported item, so the run updates
        // that one item (Weihnachten) instead of exporting.
        Clock::setFixed(at(2026, 6, 2, 9, 0));
        TGF::FeiertageInKalender(env.db());
        const Calendar::Sync::Result r = env.run(from);
        QCOMPARE(r.exported, 0);
        QCOMPARE(r.imported, 0);
        QCOMPARE(r.updatedItems, 1);
        QCOMPARE(env.items().keys(), (QStringList{QStringLiteral("Vor 100 Tagen"), QStringLiteral("Weihnachten")}));
        QCOMPARE(env.rows(), 2);

        // Sent, then cut off before the link was stored.
        Termin lost = env.add(QStringLiteral("Abgebrochen"), at(2026, 6, 20, 9, 0));
        env.client->put(env.client->hrefFor(lost.uid),
                        ICalendar::toIcs(Calendar::Sync::toEvent(lost), Clock::now()), QString());
        // The run must recognise the existing item and link the row to it: no import, no failure,
        // three items and three rows, and the link is an owned href.
        const Calendar::Sync::Result again = env.run(from);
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
        Calendar::Sync::Result other;
        {
            // A second connection to the same database acts as the other workstation; the block
            // ends that handle's scope before the connection is closed by name.
            QSqlDatabase second = env.database.openAnother(QStringLiteral("zweiterArbeitsplatz"));
            CalDav::Client secondClient(*env.account);
            Calendar::Sync::Observer o;
            bool once = false;
            // The other workstation runs between this one's reading of the links and its insert.
            o.subject = [&](const QString &) {
                if (!std::exchange(once, true))
                    other = Calendar::Sync::run(second, secondClient, kFrom);
            };
            // This run then finds the row already there: it imports nothing and reports no
            // failure, leaving one row and one item.
            const Calendar::Sync::Result mine = Calendar::Sync::run(env.db(), *env.client, kFrom, o);
            QCOMPARE(mine.imported, 0);
            QCOMPARE(mine.failures, 0);
        }
        Db::closeConnection(QStringLiteral("zweiterArbeitsplatz"));
        QCOMPARE(other.imported, 1);
        QCOMPARE(env.rows(), 1);
        QCOMPARE(env.items().size(), 1);
    }

    // Two workstations on one database send the same rows at once: what the other one was
    // first with is no failure, and nothing is sent twice.
    void twoWorkstationsSend_data() { VelmoTest::addEngineRows(); }
    void twoWorkstationsSend() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        // Four rows on 5 to 8 June at 09:00, all unsent.
        for (int i = 0; i < 4; ++i)
            env.add(QStringLiteral("Hier %1").arg(i), at(2026, 6, 5 + i, 9, 0));
        Calendar::Sync::Result other, mine;
        {
            QSqlDatabase second = env.database.openAnother(QStringLiteral("zweiterArbeitsplatz"));
            CalDav::Client secondClient(*env.account);
            Calendar::Sync::Observer o;
            bool once = false;
            // The other workstation runs after this one sent its first row.
            o.step = [&](int) {
                if (!std::exchange(once, true))
                    other = Calendar::Sync::run(second, secondClient, kFrom);
            };
            // This run must treat rows the other workstation sent meanwhile as done, not as
            // failures: one export here, three there, four items in total.
            mine = Calendar::Sync::run(env.db(), *env.client, kFrom, o);
        }
        Db::closeConnection(QStringLiteral("zweiterArbeitsplatz"));
        QCOMPARE(mine.failures, 0);
        QCOMPARE(other.failures, 0);
        QCOMPARE(mine.exported, 1);
        QCOMPARE(other.exported, 3);
        QCOMPARE(env.client->list().size(), 4);
        // Afterwards a run finds nothing to do on either side.
        const Calendar::Sync::Result r = env.run();
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures, 0);
    }

    // Two databases on one collection: once both are in step, no run of either writes
    // anything, whatever the items hold (a series with exception days and moved
    // occurrences, a reminder at the start, all-day and multi-day entries).
    void twoDatabases_data() { VelmoTest::addEngineRows(); }
    void twoDatabases() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        // A second database on the same engine, with its own schema, is synced against the same
        // collection.
        VelmoTest::TestDatabase other(engine);
        VelmoTest::createSchema(other.db());
        // A reminder exactly at the start, a lead of 0, must survive the round trip as 0.
        Termin single = env.add(QStringLiteral("Beim Beginn"), at(2026, 6, 5, 9, 0));
        single.alarm = true;
        single.alarmBefore = 0;
        Calendar::saveTermin(env.db(), single, false);
        // An all-day entry from 10 June to midnight of 11 June.
        Termin allDay = env.add(QStringLiteral("Ganztags"), at(2026, 6, 10, 0, 0));
        allDay.allDay = true;
        allDay.ende = at(2026, 6, 11, 0, 0);
        Calendar::saveTermin(env.db(), allDay, false);
        // A multi-day entry from 10 June 09:00 to 12 June 17:00.
        Termin days = env.add(QStringLiteral("Mehrtägig"), at(2026, 6, 10, 9, 0));
        days.ende = at(2026, 6, 12, 17, 0);
        Calendar::saveTermin(env.db(), days, false);
        // Six Thursdays from 4 June, with 18 and 25 June excluded; the dates are listed out of
        // order on purpose to check their handling.
        Termin series = env.add(QStringLiteral("Serie"), at(2026, 6, 4, 10, 0));
        series.recurrency = QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=6\nEXDATE;VALUE=DATE:20260625,20260618");
        Calendar::saveTermin(env.db(), series, false);
        // Detaching 11 June and moving it to 15:00–16:00 adds a single row, making five rows here
        // before the phone series.
        Calendar::Detached d = Calendar::detachOccurrence(Termine::find(env.db(), series.uid), at(2026, 6, 11, 10, 0),
                                                          at(2026, 6, 11, 15, 0), at(2026, 6, 11, 16, 0));
        Calendar::saveDetached(env.db(), d);
        // The phone series, 3 December weekly five times, 10 December excluded and 24 December at
        // 14:00, adds a master and a moved-occurrence row: seven rows in each database.
        env.client->put(env.account->collection.path() + QStringLiteral("telefon-1.ics"), phoneSeries(10, 5, {1}, {{3, 14}}),
                        QString());
        // The two databases run alternately, each at its own minute (13:00, 13:01, 13:02, 13:03),
        // so every run has a distinct clock.
        auto runOther = [&] { return Calendar::Sync::run(other.db(), *env.client, kFrom); };
        for (int i = 0; i < 2; ++i) {
            Clock::setFixed(at(2026, 6, 1, 13, 2 * i));
            QCOMPARE(env.run().failures, 0);
            Clock::setFixed(at(2026, 6, 1, 13, 2 * i + 1));
            QCOMPARE(runOther().failures, 0);
        }
        QCOMPARE(env.rows(), 7);
        QCOMPARE(VelmoTest::countRows(other.db(), QStringLiteral("TermineNeu")), 7);
        // Once both are in step, further alternating runs at 14:00 to 14:03 must write nothing and
        // report no conflicts.
        for (int i = 0; i < 2; ++i) {
            Clock::setFixed(at(2026, 6, 1, 14, 2 * i));
            Calendar::Sync::Result r = env.run();
            QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures + r.conflicts, 0);
            Clock::setFixed(at(2026, 6, 1, 14, 2 * i + 1));
            r = runOther();
            QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures + r.conflicts, 0);
        }
        // The other database got the start-time reminder with a lead of 0 and not some default.
        QCOMPARE(Termine::select(other.db(), QStringLiteral("Betreff = ?"), {QStringLiteral("Beim Beginn")}).value(0)
                     .alarmBefore.toInt(),
                 0);
    }

    // The progress of a run is shown outside its transactions: a save made there (another
    // window's, while the window repaints) is committed at once, seen by every other
    // connection, and stays when the connection is closed as the program's exit closes it.
    void saveDuringProgress_data() { VelmoTest::addEngineRows(); }
    void saveDuringProgress() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        for (int i = 0; i < 3; ++i)
            env.putForeign(QStringLiteral("fortschritt-%1").arg(i), QStringLiteral("Fortschritt %1").arg(i),
                           at(2026, 6, 5 + i, 9, 0), at(2026, 5, 1, 8, 0));
        QStringList saved;
        int visible = 0;
        {
            QSqlDatabase other = env.database.openAnother(QStringLiteral("andereVerbindung"));
            Calendar::Sync::Observer o;
            // The step hook, which fires while progress is shown, saves a new row on the run's own
            // connection and counts it through the other connection; it only counts if the save
            // was committed at once.
            o.step = [&](int n) {
                Termin t;
                t.betreff = QStringLiteral("Gespeichert bei Schritt %1").arg(n);
                t.beginn = at(2026, 7, 1, 9, 0);
                t.ende = at(2026, 7, 1, 10, 0);
                Calendar::saveTermin(env.db(), t, true);
                saved << t.uid;
                visible += VelmoTest::countRows(other, QStringLiteral("TermineNeu"), QStringLiteral("UID = ?"), {t.uid});
            };
            // Three imports give at least two progress steps, one for the import and one for the
            // export.
            const Calendar::Sync::Result r = Calendar::Sync::run(env.db(), *env.client, kFrom, o);
            QCOMPARE(r.imported, 3);
            QCOMPARE(r.failures, 0);
        }
        Db::closeConnection(QStringLiteral("andereVerbindung"));
        QVERIFY(saved.size() >= 2); // the import's progress and the export's
        // Every save made during a step was already visible to the other connection.
        QCOMPARE(visible, saved.size());
        // Closing the run's connection without reopening it and then fetching it by name, which
        // opens it again; each saved row must still be there after the close.
        const QString name = env.db().connectionName();
        QSqlDatabase::database(name, false).close();
        QVERIFY(QSqlDatabase::database(name).isOpen());
        for (const QString &uid : saved)
            QCOMPARE(env.rows(QStringLiteral("UID = ?"), {uid}), 1);
    }

    // The single transfer stores its link, so the next run sends no second copy.
    void singleTransfer_data() { VelmoTest::addEngineRows(); }
    void singleTransfer() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        Termin t = env.add(QStringLiteral("Einzeln"), at(2026, 6, 3, 14, 0));
        // The note must arrive on the item as its DESCRIPTION.
        t.notiz = QStringLiteral("mit Hinweis");
        Calendar::saveTermin(env.db(), t, false);
        // Sends this one row outside a full run; it is then marked as CalDAV with an owned link.
        Calendar::Sync::transfer(env.db(), *env.client, t);
        const Termin stored = Termine::find(env.db(), t.uid);
        QCOMPARE(stored.quelle, QStringLiteral("CalDAV"));
        QVERIFY(env.client->owns(stored.guidOutlook));
        QCOMPARE(env.items().value(QStringLiteral("Einzeln")).description, QStringLiteral("mit Hinweis"));
        // Again: the same item is updated.
        Calendar::Sync::transfer(env.db(), *env.client, t);
        const Calendar::Sync::Result r = env.run();
        QCOMPARE(r.exported + r.updatedItems + r.imported + r.updatedRows, 0);
        QCOMPARE(env.items().size(), 1);

        // A row that came from another program: its item keeps that program's UID.
        env.putForeign(QStringLiteral("fremd"), QStringLiteral("Fremd"), at(2026, 6, 4, 9, 0), at(2026, 5, 1, 8, 0));
        QCOMPARE(env.run().imported, 1);
        Termin foreign = Termine::select(env.db(), QStringLiteral("Quelle = ? AND Betreff = ?"),
                                         {QStringLiteral("CalDAV"), QStringLiteral("Fremd")})
                             .value(0);
        foreign.betreff = QStringLiteral("Fremd geändert");
        Calendar::Sync::transfer(env.db(), *env.client, foreign);
        QCOMPARE(env.items().value(QStringLiteral("Fremd geändert")).uid, QStringLiteral("fremd@andere"));
        QCOMPARE(env.items().size(), 2);
    }

    // Another client's item keeps everything the program does not own; a moved occurrence
    // of a series shows at its moved time as a single row beside its series, and changes
    // of either go into their own component without losing the other.
    void foreignItemsKept_data() { VelmoTest::addEngineRows(); }
    void foreignItemsKept() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        const QString series = env.account->collection.path() + QStringLiteral("serie-1.ics");
        // foreignSeriesIcs holds a series with a moved occurrence; with the single item, this
        // gives three imports: master, moved occurrence, customer appointment.
        env.client->put(series, VelmoTest::foreignSeriesIcs(), QString());
        const QString single = env.account->collection.path() + QStringLiteral("einzel.ics");
        // The customer appointment carries properties the program has no fields for (location,
        // categories, attendee, an X- property); they must survive the later rewrite.
        env.client->put(single,
                        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Andere//python-caldav//EN\r\nBEGIN:VEVENT\r\n"
                        "UID:einzel@andere\r\nDTSTAMP:20260501T080000Z\r\nLAST-MODIFIED:20260501T080000Z\r\n"
                        "DTSTART:20260610T070000Z\r\nDTEND:20260610T080000Z\r\nSUMMARY:Kundentermin\r\n"
                        "LOCATION:Werk 2\r\nCATEGORIES:Kunde\r\nATTENDEE;CN=Uwe Beispiel:mailto:uwe@example.org\r\n"
                        "X-KHAL-NOTIZ:bleibt\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                        QString());
        Calendar::Sync::Result r = env.run();
        QCOMPARE(r.imported, 3);
        QCOMPARE(r.failures, 0);
        QCOMPARE(r.updatedItems + r.exported, 0);
        const QList<Termin> rows = Termine::select(env.db(), QStringLiteral("Quelle = ?"), {QStringLiteral("CalDAV")});
        // Finds a row by its link without regard to case, returning an empty Termin when none
        // matches.
        auto rowOf = [&](const QString &link) {
            for (const Termin &t : rows)
                if (t.guidOutlook.compare(link, Qt::CaseInsensitive) == 0)
                    return t;
            return Termin{};
        };
        Termin master = rowOf(series);
        // A moved occurrence's link is the series href plus "#" and its RECURRENCE-ID as a local
        // stamp.
        Termin moved = rowOf(series + QStringLiteral("#20261224T100000"));
        Termin customer = rowOf(single);
        QCOMPARE(master.beginn, at(2026, 12, 3, 10, 0));
        QCOMPARE(moved.beginn, at(2026, 12, 24, 15, 0));
        QCOMPARE(moved.betreff, QStringLiteral("Teamrunde (verschoben)"));
        // The moved occurrence is stored as a single row with no recurrence of its own; 07:00Z in
        // June shows as 09:00 Berlin time.
        QVERIFY(moved.recurrency.isEmpty());
        QCOMPARE(customer.beginn, at(2026, 6, 10, 9, 0));
        // The series no longer shows 10:00 on the 24th: the moved row stands for it.
        const QList<QDateTime> week = Recurrence::occurrences(master.recurrency, master.beginn, at(2026, 12, 21, 0, 0),
                                                              at(2027, 1, 1, 0, 0));
        QCOMPARE(week, (QList<QDateTime>{at(2026, 12, 31, 10, 0)}));

        // Moved by 30 minutes here, a note on the series.
        Clock::setFixed(at(2026, 6, 2, 9, 0));
        // Moving the customer appointment by 30 minutes must reach the server as 07:30Z to 08:30Z.
        customer.beginn = customer.beginn.addSecs(1800);
        customer.ende = customer.ende.addSecs(1800);
        Calendar::saveTermin(env.db(), customer, false);
        master.notiz = QStringLiteral("Bitte Bericht mitbringen");
        Calendar::saveTermin(env.db(), master, false);
        r = env.run();
        // Two item updates (customer appointment and series); no row changes, imports or failures.
        QCOMPARE(r.updatedItems, 2);
        QCOMPARE(r.updatedRows + r.imported + r.failures, 0);
        // Unfolds stored text before substring checks, since the server may fold long lines.
        auto unfolded = [&](const QString &href) {
            return QString::fromUtf8(env.client->get(href).data).remove(QStringLiteral("\r\n "));
        };
        QString text = unfolded(single);
        // Each expected string is checked on its own and named in the failure message.
        for (const char *k : {"LOCATION:Werk 2", "CATEGORIES:Kunde", "mailto:uwe@example.org", "X-KHAL-NOTIZ:bleibt",
                              "UID:einzel@andere", "DTSTART:20260610T073000Z", "DTEND:20260610T083000Z"})
            QVERIFY2(text.contains(QLatin1String(k)), k);
        text = unfolded(series);
        // libical writes a list of categories one per line, which means the same.
        for (const char *k : {"LOCATION:Raum 4.12", "CATEGORIES:Arbeit", "mailto:eva@example.org",
                              "CATEGORIES:Team", "X-ANDERE-FARBE:gruen", "BEGIN:VTIMEZONE",
                              "RECURRENCE-ID;TZID=Europe/Berlin:20261224T100000",
                              "LOCATION:Kantine", "DTSTART;TZID=Europe/Berlin:20261203T100000",
                              "DESCRIPTION:Bitte Bericht mitbringen"})
            QVERIFY2(text.contains(QLatin1String(k)), k);
        // The moved occurrence stays an override; no EXDATE is added for it.
        QVERIFY(!text.contains(QStringLiteral("EXDATE")));

        // A note on the moved occurrence goes into its component; the series keeps its own.
        moved = Termine::find(env.db(), moved.uid);
        moved.notiz = QStringLiteral("Nur diesmal");
        Calendar::saveTermin(env.db(), moved, false);
        r = env.run();
        QCOMPARE(r.updatedItems, 1);
        const QByteArray now = env.client->get(series).data;
        // The note lands on the override, which keeps its 15:00 start, while the master keeps its
        // own description.
        QCOMPARE(ICalendar::overrides(now).value(0).event.description, QStringLiteral("Nur diesmal"));
        QCOMPARE(ICalendar::overrides(now).value(0).event.start, at(2026, 12, 24, 15, 0));
        QCOMPARE(ICalendar::fromIcs(now)->description, QStringLiteral("Bitte Bericht mitbringen"));

        // Nothing changed: nothing read, nothing written.
        r = env.run();
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures, 0);
        QCOMPARE(env.rows(), 3);
    }

    // A series in UTC and one in New York's zone show at the hour the server expands them to
    // across the weeks where one zone changed to or from daylight saving time and the other
    // not yet; asked for that hour, the server finds the item, an hour off it does not. A
    // change here keeps the series in its zone.
    void seriesInOwnZone_data() { VelmoTest::addEngineRows(); }
    void seriesInOwnZone() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        const QString utc = env.account->collection.path() + QStringLiteral("utc.ics");
        // A weekly UTC series of six from 19 March 2027 at 09:00Z; Berlin moves to summer time on
        // 28 March, so the first two show at 10:00 and the rest at 11:00.
        env.client->put(utc,
                        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Andere//python-caldav//EN\r\nBEGIN:VEVENT\r\n"
                        "UID:utc@andere\r\nDTSTAMP:20270101T080000Z\r\nDTSTART:20270319T090000Z\r\n"
                        "DTEND:20270319T100000Z\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Wochenrunde UTC\r\n"
                        "END:VEVENT\r\nEND:VCALENDAR\r\n",
                        QString());
        const QString york = env.account->collection.path() + QStringLiteral("york.ics");
        // A daily series of 14 from 29 October 2027 at 09:00 New York time with its own VTIMEZONE;
        // it is 15:00 Berlin time until Berlin's change on 31 October, 14:00 until New York's
        // change on 7 November, then 15:00 again.
        env.client->put(york,
                        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Andere//khal//EN\r\n"
                        "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
                        "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\n"
                        "DTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
                        "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\n"
                        "DTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\n"
                        "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:york@andere\r\nDTSTAMP:20270101T080000Z\r\n"
                        "DTSTART;TZID=America/New_York:20271029T090000\r\n"
                        "DTEND;TZID=America/New_York:20271029T100000\r\nRRULE:FREQ=DAILY;COUNT=14\r\n"
                        "SUMMARY:Telefonat New York\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                        QString());
        // Starts on 1 March 2027, before both series.
        Calendar::Sync::Result r = env.run(QDate(2027, 3, 1));
        QCOMPARE(r.imported, 2);
        QCOMPARE(r.failures, 0);
        const QList<Termin> rows = Termine::select(env.db());
        // Berlin changes on 28.03 and 31.10, New York on 07.11.
        const QList<std::pair<QString, QList<QDateTime>>> expected{
            {utc, {at(2027, 3, 19, 10, 0), at(2027, 3, 26, 10, 0), at(2027, 4, 2, 11, 0), at(2027, 4, 9, 11, 0),
                   at(2027, 4, 16, 11, 0), at(2027, 4, 23, 11, 0)}},
            {york, {at(2027, 10, 29, 15, 0), at(2027, 10, 30, 15, 0), at(2027, 10, 31, 14, 0), at(2027, 11, 1, 14, 0),
                    at(2027, 11, 2, 14, 0), at(2027, 11, 3, 14, 0), at(2027, 11, 4, 14, 0), at(2027, 11, 5, 14, 0),
                    at(2027, 11, 6, 14, 0), at(2027, 11, 7, 15, 0), at(2027, 11, 8, 15, 0), at(2027, 11, 9, 15, 0),
                    at(2027, 11, 10, 15, 0), at(2027, 11, 11, 15, 0)}}};
        // Expands all rows over 2027 and keeps the starts whose key is the uid of the row linked
        // to href, sorted.
        auto shown = [&](const QString &href) {
            QList<QDateTime> starts;
            for (const PlannerItem &i : Calendar::expand(Termine::select(env.db()), at(2027, 3, 1, 0, 0), at(2028, 1, 1, 0, 0)))
                if (i.key.toString() == Termine::select(env.db(), QStringLiteral("GUIDOutlook = ?"), {href}).value(0).uid)
                    starts << i.start;
            std::sort(starts.begin(), starts.end());
            return starts;
        };
        // Asks the server for items in a one-minute window at a local time and reports whether
        // href is among them.
        auto serverHas = [&](const QString &href, const QDateTime &local) {
            for (const CalDav::Resource &res : env.client->fetchAll(local, local.addSecs(60)))
                if (res.href == href)
                    return true;
            return false;
        };
        for (const auto &[href, starts] : expected) {
            QCOMPARE(shown(href), starts);
            for (const QDateTime &s : starts) {
                QVERIFY2(serverHas(href, s), qPrintable(href + s.toString(Qt::ISODate)));
                // One hour before or after a shown start the server must not report the item, so
                // the shown hour and the server's expansion agree exactly.
                QVERIFY2(!serverHas(href, s.addSecs(-3600)) && !serverHas(href, s.addSecs(3600)),
                         qPrintable(href + s.toString(Qt::ISODate)));
            }
        }
        QCOMPARE(rows.size(), 2);

        // A note here: the item keeps its zone and rule, the window its hours.
        Clock::setFixed(at(2027, 3, 2, 9, 0));
        Termin t = Termine::select(env.db(), QStringLiteral("GUIDOutlook = ?"), {york}).value(0);
        t.notiz = QStringLiteral("Dolmetscher");
        Calendar::saveTermin(env.db(), t, false);
        r = env.run(QDate(2027, 3, 1));
        QCOMPARE(r.updatedItems, 1);
        const QString text = QString::fromUtf8(env.client->get(york).data).remove(QStringLiteral("\r\n "));
        for (const char *k : {"DTSTART;TZID=America/New_York:20271029T090000", "RRULE:FREQ=DAILY;COUNT=14",
                              "DESCRIPTION:Dolmetscher", "TZID:America/New_York"})
            QVERIFY2(text.contains(QLatin1String(k)), k);
        QVERIFY(!text.contains(QStringLiteral("EXDATE")));
        QCOMPARE(shown(york), expected.at(1).second);
        r = env.run(QDate(2027, 3, 1));
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures, 0);
    }

    // A wrong clock elsewhere decides nothing: an item stamped in the year 9999 is taken
    // once, later edits here are sent, and a change there with an old stamp still comes in.
    void changeByEtagNotClock_data() { VelmoTest::addEngineRows(); }
    void changeByEtagNotClock() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        const QString href = env.account->collection.path() + QStringLiteral("zukunft.ics");
        // Builds the whole item with a floating start (no zone, no Z) and a chosen LAST-MODIFIED.
        auto foreign = [](const char *summary, const char *modified) {
            return QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Andere//x//EN\r\nBEGIN:VEVENT\r\n"
                              "UID:zukunft@andere\r\nDTSTAMP:20260501T080000Z\r\nLAST-MODIFIED:") +
                   modified + "\r\nDTSTART:20260612T080000\r\nDTEND:20260612T090000\r\nSUMMARY:" + summary +
                   "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        };
        // Stamped in the year 9999; it is imported once, and the row's stamp is no later than the
        // clock, so the far-future stamp is not taken over.
        env.client->put(href, foreign("Zukunft", "99991231T000000Z"), QString());
        QCOMPARE(env.run().imported, 1);
        Termin t = Termine::select(env.db(), QStringLiteral("Quelle = ?"), {QStringLiteral("CalDAV")}).value(0);
        QCOMPARE(t.betreff, QStringLiteral("Zukunft"));
        QVERIFY(t.lastModified <= Clock::now());

        // Edited here five minutes later; the edit is sent although the item's stamp claims a far
        // later change.
        Clock::setFixed(at(2026, 6, 1, 12, 5));
        t.betreff = QStringLiteral("Hier geändert");
        Calendar::saveTermin(env.db(), t, false);
        Calendar::Sync::Result r = env.run();
        QCOMPARE(r.updatedItems, 1);
        QCOMPARE(r.updatedRows, 0);
        QCOMPARE(ICalendar::fromIcs(env.client->get(href).data)->summary, QStringLiteral("Hier geändert"));
        QCOMPARE(Termine::find(env.db(), t.uid).betreff, QStringLiteral("Hier geändert"));

        // Changed there, stamped long ago: the ETag says it changed.
        env.client->put(href, foreign("Dort geändert", "20000101T000000Z"), env.client->get(href).etag);
        r = env.run();
        QCOMPARE(r.updatedRows, 1);
        QCOMPARE(r.updatedItems, 0);
        QCOMPARE(Termine::find(env.db(), t.uid).betreff, QStringLiteral("Dort geändert"));
        // A run right after finds nothing changed.
        r = env.run();
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures, 0);
    }

    // Edits on both sides between two runs: fields changed on one side each keep that side's
    // value, whichever came first; a field changed on both sides goes to the later change,
    // is counted and named in the closing line.
    void bothSidesEdited_data() { VelmoTest::addEngineRows(); }
    void bothSidesEdited() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        const QString href = env.account->collection.path() + QStringLiteral("einzel.ics");
        // The other client writes the whole item; times are UTC (CEST is two hours later).
        QString etag;
        // Writes the whole item: subject, optional description and a fixed LOCATION, under the
        // etag captured at that moment (empty for the first write).
        auto write = [&](const QString &summary, const QString &description, const char *modified) {
            QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Andere//python-caldav//EN\r\nBEGIN:VEVENT\r\n"
                              "UID:einzel@andere\r\nDTSTAMP:20260501T080000Z\r\nLAST-MODIFIED:" +
                              QByteArray(modified) + "\r\nDTSTART:20260610T070000Z\r\nDTEND:20260610T080000Z\r\nSUMMARY:" +
                              summary.toUtf8() + "\r\n";
            if (!description.isEmpty())
                text += "DESCRIPTION:" + description.toUtf8() + "\r\n";
            text += "LOCATION:Werk 2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
            env.client->put(href, text, etag);
        };
        write(QStringLiteral("Einzel"), {}, "20260501T080000Z");
        QCOMPARE(env.run().imported, 1);
        auto row = [&] { return Termine::select(env.db(), QStringLiteral("Quelle = ?"), {QStringLiteral("CalDAV")}).value(0); };
        // Sets the clock to the edit time, applies the change to a fresh read of the row, and
        // saves it.
        auto edit = [&](const QDateTime &when, const std::function<void(Termin &)> &change) {
            Clock::setFixed(when);
            Termin t = row();
            change(t);
            Calendar::saveTermin(env.db(), t, false);
        };
        auto server = [&] { return *ICalendar::fromIcs(env.client->get(href).data); };
        // One scenario: which side edits first, the server's subject and stamp, the local edit
        // time and field, and the expected final subject, note and conflict count.
        struct Step {
            const char *name;
            bool serverFirst;
            const char *serverSummary;
            const char *serverModified; // UTC
            QDateTime hereAt;
            bool hereSummary; // else the note
            const char *hereValue;
            const char *summary;
            const char *note;
            int conflicts;
        };
        // Times are compared in local time: in step three the server's 12:30Z is 14:30, later than
        // the 14:00 local edit, so "Dort" wins; in step four 13:00Z is 15:00, earlier than 15:30,
        // so "Hier wieder" wins. Steps one and two touch different fields and keep both.
        const Step steps[] = {
            {"renamed there, then a note here", true, "Einzel vom Server umbenannt", "20260601T100000Z",
             at(2026, 6, 1, 12, 30), false, "Notiz hier", "Einzel vom Server umbenannt", "Notiz hier", 0},
            {"a note here, then renamed there", false, "Zweiter Name", "20260601T113000Z", at(2026, 6, 1, 13, 0), false,
             "Zweite Notiz", "Zweiter Name", "Zweite Notiz", 0},
            {"subject on both sides, the server later", false, "Dort", "20260601T123000Z", at(2026, 6, 1, 14, 0), true,
             "Hier", "Dort", "Zweite Notiz", 1},
            {"subject on both sides, here later", true, "Dort wieder", "20260601T130000Z", at(2026, 6, 1, 15, 30), true,
             "Hier wieder", "Hier wieder", "Zweite Notiz", 1},
        };
        for (const Step &st : steps) {
            // Taken before the server write, so writing the whole item keeps the description the
            // server holds from the previous step.
            const QString serverNote = server().description;
            auto there = [&] {
                // The current ETag is read just before writing, so the whole-item put replaces the
                // version now stored.
                etag = env.client->get(href).etag;
                write(QString::fromUtf8(st.serverSummary), serverNote, st.serverModified);
            };
            auto here = [&] {
                edit(st.hereAt, [&](Termin &t) {
                    (st.hereSummary ? t.betreff : t.notiz) = QString::fromUtf8(st.hereValue);
                });
            };
            if (st.serverFirst) {
                there();
                here();
            } else {
                here();
                there();
            }
            // Each run happens at 16:00, after both edits.
            Clock::setFixed(at(2026, 6, 1, 16, 0));
            const Calendar::Sync::Result r = env.run();
            QVERIFY2(r.failures == 0, st.name);
            QVERIFY2(r.conflicts == st.conflicts, st.name);
            QVERIFY2(row().betreff == QString::fromUtf8(st.summary), st.name);
            QVERIFY2(row().notiz == QString::fromUtf8(st.note), st.name);
            QVERIFY2(server().summary == QString::fromUtf8(st.summary), st.name);
            QVERIFY2(server().description == QString::fromUtf8(st.note), st.name);
            QVERIFY2(env.client->get(href).data.contains("LOCATION:Werk 2"), st.name);
            // The closing line names a both-sides change exactly when one was counted.
            QVERIFY2(Calendar::Sync::doneText(r).contains(QStringLiteral("Termin auf beiden Seiten geändert")) ==
                         (st.conflicts == 1),
                     st.name);
            // A second run per step finds the two sides in agreement.
            const Calendar::Sync::Result again = env.run();
            QVERIFY2(again.imported + again.updatedRows + again.exported + again.updatedItems + again.conflicts == 0,
                     st.name);
        }
        QCOMPARE(env.rows(), 1);
        // Each decision is in the daily log, naming the field and the side that won.
        QFile log(session().logpfad() + TGF::logFileName(QDate(2026, 6, 1)));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString lines = QString::fromUtf8(log.readAll());
        QVERIFY(lines.contains(QStringLiteral("Betreff hier und auf dem Kalenderserver geändert; es gilt die spätere "
                                              "Änderung (Kalenderserver)")));
        QVERIFY(lines.contains(QStringLiteral("\"Hier wieder\" (10.06.2026 09:00): Betreff hier und auf dem Kalenderserver "
                                              "geändert; es gilt die spätere Änderung (hier)")));
    }

    // Another client's reminder stays as it is written while only other fields change here;
    // the lead is read against the start (at the start is 0 and rings at 09:00, one relative
    // to the end is counted from the end); every reminder changed here is written.
    void foreignReminderKept_data() { VelmoTest::addEngineRows(); }
    void foreignReminderKept() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        struct Case {
            const char *name;
            const char *trigger;
            int lead;       // minutes before the start of 09:00 (the item runs to 10:00)
            int changedTo;  // the lead set here afterwards
            const char *sent;
        };
        // Leads against the 09:00 start: PT0S is 0; -PT15M is 15; END -PT1H30M is 08:30, 30
        // minutes early; the PT10M trigger and the END PT5M trigger both fall after the start and
        // are read as 0. changedTo is set later and sent as the trigger shown.
        const Case cases[] = {{"start", "TRIGGER:PT0S", 0, 15, "TRIGGER:-PT15M"},
                              {"after-end", "TRIGGER;RELATED=END:PT5M", 0, 10, "TRIGGER:-PT10M"},
                              {"before-end", "TRIGGER;RELATED=END:-PT1H30M", 30, 0, "TRIGGER:PT0S"},
                              {"after-start", "TRIGGER:PT10M", 0, 45, "TRIGGER:-PT45M"},
                              {"before", "TRIGGER:-PT15M", 15, 0, "TRIGGER:PT0S"}};
        for (const Case &c : cases)
            env.client->put(env.account->collection.path() + QLatin1String(c.name) + QStringLiteral(".ics"),
                            QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Andere//khal//DE\r\nBEGIN:VEVENT\r\nUID:") +
                                c.name + "@andere\r\nDTSTAMP:20260501T080000Z\r\nLAST-MODIFIED:20260501T080000Z\r\n"
                                         "DTSTART:20260610T070000Z\r\nDTEND:20260610T080000Z\r\nSUMMARY:" +
                                c.name +
                                "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Los\r\n" + c.trigger +
                                "\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                            QString());
        // All five items come in as rows.
        QCOMPARE(env.run().imported, int(std::size(cases)));
        // Selects by the plain name or by the name with " geändert" appended, since rows are
        // renamed further down, and takes the first match.
        auto rowOf = [&](const char *name) {
            // "before" is also the start of "before-end": the name itself, or as changed here
            const QString n = QLatin1String(name);
            return Termine::select(env.db(), QStringLiteral("Betreff = ? OR Betreff = ?"),
                                   {n, n + QStringLiteral(" geändert")})
                .value(0);
        };
        for (const Case &c : cases) {
            const Termin t = rowOf(c.name);
            QVERIFY2(t.alarm, c.name);
            QCOMPARE(t.alarmBefore.toInt(), c.lead);
            // It rings at the start less its lead, not a minute earlier.
            Calendar::ReminderSchedule s;
            const QDateTime rings = at(2026, 6, 10, 9, 0).addSecs(-60 * c.lead);
            QVERIFY2(s.due({t}, rings.addSecs(-60)).isEmpty(), c.name);
            QCOMPARE(s.due({t}, rings).size(), 1);
        }
        // Only the subjects change here; each item must keep its original trigger line unchanged
        // next to the new SUMMARY.
        Clock::setFixed(at(2026, 6, 1, 13, 0));
        for (const Case &c : cases) {
            Termin t = rowOf(c.name);
            t.betreff += QStringLiteral(" geändert");
            Calendar::saveTermin(env.db(), t, false);
        }
        QCOMPARE(env.run().updatedItems, int(std::size(cases)));
        auto text = [&](const Case &c) {
            return env.client->get(env.account->collection.path() + QLatin1String(c.name) + QStringLiteral(".ics")).data;
        };
        for (const Case &c : cases) {
            QVERIFY2(text(c).contains(QByteArray(c.trigger) + "\r\n"), c.name);
            QVERIFY2(text(c).contains("SUMMARY:" + QByteArray(c.name) + " geändert"), c.name);
        }
        // Every lead changed here is written, 15 minutes and the start included.
        Clock::setFixed(at(2026, 6, 1, 13, 30));
        for (const Case &c : cases) {
            Termin t = rowOf(c.name);
            t.alarmBefore = c.changedTo;
            Calendar::saveTermin(env.db(), t, false);
        }
        QCOMPARE(env.run().updatedItems, int(std::size(cases)));
        for (const Case &c : cases) {
            QVERIFY2(text(c).contains(QByteArray(c.sent) + "\r\n"), c.name);
            QVERIFY2(!text(c).contains(QByteArray(c.trigger) + "\r\n"), c.name);
            QCOMPARE(rowOf(c.name).alarmBefore.toInt(), c.changedTo);
        }
        // After that, a run has nothing left to do.
        const Calendar::Sync::Result again = env.run();
        QCOMPARE(again.imported + again.updatedRows + again.exported + again.updatedItems + again.failures, 0);
    }

    // The UID is the appointment: syncing another collection and then the old one again
    // links the rows anew, never a second row or item.
    void collectionSwitch_data() { VelmoTest::addEngineRows(); }
    void collectionSwitch() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        // A second client from a new caldavAccount call serves as the other collection.
        CalDav::Client other(*VelmoTest::caldavAccount());
        env.add(QStringLiteral("Eigener"), at(2026, 6, 5, 9, 0));
        env.putForeign(QStringLiteral("fremd"), QStringLiteral("Fremd"), at(2026, 6, 6, 9, 0), at(2026, 5, 1, 8, 0));
        // A series with a moved occurrence: the occurrence goes along inside its series' item.
        env.client->put(env.account->collection.path() + QStringLiteral("serie-1.ics"), VelmoTest::foreignSeriesIcs(),
                        QString());
        // One export (the own row) and three imports (the foreign item, the series master and its
        // moved occurrence): four rows.
        Calendar::Sync::Result r = env.run();
        QCOMPARE(r.exported, 1);
        QCOMPARE(r.imported, 3);
        // Alternates other, original, other, original; only the first switch writes, sending all
        // four rows as three items, the moved occurrence inside its series.
        CalDav::Client *clients[] = {&other, &*env.client, &other, &*env.client};
        for (int i = 0; i < 4; ++i) {
            Clock::setFixed(at(2026, 6, 1, 13, i));
            r = Calendar::Sync::run(env.db(), *clients[i], kFrom);
            QCOMPARE(r.imported, 0);
            QCOMPARE(r.failures, 0);
            // The return to each known collection relinks the rows and writes nothing, no item or
            // row update.
            QCOMPARE(r.exported, i == 0 ? 4 : 0);
            // Back on a collection it knows, nothing is written again.
            QCOMPARE(r.updatedItems + r.updatedRows, 0);
            QCOMPARE(env.rows(), 4);
            const QList<CalDav::Resource> items = clients[i]->fetchAll();
            QCOMPARE(items.size(), 3);
            int occurrences = 0;
            for (const CalDav::Resource &item : items)
                occurrences += int(ICalendar::overrides(item.data).size());
            QCOMPARE(occurrences, 1);
        }
        // Linked to the first collection again: a change here goes there.
        Termin t = Termine::select(env.db(), QStringLiteral("Betreff = ?"), {QStringLiteral("Fremd")}).value(0);
        QVERIFY(env.client->owns(t.guidOutlook));
        t.betreff = QStringLiteral("Fremd geändert");
        Calendar::saveTermin(env.db(), t, false);
        r = env.run();
        QCOMPARE(r.updatedItems, 1);
        QCOMPARE(env.items().value(QStringLiteral("Fremd geändert")).uid, QStringLiteral("fremd@andere"));
        QCOMPARE(env.items().size(), 3);
        QCOMPARE(env.rows(), 4);
    }

    // A series that began before the first day of the run takes part while one of its
    // occurrences reaches that day: imported, and exchanged both ways afterwards.
    void seriesBeforeFrom_data() { VelmoTest::addEngineRows(); }
    void seriesBeforeFrom() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        // A weekly Thursday series from 7 May with no end reaches the first day of the run and is
        // exported.
        Termin own = env.add(QStringLiteral("Wöchentlich"), at(2026, 5, 7, 10, 0));
        own.recurrency = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=TH");
        Calendar::saveTermin(env.db(), own, false);
        // Three days from 4 May ends on 6 May, before the first day, so it is never sent.
        Termin over = env.add(QStringLiteral("Vorbei"), at(2026, 5, 4, 10, 0));
        over.recurrency = QStringLiteral("RRULE:FREQ=DAILY;COUNT=3");
        Calendar::saveTermin(env.db(), over, false);
        const QString foreign = env.account->collection.path() + QStringLiteral("serie.ics");
        // A foreign weekly series of ten from 5 May runs until 7 July, so it is imported although
        // it began before the run.
        env.client->put(foreign,
                        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Andere//khal//DE\r\nBEGIN:VEVENT\r\n"
                        "UID:serie@andere\r\nDTSTAMP:20260501T080000Z\r\nLAST-MODIFIED:20260501T080000Z\r\n"
                        "DTSTART:20260505T080000Z\r\nDTEND:20260505T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=10\r\n"
                        "SUMMARY:Fremde Serie\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                        QString());
        Calendar::Sync::Result r = env.run();
        QCOMPARE(r.exported, 1);
        QCOMPARE(r.imported, 1);
        QVERIFY(!env.items().contains(QStringLiteral("Vorbei")));

        // Weeks later, from that day on: a note here and a move there cross.
        Clock::setFixed(at(2026, 6, 20, 9, 0));
        const QDate later(2026, 6, 20);
        own = Termine::find(env.db(), own.uid);
        own.notiz = QStringLiteral("Neue Notiz");
        Calendar::saveTermin(env.db(), own, false);
        r = env.run(later);
        QCOMPARE(r.updatedItems, 1);
        QCOMPARE(r.failures + r.gone, 0);
        QCOMPARE(env.items().value(QStringLiteral("Wöchentlich")).description, QStringLiteral("Neue Notiz"));
        CalDav::Resource item = env.client->get(foreign);
        // The replace moves every 08:00Z stamp to 09:00Z, the start among them, and then DTEND
        // from 09:00Z to 10:00Z, writing under the item's ETag.
        env.client->put(foreign, QByteArray(item.data).replace("T080000Z", "T090000Z").replace("DTEND:20260505T090000Z", "DTEND:20260505T100000Z"), item.etag);
        r = env.run(later);
        QCOMPARE(r.updatedRows, 1);
        const Termin moved = Termine::select(env.db(), QStringLiteral("Betreff = ?"), {QStringLiteral("Fremde Serie")}).value(0);
        // 09:00Z in May is 11:00 Berlin summer time.
        QCOMPARE(moved.beginn, at(2026, 5, 5, 11, 0));
        r = env.run(later);
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures + r.gone, 0);
    }

    // The whole series moved here: its changed occurrence and its exception day move with it,
    // so no occurrence shows twice elsewhere; the moved occurrence keeps its own time.
    void seriesMoveTakesOccurrences_data() { VelmoTest::addEngineRows(); }
    void seriesMoveTakesOccurrences() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        const QString series = env.account->collection.path() + QStringLiteral("serie-1.ics");
        QByteArray ics = VelmoTest::foreignSeriesIcs();
        // Adds an exception day on 10 December to the foreign series, which already has a moved
        // occurrence on the 24th.
        ics.replace("RRULE:FREQ=WEEKLY;COUNT=6\r\n",
                    "RRULE:FREQ=WEEKLY;COUNT=6\r\nEXDATE;TZID=Europe/Berlin:20261210T100000\r\n");
        env.client->put(series, ics, QString());
        QCOMPARE(env.run().imported, 2);
        Termin master = Termine::select(env.db(), QStringLiteral("GUIDOutlook = ?"), {series}).value(0);
        QVERIFY(!master.uid.isEmpty());
        Clock::setFixed(at(2026, 6, 2, 9, 0));
        // Moves the whole series by one hour, taking the 3 December slot from 10:00–11:00 to
        // 11:00–12:00.
        Termin moved = Calendar::shiftSeries(master, at(2026, 12, 3, 10, 0), at(2026, 12, 3, 11, 0), at(2026, 12, 3, 11, 0),
                                             at(2026, 12, 3, 12, 0));
        Calendar::saveTermin(env.db(), moved, false);
        Calendar::Sync::Result r = env.run();
        QCOMPARE(r.updatedItems, 1);
        QCOMPARE(r.failures, 0);
        const QString text = QString::fromUtf8(env.client->get(series).data).remove(QStringLiteral("\r\n "));
        // The RECURRENCE-ID and EXDATE move an hour with the series, the override keeps its 15:00
        // start and its location, and no 10:00 value remains anywhere.
        for (const char *k : {"DTSTART;TZID=Europe/Berlin:20261203T110000", "RECURRENCE-ID;TZID=Europe/Berlin:20261224T110000",
                              "EXDATE;TZID=Europe/Berlin:20261210T110000", "DTSTART;TZID=Europe/Berlin:20261224T150000",
                              "LOCATION:Kantine"})
            QVERIFY2(text.contains(QLatin1String(k)), k);
        QVERIFY(!text.contains(QStringLiteral("T100000")));
        // The row of the moved occurrence follows its new RECURRENCE-ID; nothing is left to do.
        const Termin occurrence =
            Termine::select(env.db(), QStringLiteral("GUIDOutlook = ?"), {series + QStringLiteral("#20261224T110000")}).value(0);
        QCOMPARE(occurrence.beginn, at(2026, 12, 24, 15, 0));
        r = env.run();
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures, 0);
        QCOMPARE(env.rows(), 2);
    }

    // A phone moves a whole series with an exception day, its own moved occurrence and one
    // moved here; here only the note changed. The series' time stays the phone's, the note
    // goes there, the rows of the moved occurrences follow their new RECURRENCE-IDs (no
    // second row), and nothing counts as changed on both sides.
    void phoneMovesWholeSeries_data() { VelmoTest::addEngineRows(); }
    void phoneMovesWholeSeries() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        const QString href = env.account->collection.path() + QStringLiteral("telefon-1.ics");
        // Five Thursdays, 10 December left out, 24 December moved to 14:00: imported as a master
        // and one moved row.
        env.client->put(href, phoneSeries(10, 5, {1}, {{3, 14}}), QString());
        QCOMPARE(env.run().imported, 2);
        Termin series = Termine::select(env.db(), QStringLiteral("GUIDOutlook = ?"), {href}).value(0);
        Clock::setFixed(at(2026, 6, 2, 9, 0));
        // 17 December is moved here to 16:00–17:00 and sent into the series' item as an override.
        Calendar::Detached d = Calendar::detachOccurrence(series, at(2026, 12, 17, 10, 0), at(2026, 12, 17, 16, 0),
                                                          at(2026, 12, 17, 17, 0));
        Calendar::saveDetached(env.db(), d);
        QCOMPARE(env.run().exported, 1);
        Calendar::Sync::Result r = env.run();
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures, 0);

        Clock::setFixed(at(2026, 6, 3, 9, 0));
        // The phone moves every 10:00 value to 12:00 and 11:00 to 13:00 at 9:00, an hour before
        // the note is saved here; the fields differ, so no conflict is counted.
        phoneEdits(*env.client, href, {{"T100000", "T120000"}, {"T110000", "T130000"}});
        series = Termine::find(env.db(), series.uid);
        series.notiz = QStringLiteral("Notiz hier");
        Clock::setFixed(at(2026, 6, 3, 10, 0));
        Calendar::saveTermin(env.db(), series, false);
        r = env.run();
        QCOMPARE(r.conflicts, 0);
        QCOMPARE(r.failures, 0);
        QCOMPARE(r.imported, 0);
        QCOMPARE(r.updatedItems, 1);
        const QString text = QString::fromUtf8(env.client->get(href).data).remove(QStringLiteral("\r\n "));
        for (const char *k : {"DTSTART;TZID=Europe/Berlin:20261203T120000", "EXDATE;TZID=Europe/Berlin:20261210T120000",
                              "RECURRENCE-ID;TZID=Europe/Berlin:20261217T120000",
                              "RECURRENCE-ID;TZID=Europe/Berlin:20261224T120000", "DESCRIPTION:Notiz hier"})
            QVERIFY2(text.contains(QLatin1String(k)), k);
        QVERIFY(!text.contains(QStringLiteral("T100000")));
        QCOMPARE(env.rows(), 3);
        // The series row takes the phone's 12:00, and both moved rows follow their RECURRENCE-IDs
        // at 12:00 without a second row.
        QCOMPARE(Termine::find(env.db(), series.uid).beginn, at(2026, 12, 3, 12, 0));
        QCOMPARE(Termine::find(env.db(), d.single.uid).guidOutlook, href + QStringLiteral("#20261217T120000"));
        QCOMPARE(env.rows(QStringLiteral("GUIDOutlook = ?"), {href + QStringLiteral("#20261224T120000")}), 1);
        // On the 17th only the 16:00 occurrence shows, on the 24th only 14:00, and on the 31st the
        // series at its new 12:00; the 10th shows nothing.
        for (const auto &[day, hour] : {std::pair{17, 16}, std::pair{24, 14}, std::pair{31, 12}}) {
            const QList<PlannerItem> shown = shownOn(env.db(), QDate(2026, 12, day));
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].start, at(2026, 12, day, hour, 0));
        }
        QVERIFY(shownOn(env.db(), QDate(2026, 12, 10)).isEmpty());
        r = env.run();
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures + r.conflicts, 0);
    }

    // A change of the series' time on one side and a moved occurrence on the other are two
    // changes, both kept: the moved occurrence's RECURRENCE-ID follows the series' new time
    // and its day stays out of the series, on the server and here.
    void seriesTimeAndOccurrence_data() {
        // Two rows per engine: the occurrence moved here while the phone moves the series, or the
        // reverse.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("movedHere"); // the occurrence moved here, the series' time by the phone
        for (const QString &e : VelmoTest::engines()) {
            QTest::addRow("%s, occurrence on the phone", qPrintable(e)) << e << false;
            QTest::addRow("%s, occurrence here", qPrintable(e)) << e << true;
        }
    }
    void seriesTimeAndOccurrence() {
        QFETCH(QString, engine);
        QFETCH(bool, movedHere);
        Env env(engine);
        NEED_SERVER(env);
        const QString href = env.account->collection.path() + QStringLiteral("telefon-1.ics");
        env.client->put(href, phoneSeries(10, 6), QString());
        QCOMPARE(env.run().imported, 1);
        Termin series = Termine::select(env.db(), QStringLiteral("GUIDOutlook = ?"), {href}).value(0);
        Clock::setFixed(at(2026, 6, 2, 9, 0));
        // movedHere: series to 08:00 by the phone, occurrence to 16:00 here; otherwise series to
        // 09:00 here, occurrence to 15:00 by the phone.
        const int newHour = movedHere ? 8 : 9;
        const int occurrenceHour = movedHere ? 16 : 15;
        if (movedHere) {
            Calendar::Detached d = Calendar::detachOccurrence(series, at(2026, 12, 17, 10, 0), at(2026, 12, 17, 16, 0),
                                                              at(2026, 12, 17, 17, 0));
            Calendar::saveDetached(env.db(), d);
            phoneEdits(*env.client, href, {{"T100000", "T080000"}, {"T110000", "T090000"}});
        } else {
            // Cuts the override VEVENT for 17 December (k = 2, 15:00) from a generated series,
            // drops its closing END:VCALENDAR, and splices it into the server's text before its
            // own.
            const QByteArray moved = phoneSeries(10, 6, {}, {{2, 15}});
            QByteArray occurrence = moved.mid(moved.lastIndexOf("BEGIN:VEVENT"));
            occurrence.chop(int(qstrlen("END:VCALENDAR\r\n")));
            phoneEdits(*env.client, href, {{"END:VCALENDAR", occurrence + "END:VCALENDAR"}});
            // Moves the whole series here from 10:00–11:00 to 09:00–10:00 on 3 December.
            Calendar::saveTermin(env.db(), series = Calendar::shiftSeries(series, at(2026, 12, 3, 10, 0),
                                                                           at(2026, 12, 3, 11, 0), at(2026, 12, 3, 9, 0),
                                                                           at(2026, 12, 3, 10, 0)),
                                 false);
        }
        Calendar::Sync::Result r = env.run();
        QCOMPARE(r.conflicts, 0);
        QCOMPARE(r.failures, 0);
        // The RECURRENCE-ID follows the series' new hour, e.g. 20261217T080000 when the phone
        // moved the series to 08:00.
        const QString rid = QStringLiteral("20261217T%1").arg(newHour, 2, 10, QLatin1Char('0')) + QStringLiteral("0000");
        const QString text = QString::fromUtf8(env.client->get(href).data).remove(QStringLiteral("\r\n "));
        QVERIFY2(text.contains(QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:") + rid), qPrintable(text));
        // "T0%1" holds because newHour is 8 or 9, a single digit.
        QVERIFY(text.contains(QStringLiteral("DTSTART;TZID=Europe/Berlin:20261203T0%1").arg(newHour) + QStringLiteral("0000")));
        QVERIFY(text.contains(QStringLiteral("DTSTART;TZID=Europe/Berlin:20261217T%1").arg(occurrenceHour) + QStringLiteral("0000")));
        QVERIFY(!text.contains(QStringLiteral("EXDATE")));
        // One override, no EXDATE, two rows, the occurrence's row linked under the new
        // RECURRENCE-ID; the 17th shows only the moved occurrence, the 24th the series at its new
        // hour.
        QCOMPARE(ICalendar::overrides(text.toUtf8()).size(), 1);
        QCOMPARE(env.rows(), 2);
        QCOMPARE(env.rows(QStringLiteral("GUIDOutlook = ?"), {href + u'#' + rid}), 1);
        QCOMPARE(Termine::find(env.db(), series.uid).beginn, at(2026, 12, 3, newHour, 0));
        const QList<PlannerItem> shown = shownOn(env.db(), QDate(2026, 12, 17));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].start, at(2026, 12, 17, occurrenceHour, 0));
        QCOMPARE(shownOn(env.db(), QDate(2026, 12, 24)).value(0).start, at(2026, 12, 24, newHour, 0));
        r = env.run();
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures + r.conflicts, 0);
    }

    // "Nur diesen Termin" on a series that is on the server: the moved occurrence goes into
    // the series' item as its changed occurrence, not as an item of its own.
    void detachedOccurrenceSent_data() { VelmoTest::addEngineRows(); }
    void detachedOccurrenceSent() {
        QFETCH(QString, engine);
        Env env(engine);
        NEED_SERVER(env);
        // Four Thursdays from 4 June, exported as one item.
        Termin series = env.add(QStringLiteral("Serie hier"), at(2026, 6, 4, 10, 0));
        series.recurrency = QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4");
        Calendar::saveTermin(env.db(), series, false);
        QCOMPARE(env.run().exported, 1);
        Clock::setFixed(at(2026, 6, 2, 9, 0));
        // Detaches 11 June to 14:00–15:00 with its own subject.
        Calendar::Detached d = Calendar::detachOccurrence(Termine::find(env.db(), series.uid), at(2026, 6, 11, 10, 0),
                                                          at(2026, 6, 11, 14, 0), at(2026, 6, 11, 15, 0));
        d.single.betreff = QStringLiteral("Serie hier, verschoben");
        Calendar::saveDetached(env.db(), d);
        Calendar::Sync::Result r = env.run();
        QCOMPARE(r.failures, 0);
        // The detached row counts as one export yet adds no item: the series' item gains an
        // override with the original 10:00 start, the new start, its subject and the series' UID,
        // and no EXDATE.
        QCOMPARE(r.exported, 1);
        const QList<CalDav::Resource> all = env.client->fetchAll();
        QCOMPARE(all.size(), 1);
        const QList<ICalendar::Override> ovs = ICalendar::overrides(all[0].data);
        QCOMPARE(ovs.size(), 1);
        QCOMPARE(ovs[0].originalStart, at(2026, 6, 11, 10, 0));
        QCOMPARE(ovs[0].event.start, at(2026, 6, 11, 14, 0));
        QCOMPARE(ovs[0].event.summary, QStringLiteral("Serie hier, verschoben"));
        QCOMPARE(ovs[0].event.uid, series.uid);
        QVERIFY(!all[0].data.contains("EXDATE"));
        // The detached row's link is the series item's href plus "#20260611T100000".
        QCOMPARE(Termine::find(env.db(), d.single.uid).guidOutlook, all[0].href + QStringLiteral("#20260611T100000"));
        r = env.run();
        QCOMPARE(r.imported + r.updatedRows + r.exported + r.updatedItems + r.failures, 0);
        QCOMPARE(env.rows(), 2);

        // The same through the single transfer.
        Calendar::Detached next = Calendar::detachOccurrence(Termine::find(env.db(), series.uid), at(2026, 6, 18, 10, 0),
                                                             at(2026, 6, 18, 8, 0), at(2026, 6, 18, 9, 0));
        Calendar::saveDetached(env.db(), next);
        Calendar::Sync::transfer(env.db(), *env.client, next.single);
        QCOMPARE(env.client->list().size(), 1);
        QCOMPARE(ICalendar::overrides(env.client->get(all[0].href).data).size(), 2);
        r = env.run();
        QCOMPARE(r.imported + r.exported + r.failures, 0);
        QCOMPARE(env.rows(), 3);
        QCOMPARE(env.client->list().size(), 1);
    }

    // A hostile server: unusable items are logged and skipped while the rest comes in; an
    // endless answer ends the run with a German message in bounded time.
    void hostileServer() {
        // No test server is used: sqlite only, with a local TinyHttp answering every request from
        // respond.
        VelmoTest::TempDataRoot root;
        VelmoTest::SchemaDatabase database(QStringLiteral("sqlite"));
        VelmoTest::TinyHttp server;
        auto item = [](const char *uid, const QByteArray &extra) {
            return QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//x//EN\r\nBEGIN:VEVENT\r\nUID:") + uid +
                   "\r\nDTSTAMP:20260501T080000Z\r\nDTSTART:20260612T080000\r\nDTEND:20260612T090000\r\n" + extra +
                   "SUMMARY:" + uid + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        };
        // One multistatus entry: the ICS text is HTML-escaped inside calendar-data, and the
        // getetag element is left out when etag is empty.
        auto response = [](const QByteArray &href, const QByteArray &etag, const QByteArray &data) {
            return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" +
                   (etag.isEmpty() ? QByteArray() : "<d:getetag>" + etag + "</d:getetag>") + "<c:calendar-data>" +
                   QString::fromUtf8(data).toHtmlEscaped().toUtf8() + "</c:calendar-data></d:prop></d:propstat></d:response>";
        };
        bool endless = false;
        server.respond = [&](QTcpSocket *s, const QByteArray &) {
            // In endless mode the reply has no Content-Length and more is written whenever bytes
            // leave the socket, keeping up to four 64 KiB chunks of spaces pending, until the
            // connection closes.
            if (endless) {
                s->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n\r\n<d:multistatus xmlns:d=\"DAV:\">");
                const QByteArray chunk(64 * 1024, ' ');
                auto more = [s, chunk] {
                    while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * chunk.size())
                        s->write(chunk);
                };
                QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
                more();
                return;
            }
            // Four entries: a usable item, one with a 5 MiB description, one without ETag, and one
            // outside the collection's path; only the first is imported and the other three count
            // as failures.
            const QByteArray body =
                "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">" +
                response("/max/kalender/gut.ics", "\"1\"", item("gut", {})) +
                response("/max/kalender/gross.ics", "\"2\"",
                         item("gross", "DESCRIPTION:" + QByteArray(5 * 1024 * 1024, 'x') + "\r\n")) +
                response("/max/kalender/ohne.ics", {}, item("ohne", {})) +
                response("/fremd/kalender/x.ics", "\"3\"", item("fremd", {})) + "</d:multistatus>";
            s->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        };
        CalDav::Client client(CalDav::Account{QUrl(server.baseUrl() + QStringLiteral("/max/kalender/")), {}, {}, 20000});
        const Calendar::Sync::Result r = Calendar::Sync::run(database.db(), client, kFrom);
        QCOMPARE(r.imported, 1);
        QCOMPARE(r.failures, 3);
        QCOMPARE(env_rows(database.db()), 1);
        QCOMPARE(Termine::select(database.db()).value(0).betreff, QStringLiteral("gut"));

        // The endless reply must end the run with a Refused error naming the 50 MB limit, within
        // 15 seconds, and leave the one row untouched.
        endless = true;
        QElapsedTimer clock;
        clock.start();
        try {
            Calendar::Sync::run(database.db(), client, kFrom);
            QFAIL("no error");
        } catch (const CalDav::Error &e) {
            QCOMPARE(e.kind(), CalDav::Error::Refused);
            QVERIFY(e.message().startsWith(QStringLiteral("Die Antwort des Kalenderservers ist größer als 50 MB")));
        }
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(env_rows(database.db()), 1);
    }

    // Two workstations, each reading, changing and saving the same appointment 300 times
    // within the same second: every change that is accepted stays, a refused one is read
    // again and repeated, so none is lost.
    void concurrentSaves_data() { VelmoTest::addEngineRows(); }
    void concurrentSaves() {
        QFETCH(QString, engine);
        VelmoTest::TestDatabase database(engine);
        VelmoTest::createSchema(database.db());
        Termin t;
        t.betreff = QStringLiteral("0");
        t.notiz = QStringLiteral("-");
        t.beginn = at(2026, 6, 3, 9, 0);
        t.ende = at(2026, 6, 3, 10, 0);
        Calendar::saveTermin(database.db(), t, true);
        // 300 cycles, and every tenth (i = 0, 10, …, 290) is a merge, so merged is 30. In the
        // other 270 the second save is refused once, re-read and repeated, giving refused 270. The
        // subject rises by 2 there and by 1 in merges: 540 + 30 = 570, so lost = 600 − 30 − 570 =
        // 0.
        constexpr int kCycles = 300;
        int refused = 0, merged = 0;
        {
            const QSqlDatabase ws[2] = {database.db(), database.openAnother(QStringLiteral("zweiterArbeitsplatz"))};
            for (int i = 0; i < kCycles; ++i) {
                // Both read, then both write: the second write must notice the first.
                Termin a = Termine::find(ws[0], t.uid);
                Termin b = Termine::find(ws[1], t.uid);
                a.betreff = QString::number(a.betreff.toInt() + 1);
                Calendar::saveTermin(ws[0], a, false);
                // Every tenth cycle the other workstation changes another field only: both stay.
                if (i % 10 == 0) {
                    b.notiz += u'b';
                    Calendar::saveTermin(ws[1], b, false);
                    ++merged;
                    continue;
                }
                b.betreff = QString::number(b.betreff.toInt() + 1);
                // A refused save re-reads the row and increments its current subject before trying
                // again.
                for (;;) {
                    try {
                        Calendar::saveTermin(ws[1], b, false);
                        break;
                    } catch (const Termine::Conflict &) {
                        ++refused;
                        b = Termine::find(ws[1], t.uid);
                        b.betreff = QString::number(b.betreff.toInt() + 1);
                    }
                }
            }
        }
        Db::closeConnection(QStringLiteral("zweiterArbeitsplatz"));
        const Termin end = Termine::find(database.db(), t.uid);
        const int lost = 2 * kCycles - merged - end.betreff.toInt();
        QCOMPARE(lost, 0);
        QCOMPARE(end.notiz, QStringLiteral("-") + QString(merged, u'b'));
        QCOMPARE(refused, kCycles - merged);
        // A delete of a row read before another workstation's change is refused too.
        Termin stale = Termine::find(database.db(), t.uid);
        Termin fresh = Termine::find(database.db(), t.uid);
        fresh.betreff = QStringLiteral("zuletzt");
        Calendar::saveTermin(database.db(), fresh, false);
        QVERIFY_THROWS_EXCEPTION(Termine::Conflict, Termine::remove(database.db(), stale));
        Termine::remove(database.db(), fresh);
        QCOMPARE(Termine::find(database.db(), t.uid).uid, QString());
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
        Calendar::saveTermin(database.db(), t, true);
        // Port 1 on the local host takes no connections; the run must fail with an Unreachable
        // error naming the host and leave the row without a link.
        CalDav::Client client(CalDav::Account{QUrl(QStringLiteral("http://127.0.0.1:1/kalender/")), {}, {}, 3000});
        try {
            Calendar::Sync::run(database.db(), client, kFrom);
            QFAIL("no error");
        } catch (const CalDav::Error &e) {
            QCOMPARE(e.kind(), CalDav::Error::Unreachable);
            QVERIFY(e.message().startsWith(QStringLiteral("Der Kalenderserver 127.0.0.1 ist nicht erreichbar")));
        }
        QCOMPARE(Termine::find(database.db(), t.uid).guidOutlook, QString());
        // The closing line reports the failure count and points to the log.
        QCOMPARE(Calendar::Sync::doneText({.failures = 2}),
                 QStringLiteral(
                     "Import und Export von Terminen erledigt, 2 Termine mit Fehlern (siehe Protokoll)"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestKalenderSync)
#include "test_kalendersync.moc"
