/*
 * Qt Test cases for the calendar layer: how stored rows become planner items and back, the derived
 * columns every write path must fill, conflict checks on stale copies, the rules for editing start
 * and end times, reminder timing, and recurrence expansion. Recurrence results are also checked
 * against libical and across clock-change nights. Database tests take an engine column, build a
 * fresh schema database per row and pin the clock with Clock::setFixed. cleanup resets the clock
 * after each test. initTestCase sets the time zone so the change-of-time nights in the data really
 * are such nights.
 */
#include "calendar/kalender.h"
#include "base/clock.h"
#include "common/dashboard.h"
#include "base/gf.h"
#include "base/session.h"
#include "data/kalenderfeiertage.h"
#include "data/connect_upkeep.h"
#include "data/dm2.h"
#include "data/termine.h"
#include "platform/icalendar.h"
#include "platform/icaltime.h"
#include "platform/recurrence.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QElapsedTimer>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using Termine::Termin;

namespace {
// Local wall-clock time with zero seconds; every expected value in these tests is built here, so
// comparisons share one time spec.
QDateTime at(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}
// Minimal appointment with only begin, end and subject set; tests that need a fixed key assign uid
// themselves.
Termin termin(const QDateTime &b, const QDateTime &e, const QString &betreff = QStringLiteral("T")) {
    Termin t;
    t.beginn = b;
    t.ende = e;
    t.betreff = betreff;
    return t;
}
// A stored appointment (a series with a rule).
Termin saved(const QSqlDatabase &db, const QDateTime &b, const QDateTime &e, const QString &name,
             const QString &rule = QString()) {
    // The copy returned is the one handed to saveTermin, so later lookups such as changed.uid in
    // movedPeriod use whatever the save wrote into it.
    Termin t = termin(b, e, name);
    t.recurrency = rule;
    // true saves as a new row; calls on a row that already exists pass false.
    Calendar::saveTermin(db, t, true);
    return t;
}
// Every row's derived columns agree with its Beginn and Ende.
void verifyDerived(const QSqlDatabase &db) {
    // Reads every row of the table, whichever writer produced it, and checks the stored split
    // columns against Beginn and Ende.
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT UID, Beginn, Ende, BeginnDatum, BeginnUhrzeit, EndeDatum, "
                                             "EndeUhrzeit, DauerStunden, Aufwand FROM TermineNeu"));
    int n = 0;
    while (q.next()) {
        ++n;
        const QDateTime b = Db::toDateTime(q.value(1));
        const QDateTime e = Db::toDateTime(q.value(2));
        const QString uid = q.value(0).toString();
        QVERIFY2(b.isValid() && e.isValid(), qPrintable(uid));
        // Date columns carry the day at midnight, so an appointment from 09:00 to 10:30 stores its
        // begin day with 00:00.
        QCOMPARE(Db::toDateTime(q.value(3)), QDateTime(b.date(), QTime(0, 0)));
        // Time columns pair the clock time with one fixed base day, so only the time part differs
        // from row to row.
        QCOMPARE(Db::toDateTime(q.value(4)), QDateTime(QDate(1899, 12, 30), b.time()));
        QCOMPARE(Db::toDateTime(q.value(5)), QDateTime(e.date(), QTime(0, 0)));
        QCOMPARE(Db::toDateTime(q.value(6)), QDateTime(QDate(1899, 12, 30), e.time()));
        // DauerStunden must equal what Termine::derive computes, the same function the duration
        // test pins down.
        QCOMPARE(q.value(7).toDouble(), Termine::derive(b, e).dauerStunden);
        // Aufwand is only required to be present; its value is checked for one row in everyWriter.
        QVERIFY2(!q.value(8).isNull(), qPrintable(uid));
    }
    // Without this an empty table would pass the loop without a single check.
    QVERIFY(n > 0);
}
} // namespace

// Each private slot is one test function and each *_data slot feeds its rows; slots filled by
// VelmoTest::addEngineRows get an engine column, so those tests repeat once per database engine
// with a fresh schema database each time.
class TestKalender : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        VelmoTest::guardWarnings();
        // The change to summer time must lie inside the test's night.
        qputenv("TZ", "Europe/Berlin");
    }
    // Runs after every test function, so a clock pinned by one test never leaks into the next.
    void cleanup() { Clock::reset(); }
    void rowToItem_data();
    void rowToItem();
    void itemToRow();
    void duration_data();
    void duration();
    void everyWriter_data() { VelmoTest::addEngineRows(); }
    void everyWriter();
    void conflict_data() { VelmoTest::addEngineRows(); }
    void conflict();
    void timeRules_data();
    void timeRules();
    void reminders();
    void recurrence_data();
    void recurrence();
    void recurrenceText();
    void clockChangeNights_data() { VelmoTest::addEngineRows(); }
    void clockChangeNights();
    void recurrenceSkipsAhead_data();
    void recurrenceSkipsAhead();
    void plainRulesAsLibical_data();
    void plainRulesAsLibical();
    void zonedSeriesAsLibical_data();
    void zonedSeriesAsLibical();
    void hostileRulesAreBounded();
    void movedOccurrence_data() { VelmoTest::addEngineRows(); }
    void movedOccurrence();
    void shownPeriod_data() { VelmoTest::addEngineRows(); }
    void shownPeriod();
    void movedPeriod_data();
    void movedPeriod();
    void recurringInViews_data() { VelmoTest::addEngineRows(); }
    void recurringInViews();
    void listPeriod_data() { VelmoTest::addEngineRows(); }
    void listPeriod();
    void settingsFile();
    void alertText();
};

// colour and lead are QVariants so an invalid one can stand for a NULL column; the other columns
// are the expected results.
void TestKalender::rowToItem_data() {
    QTest::addColumn<QVariant>("color");
    QTest::addColumn<QVariant>("lead");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<int>("dayColor");
    QTest::addColumn<int>("monthColor");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QTime>("shown");
    QTest::addColumn<int>("image");
    // With no colour the day view gets 65535 and the month view 0; with no lead the item carries
    // 15 minutes, shown as 00:15; alarm off gives image 4, alarm on gives 3.
    QTest::newRow("no colour, no lead") << QVariant() << QVariant() << false << 65535 << 0 << 15 << QTime(0, 15) << 4;
    // A lead of 0 rings at the start (another calendar's "at the start"); none stored is 15.
    QTest::newRow("black, lead 0") << QVariant(0) << QVariant(0) << true << 65535 << 0 << 0 << QTime(0, 0) << 3;
    // A lead of 90 minutes is displayed as 01:30.
    QTest::newRow("red, 90") << QVariant(255) << QVariant(90) << true << 255 << 255 << 90 << QTime(1, 30) << 3;
    QTest::newRow("lead of two days kept") << QVariant(255) << QVariant(2880) << true << 255 << 255 << 2880
                                           << QTime(23, 59) << 3;
}

// Builds the record by hand, each field typed from its value's metatype, so fromRecord sees the
// same shape a query would give.
void TestKalender::rowToItem() {
    QFETCH(QVariant, color);
    QFETCH(QVariant, lead);
    QFETCH(bool, alarm);
    QSqlRecord rec;
    auto add = [&rec](const QString &n, const QVariant &v) {
        rec.append(QSqlField(n, v.metaType()));
        rec.setValue(n, v);
    };
    add(QStringLiteral("uid"), QStringLiteral("{A}"));
    add(QStringLiteral("beginn"), QStringLiteral("2024-06-03 09:00:00"));
    add(QStringLiteral("ende"), QStringLiteral("2024-06-03 10:30:00"));
    // An invalid test value becomes a typed null int, the way a NULL column reads.
    add(QStringLiteral("color"), color.isValid() ? color : QVariant(QMetaType::fromType<int>()));
    add(QStringLiteral("alarmbefore"), lead.isValid() ? lead : QVariant(QMetaType::fromType<int>()));
    add(QStringLiteral("alarm"), alarm);
    add(QStringLiteral("shape"), QVariant(QMetaType::fromType<int>()));
    // The all-day column set to 1 is what makes inHeader true further down.
    add(QStringLiteral("alldayeventoutlook"), 1);
    add(QStringLiteral("kundennummer"), QStringLiteral("K1"));
    add(QStringLiteral("objektreferenz"), QStringLiteral("O1"));
    // terminart 3 comes back as the item's tag.
    add(QStringLiteral("terminart"), 3);
    const Termin t = Termine::fromRecord(rec);
    const PlannerItem day = Calendar::toItem(t);
    // The day and month views map a NULL colour differently, which is why both are checked.
    QTEST(day.color, "dayColor");
    QTEST(Calendar::toMonthItem(t).color, "monthColor");
    QTEST(day.reminderMinutes, "minutes");
    // leadTime turns the minutes into the time shown in the editor: 90 gives 01:30, 2880 gives
    // 23:59.
    QTEST(Calendar::leadTime(day.reminderMinutes), "shown");
    QTEST(day.image, "image");
    QCOMPARE(day.shape, 0);
    QVERIFY(day.inHeader);
    QCOMPARE(day.reminder, alarm);
    // The customer number travels in the item's url and the object reference in its attachment,
    // and both come back in fromItem.
    QCOMPARE(day.url, QStringLiteral("K1"));
    QCOMPARE(day.attachment, QStringLiteral("O1"));
    QCOMPARE(day.tag, 3);
    QCOMPARE(day.start, at(2024, 6, 3, 9, 0));

    // Back to the row: the lead shown is stored as minutes, a long lead unchanged.
    Termin back = t;
    // fromItem writes into an existing appointment, so fields the item does not carry keep their
    // values.
    Calendar::fromItem(day, back);
    QTEST(back.alarmBefore.toInt(), "minutes");
    QCOMPARE(back.kundennummer, QStringLiteral("K1"));
    QCOMPARE(back.objektReferenz, QStringLiteral("O1"));
}

// The reverse direction on its own: an item edited in the planner written onto an appointment.
void TestKalender::itemToRow() {
    PlannerItem i;
    i.start = at(2024, 6, 3, 9, 0);
    i.end = at(2024, 6, 3, 10, 30);
    i.color = 123;
    i.shape = 2;
    i.reminder = true;
    // leadMinutes is the inverse of leadTime: 01:30 gives 90.
    i.reminderMinutes = Calendar::leadMinutes(QTime(1, 30));
    i.inHeader = true;
    i.tag = 3;
    Termin t;
    // Set beforehand to prove fromItem leaves the source field alone.
    t.quelle = QStringLiteral("MSOutlook");
    Calendar::fromItem(i, t);
    QCOMPARE(t.alarmBefore.toInt(), 90);
    QCOMPARE(t.color, 123);
    QCOMPARE(t.shape, 2);
    // reminder maps to alarm and inHeader to allDay.
    QVERIFY(t.alarm && t.allDay);
    QCOMPARE(t.terminArt, 3);
    QCOMPARE(t.quelle, QStringLiteral("MSOutlook")); // not the item's
}

// Expected hours count wall-clock time, not elapsed time.
void TestKalender::duration_data() {
    QTest::addColumn<QDateTime>("b");
    QTest::addColumn<QDateTime>("e");
    QTest::addColumn<double>("hours");
    QTest::newRow("09:00-10:30") << at(2024, 6, 3, 9, 0) << at(2024, 6, 3, 10, 30) << 1.5;
    // On the spring night 01:00 to 04:00 is only two real hours, yet 3.0 is expected because the
    // hours are counted as the clock shows them.
    QTest::newRow("summer time") << at(2024, 3, 31, 1, 0) << at(2024, 3, 31, 4, 0) << 3.0;
    // On the autumn night 01:00 to 04:00 lasts four real hours and still gives 3.0.
    QTest::newRow("winter time") << at(2024, 10, 27, 1, 0) << at(2024, 10, 27, 4, 0) << 3.0;
    // Overnight: 22:00 to 09:00 the next day is 11 hours.
    QTest::newRow("overnight") << at(2024, 5, 20, 22, 0) << at(2024, 5, 21, 9, 0) << 11.0;
}

void TestKalender::duration() {
    QFETCH(QDateTime, b);
    QFETCH(QDateTime, e);
    const Termine::Derived d = Termine::derive(b, e);
    QTEST(d.dauerStunden, "hours");
    // derive also splits the begin date and the end time for the separate columns.
    QCOMPARE(d.beginnDatum, b.date());
    QCOMPARE(d.endeUhrzeit, e.time());
}

// Every path that writes TermineNeu must leave the derived columns filled; verifyDerived checks
// all five rows at the end.
void TestKalender::everyWriter() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    // A pinned clock keeps modification times the same on every run.
    Clock::setFixed(at(2024, 6, 1, 12, 0));

    // The calendar's own path, new and changed.
    Termin t = termin(at(2024, 6, 3, 9, 0), at(2024, 6, 3, 10, 30));
    Calendar::saveTermin(db, t, true);
    // Changing the end on an existing row must update the derived columns and maxTime (checked at
    // the end).
    t.ende = at(2024, 6, 4, 8, 0);
    Calendar::saveTermin(db, t, false);
    // Across the change to summer time.
    Termin dst = termin(at(2024, 3, 31, 1, 0), at(2024, 3, 31, 4, 0));
    Calendar::saveTermin(db, dst, true);
    // A begin of 01:00 on the spring night is stored and read back unchanged.
    QCOMPARE(Termine::find(db, dst.uid).beginn, at(2024, 3, 31, 1, 0));

    // The shared dataset's hook over a raw row.
    QSqlRecord rec = db.record(Db::tableName(db, QStringLiteral("TermineNeu")));
    rec.setValue(QStringLiteral("UID"), QStringLiteral("{RAW}"));
    rec.setValue(QStringLiteral("Beginn"), Db::dateTimeValue(at(2024, 6, 5, 7, 0)));
    rec.setValue(QStringLiteral("Ende"), Db::dateTimeValue(at(2024, 6, 5, 8, 15)));
    // New-record hook first, then the before-post hook, the order in which the dataset calls them.
    tabletermineNewRecord(rec);
    tabletermineBeforePost(rec);
    QStringList cols, marks;
    QVariantList vals;
    // Only non-null fields are inserted, so database defaults apply to the rest and the
    // placeholders line up with vals in order.
    for (int i = 0; i < rec.count(); ++i)
        if (!rec.value(i).isNull()) {
            cols << rec.fieldName(i);
            marks << QStringLiteral("?");
            vals << rec.value(i);
        }
    Db::run(db, QStringLiteral("INSERT INTO TermineNeu (%1) VALUES (%2)").arg(cols.join(u','), marks.join(u',')), vals);

    // Holidays and birthdays.
    Db::run(db, QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen, TerminGUID) "
                               "VALUES (?, ?, ?, ?)"),
            {Db::dateValue(QDate(2024, 10, 3)), QStringLiteral("Tag der Einheit"), true, QStringLiteral("{F1}")});
    // Turns each holiday to be considered into an appointment keyed by its TerminGUID; it comes
    // out with terminArt 5 and an end of 07:15.
    TGF::FeiertageInKalender(db);
    // Birthdays are only taken into the calendar when this system flag is set; the person row also
    // has its own GebKal flag set.
    Db::run(db, QStringLiteral("UPDATE sysdat SET GeburtstageKalender = ?"), {true});
    Db::run(db, QStringLiteral("INSERT INTO GeburtsdatenNeuP (ID, Geburtsdatum, GebDatLfd, Jahre, Nachname, Vorname, "
                               "GebKal) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("{G1}"), Db::dateValue(QDate(1980, 6, 10)), Db::dateValue(QDate(2024, 6, 10)), 44,
             QStringLiteral("Muster"), QStringLiteral("Max"), true});
    // Recalculates all appointments, which also creates the birthday row; five rows then remain:
    // the edited one, the summer-time one, the raw one, the holiday and the birthday.
    Upkeep::kalkalletermine(db);
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("TermineNeu")), 5);
    const Termin f = Termine::find(db, QStringLiteral("{F1}"));
    QCOMPARE(f.terminArt, 5);
    QCOMPARE(f.ende, at(2024, 10, 3, 7, 15));
    const Termin g = Termine::find(db, QStringLiteral("{G1}"));
    QVERIFY(g.geburtstag && g.allDay);
    QCOMPARE(g.color, 255);
    verifyDerived(db);
    const Termin stored = Termine::find(db, t.uid);
    // Saving fills an empty note with a single space and the effort with 0.
    QCOMPARE(stored.notiz, QStringLiteral(" "));
    QCOMPARE(stored.aufwand.toDouble(), 0.0);
    // maxTime follows the changed end, not the first one saved.
    QCOMPARE(stored.maxTime, at(2024, 6, 4, 8, 0));
}

// Two copies of one row: the copy read earlier must not overwrite or delete a newer change.
void TestKalender::conflict() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    Clock::setFixed(at(2024, 6, 1, 12, 0));
    Termin mine = termin(at(2024, 6, 3, 9, 0), at(2024, 6, 3, 10, 0), QStringLiteral("alt"));
    Calendar::saveTermin(db, mine, true);

    // A second workstation changes the row a minute later.
    Termin other = Termine::find(db, mine.uid);
    // Moving the clock on gives the other workstation's save a modification time different from
    // the one mine still holds.
    Clock::setFixed(at(2024, 6, 1, 12, 1));
    other.betreff = QStringLiteral("neu");
    Calendar::saveTermin(db, other, false);

    mine.betreff = QStringLiteral("meins");
    // Both the save and the delete of the stale copy throw Termine::Conflict, and the row keeps
    // the other change.
    QVERIFY_THROWS_EXCEPTION(Termine::Conflict, Calendar::saveTermin(db, mine, false));
    QVERIFY_THROWS_EXCEPTION(Termine::Conflict, Termine::remove(db, mine));
    QCOMPARE(Termine::find(db, mine.uid).betreff, QStringLiteral("neu"));

    // The fresh copy goes through; its delete too, and a second delete finds nothing to do.
    Termin fresh = Termine::find(db, mine.uid);
    fresh.betreff = QStringLiteral("meins");
    Calendar::saveTermin(db, fresh, false);
    Termine::remove(db, fresh);
    // The second remove finds no row and does not throw; the table ends empty.
    Termine::remove(db, fresh);
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("TermineNeu")), 0);

    // The synchronisation keeps a given modification time.
    Termin sync = termin(at(2024, 6, 3, 9, 0), at(2024, 6, 3, 10, 0));
    sync.lastModified = at(2024, 5, 1, 8, 0);
    // keepModified stores lastModified as given instead of taking the clock's time.
    Termine::save(db, sync, true, {.keepModified = true});
    QCOMPARE(Termine::find(db, sync.uid).lastModified, at(2024, 5, 1, 8, 0));
}

// startSide picks which field the user edited: the start goes through startChanged, the end
// through endChanged.
void TestKalender::timeRules_data() {
    QTest::addColumn<bool>("startSide");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QDateTime>("newStart");
    QTest::addColumn<QDateTime>("newEnd");
    // When the end is moved onto or before the start, the start becomes one minute before the end.
    QTest::newRow("end 09:00 on start 09:00 moves the start")
        << false << at(2024, 5, 20, 9, 0) << at(2024, 5, 20, 9, 0) << at(2024, 5, 20, 8, 59) << at(2024, 5, 20, 9, 0);
    QTest::newRow("end before start moves the start")
        << false << at(2024, 5, 20, 10, 0) << at(2024, 5, 20, 8, 0) << at(2024, 5, 20, 7, 59) << at(2024, 5, 20, 8, 0);
    // When the start is moved onto or after the end, the end becomes one minute after the start.
    QTest::newRow("start 17:30 after end 17:00 moves the end")
        << true << at(2024, 5, 20, 17, 30) << at(2024, 5, 20, 17, 0) << at(2024, 5, 20, 17, 30)
        << at(2024, 5, 20, 17, 31);
    // Start 23:59 pushes the end across midnight to 00:00 of the next day.
    QTest::newRow("start 23:59 moves the end to the next day")
        << true << at(2024, 5, 20, 23, 59) << at(2024, 5, 20, 23, 0) << at(2024, 5, 20, 23, 59)
        << at(2024, 5, 21, 0, 0);
    // An end of 00:00 on the start's own day is raised to 00:01, and the start then goes to 00:00
    // on that day.
    QTest::newRow("end 0:00 becomes 00:01, the start the minute before on its day")
        << false << at(2026, 12, 16, 15, 0) << at(2026, 12, 16, 0, 0) << at(2026, 12, 16, 0, 0)
        << at(2026, 12, 16, 0, 1);
    QTest::newRow("end 00:01 moves the start to 00:00")
        << false << at(2026, 12, 16, 15, 0) << at(2026, 12, 16, 0, 1) << at(2026, 12, 16, 0, 0)
        << at(2026, 12, 16, 0, 1);
    QTest::newRow("end at start + 1 minute: the start the minute before")
        << false << at(2026, 12, 16, 15, 0) << at(2026, 12, 16, 15, 1) << at(2026, 12, 16, 15, 0)
        << at(2026, 12, 16, 15, 1);
    // An end at midnight after an overnight start is also raised to 00:01, but the start stays
    // because it already lies before the end.
    QTest::newRow("end 0:00 of the next day of an overnight one becomes 00:01")
        << false << at(2026, 12, 16, 22, 0) << at(2026, 12, 17, 0, 0) << at(2026, 12, 16, 22, 0)
        << at(2026, 12, 17, 0, 1);
    // A valid overnight pair is left as it is.
    QTest::newRow("overnight unchanged when its end moves")
        << false << at(2024, 5, 20, 22, 0) << at(2024, 5, 21, 10, 0) << at(2024, 5, 20, 22, 0)
        << at(2024, 5, 21, 10, 0);
}

void TestKalender::timeRules() {
    QFETCH(bool, startSide);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    // The start and end are handed over as one brace-initialised Times pair.
    const Calendar::Times t = startSide ? Calendar::startChanged({start, end}) : Calendar::endChanged({start, end});
    QTEST(t.start, "newStart");
    QTEST(t.end, "newEnd");

    // checkTimes returns a message when the end lies before the start, and an empty string for a
    // valid overnight pair.
    QVERIFY(!Calendar::checkTimes(at(2024, 5, 20, 9, 0), at(2024, 5, 20, 8, 0)).isEmpty());
    QVERIFY(Calendar::checkTimes(at(2024, 5, 20, 22, 0), at(2024, 5, 21, 8, 0)).isEmpty());
    // inPast is true when the first time lies before the second, to the minute: 09:00 against
    // 09:01 is past, against 08:59 is not.
    QVERIFY(Calendar::inPast(at(2024, 5, 20, 9, 0), at(2024, 5, 20, 9, 1)));
    QVERIFY(!Calendar::inPast(at(2024, 5, 20, 9, 0), at(2024, 5, 20, 8, 59)));
    QVERIFY(Calendar::inPast(at(2024, 5, 19, 23, 0), at(2024, 5, 20, 0, 0)));
}

// Three rows: a single appointment with a 90-minute lead, the same with its alarm off, and a
// Monday series whose NULL lead means 15 minutes.
void TestKalender::reminders() {
    Termin on = termin(at(2024, 6, 3, 10, 0), at(2024, 6, 3, 11, 0));
    on.uid = QStringLiteral("{ON}");
    on.alarm = true;
    on.alarmBefore = 90;
    Termin off = on;
    off.uid = QStringLiteral("{OFF}");
    off.alarm = false;
    Termin weekly = termin(at(2024, 6, 3, 9, 0), at(2024, 6, 3, 9, 30));
    weekly.uid = QStringLiteral("{W}");
    weekly.alarm = true; // lead NULL: 15 minutes
    weekly.recurrency = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO");
    const QList<Termin> rows{on, off, weekly};

    // The schedule remembers what it has already fired, so the same object is asked again and
    // again as time moves on.
    Calendar::ReminderSchedule s;
    // The 10:00 appointment with a 90-minute lead fires at 08:30, not a minute earlier.
    QVERIFY(s.due(rows, at(2024, 6, 3, 8, 29)).isEmpty());
    QList<PlannerItem> due = s.due(rows, at(2024, 6, 3, 8, 30));
    QCOMPARE(due.size(), 1);
    QCOMPARE(due.first().key.toString(), QStringLiteral("{ON}"));
    QVERIFY(s.due(rows, at(2024, 6, 3, 8, 40)).isEmpty()); // once only
    // The 09:00 series occurrence with its default 15 minutes fires at 08:45; the disabled copy
    // never fires.
    due = s.due(rows, at(2024, 6, 3, 8, 45));
    QCOMPARE(due.size(), 1);
    QCOMPARE(due.first().key.toString(), QStringLiteral("{W}"));
    // The series' next Monday fires again, its own occurrence.
    QVERIFY(s.due(rows, at(2024, 6, 10, 8, 44)).isEmpty());
    due = s.due(rows, at(2024, 6, 10, 8, 45));
    QCOMPARE(due.size(), 1);
    // The occurrence a week later fires as a separate reminder and carries its own start.
    QCOMPARE(due.first().start, at(2024, 6, 10, 9, 0));
    // An appointment that is over does not fire when the program starts later.
    Calendar::ReminderSchedule late;
    // A fresh schedule started after the appointment ended at 11:00 returns nothing for it.
    QVERIFY(late.due({on}, at(2024, 6, 3, 11, 1)).isEmpty());
}

// Expected days for each rule over one whole year; the time of day must stay that of the start.
void TestKalender::recurrence_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QList<QDate>>("days");
    const QDateTime june3 = at(2024, 6, 3, 9, 0);
    QTest::newRow("weekly Mo We four times")
        << QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4") << june3
        << QList<QDate>{{2024, 6, 3}, {2024, 6, 5}, {2024, 6, 10}, {2024, 6, 12}};
    // The EXDATE line removes one Wednesday from the four, leaving three.
    QTest::newRow("with an exception on the 5th")
        << QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4\nEXDATE;VALUE=DATE:20240605") << june3
        << QList<QDate>{{2024, 6, 3}, {2024, 6, 10}, {2024, 6, 12}};
    // -1FR picks the last Friday of each month.
    QTest::newRow("monthly last Friday")
        << QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=3") << at(2024, 1, 26, 8, 0)
        << QList<QDate>{{2024, 1, 26}, {2024, 2, 23}, {2024, 3, 29}};
    // BYMONTHDAY=31 skips months that have no 31st instead of moving to their last day.
    QTest::newRow("monthly on the 31st skips short months")
        << QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=31;UNTIL=20240531T235959") << at(2024, 1, 31, 8, 0)
        << QList<QDate>{{2024, 1, 31}, {2024, 3, 31}, {2024, 5, 31}};
    // Text that is not a rule yields only the start itself.
    QTest::newRow("unknown text: one appointment") << QStringLiteral("Wiederholung alle Tage") << june3
                                                   << QList<QDate>{{2024, 6, 3}};
}

void TestKalender::recurrence() {
    QFETCH(QString, rule);
    QFETCH(QDateTime, start);
    QList<QDate> days;
    // The window covers the whole year, so every occurrence of the test rules falls inside it.
    for (const QDateTime &d : Recurrence::occurrences(rule, start, at(2024, 1, 1, 0, 0), at(2025, 1, 1, 0, 0))) {
        QCOMPARE(d.time(), start.time());
        days << d.date();
    }
    QTEST(days, "days");
}

// A daily series at 02:30 across both clock changes: the night that has no 02:30 shows the
// occurrence at 03:00 (never an empty time), the night that has it twice once at 02:30; an
// appointment typed at 02:30 on the spring night is stored and read back with its day, and
// its reminder fires.
void TestKalender::clockChangeNights() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    const QString daily = QStringLiteral("RRULE:FREQ=DAILY");
    // first is the series' first day and onNight the wall time expected on the following night,
    // which is the change night: 03:00 in spring because 02:30 does not exist, 02:30 in autumn.
    const struct {
        QDate first;
        QTime onNight;
    } nights[] = {{QDate(2024, 3, 30), QTime(3, 0)}, {QDate(2026, 3, 28), QTime(3, 0)},
                  {QDate(2024, 10, 26), QTime(2, 30)}, {QDate(2026, 10, 24), QTime(2, 30)}};
    for (const auto &n : nights) {
        // A three-day window gives exactly three occurrences: the first day, the change night and
        // the day after.
        const QDateTime start(n.first, QTime(2, 30));
        const QList<QDateTime> got = Recurrence::occurrences(daily, start, QDateTime(n.first, QTime(0, 0)),
                                                             QDateTime(n.first.addDays(3), QTime(0, 0)));
        // As the wall clock shows them (the autumn night's 02:30 is either of its two).
        QStringList shown;
        for (const QDateTime &d : got) {
            QVERIFY(d.isValid());
            // Compared as formatted text because the autumn night's 02:30 exists twice and only
            // the wall time is expected.
            shown << d.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        }
        const QStringList want{start.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                               QDateTime(n.first.addDays(1), n.onNight).toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                               n.first.addDays(2).toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 02:30")};
        QCOMPARE(shown, want);
    }
    Clock::setFixed(at(2026, 3, 20, 12, 0));
    // An appointment typed at 02:30 on the spring night, a time that does not exist.
    Termin t = termin(QDateTime(QDate(2026, 3, 29), QTime(2, 30)), at(2026, 3, 29, 4, 0));
    t.alarm = true;
    t.alarmBefore = 15;
    Calendar::saveTermin(db, t, true);
    const Termin back = Termine::find(db, t.uid);
    // It is stored and read back at 03:00 on the same day, not moved to another day.
    QCOMPARE(back.beginn, at(2026, 3, 29, 3, 0));
    QCOMPARE(back.ende, at(2026, 3, 29, 4, 0));
    Calendar::ReminderSchedule r;
    // 01:44 is still 16 real minutes before 03:00, because the clock jumps from 02:00 to 03:00; so
    // the lead counts real time, not the wall-clock gap of 76 minutes.
    QVERIFY(r.due({back}, at(2026, 3, 29, 1, 44)).isEmpty());
    const QList<PlannerItem> due = r.due({back}, at(2026, 3, 29, 1, 45)); // 15 minutes before 03:00 CEST
    QCOMPARE(due.size(), 1);
    QCOMPARE(due.first().start, at(2026, 3, 29, 3, 0));
}

// Round trips between the Rule structure and rule text.
void TestKalender::recurrenceText() {
    using namespace Recurrence;
    Rule weekly;
    weekly.freq = Freq::Weekly;
    // Weekdays are numbered from Monday as 1, so {3, 1} is written as MO,WE in sorted order and
    // read back as {1, 3}.
    weekly.weekdays = {3, 1};
    weekly.end = End::Count;
    weekly.count = 4;
    weekly.exceptions = {QDate(2024, 6, 5)};
    // Exceptions go on a second line as an EXDATE of date values.
    QCOMPARE(toText(weekly), QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4\nEXDATE;VALUE=DATE:20240605"));
    Rule back = *fromText(toText(weekly));
    QCOMPARE(back.weekdays, (QList<int>{1, 3}));
    QCOMPARE(back.count, 4);
    QCOMPARE(back.exceptions, weekly.exceptions);
    Rule last;
    last.freq = Freq::MonthlyByWeekday;
    last.position = -1;
    last.weekday = 5;
    last.end = End::Until;
    last.until = QDate(2024, 12, 31);
    last.interval = 2;
    // A last-weekday rule with an interval and an end date must survive a round trip unchanged.
    QCOMPARE(*fromText(toText(last)), last);
    Rule yearly;
    yearly.freq = Freq::Yearly;
    yearly.month = 10;
    yearly.monthDay = 3;
    QCOMPARE(*fromText(toText(yearly)), yearly);
    // fromText returns an empty optional for text that is not a rule, and recurs is false for an
    // empty string.
    QVERIFY(!fromText(QStringLiteral("Wiederholung alle Tage")));
    QVERIFY(!recurs(QString()));
    // A rule without an end has no last start; with COUNT=3 from 08:00, the last is the third day
    // at 08:00.
    QVERIFY(lastStart(QStringLiteral("RRULE:FREQ=DAILY"), at(2024, 1, 1, 8, 0)).isNull());
    QCOMPARE(lastStart(QStringLiteral("RRULE:FREQ=DAILY;COUNT=3"), at(2024, 1, 1, 8, 0)), at(2024, 1, 3, 8, 0));
}

void TestKalender::recurrenceSkipsAhead_data() {
    // Series that began long before the range: the walk starts near the range and still
    // meets the occurrences of the whole series.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QList<QDateTime>>("starts");
    // Every third day at 08:00 from far back lands on three days three apart inside a nine-day
    // window; the phase must survive the skip over the years.
    QTest::newRow("every third day since 2000")
        << QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=3") << at(2000, 1, 1, 8, 0) << at(2024, 6, 1, 0, 0)
        << at(2024, 6, 10, 0, 0)
        << QList<QDateTime>{at(2024, 6, 2, 8, 0), at(2024, 6, 5, 8, 0), at(2024, 6, 8, 8, 0)};
    QTest::newRow("every other week Tu Th since 2010")
        << QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH") << at(2010, 1, 5, 10, 0) << at(2024, 6, 1, 0, 0)
        << at(2024, 7, 1, 0, 0)
        << QList<QDateTime>{at(2024, 6, 4, 10, 0), at(2024, 6, 6, 10, 0), at(2024, 6, 18, 10, 0), at(2024, 6, 20, 10, 0)};
    QTest::newRow("every fifth month since 2001")
        << QStringLiteral("RRULE:FREQ=MONTHLY;INTERVAL=5;BYMONTHDAY=15") << at(2001, 3, 15, 9, 0)
        << at(2024, 1, 1, 0, 0) << at(2025, 1, 1, 0, 0)
        << QList<QDateTime>{at(2024, 2, 15, 9, 0), at(2024, 7, 15, 9, 0), at(2024, 12, 15, 9, 0)};
    QTest::newRow("29 February") << QStringLiteral("RRULE:FREQ=YEARLY") << at(2000, 2, 29, 9, 0) << at(2023, 1, 1, 0, 0)
                                 << at(2025, 1, 1, 0, 0) << QList<QDateTime>{at(2024, 2, 29, 9, 0)};
    // A count of five starting two days before the window leaves only its last three occurrences
    // inside.
    QTest::newRow("a count that reaches into the range")
        << QStringLiteral("RRULE:FREQ=DAILY;COUNT=5") << at(2024, 5, 30, 8, 0) << at(2024, 6, 1, 0, 0)
        << at(2024, 6, 10, 0, 0) << QList<QDateTime>{at(2024, 6, 1, 8, 0), at(2024, 6, 2, 8, 0), at(2024, 6, 3, 8, 0)};
    // 8920 daily occurrences from the start end on the second day of the window, so the count must
    // be kept across the skipped years.
    QTest::newRow("a long count since 2000")
        << QStringLiteral("RRULE:FREQ=DAILY;COUNT=8920") << at(2000, 1, 1, 8, 0) << at(2024, 6, 1, 0, 0)
        << at(2024, 6, 10, 0, 0) << QList<QDateTime>{at(2024, 6, 1, 8, 0), at(2024, 6, 2, 8, 0)};
    // Twenty-minute steps from an 08:50 start keep that phase, so in the nine o'clock hour on
    // Tuesday only 09:10, 09:30 and 09:50 remain.
    QTest::newRow("every 20 minutes at nine on Tuesdays")
        << QStringLiteral("RRULE:FREQ=MINUTELY;INTERVAL=20;BYHOUR=9;BYDAY=TU") << at(2024, 5, 1, 8, 50)
        << at(2024, 6, 3, 0, 0) << at(2024, 6, 6, 0, 0)
        << QList<QDateTime>{at(2024, 6, 4, 9, 10), at(2024, 6, 4, 9, 30), at(2024, 6, 4, 9, 50)};
}

void TestKalender::recurrenceSkipsAhead() {
    QFETCH(QString, rule);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    // The whole list is compared, so an extra or missing occurrence fails as well as a wrong time.
    QTEST(Recurrence::occurrences(rule, start, from, to), "starts");
}

void TestKalender::plainRulesAsLibical_data() {
    // Daily and weekly rules are walked without libical: each must give what libical gives
    // from the series' start, for starts on every weekday and one years before.
    QTest::addColumn<QString>("rule");
    // The list mixes intervals, weekday sets, a Sunday week start, counts, and UNTIL given as
    // local time, as UTC and as a date.
    for (const char *rule :
         {"FREQ=DAILY", "FREQ=DAILY;INTERVAL=3", "FREQ=DAILY;COUNT=40", "FREQ=WEEKLY", "FREQ=WEEKLY;INTERVAL=2",
          "FREQ=WEEKLY;BYDAY=MO,WE,FR", "FREQ=WEEKLY;BYDAY=TU;COUNT=10", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,SU",
          "FREQ=WEEKLY;INTERVAL=3;WKST=SU;BYDAY=SU,MO,SA", "FREQ=WEEKLY;BYDAY=SA,SU;UNTIL=20250301T235959",
          "FREQ=DAILY;UNTIL=20250215T080000Z", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TH;UNTIL=20250213T090000",
          "FREQ=DAILY;INTERVAL=2;UNTIL=20250210"})
        QTest::newRow(rule) << QString::fromLatin1(rule);
}

void TestKalender::plainRulesAsLibical() {
    QFETCH(QString, rule);
    const QByteArray text = rule.toLatin1();
    const icalrecurrencetype r = icalrecurrencetype_from_string(text.constData());
    // One start years before the windows, then seven consecutive days so the series starts on
    // every weekday.
    QList<QDateTime> starts{at(2019, 3, 12, 9, 0)};
    for (int d = 0; d < 7; ++d)
        starts << at(2024, 12, 30, 9, 0).addDays(d);
    // A wide window and a narrow one ending at 09:00, the occurrences' own time, so an occurrence
    // right at the end must be left out.
    const QList<std::pair<QDateTime, QDateTime>> ranges{{at(2025, 1, 1, 0, 0), at(2025, 3, 15, 0, 0)},
                                                        {at(2025, 2, 10, 0, 0), at(2025, 2, 13, 9, 0)}};
    for (const QDateTime &start : starts)
        for (const auto &[from, to] : ranges) {
            QList<QDateTime> expected;
            // libical walks from the series' first occurrence on a floating start; its results are
            // cut to the window the same way occurrences cuts them.
            icalrecur_iterator *it = icalrecur_iterator_new(r, IcalTime::floating(start));
            for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
                const QDateTime occ = IcalTime::wallTime(t);
                // The window end is exclusive, and libical's occurrences come in ascending order,
                // so the walk can stop at the first one at or beyond it.
                if (occ >= to)
                    break;
                if (occ >= from)
                    expected << occ;
            }
            // Freed before the comparison because a failing QCOMPARE returns from the function.
            icalrecur_iterator_free(it);
            const QList<QDateTime> got = Recurrence::occurrences(QStringLiteral("RRULE:") + rule, start, from, to);
            if (got != expected)
                qWarning() << "start" << start << "from" << from << "got" << got << "libical" << expected;
            QCOMPARE(got, expected);
        }
}

void TestKalender::zonedSeriesAsLibical_data() {
    // Series of other calendars in UTC and in New York's zone (with its VTIMEZONE) over the
    // weeks where Berlin and New York change to or from daylight saving time on different
    // days: the rules the program walks itself and those libical walks.
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("rule");
    QTest::newRow("UTC weekly") << QByteArray("DTSTART:20270312T090000Z") << QByteArray("FREQ=WEEKLY");
    QTest::newRow("UTC daily until") << QByteArray("DTSTART:20270320T233000Z")
                                     << QByteArray("FREQ=DAILY;UNTIL=20270405T000000Z");
    QTest::newRow("New York daily") << QByteArray("DTSTART;TZID=America/New_York:20271029T090000")
                                    << QByteArray("FREQ=DAILY;COUNT=14");
    QTest::newRow("New York weekdays") << QByteArray("DTSTART;TZID=America/New_York:20270301T183000")
                                       << QByteArray("FREQ=WEEKLY;BYDAY=MO,WE,FR");
    QTest::newRow("New York monthly") << QByteArray("DTSTART;TZID=America/New_York:20270103T200000")
                                      << QByteArray("FREQ=MONTHLY;BYDAY=1SU");
}

void TestKalender::zonedSeriesAsLibical() {
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, rule);
    // A complete calendar text with a New York VTIMEZONE; the event's start line and rule are
    // spliced in per row.
    const QByteArray ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
        "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nDTSTART:19700308T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\n"
        "TZOFFSETTO:-0500\r\nDTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\n"
        "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:z\r\nDTSTAMP:20270101T000000Z\r\n" +
        start + "\r\nRRULE:" + rule + "\r\nSUMMARY:Serie\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const std::optional<ICalendar::Event> e = ICalendar::fromIcs(ics);
    QVERIFY(e.has_value());
    // Every row's series carries a zone, UTC or a TZID, so the zoned path is the one tested.
    QVERIFY(!Recurrence::split(e->recurrence).zone.isEmpty());
    const QDateTime from = at(2027, 3, 1, 0, 0), to = at(2027, 12, 1, 0, 0);
    QList<QDateTime> expected;
    icalcomponent *root = icalparser_parse_string(ics.constData());
    icalcomponent *ev = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    // libical expands over the window given as UTC instants; the callback turns each start into
    // Berlin wall time without zone information, like the values at() builds.
    icalcomponent_foreach_recurrence(
        ev, icaltime_from_timet_with_zone(from.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone()),
        icaltime_from_timet_with_zone(to.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone()),
        [](icalcomponent *, icaltime_span *span, void *out) {
            const QDateTime local = QDateTime::fromSecsSinceEpoch(span->start);
            static_cast<QList<QDateTime> *>(out)->append(QDateTime(local.date(), local.time()));
        },
        &expected);
    icalcomponent_free(root);
    // The reference list is cut to the same half-open window that occurrences uses.
    expected.removeIf([&](const QDateTime &d) { return d < from || d >= to; });
    // At least six occurrences, so the comparison cannot pass on a near-empty list.
    QVERIFY(expected.size() > 5);
    QCOMPARE(Recurrence::occurrences(e->recurrence, e->start, from, to), expected);
    // The window's items, a month at a time as a view asks.
    QList<QDateTime> shown;
    Termine::Termin t;
    t.uid = QStringLiteral("{Z}");
    t.beginn = e->start;
    t.ende = e->end;
    t.recurrency = e->recurrence;
    // Expanding month by month and joining the results must give the full list, with nothing lost
    // or doubled at a month boundary.
    for (QDateTime m = from; m < to; m = m.addMonths(1))
        for (const PlannerItem &i : Calendar::expand({t}, m, m.addMonths(1)))
            shown << i.start;
    QCOMPARE(shown, expected);
    // The end of the series, as the period filter keeps it.
    if (rule.contains("COUNT"))
        QCOMPARE(Recurrence::lastStart(e->recurrence, e->start), expected.last());
}

void TestKalender::hostileRulesAreBounded() {
    // Rules that libical walks for minutes when left alone (nothing ever matches, or a
    // step a second): each view of six weeks and each end search comes back at once.
    const QDateTime start = at(2026, 12, 15, 12, 0);
    const QStringList rules = {QStringLiteral("RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30"),
                               QStringLiteral("RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30;COUNT=3"),
                               QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=-366"),
                               QStringLiteral("RRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30;COUNT=3"),
                               QStringLiteral("RRULE:FREQ=MINUTELY"),
                               QStringLiteral("RRULE:FREQ=SECONDLY")};
    for (const QString &rule : rules) {
        QElapsedTimer clock;
        clock.start();
        // The three calls together, for a six-week view and an end search, must finish within two
        // seconds.
        const QList<QDateTime> occ = Recurrence::occurrences(rule, start, at(2027, 2, 1, 0, 0), at(2027, 3, 15, 0, 0));
        Recurrence::lastStart(rule, start);
        Termin t = termin(start, start.addSecs(600));
        t.recurrency = rule;
        Calendar::expand({t}, at(2027, 2, 1, 0, 0), at(2027, 3, 15, 0, 0));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(rule));
        // A 30th in February and a set position beyond any month's length can never match, so the
        // view is empty.
        if (rule.contains(QLatin1String("BYMONTHDAY=30")) || rule.contains(QLatin1String("BYSETPOS")))
            QVERIFY2(occ.isEmpty(), qPrintable(rule));
    }
    // Finer than minutely is refused with a reason and stands for one appointment.
    QVERIFY(Recurrence::refusal(QStringLiteral("RRULE:FREQ=SECONDLY")).contains(QLatin1String("Minute")));
    QVERIFY(!Recurrence::refusal(QStringLiteral("RRULE:FREQ=MINUTELY;BYSECOND=0,30")).isEmpty());
    QVERIFY(Recurrence::refusal(QStringLiteral("RRULE:FREQ=MINUTELY;INTERVAL=15")).isEmpty());
    QVERIFY(!Recurrence::recurs(QStringLiteral("RRULE:FREQ=SECONDLY")));
    // A refused rule does not recur and stands for its start alone.
    QCOMPARE(Recurrence::occurrences(QStringLiteral("RRULE:FREQ=SECONDLY"), start, start, start.addDays(1)),
             QList<QDateTime>{start});
    // The import's check says why in the daily log.
    VelmoTest::TempDataRoot root;
    Clock::setFixed(start);
    Termin fine = termin(start, start.addSecs(60), QStringLiteral("Sekundentakt"));
    fine.recurrency = QStringLiteral("RRULE:FREQ=SECONDLY;COUNT=5");
    QVERIFY(!Calendar::acceptImportedRule(fine));
    fine.recurrency = QStringLiteral("RRULE:FREQ=DAILY");
    QVERIFY(Calendar::acceptImportedRule(fine));
    // The daily log is named after the pinned clock's day.
    QFile log(session().logpfad() + QStringLiteral("2026_12_15.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // The log line names both the appointment's subject and the refused rule.
    QVERIFY2(logged.contains(QLatin1String("Sekundentakt")) && logged.contains(QLatin1String("FREQ=SECONDLY;COUNT=5")),
             qPrintable(logged));
}

void TestKalender::movedOccurrence() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    Clock::setFixed(at(2026, 12, 1, 8, 0));
    // Every Tuesday from 15.12 at 12:00-15:00, six times, not on 22.12; the one of 29.12
    // goes to Wednesday 30.12.
    const Termin series = [&] {
        Termin t = termin(at(2026, 12, 15, 12, 0), at(2026, 12, 15, 15, 0), QStringLiteral("Runde"));
        t.recurrency = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=6\nEXDATE;VALUE=DATE:20261222");
        Calendar::saveTermin(db, t, true);
        return t;
    }();
    // Reads the rows of the period and expands them; any item that is not three hours long becomes
    // an invalid time, so a wrong length shows up as a wrong entry.
    auto shown = [&db]() -> QList<QDateTime> {
        QList<QDateTime> starts;
        for (const PlannerItem &i : Calendar::expand(Calendar::periodRows(db, QDate(2026, 12, 1), QDate(2027, 2, 1)),
                                                     at(2026, 12, 1, 0, 0), at(2027, 2, 1, 0, 0))) {
            // Each one three hours long (an invalid start would show a wrong length).
            starts << (Recurrence::wallSecs(i.start, i.end) == 3 * 3600 ? i.start : QDateTime());
        }
        std::sort(starts.begin(), starts.end());
        return starts;
    };
    // The fourth generated Tuesday; COUNT=6 also counts the excluded Tuesday, so the series spans
    // six Tuesdays.
    const QDateTime occ = at(2026, 12, 29, 12, 0);

    // Only this one: an exception of the series plus a single appointment.
    Calendar::Detached d = Calendar::detachOccurrence(series, occ, at(2026, 12, 30, 12, 0), at(2026, 12, 30, 15, 0));
    Calendar::saveDetached(db, d);
    // Five items remain: the first Tuesday, the moved Wednesday and the three Tuesdays after it.
    QCOMPARE(shown(), (QList<QDateTime>{at(2026, 12, 15, 12, 0), at(2026, 12, 30, 12, 0), at(2027, 1, 5, 12, 0),
                                        at(2027, 1, 12, 12, 0), at(2027, 1, 19, 12, 0)}));
    // The detached copy has no rule and the series keeps its begin.
    QCOMPARE(Termine::find(db, d.single.uid).recurrency, QString());
    QCOMPARE(Termine::find(db, series.uid).beginn, series.beginn);

    // The whole series: start, weekday, exceptions and end move together.
    Termin whole = Termine::find(db, series.uid);
    // Moving one occurrence one day later moves the whole series: begin, weekday and every
    // exception shift by the same day.
    whole = Calendar::shiftSeries(whole, occ, occ.addSecs(3 * 3600), at(2026, 12, 30, 12, 0), at(2026, 12, 30, 15, 0));
    QCOMPARE(whole.beginn, at(2026, 12, 16, 12, 0));
    QCOMPARE(whole.ende, at(2026, 12, 16, 15, 0));
    // The exception, and the day the single copy had taken, are both moved onto the series' new
    // weekday.
    QCOMPARE(whole.recurrency,
             QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=WE;COUNT=6\nEXDATE;VALUE=DATE:20261223,20261230"));
    Calendar::saveTermin(db, whole, false);
    // Removing the single copy leaves four Wednesdays: the first, then three after the two
    // exception days.
    Termine::remove(db, Termine::find(db, d.single.uid));
    QCOMPARE(shown(), (QList<QDateTime>{at(2026, 12, 16, 12, 0), at(2027, 1, 6, 12, 0), at(2027, 1, 13, 12, 0),
                                        at(2027, 1, 20, 12, 0)}));
    // maxTime is the end of the last occurrence after the shift.
    QCOMPARE(Termine::find(db, series.uid).maxTime, at(2027, 1, 20, 15, 0));
    // A rule with an end date moves it along.
    QCOMPARE(Recurrence::shifted(QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=15;UNTIL=20270115T120000"),
                                 at(2026, 12, 15, 12, 0), at(2026, 12, 16, 13, 0)),
             QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=16;UNTIL=20270116T130000"));
}

void TestKalender::shownPeriod() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    Clock::setFixed(at(2024, 6, 1, 12, 0));
    // Forwards to saved with the database bound.
    auto add = [&db](auto &&...args) { return saved(db, args...); };
    add(at(2024, 6, 3, 9, 0), at(2024, 6, 3, 10, 0), QStringLiteral("im Zeitraum"));
    add(at(2024, 5, 20, 9, 0), at(2024, 6, 4, 10, 0), QStringLiteral("reicht hinein"));
    add(at(2024, 5, 20, 9, 0), at(2024, 5, 21, 10, 0), QStringLiteral("vorher"));
    add(at(2024, 6, 20, 9, 0), at(2024, 6, 20, 10, 0), QStringLiteral("nachher"));
    // A series begun years earlier still has occurrences in the period and is read; one whose
    // count ended long ago is not.
    add(at(2020, 1, 6, 9, 0), at(2020, 1, 6, 10, 0), QStringLiteral("Serie"), QStringLiteral("RRULE:FREQ=WEEKLY"));
    add(at(2020, 1, 6, 9, 0), at(2020, 1, 6, 10, 0), QStringLiteral("Serie vorbei"),
        QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=3"));
    QStringList names;
    for (const Termin &t : Calendar::periodRows(db, QDate(2024, 6, 1), QDate(2024, 6, 8)))
        names << t.betreff;
    names.sort();
    // Read are the single inside the period, the one that began before but ends inside it, and the
    // running series.
    QCOMPARE(names, (QStringList{QStringLiteral("Serie"), QStringLiteral("im Zeitraum"), QStringLiteral("reicht hinein")}));
}

// Engine rows are built by hand here because each engine is combined with every move.
void TestKalender::movedPeriod_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QDate>("heldFrom");
    QTest::addColumn<QDate>("heldTo");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    struct Move {
        const char *name;
        QDate heldFrom, heldTo, from, to;
    };
    // Periods as the calendar holds them: a month with a week on either side.
    const Move moves[] = {
        {"next month", QDate(2026, 11, 24), QDate(2027, 1, 8), QDate(2026, 12, 25), QDate(2027, 2, 8)},
        {"month before", QDate(2026, 12, 25), QDate(2027, 2, 8), QDate(2026, 11, 24), QDate(2027, 1, 8)},
        {"wider on both sides", QDate(2026, 12, 1), QDate(2026, 12, 31), QDate(2026, 11, 24), QDate(2027, 1, 8)},
        {"narrower", QDate(2026, 11, 24), QDate(2027, 1, 8), QDate(2026, 12, 1), QDate(2026, 12, 15)},
        {"no overlap", QDate(2026, 11, 24), QDate(2027, 1, 8), QDate(2027, 2, 22), QDate(2027, 4, 5)},
        {"nothing held", QDate(2026, 12, 1), QDate(2026, 12, 1), QDate(2026, 11, 24), QDate(2027, 1, 8)},
    };
    for (const QString &engine : VelmoTest::engines())
        for (const Move &m : moves)
            QTest::addRow("%s %s", qPrintable(engine), m.name) << engine << m.heldFrom << m.heldTo << m.from << m.to;
}

void TestKalender::movedPeriod() {
    QFETCH(QString, engine);
    QFETCH(QDate, heldFrom);
    QFETCH(QDate, heldTo);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    Clock::setFixed(at(2026, 12, 1, 12, 0));
    auto add = [&db](auto &&...args) { return saved(db, args...); };
    // Single appointments every four days over 150 days, so both periods of every move hold some.
    for (int d = 0; d < 150; d += 4)
        add(at(2026, 11, 1, 9, 0).addDays(d), at(2026, 11, 1, 10, 0).addDays(d), QStringLiteral("Tag %1").arg(d));
    add(at(2026, 12, 30, 8, 0), at(2027, 1, 12, 17, 0), QStringLiteral("über den Monatswechsel"));
    add(at(2026, 11, 20, 8, 0), at(2026, 11, 27, 17, 0), QStringLiteral("reicht in den November"));
    add(at(2020, 1, 6, 9, 0), at(2020, 1, 6, 10, 0), QStringLiteral("Serie"), QStringLiteral("RRULE:FREQ=WEEKLY"));
    add(at(2026, 11, 2, 9, 0), at(2026, 11, 2, 10, 0), QStringLiteral("Serie bis Dezember"),
        QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=6"));
    add(at(2027, 1, 4, 9, 0), at(2027, 1, 4, 10, 0), QStringLiteral("Serie ab Januar"),
        QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=2"));
    const Termin changed = add(at(2026, 12, 28, 9, 0), at(2026, 12, 28, 10, 0), QStringLiteral("wie gelesen"));

    // The rows as the calendar holds them before the move.
    QList<Termin> rows = Calendar::periodRows(db, heldFrom, heldTo);
    // Changed elsewhere after the read: a held row stays as it was read; the move does
    // not read the days it already holds.
    Db::run(db, QStringLiteral("UPDATE TermineNeu SET Betreff = ? WHERE UID = ?"),
            {QStringLiteral("anderswo geändert"), changed.uid});
    // Whether the row changed elsewhere was among the held rows decides which subject it must show
    // after the move.
    const bool wasHeld = std::any_of(rows.cbegin(), rows.cend(), [&](const Termin &t) { return t.uid == changed.uid; });
    Calendar::movePeriod(db, rows, heldFrom, heldTo, from, to);

    // The same rows as a read of the new period, each once, in the same order.
    auto uids = [](const QList<Termin> &list) {
        QStringList out;
        for (const Termin &t : list)
            out << t.uid;
        return out;
    };
    const QList<Termin> fresh = Calendar::periodRows(db, from, to);
    // After the move the held list has the same rows as a fresh read of the new period, each once
    // and in the same order.
    QCOMPARE(uids(rows), uids(fresh));
    QVERIFY(!fresh.isEmpty());
    for (const Termin &t : std::as_const(rows))
        if (t.uid == changed.uid)
            QCOMPARE(t.betreff, wasHeld ? QStringLiteral("wie gelesen") : QStringLiteral("anderswo geändert"));
    // What the views show of the new period is the same.
    const QDateTime f(from, QTime(0, 0)), e(to, QTime(0, 0));
    // Expanding both lists over the new period gives the same number of items.
    QCOMPARE(Calendar::expand(rows, f, e).size(), Calendar::expand(fresh, f, e).size());
}

void TestKalender::recurringInViews() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    Clock::setFixed(at(2024, 6, 1, 12, 0));
    // Began long ago, runs every Monday and Wednesday without end.
    Termin series = termin(at(2023, 1, 2, 9, 0), at(2023, 1, 2, 10, 0), QStringLiteral("Jour fixe"));
    series.recurrency = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE");
    Calendar::saveTermin(db, series, true);
    Termin old = termin(at(2023, 1, 2, 9, 0), at(2023, 1, 2, 10, 0), QStringLiteral("vorbei"));
    Calendar::saveTermin(db, old, true);

    // The 90-day window holds the running series, not the old single entry.
    const QList<Termin> window = Calendar::windowRows(db, QDate(2024, 3, 3));
    QCOMPARE(window.size(), 1);
    const QList<PlannerItem> week =
        Calendar::expand(window, at(2024, 6, 3, 0, 0), at(2024, 6, 10, 0, 0));
    // The week shows the Monday and Wednesday occurrences in order, each keyed by the series' uid.
    QCOMPARE(week.size(), 2);
    QCOMPARE(week.at(1).start, at(2024, 6, 5, 9, 0));
    QCOMPARE(week.at(1).key.toString(), series.uid);

    // The dashboard counts it on each of its days, and the month calendar marks them.
    for (const QDate &d : {QDate(2024, 6, 3), QDate(2024, 6, 5), QDate(2024, 6, 10)})
        QCOMPARE(Dashboard::todaysAppointments(db, d).size(), 1);
    QCOMPARE(Dashboard::todaysAppointments(db, QDate(2024, 6, 4)).size(), 0);
    const QMap<QDate, QStringList> marked = Dashboard::eventDays(db, QDate(2024, 6, 1), QDate(2024, 6, 30));
    // The month has four Mondays and four Wednesdays, so eight days are marked, each with its time
    // and subject.
    QCOMPARE(marked.size(), 8);
    QCOMPARE(marked.value(QDate(2024, 6, 12)), QStringList{QStringLiteral("09:00 Jour fixe")});
}

// Subjects are the begin times in ISO form, so the expected list also checks the order.
void TestKalender::listPeriod() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    // Begins at 23:00 the day before, at the first day's midnight, at two times on the last day,
    // and at midnight after the last day.
    for (const QDateTime &b : {at(2024, 5, 31, 23, 0), at(2024, 6, 1, 0, 0), at(2024, 6, 3, 0, 0),
                               at(2024, 6, 3, 10, 0), at(2024, 6, 4, 0, 0)}) {
        Termin t = termin(b, b.addSecs(3600), b.toString(Qt::ISODate));
        Calendar::saveTermin(db, t, true);
    }
    QStringList listed;
    for (const Termin &t : Calendar::listRows(db, QDate(2024, 6, 1), QDate(2024, 6, 3)))
        listed << t.betreff;
    // The one beginning the evening before is left out even though its hour reaches the first day;
    // the last day counts whole; the following midnight is outside.
    QCOMPARE(listed, (QStringList{QStringLiteral("2024-06-01T00:00:00"), QStringLiteral("2024-06-03T00:00:00"),
                                  QStringLiteral("2024-06-03T10:00:00")}));
}

// A missing file gives defaults, and a written file reads back equal.
void TestKalender::settingsFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KALENDER.INI"));
    const QDate today(2024, 6, 1);
    Calendar::Settings def = Calendar::readSettings(file, today);
    QCOMPARE(def.numberOfDays, 2);
    QCOMPARE(def.zeitraster1, 4);
    QCOMPARE(def.zeitraster3, 23);
    QVERIFY(def.anzeige && def.kalAlarm && !def.kalFlash);
    // With no stored value the sync date is 30 days before today.
    QCOMPARE(def.kalSyncTermine, QDate(2024, 5, 2));
    Calendar::Settings s = def;
    s.captionType = 1;
    s.numberOfDays = 5;
    s.zeitraster1 = 2;
    s.zeitraster2 = 8;
    s.zeitraster3 = 17;
    s.kalFlash = true;
    s.kalSyncTermine = QDate(2024, 4, 1);
    Calendar::writeSettings(file, s);
    // Every field changed above survives a write and a read.
    QCOMPARE(Calendar::readSettings(file, today), s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Flags are written as 1 and dates as dd.MM.yyyy.
    QVERIFY(text.contains(QStringLiteral("KalFlash=1")));
    QVERIFY(text.contains(QStringLiteral("KalSyncTermine=01.04.2024")));
    // The pair equals the hours 8 and 17 times four rows, matching raster value 2 giving 15
    // minutes.
    QCOMPARE(Calendar::workingRows(s), std::make_pair(32, 68));
    QCOMPARE(Calendar::gridMinutes(s.zeitraster1), 15);
}

void TestKalender::alertText() {
    PlannerItem i;
    i.start = at(2024, 6, 3, 9, 0);
    i.end = at(2024, 6, 3, 10, 30);
    i.subject = QStringLiteral("<b>Chef</b> & Co");
    i.text = QStringLiteral("Raum 1");
    // Mode 0 gives the time span and subject on one line; the subject is HTML-escaped and each
    // line ends with <BR>.
    QCOMPARE(Calendar::alertText(i, 0),
             QStringLiteral("09:00-10:30 &lt;b&gt;Chef&lt;/b&gt; &amp; Co<BR>Raum 1<BR>"));
    // Mode 1 puts full begin and end date-times on their own lines before the subject and text.
    QCOMPARE(Calendar::alertText(i, 1), QStringLiteral("03.06.2024 09:00<BR>03.06.2024 10:30<BR>&lt;b&gt;Chef&lt;/b&gt; "
                                                       "&amp; Co<BR>Raum 1<BR>"));
}

// Runs the tests without creating a GUI application; the moc include is needed because a Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestKalender)
#include "test_kalender.moc"
