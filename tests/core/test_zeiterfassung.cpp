/*
 * Checks the time-recording code at three levels. First the pure rules: the day rule derives
 * break, gross, net, target and surcharges, and begins and ends are rounded. Then the data check
 * and the day page, which rewrite or validate Einzelzeit records against the rule. Last the scan
 * path: scans in ZeitenScan get automatic breaks, are listed as due days, are evaluated into one
 * Einzelzeit record plus ProzessZeiten steps and are marked processed. Most database tests run
 * once per engine, each on a fresh schema database seeded through the helpers below. Some tests
 * fix the clock, and cleanup() resets it after every test function.
 */
#include "base/clock.h"
#include "base/gf.h"
#include "base/session.h"
#include "data/dataset.h"
#include "data/db.h"
#include "strictwarnings.h"
#include "testdb.h"
#include "timerecording/arbeitszeit.h"
#include "timerecording/dienstzeit.h"
#include "timerecording/zeitscan.h"

#include <QFile>
#include <QSqlRecord>
#include <QtTest>
#include <atomic>
#include <thread>

using namespace TimeRecording;

namespace {
// Parses "HH:mm", or "HH:mm:ss" when the text is longer than five characters; any other form gives
// an invalid QTime.
QTime t(const char *s) {
    const QString x = QLatin1String(s);
    return QTime::fromString(x, x.size() > 5 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}
// Test dates are written dd.MM.yyyy; a malformed one yields an invalid QDate.
QDate d(const char *s) {
    return QDate::fromString(QLatin1String(s), QStringLiteral("dd.MM.yyyy"));
}

// Einzelzeit columns the day rule reads and writes, in the order dayRule() passes its values;
// scansAcrossClockChanges compares two records over the same list.
const QStringList kDayFields = {QStringLiteral("Wochentag"),  QStringLiteral("ABR"),
                                QStringLiteral("AER"),        QStringLiteral("Mittagspause"),
                                QStringLiteral("UnterbrechungDauer"), QStringLiteral("PauseDauer"),
                                QStringLiteral("ADBrutto"),   QStringLiteral("ADNetto"),
                                QStringLiteral("ADN2"),       QStringLiteral("Zuschlag25"),
                                QStringLiteral("Zuschlag50")};

// Inserts an active employee with Protokoll "alt", which recalcWalk checks stays untouched.
// Without an entry date the column gets Db::nullText().
void addEmployee(const QSqlDatabase &db, int nr, const QVariant &eintritt = QVariant()) {
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv, Eintrittsdatum, "
                           "Protokoll) VALUES (?, ?, ?, ?, ?, ?)"),
            {nr, QStringLiteral("Berger%1").arg(nr), QStringLiteral("Anna"), true,
             eintritt.isValid() ? Db::dateValue(eintritt.toDate()) : Db::nullText(), QStringLiteral("alt")});
}
// Break minutes from a given date: Monday's value is the parameter and Tuesday to Friday are fixed
// at 60; Saturday and Sunday get no column here.
void addSetting(const QSqlDatabase &db, int nr, const QDate &from, double montag) {
    Db::run(db,
            QStringLiteral("INSERT INTO EinzelzeitPausen (Personalnummer, GiltAb, PDMontag, PDDienstag, PDMittwoch, "
                           "PDDonnerstag, PDFreitag) VALUES (?, ?, ?, 60, 60, 60, 60)"),
            {nr, Db::dateValue(from), montag});
}
// Stores raw and rounded times as equal and every computed column as 1, so the data check must
// rewrite each such record.
void addDay(const QSqlDatabase &db, int nr, const QDate &day, const QTime &abr, const QTime &aer, bool lunch) {
    Db::run(db,
            QStringLiteral("INSERT INTO Einzelzeit (Personalnummer, Wochentag, Datum, Arbeitsbeginn, Arbeitsende, ABR, "
                           "AER, Mittagspause, PauseDauer, UnterbrechungDauer, ADBrutto, ADNetto, ADN2, Zuschlag25, "
                           "Zuschlag50) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 0, 1, 1, 1, 1, 1)"),
            {nr, weekdayName(day), Db::dateValue(day), Db::timeValue(abr), Db::timeValue(aer), Db::timeValue(abr),
             Db::timeValue(aer), lunch});
}
// Stores the scan through insertScan, the same path the evaluation reads; prozess 0 means no
// process.
void addScan(const QSqlDatabase &db, int nr, const QDate &day, const char *time, int code, int prozess = 0) {
    Scan s;
    s.personalnummer = nr;
    s.datum = day;
    s.uhrzeit = t(time);
    s.funktion = code;
    s.prozessId = prozess;
    insertScan(db, s);
}
// "HH:mm/code/prozess" of a day's scans, earliest first.
QStringList scanList(const QSqlDatabase &db, int nr, const QDate &day) {
    QList<Scan> scans = loadDayScans(db, nr, day);
    QStringList out;
    // Walks the loaded list from its end to produce earliest-first. Seconds are shown only when
    // nonzero, so most entries read HH:mm.
    for (auto it = scans.crbegin(); it != scans.crend(); ++it)
        out << QStringLiteral("%1/%2/%3")
                   .arg(it->uhrzeit.toString(it->uhrzeit.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm")))
                   .arg(it->funktion)
                   .arg(it->prozessId);
    return out;
}
// Employee 7 on Tuesday 09.06.2026: sign-in 06:55, process 4711 at 07:00, sign-off 16:10.
QDate addTuesday(const QSqlDatabase &db) {
    // Shared by scanEvaluation and concurrentEvaluation: three scans, with no automatic breaks
    // yet.
    addEmployee(db, 7);
    const QDate tue = d("09.06.2026");
    addScan(db, 7, tue, "06:55", Anmeldung);
    addScan(db, 7, tue, "07:00", Prozess, 4711);
    addScan(db, 7, tue, "16:10", Abmeldung);
    return tue;
}
// Steps as "process begin-end minutes", sorted by begin so that whole sets compare as lists.
QStringList prozessRows(const QSqlDatabase &db) {
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT ProzessID, Beginn, Ende, Minuten FROM ProzessZeiten ORDER BY Beginn"));
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1 %2-%3 %4")
                   .arg(q.value(0).toInt())
                   .arg(Db::toTime(q.value(1)).toString(QStringLiteral("HH:mm")),
                        Db::toTime(q.value(2)).toString(QStringLiteral("HH:mm")))
                   .arg(q.value(3).toInt());
    return out;
}
// Column names are lower-cased because the engines may report them in different case. The map is
// empty when no record exists for that employee and day.
QVariantMap dayRecord(const QSqlDatabase &db, int nr, const QDate &day) {
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT * FROM Einzelzeit WHERE Personalnummer = ? AND Datum = ?"),
                          {nr, Db::dateValue(day)});
    QVariantMap m;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            m.insert(q.record().fieldName(i).toLower(), q.value(i));
    return m;
}
// Any stored time shown as HH:mm, so engines that store times differently compare alike.
QString hm(const QVariant &v) {
    return Db::toTime(v).toString(QStringLiteral("HH:mm"));
}
} // namespace

// Slots whose data function calls addEngineRows run once per database engine.
class TestZeiterfassung : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    // Runs after every test function, so a clock fixed by one test never reaches the next.
    void cleanup() { Clock::reset(); }
    void dayRule_data();
    void dayRule();
    void rounding();
    void dataCheck_data() { VelmoTest::addEngineRows(); }
    void dataCheck();
    void dataCheckReadsOnlyDiffering_data() { VelmoTest::addEngineRows(); }
    void dataCheckReadsOnlyDiffering();
    void dayPage_data() { VelmoTest::addEngineRows(); }
    void dayPage();
    void scanEvaluation_data() { VelmoTest::addEngineRows(); }
    void scanEvaluation();
    void scanDays_data() { VelmoTest::addEngineRows(); }
    void scansAcrossClockChanges_data();
    void scansAcrossClockChanges();
    void scanDays();
    void daysToEvaluateList_data() { VelmoTest::addEngineRows(); }
    void daysToEvaluateList();
    void terminalRows_data();
    void terminalRows();
    void badScans_data();
    void badScans();
    void concurrentEvaluation_data() { VelmoTest::addEngineRows(); }
    void concurrentEvaluation();
    void serviceFactors_data();
    void serviceFactors();
    void recalcWalk_data() { VelmoTest::addEngineRows(); }
    void recalcWalk();
};

// Each row is one day record: weekday, begin, end, lunch flag, the break setting (or none), and
// the six values the rule must compute.
void TestZeiterfassung::dayRule_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("von");
    QTest::addColumn<QString>("bis");
    QTest::addColumn<bool>("lunch");
    QTest::addColumn<double>("setting"); // < 0: none
    // PauseDauer, ADBrutto, ADNetto, ADN2, Zuschlag25, Zuschlag50
    QTest::addColumn<QList<double>>("want");
    // Monday 07:00 to 16:00 is 540 gross. Lunch makes the break 60, so net is 480, equal to
    // Monday's target, and there is no surcharge.
    QTest::newRow("Montag") << "Montag" << "07:00" << "16:00" << true << -1.0 << QList<double>{60, 540, 480, 480, 0, 0};
    // Friday's target is 420, so the same 480 net leaves 60 minutes for the 25 % column.
    QTest::newRow("Freitag") << "Freitag" << "07:00" << "16:00" << true << -1.0 << QList<double>{60, 540, 480, 420, 60, 0};
    // 20 minutes over target earn nothing: a surplus under 30 minutes is dropped.
    QTest::newRow("under 30") << "Montag" << "07:00" << "16:20" << true << -1.0 << QList<double>{60, 560, 500, 480, 0, 0};
    // At exactly 30 minutes over, the surplus is kept in full.
    QTest::newRow("30 kept") << "Montag" << "07:00" << "16:30" << true << -1.0 << QList<double>{60, 570, 510, 480, 30, 0};
    // A shortfall is kept as a negative surcharge: 420 net against 480 gives -60.
    QTest::newRow("short") << "Montag" << "07:00" << "15:00" << true << -1.0 << QList<double>{60, 480, 420, 480, -60, 0};
    // Without lunch the break is 15. Saturday's target is 0, so all 285 net minutes go to the 25 %
    // column.
    QTest::newRow("Samstag") << "Samstag" << "07:00" << "12:00" << false << -1.0 << QList<double>{15, 300, 285, 0, 285, 0};
    // On Sunday the net minutes go to the 50 % column instead.
    QTest::newRow("Sonntag") << "Sonntag" << "08:00" << "12:00" << false << -1.0 << QList<double>{15, 240, 225, 0, 0, 225};
    // 20 net minutes on a Sunday are under 30 and give no surcharge.
    QTest::newRow("Sonntag 20 net") << "Sonntag" << "08:00" << "08:35" << false << -1.0 << QList<double>{15, 35, 20, 0, 0, 0};
    // A setting replaces the lunch break: 45 instead of 60 gives net 495, and the 15-minute
    // surplus is dropped.
    QTest::newRow("setting") << "Montag" << "07:00" << "16:00" << true << 45.0 << QList<double>{45, 540, 495, 480, 0, 0};
    // Without lunch the setting does not apply and the break is 15, so net 525 gives a 45-minute
    // surcharge.
    QTest::newRow("setting, no lunch") << "Montag" << "07:00" << "16:00" << false << 45.0 << QList<double>{15, 540, 525, 480, 45, 0};
    // Seconds count: 40 seconds past 16:00 make a 541st gross minute.
    QTest::newRow("seconds") << "Montag" << "07:00:00" << "16:00:40" << true << -1.0 << QList<double>{60, 541, 481, 480, 0, 0};
    // Net time never below 0: a presence shorter than its break.
    QTest::newRow("same minute") << "Montag" << "07:00" << "07:00" << false << -1.0 << QList<double>{15, 0, 0, 480, -480, 0};
    // A 30-minute Sunday with a 60-minute lunch would give net -30, which is held at 0.
    QTest::newRow("shorter than lunch") << "Sonntag" << "07:00" << "07:30" << true << -1.0 << QList<double>{60, 30, 0, 0, 0, 0};
}

// Builds an unsaved row carrying stale computed values, runs the rule, and checks that all six
// computed columns were replaced.
void TestZeiterfassung::dayRule() {
    QFETCH(QString, tag);
    QFETCH(QString, von);
    QFETCH(QString, bis);
    QFETCH(bool, lunch);
    QFETCH(double, setting);
    QFETCH(QList<double>, want);
    // Stale computed values, Zuschlag50 included, must all be replaced.
    DatasetRow row(kDayFields,
                   {tag, timeOfDay(t(qPrintable(von))), timeOfDay(t(qPrintable(bis))), lunch, QVariant(), 1, 1, 1, 1, 1, 99},
                   {}, true);
    // A negative setting in the row means none, passed as std::nullopt.
    dayRecordRule(row, setting < 0 ? std::nullopt : std::optional<double>(setting));
    const QStringList f = {QStringLiteral("PauseDauer"), QStringLiteral("ADBrutto"),   QStringLiteral("ADNetto"),
                           QStringLiteral("ADN2"),       QStringLiteral("Zuschlag25"), QStringLiteral("Zuschlag50")};
    for (int i = 0; i < f.size(); ++i)
        QCOMPARE(row.value(f.at(i)).toDouble(), want.at(i));
}

// Begins round up to the next half hour, ignore seconds and are capped at 23:59. For example,
// 07:01 gives 07:30 and 07:30:59 stays 07:30.
void TestZeiterfassung::rounding() {
    const struct {
        const char *in, *out;
    } begins[] = {{"06:58", "07:00"}, {"07:00", "07:00"}, {"07:01", "07:30"},
                  {"07:30:59", "07:30"}, {"07:31", "08:00"}, {"23:45", "23:59"}};
    for (const auto &c : begins)
        QCOMPARE(roundBegin(t(c.in)).toString(QStringLiteral("HH:mm")), QLatin1String(c.out));
    // End rounding depends on the weekday name passed in. Tuesday's 16:10 gives 16:00 and 16:59:59
    // gives 16:30, while Sunday's 14:59 stays as it is.
    const struct {
        const char *tag, *in, *out;
    } ends[] = {{"Dienstag", "16:10", "16:00"}, {"Dienstag", "16:30", "16:30"}, {"Dienstag", "16:59:59", "16:30"},
                {"Freitag", "14:20", "14:15"},  {"Freitag", "13:40", "13:15"},  {"Freitag", "14:10", "14:10"},
                {"Freitag", "14:50", "14:50"},  {"Freitag", "15:20", "15:00"},  {"Freitag", "15:40", "15:30"},
                {"Sonntag", "14:59", "14:59"},  {"Samstag", "12:40", "12:15"}};
    for (const auto &c : ends)
        QCOMPARE(roundEnd(t(c.in), QLatin1String(c.tag)).toString(QStringLiteral("HH:mm")), QLatin1String(c.out));
}

// Seven stale day records over two employees and two settings; datenueberpruefung returns how many
// records it wrote.
void TestZeiterfassung::dataCheck() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addEmployee(db, 7);
    addEmployee(db, 8);
    // Employee 7 gets a Monday break of 30 from 01.01.2026 and 45 from 01.06.2026; the setting in
    // force on a record's date applies.
    addSetting(db, 7, d("01.01.2026"), 30);
    addSetting(db, 7, d("01.06.2026"), 45);
    // This date precedes both settings, so the lunch default of 60 applies and net is 480.
    addDay(db, 7, d("29.12.2025"), t("07:00"), t("16:00"), true); // Montag before any setting
    addDay(db, 7, d("02.03.2026"), t("07:00"), t("16:00"), true); // Montag, first setting
    addDay(db, 7, d("01.06.2026"), t("07:00"), t("16:00"), true); // Montag, second setting
    addDay(db, 7, d("08.06.2026"), t("07:00"), t("16:00"), false); // no lunch
    addDay(db, 7, d("09.06.2026"), t("07:00"), t("16:00"), true);  // Dienstag
    addDay(db, 8, d("01.06.2026"), t("07:00"), t("15:00"), true);  // other employee, short
    // A Sunday with only its date: the missing times count as 0, giving break 15 and net 0.
    Db::run(db, QStringLiteral("INSERT INTO Einzelzeit (Personalnummer, Wochentag, Datum) VALUES (8, 'Sonntag', ?)"),
            {Db::dateValue(d("07.06.2026"))}); // empty times count as 0

    // All seven rows carried stale 1s, so each one is rewritten.
    QCOMPARE(datenueberpruefung(db), 7);
    const auto check = [&](int nr, const char *day, double pause, double netto, double z25) {
        const QVariantMap r = dayRecord(db, nr, d(day));
        QCOMPARE(r.value(QStringLiteral("pausedauer")).toDouble(), pause);
        QCOMPARE(r.value(QStringLiteral("adnetto")).toDouble(), netto);
        QCOMPARE(r.value(QStringLiteral("zuschlag25")).toDouble(), z25);
    };
    check(7, "29.12.2025", 60, 480, 0);
    // First setting: break 30, net 510, which is 30 over target and kept.
    check(7, "02.03.2026", 30, 510, 30);
    check(7, "01.06.2026", 45, 495, 0);
    // No lunch, so the break is 15 despite the 45 setting: net 525 and a 45-minute surcharge.
    check(7, "08.06.2026", 15, 525, 45);
    check(7, "09.06.2026", 60, 480, 0);
    // Employee 8 has no setting: lunch default 60, net 420, surcharge -60.
    check(8, "01.06.2026", 60, 420, -60);
    check(8, "07.06.2026", 15, 0, 0);
    // Nothing changed since: nothing is written.
    QCOMPARE(datenueberpruefung(db), 0);
}

// The database finds every record the rule would change, whatever its values, and no
// other record it can read: the check reads only those and misses none.
void TestZeiterfassung::dataCheckReadsOnlyDiffering() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    // The raw values that the statement cannot judge are inserted only on SQLite, so the
    // expectations below depend on the engine.
    const bool pg = Db::isPostgres(db);
    addEmployee(db, 7);
    addEmployee(db, 8);
    addSetting(db, 7, d("01.01.2026"), 30);
    addSetting(db, 7, d("01.06.2026"), 37.5);
    const QVariant null;
    const auto time = [](const char *x) { return Db::timeValue(t(x)); };
    // Inserts one record from raw values plus the stored computed columns and returns its ID,
    // taken as the highest ID after the insert.
    const auto add = [&](int nr, const char *wochentag, const QVariant &datum, const QVariant &abr,
                         const QVariant &aer, const QVariant &lunch, const QVariant &u, const QVariantList &stored) {
        Db::run(db,
                QStringLiteral("INSERT INTO Einzelzeit (Personalnummer, Wochentag, Datum, ABR, AER, Mittagspause, "
                               "UnterbrechungDauer, PauseDauer, ADBrutto, ADNetto, ADN2, Zuschlag25, Zuschlag50) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                QVariantList{nr, QString::fromLatin1(wochentag), datum, abr, aer, lunch, u} + stored);
        return Db::scalar(db, QStringLiteral("SELECT MAX(ID) FROM Einzelzeit")).toInt();
    };
    const auto day = [](const char *x) { return Db::dateValue(d(x)); };
    // Records that hold (pause, gross, net, target, 25 %, 50 %).
    add(7, "Montag", day("02.03.2026"), time("07:00"), time("16:00"), true, 0, {30, 540, 510, 480, 30, 0});
    // Second setting, 37.5: 540 - 37.5 = 502.5 net, and the 22.5 surplus is dropped.
    add(7, "Montag", day("01.06.2026"), time("07:00"), time("16:00"), true, 0, {37.5, 540, 502.5, 480, 0, 0});
    // A NULL interruption counts as 0. Ending at 16:30:29 gives 570 gross and 510 net, 30 over
    // target.
    add(8, "Dienstag", day("16.06.2026"), time("07:00"), time("16:30:29"), true, null, {60, 570, 510, 480, 30, 0});
    // A weekday name outside the seven days with a NULL target is stored as the rule computes it,
    // so the record is not listed.
    add(8, "Feiertag", day("17.06.2026"), time("07:00"), time("09:00"), true, 0, {60, 120, 60, null, 60, 0});
    // 10 minutes minus the 15 break and 30 interruption is held at 0 net, so Friday's 420 target
    // gives -420.
    add(8, "Freitag", day("19.06.2026"), time("07:00"), time("07:10"), false, 30, {15, 10, 0, 420, -420, 0});
    // End before begin: the gross of -540 is kept, while net is held at 0.
    add(8, "Montag", day("22.06.2026"), time("16:00"), time("07:00"), false, 0, {15, -540, 0, 480, -480, 0});
    // Seconds at both ends still give 540 gross, matching what is stored.
    add(8, "Montag", day("29.06.2026"), time("07:00:45"), time("16:00:15"), true, 0, {60, 540, 480, 480, 0, 0});
    // Ten hours on a Sunday without lunch: 585 net, all in the 50 % column.
    add(8, "Sonntag", day("05.07.2026"), time("07:00"), time("17:00"), false, 0, {15, 600, 585, 0, 0, 585});
    // Records the rule changes.
    const QList<int> wrong = {
        add(7, "Montag", day("29.12.2025"), time("07:00"), time("16:00"), true, 0, {30, 540, 510, 480, 30, 0}),
        add(8, "Sonntag", day("07.06.2026"), null, null, null, null, {null, null, null, null, null, null}),
        add(8, "Samstag", day("20.06.2026"), time("07:00"), time("12:00"), false, 0,
            {15, 300.0000001, 285, 0, 285, 0}),
        add(8, "Sonntag", day("21.06.2026"), time("07:00"), time("17:00"), false, 0, {15, 600, 585, 0, 585, 0})};
    // Values the statement cannot read as the program does: the program decides.
    QList<int> unread;
    // Raw values of the wrong kind: a lunch flag as text, a begin as text, an interruption as
    // text, and a date as ISO text with a time part. The statement lists them, and the program
    // then reads them and decides.
    if (!pg) {
        unread << add(8, "Montag", day("06.07.2026"), time("07:00"), time("16:00"), QStringLiteral("ja"), 0,
                      {60, 540, 480, 480, 0, 0})
               << add(8, "Montag", day("13.07.2026"), QStringLiteral("07:00:00"), time("16:00"), true, 0,
                      {60, 540, 480, 480, 0, 0})
               << add(8, "Montag", day("20.07.2026"), time("07:00"), time("16:00"), true, QStringLiteral("keine"),
                      {60, 540, 480, 480, 0, 0})
               << add(8, "Montag", QStringLiteral("2026-07-27T00:00:00"), time("07:00"), time("16:00"), true, 0,
                      {60, 540, 480, 480, 0, 0});
        // A lunch flag of 2 is read alike by the statement and the program, and its stored values
        // are right, so it appears in neither list.
        add(8, "Montag", day("03.08.2026"), time("07:00"), time("16:00"), 2, 0, {60, 540, 480, 480, 0, 0});
    }

    // The statement returns the records the rule changes followed by the unread ones, in insertion
    // order.
    QCOMPARE(differingDayRecords(db), wrong + unread);
    // Only the four changed records are written; the program finds the unread ones correct and
    // leaves them alone.
    QCOMPARE(datenueberpruefung(db), int(wrong.size()));
    // Umfang::Alle then finds nothing left to write.
    QCOMPARE(datenueberpruefung(db, Umfang::Alle), 0);
    // The unread records are still returned, since the statement still cannot judge them.
    QCOMPARE(differingDayRecords(db), unread);
    // A changed setting: the records from its day on differ.
    Db::run(db, QStringLiteral("UPDATE EinzelzeitPausen SET PDMontag = 40 WHERE Personalnummer = 7 AND PDMontag = 37.5"));
    // Changing 37.5 to 40 makes the 01.06.2026 record, which stored a 37.5 break, differ; the
    // 02.03.2026 record falls under the earlier setting and is unaffected.
    QCOMPARE(differingDayRecords(db).size(), int(unread.size()) + 1);
    // Exactly that one record is rewritten, now with a break of 40.
    QCOMPARE(datenueberpruefung(db), 1);
    QCOMPARE(dayRecord(db, 7, d("01.06.2026")).value(QStringLiteral("pausedauer")).toDouble(), 40.0);
    QCOMPARE(datenueberpruefung(db, Umfang::Alle), 0);
}

// Drives the Einzelzeit page through its Dataset. The new-row hook fills the defaults for employee
// 7 on 02.03.2026, and the before-post hook checks and computes each row before it is stored.
void TestZeiterfassung::dayPage() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addEmployee(db, 7);
    addSetting(db, 7, d("01.03.2026"), 45);
    Dataset ds(db, QStringLiteral("Einzelzeit"));
    ds.setWhere(QStringLiteral("Personalnummer = ?"), {7});
    // Every appended row starts as employee 7 on Monday 02.03.2026.
    ds.addNewRowHook([](DatasetRow &r) { newDayDefaults(r, 7, d("02.03.2026")); });
    // Runs before every post and can refuse it; it gets the database to read settings and existing
    // records.
    ds.addBeforePostHook([db](DatasetRow &r) { beforePostDayPage(db, r); });
    ds.open();

    // A new Monday posted unchanged: the setting's break, the weekday from the date.
    QVERIFY(ds.append());
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    // The weekday name is derived from the date.
    QCOMPARE(ds.value(QStringLiteral("Wochentag")).toString(), QStringLiteral("Montag"));
    QCOMPARE(ds.value(QStringLiteral("PauseDauer")).toDouble(), 45.0);
    // The default times give 540 gross, so 540 - 45 = 495 net.
    QCOMPARE(ds.value(QStringLiteral("ADNetto")).toDouble(), 495.0);

    // A second record of that day is refused; on a Friday it is fine.
    QVERIFY(ds.append());
    // A record for that employee and day already exists, so post fails. lastErrorRefused() marks
    // this as a refusal, and the text names the date.
    QVERIFY(!ds.post());
    QVERIFY(ds.lastErrorRefused());
    QVERIFY(ds.lastError().contains(QStringLiteral("02.03.2026")));
    // Moving the pending row to Friday 06.03.2026 lets it post.
    QVERIFY(ds.setValue(QStringLiteral("Datum"), QDateTime(d("06.03.2026"), QTime(0, 0))));
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    // Friday's break is 60 from the setting, so net 480 against a target of 420 gives 60.
    QCOMPARE(ds.value(QStringLiteral("Zuschlag25")).toDouble(), 60.0);

    // End not after begin is refused; the stored row keeps its values.
    QVERIFY(ds.setValue(QStringLiteral("AER"), timeOfDay(t("07:00"))));
    // An end of 07:00 equals the begin and is refused with the fixed message below.
    QVERIFY(!ds.post());
    QCOMPARE(ds.lastError(), QStringLiteral("Arbeitsende muss nach Arbeitsbeginn liegen"));
    // cancel() drops the refused edit and returns to the stored Friday row.
    ds.cancel();
    // Editing the stored row itself is no second record.
    QVERIFY(ds.setValue(QStringLiteral("AER"), timeOfDay(t("16:30"))));
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    // End 16:30 gives net 510, 90 over Friday's target of 420.
    QCOMPARE(ds.value(QStringLiteral("Zuschlag25")).toDouble(), 90.0);
    // Two records, Monday and Friday: the edit updated Friday instead of adding a row.
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Einzelzeit")), 2);
    // The data check gives the same as the page.
    QCOMPARE(datenueberpruefung(db), 0);
}

void TestZeiterfassung::scanEvaluation() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    const QDate tue = addTuesday(db);

    // Adds four scans: break start 09:00 with the process resuming at 09:15, and lunch start 12:00
    // with the process resuming at 12:45; both resumes continue process 4711.
    QCOMPARE(addAutomaticBreaks(db, 7, tue), 4);
    QCOMPARE(scanList(db, 7, tue), (QStringList{"06:55/1/0", "07:00/2/4711", "09:00/6/0", "09:15/2/4711",
                                                "12:00/3/0", "12:45/2/4711", "16:10/8/0"}));
    // A second call finds the breaks already present and adds none.
    QCOMPARE(addAutomaticBreaks(db, 7, tue), 0);

    // Only days before 10.06.2026 count; each entry carries the latest unprocessed scan time, here
    // the 16:10 sign-off.
    const QList<DayToEvaluate> days = daysToEvaluate(db, d("10.06.2026"));
    QCOMPARE(days.size(), 1);
    QCOMPARE(days.first().uhrzeit, t("16:10"));
    QCOMPARE(evaluateDay(db, 7, tue), DayResult::Evaluated);
    // The process is cut at each break: 07:00-09:00 is 120 minutes, 09:15-12:00 is 165 and
    // 12:45-16:10 is 205.
    QCOMPARE(prozessRows(db), (QStringList{"4711 07:00-09:00 120", "4711 09:15-12:00 165", "4711 12:45-16:10 205"}));
    QVariantMap r = dayRecord(db, 7, tue);
    QCOMPARE(r.value(QStringLiteral("wochentag")).toString(), QStringLiteral("Dienstag"));
    QCOMPARE(hm(r.value(QStringLiteral("arbeitsbeginn"))), QStringLiteral("06:55"));
    // Arbeitsbeginn keeps the scan time 06:55; ABR holds it rounded up to 07:00.
    QCOMPARE(hm(r.value(QStringLiteral("abr"))), QStringLiteral("07:00"));
    QCOMPARE(hm(r.value(QStringLiteral("arbeitsende"))), QStringLiteral("16:10"));
    // The Tuesday sign-off at 16:10 rounds down to 16:00 in AER.
    QCOMPARE(hm(r.value(QStringLiteral("aer"))), QStringLiteral("16:00"));
    QVERIFY(r.value(QStringLiteral("mittagspause")).toBool());
    // 07:00 to 16:00 is 540 gross; the 60-minute lunch leaves 480, Tuesday's target, so there is
    // no surcharge.
    QCOMPARE(r.value(QStringLiteral("adbrutto")).toDouble(), 540.0);
    QCOMPARE(r.value(QStringLiteral("adnetto")).toDouble(), 480.0);
    QCOMPARE(r.value(QStringLiteral("zuschlag25")).toDouble(), 0.0);
    // Every scan of the day is now processed, so the day leaves the list.
    QVERIFY(daysToEvaluate(db, d("10.06.2026")).isEmpty());

    // A correction scan (an absence) makes the day due again; evaluating it rebuilds one
    // record and repeats no process step.
    addScan(db, 7, tue, "10:00", Abwesenheit);
    // The absence from 10:00 to 10:45 splits the 09:15-12:00 step. That gives four steps, and the
    // day record is replaced, not added again.
    addScan(db, 7, tue, "10:45", Prozess, 4711);
    QCOMPARE(evaluateDay(db, 7, tue), DayResult::Evaluated);
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Einzelzeit")), 1);
    QCOMPARE(prozessRows(db).size(), 4);
    r = dayRecord(db, 7, tue);
    // The absence becomes the 45-minute interruption, taking net from 480 to 435.
    QCOMPARE(r.value(QStringLiteral("unterbrechungdauer")).toDouble(), 45.0);
    QCOMPARE(r.value(QStringLiteral("adnetto")).toDouble(), 435.0);
    // Evaluating again changes nothing.
    QCOMPARE(evaluateDay(db, 7, tue), DayResult::Evaluated);
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Einzelzeit")), 1);
    QCOMPARE(prozessRows(db).size(), 4);
    QCOMPARE(dayRecord(db, 7, tue).value(QStringLiteral("adnetto")).toDouble(), 435.0);
}

void TestZeiterfassung::scanDays() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addEmployee(db, 7);
    // A sign-off before 09:00 adds no break after it and still completes its day.
    const QDate mon = d("08.06.2026");
    // The sign-off at 08:30 comes before the 09:00 break, so no break scans are added.
    addScan(db, 7, mon, "06:55", Anmeldung);
    addScan(db, 7, mon, "08:30", Abmeldung);
    QCOMPARE(evaluateDay(db, 7, mon), DayResult::Evaluated);
    QCOMPARE(scanList(db, 7, mon), (QStringList{"06:55/1/0", "08:30/8/0"}));
    // 06:55 rounds up to 07:00, so 07:00 to 08:30 is 90 gross.
    QCOMPARE(dayRecord(db, 7, mon).value(QStringLiteral("adbrutto")).toDouble(), 90.0);

    // Saturday without breaks: a no-break scan at noon.
    const QDate sat = d("13.06.2026");
    // Saturday: the 09:00 break is added, and at 12:00 code 5 appears instead of the lunch code 3.
    addScan(db, 7, sat, "07:10", Anmeldung);
    addScan(db, 7, sat, "12:40", Abmeldung);
    QCOMPARE(evaluateDay(db, 7, sat), DayResult::Evaluated);
    QCOMPARE(scanList(db, 7, sat), (QStringList{"07:10/1/0", "09:00/6/0", "12:00/5/0", "12:40/8/0"}));
    QVariantMap r = dayRecord(db, 7, sat);
    // 07:10 rounds up to 07:30, and a Saturday 12:40 rounds down to 12:15.
    QCOMPARE(hm(r.value(QStringLiteral("abr"))), QStringLiteral("07:30"));
    QCOMPARE(hm(r.value(QStringLiteral("aer"))), QStringLiteral("12:15"));
    // 07:30 to 12:15 is 285; minus the 15 break that leaves 270, all of it Saturday surcharge.
    QCOMPARE(r.value(QStringLiteral("adnetto")).toDouble(), 270.0);
    QCOMPARE(r.value(QStringLiteral("zuschlag25")).toDouble(), 270.0);

    // Two sign-ins and sign-offs: one record from the first to the last, every sign-off done.
    const QDate wed = d("10.06.2026");
    addScan(db, 7, wed, "07:00", Anmeldung);
    addScan(db, 7, wed, "12:00", Abmeldung);
    addScan(db, 7, wed, "13:00", Anmeldung);
    addScan(db, 7, wed, "17:00", Abmeldung);
    QCOMPARE(evaluateDay(db, 7, wed), DayResult::Evaluated);
    r = dayRecord(db, 7, wed);
    // The record runs from the first sign-in to the last sign-off.
    QCOMPARE(hm(r.value(QStringLiteral("abr"))), QStringLiteral("07:00"));
    QCOMPARE(hm(r.value(QStringLiteral("aer"))), QStringLiteral("17:00"));
    // No scan of the day is left unprocessed, including the 12:00 sign-off.
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("ZeitenScan"), QStringLiteral("verarbeitet = ?"), {false}), 0);

    // No sign-in: nothing is marked, the day stays listed. Not signed off: skipped.
    const QDate thu = d("11.06.2026");
    addScan(db, 7, thu, "08:00", Prozess, 5);
    addScan(db, 7, thu, "16:00", Abmeldung);
    const QDate fri = d("12.06.2026");
    addScan(db, 7, fri, "07:00", Anmeldung);
    // Thursday has a process scan and a sign-off but no sign-in, so its scans stay unprocessed.
    QCOMPARE(evaluateDay(db, 7, thu), DayResult::NoSignIn);
    // Friday has only a sign-in, so the day is skipped as incomplete.
    QCOMPARE(evaluateDay(db, 7, fri), DayResult::NotComplete);
    // Both days stay due before 14.06.2026.
    QCOMPARE(daysToEvaluate(db, d("14.06.2026")).size(), 2);
    // Scans of today are not due yet; a NULL flag counts as unprocessed.
    Db::run(db, QStringLiteral("UPDATE ZeitenScan SET verarbeitet = NULL WHERE Datum = ?"), {Db::dateValue(fri)});
    // With Friday as today, Friday is not due and only Thursday is listed. The NULL flags still
    // put Friday in the 14.06 list.
    QCOMPARE(daysToEvaluate(db, fri).size(), 1);
    QCOMPARE(daysToEvaluate(db, d("14.06.2026")).size(), 2);

    // "Abmeldung nachtragen".
    QCOMPARE(addSignOff(db, 7, wed, t("18:00")), QStringLiteral("Der Mitarbeiter ist bereits abgemeldet"));
    // A time of 00:00 is taken as no time entered.
    QCOMPARE(addSignOff(db, 7, fri, QTime(0, 0)), QStringLiteral("Bitte erst eine Zeit für die Abmeldung eintragen"));
    // A sign-off before the 07:00 sign-in is refused with a message naming that time.
    QVERIFY(addSignOff(db, 7, fri, t("06:30")).contains(QStringLiteral("07:00")));
    // An empty result means the sign-off was stored; the next evaluation then completes Friday
    // with AER 17:00.
    QCOMPARE(addSignOff(db, 7, fri, t("17:00")), QString());
    QCOMPARE(evaluateDay(db, 7, fri), DayResult::Evaluated);
    QCOMPARE(hm(dayRecord(db, 7, fri).value(QStringLiteral("aer"))), QStringLiteral("17:00"));
}

// Pairs each clock-change night with the same weekday a week earlier, once per engine.
void TestZeiterfassung::scansAcrossClockChanges_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QDate>("night");    // the night of a clock change
    QTest::addColumn<QDate>("ordinary"); // the same weekday a week before
    for (const QString &e : VelmoTest::engines()) {
        QTest::addRow("%s spring", qPrintable(e)) << e << d("29.03.2026") << d("22.03.2026");
        QTest::addRow("%s autumn", qPrintable(e)) << e << d("25.10.2026") << d("18.10.2026");
    }
}

// The database holds wall-clock times: a night shift over a clock change keeps every scan as
// typed (02:30 in the hour the spring change skips, too) and its day record is the one the
// same scans give on any other night.
void TestZeiterfassung::scansAcrossClockChanges() {
    QFETCH(QString, engine);
    QFETCH(QDate, night);
    QFETCH(QDate, ordinary);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    // Employee 7 scans on the change night and employee 8 at the same times on the ordinary night.
    for (const auto &[nr, day] : {std::pair{7, night}, std::pair{8, ordinary}}) {
        addEmployee(db, nr);
        addScan(db, nr, day, "01:30", Anmeldung);
        addScan(db, nr, day, "02:30", Prozess, 9);
        addScan(db, nr, day, "03:15", Abwesenheit);
        addScan(db, nr, day, "03:30", Prozess, 9);
        addScan(db, nr, day, "06:00", Abmeldung);
    }
    const QStringList typed{"01:30/1/0", "02:30/2/9", "03:15/4/0", "03:30/2/9", "06:00/8/0"};
    // 02:30 is stored and read back as typed, even on the spring night.
    QCOMPARE(scanList(db, 7, night), typed);
    // Both days are due the day after the change night, each with 06:00 as its latest scan.
    const QList<DayToEvaluate> due = daysToEvaluate(db, night.addDays(1));
    QCOMPARE(due.size(), 2);
    for (const DayToEvaluate &e : due)
        QCOMPARE(e.uhrzeit, t("06:00"));
    QCOMPARE(evaluateDay(db, 7, night), DayResult::Evaluated);
    QCOMPARE(evaluateDay(db, 8, ordinary), DayResult::Evaluated);
    // After evaluation both nights hold the same scans.
    QCOMPARE(scanList(db, 7, night), scanList(db, 8, ordinary));
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("ZeitenScan"), QStringLiteral("verarbeitet = ?"), {false}), 0);
    // the steps of both nights, each night's in its order
    QCOMPARE(prozessRows(db), (QStringList{"9 02:30-03:15 45", "9 03:30-06:00 150", "9 02:30-03:15 45",
                                           "9 03:30-06:00 150"}));
    const QVariantMap shift = dayRecord(db, 7, night);
    const QVariantMap other = dayRecord(db, 8, ordinary);
    QCOMPARE(hm(shift.value(QStringLiteral("arbeitsbeginn"))), QStringLiteral("01:30"));
    QCOMPARE(hm(shift.value(QStringLiteral("arbeitsende"))), QStringLiteral("06:00"));
    // The absence from 03:15 to 03:30 becomes the 15-minute interruption.
    QCOMPARE(shift.value(QStringLiteral("unterbrechungdauer")).toDouble(), 15.0);
    // Each column is prefixed with its name, so a failure shows which value differs.
    for (const QString &f : kDayFields)
        QCOMPARE(f + u' ' + shift.value(f.toLower()).toString(), f + u' ' + other.value(f.toLower()).toString());
}

// One entry per employee and day before today with unprocessed scans (a NULL flag counts
// as unprocessed), with the latest unprocessed time and why the clerk has to complete it.
void TestZeiterfassung::daysToEvaluateList() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addEmployee(db, 7);
    addEmployee(db, 8);
    addEmployee(db, 9);
    // Writes a raw ZeitenScan row. An invalid date or a null time pointer stores NULL, and done is
    // stored as given, including a NULL bool.
    const auto scan = [&](int nr, const QDate &day, const char *time, int code, const QVariant &done) {
        Db::run(db,
                QStringLiteral("INSERT INTO ZeitenScan (Personalnummer, ProzessID, Funktion, Datum, Uhrzeit, "
                               "verarbeitet) VALUES (?, 0, ?, ?, ?, ?)"),
                {nr, code, day.isValid() ? Db::dateValue(day) : Db::nullText(),
                 time ? Db::timeValue(t(time)) : Db::nullText(), done});
    };
    // unset is a null QVariant of type bool, stored as NULL in verarbeitet.
    const QVariant open = false, done = true, unset = QVariant(QMetaType::fromType<bool>());
    const QDate mon = d("08.06.2026"), tue = d("09.06.2026"), today = d("10.06.2026");
    scan(8, mon, "07:00", Anmeldung, open);
    // A sign-off without a time puts the clerk's reason on the day; the listed time is 07:00 from
    // the other scan.
    scan(8, mon, nullptr, Abmeldung, open);
    scan(7, mon, "07:00", Anmeldung, open);
    scan(7, mon, "16:00", Abmeldung, open);
    // Processed scans do not count toward the latest time, so the day shows 16:00.
    scan(7, mon, "17:00", Abmeldung, done); // processed: not the latest unprocessed time
    scan(7, tue, "07:00", Anmeldung, done);
    scan(7, tue, "16:00", Abmeldung, done);
    // Tuesday's only unprocessed scan has a NULL flag; it alone makes the day due, at 18:00.
    scan(7, tue, "18:00", Abmeldung, unset);
    scan(8, today, "07:00", Anmeldung, open);      // today is not due yet
    // Scans from today and later are not due.
    scan(8, today.addDays(1), "07:00", Anmeldung, open);
    // A scan without a date forms an entry of its own, with an empty date and the reason "Scan
    // ohne Datum".
    scan(8, QDate(), "07:00", Anmeldung, open);
    scan(9, mon, "07:00", Anmeldung, done);

    // The statement and its parameters depend on the engine. Its columns are date, latest time,
    // number, last name, first name and reason.
    const ListSql l = daysToEvaluateSql(today, Db::isPostgres(db));
    QSqlQuery q = Db::run(db, l.sql, l.params);
    QStringList got;
    while (q.next())
        got << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(Db::toDate(q.value(0)).toString(QStringLiteral("dd.MM.")), hm(q.value(1)),
                        q.value(2).toString(), q.value(3).toString(), q.value(4).toString(), q.value(5).toString());
    // An empty reason leaves the string ending in a blank.
    QStringList want = {QStringLiteral("08.06. 16:00 7 Berger7 Anna "),
                        QStringLiteral("08.06. 07:00 8 Berger8 Anna Scan ohne Uhrzeit"),
                        QStringLiteral("09.06. 18:00 7 Berger7 Anna ")};
    // Days are in the database's order: the empty day first on SQLite, last on PostgreSQL.
    const QString undated = QStringLiteral(" 07:00 8 Berger8 Anna Scan ohne Datum");
    if (Db::isPostgres(db))
        want.append(undated);
    else
        want.prepend(undated);
    QCOMPARE(got, want);
    // daysToEvaluate returns all four entries, the undated one included.
    QCOMPARE(daysToEvaluate(db, today).size(), 4);
}

// Rows as a terminal writes them straight into ZeitenScan: a sign-off at 24:00:00 (which
// PostgreSQL keeps as midnight of 31.12.1899) and a Datum with a time part. Each day is
// evaluated or named with its reason, on both engines.
void TestZeiterfassung::terminalRows_data() {
    // Rows are written as text as a terminal writes them, with Uhrzeit carrying the date
    // 1899-12-30; every case runs on each engine.
    QTest::addColumn<QString>("engine");
    // "Datum|Uhrzeit|code|process" as the terminal's text
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("record");  // "Arbeitsbeginn-Arbeitsende ABR-AER ADBrutto"; empty: none
    QTest::addColumn<QStringList>("steps"); // ProzessZeiten "process begin-end(day of the end) minutes"
    QTest::addColumn<QString>("message");  // part of the clerk's message, empty: none
    // At 24:00:00 the record is capped at 23:59, so 07:00 to 23:59 is 1019 gross, while the
    // process step from 20:00 runs to midnight of the next day, 240 minutes. A latest scan that is
    // no sign-off leaves the day incomplete with no record.
    const struct Case {
        const char *name;
        QStringList rows;
        DayResult result;
        const char *record;
        QStringList steps;
        const char *message;
    } cases[] = {
        {"sign-off at 24:00:00",
         {"2026-06-09 00:00:00|1899-12-30 07:00:00|1|0", "2026-06-09 00:00:00|1899-12-30 20:00:00|2|4711",
          "2026-06-09 00:00:00|1899-12-30 24:00:00|8|0"},
         DayResult::Evaluated,
         "07:00-23:59 07:00-23:59 1019",
         {"4711 20:00-00:00(10.06.) 240"},
         ""},
        {"Datum with a time part",
         {"2026-06-09 07:00:00|1899-12-30 07:00:00|1|0", "2026-06-09 00:00:00|1899-12-30 08:00:00|2|4711",
          "2026-06-09 23:59:59.4|1899-12-30 16:00:00|8|0"},
         DayResult::Evaluated,
         "07:00-16:00 07:00-16:00 540",
         {"4711 08:00-09:00(09.06.) 60", "4711 09:15-12:00(09.06.) 165", "4711 12:45-16:00(09.06.) 195"},
         ""},
        {"bare day, sign-off at 24:00:00",
         {"2026-06-09|1899-12-30 06:00:00|1|0", "2026-06-09|1899-12-30 24:00:00|8|0"},
         DayResult::Evaluated,
         "06:00-23:59 06:00-23:59 1079",
         {},
         ""},
        {"latest scan no sign-off",
         {"2026-06-09 00:00:00|1899-12-30 07:00:00|1|0", "2026-06-09 10:00:00|1899-12-30 24:00:00|2|4711"},
         DayResult::NotComplete,
         "",
         {},
         "09.06.2026 Berger7, Anna (7): letzter Scan 24:00 Uhr (Code 2) ist keine Abmeldung"},
    };
    // Rows are named engine first, then case, so each failure names both.
    for (const QString &e : VelmoTest::engines())
        for (const Case &c : cases)
            QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(c.name)))
                << e << c.rows << int(c.result) << QString::fromLatin1(c.record) << c.steps
                << QString::fromUtf8(c.message);
}

void TestZeiterfassung::terminalRows() {
    QFETCH(QString, engine);
    QFETCH(QStringList, rows);
    QFETCH(int, result);
    QFETCH(QString, record);
    QFETCH(QStringList, steps);
    QFETCH(QString, message);
    // Today is fixed at 15.06.2026 so 09.06.2026 is due; cleanup() undoes this.
    Clock::setFixed(QDateTime(d("15.06.2026"), QTime(8, 0)));
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addEmployee(db, 7);
    // Each row is split at '|' and stored as text, with the process id and code turned into
    // integers.
    for (const QString &r : std::as_const(rows)) {
        const QStringList f = r.split(u'|');
        Db::run(db,
                QStringLiteral("INSERT INTO ZeitenScan (Personalnummer, ProzessID, Funktion, Datum, Uhrzeit, "
                               "verarbeitet) VALUES (7, ?, ?, ?, ?, ?)"),
                {f.at(3).toInt(), f.at(2).toInt(), f.at(0), f.at(1), false});
    }
    const QDate tue = d("09.06.2026");
    // One day in the list, by its day.
    const QList<DayToEvaluate> days = daysToEvaluate(db, Clock::today());
    QCOMPARE(days.size(), 1);
    QCOMPARE(days.first().datum, tue);
    // Moving onto the day sees its scans.
    QCOMPARE(loadDayScans(db, 7, tue).size(), rows.size());

    // evaluateDays gives one outcome per listed day; evaluationMessage joins the clerk's texts and
    // is empty when there is nothing to report.
    const QList<DayOutcome> out = evaluateDays(db, days);
    QCOMPARE(int(out.first().result), result);
    const QString text = evaluationMessage(out);
    if (message.isEmpty())
        QVERIFY2(text.isEmpty(), qPrintable(text));
    else
        QVERIFY2(text.contains(message), qPrintable(text));

    const QVariantMap r = dayRecord(db, 7, tue);
    if (record.isEmpty()) {
        // An incomplete day gets no record and stays in the list.
        QVERIFY(r.isEmpty());
        QCOMPARE(daysToEvaluate(db, Clock::today()).size(), 1);
        return;
    }
    QCOMPARE(QStringLiteral("%1-%2 %3-%4 %5")
                 .arg(hm(r.value(QStringLiteral("arbeitsbeginn"))), hm(r.value(QStringLiteral("arbeitsende"))),
                      hm(r.value(QStringLiteral("abr"))), hm(r.value(QStringLiteral("aer"))))
                 .arg(r.value(QStringLiteral("adbrutto")).toInt()),
             record);
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT ProzessID, Beginn, Ende, Minuten FROM ProzessZeiten ORDER BY Beginn"));
    QStringList got;
    while (q.next()) {
        // The end is read with its date, so a step ending at midnight shows the next day.
        const QDateTime ende = Db::toDateTime(q.value(2));
        got << QStringLiteral("%1 %2-%3(%4) %5")
                   .arg(q.value(0).toInt())
                   .arg(Db::toTime(q.value(1)).toString(QStringLiteral("HH:mm")), ende.toString(QStringLiteral("HH:mm")),
                        ende.toString(QStringLiteral("dd.MM.")))
                   .arg(q.value(3).toInt());
    }
    QCOMPARE(got, steps);
    // Every scan is done: the day leaves the list and the next run has nothing to say.
    QVERIFY(daysToEvaluate(db, Clock::today()).isEmpty());
}

// Per case: one day's scans, the expected result and pre-run reason, the net minutes or -1, the
// codes marked unknown, whether the day stays listed, and part of the message.
void TestZeiterfassung::badScans_data() {
    QTest::addColumn<QString>("engine");
    // "HH:mm/code" of the scans, "-" for a scan without time; all on Tuesday 09.06.2026
    // unless withoutDate.
    QTest::addColumn<QStringList>("scans");
    QTest::addColumn<bool>("withoutDate");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("hint");      // Hinweis of the list of days before the run
    QTest::addColumn<double>("netto");      // < 0: no day record
    QTest::addColumn<QList<int>>("unknown"); // codes marked not evaluable
    QTest::addColumn<bool>("stillListed");
    QTest::addColumn<QString>("message");   // part of the clerk's message, empty: none
    // The reason for a scan without time is also the expected clerk message in those rows.
    const QString noTime = QString::fromUtf8(kScanOhneUhrzeit);
    const struct Case {
        const char *name;
        QStringList scans;
        bool withoutDate;
        DayResult result;
        QString hint;
        double netto;
        QList<int> unknown;
        bool stillListed;
        QString message;
    } cases[] = {
        {"sign-in without time", {"-/1", "16:00/8"}, false, DayResult::MissingTime, noTime, -1, {}, true, noTime},
        {"sign-off without time", {"07:00/1", "-/8"}, false, DayResult::MissingTime, noTime, -1, {}, true, noTime},
        {"scans without date", {"07:00/1", "16:00/8"}, true, DayResult::MissingDate,
         QString::fromUtf8(kScanOhneDatum), -1, {}, true, QString::fromUtf8(kScanOhneDatum)},
        {"same minute", {"07:00/1", "07:00/8"}, false, DayResult::Evaluated, {}, 0, {}, false, "auf 0 gesetzt"},
        {"unknown code alone", {"10:00/7"}, false, DayResult::NotComplete, {}, -1, {7}, false, "Code 7"},
        {"unknown codes in a day", {"07:00/1", "11:00/99", "16:00/8", "16:30/7"}, false, DayResult::Evaluated, {},
         480, {7, 99}, false, "Code 99"},
        {"only a sign-off", {"16:00/8"}, false, DayResult::OnlySignOff, {}, -1, {}, false, "nur eine Abmeldung"},
        {"sign-offs and breaks only", {"09:00/6", "12:00/3", "15:00/8", "16:00/8"}, false, DayResult::OnlySignOff,
         {}, -1, {}, false, "nur eine Abmeldung"},
        {"work without a sign-in", {"08:00/2", "16:00/8"}, false, DayResult::NoSignIn, {}, -1, {}, true,
         "keine Anmeldung"},
        {"doubled sign-off", {"07:00/1", "15:00/8", "16:00/8"}, false, DayResult::Evaluated, {}, 480, {}, false, {}},
    };
    // Worked cases: two scans at 07:00 give 0 gross and a net held at 0, reported as "auf 0
    // gesetzt". Unknown codes 99 and 7 inside a 07:00-16:00 Tuesday are marked, and the day still
    // yields 480. A second sign-off at 16:00 extends the day to 480 net.
    for (const QString &e : VelmoTest::engines())
        for (const Case &c : cases)
            QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(c.name)))
                << e << c.scans << c.withoutDate << int(c.result) << c.hint << c.netto << c.unknown << c.stillListed
                << c.message;
}

void TestZeiterfassung::badScans() {
    QFETCH(QString, engine);
    QFETCH(QStringList, scans);
    QFETCH(bool, withoutDate);
    QFETCH(int, result);
    QFETCH(QString, hint);
    QFETCH(double, netto);
    QFETCH(QList<int>, unknown);
    QFETCH(bool, stillListed);
    QFETCH(QString, message);
    // Today is fixed at 10.06.2026, making the Tuesday due; the log file name below is derived
    // from this day too.
    Clock::setFixed(QDateTime(d("10.06.2026"), QTime(8, 0)));
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addEmployee(db, 7);
    const QDate tue = d("09.06.2026");
    // In the undated case the scans get an invalid date and are stored without Datum.
    const QDate day = withoutDate ? QDate() : tue;
    for (const QString &sc : std::as_const(scans)) {
        Scan x;
        x.personalnummer = 7;
        x.datum = day;
        // "-" stands for a scan without time, stored as an invalid QTime.
        x.uhrzeit = sc.section(u'/', 0, 0) == u"-" ? QTime() : QTime::fromString(sc.section(u'/', 0, 0), "HH:mm");
        x.funktion = sc.section(u'/', 1).toInt();
        insertScan(db, x);
    }
    // Row count before breaks, compared with the count after addAutomaticBreaks below.
    const int inserted = VelmoTest::countRows(db, QStringLiteral("ZeitenScan"));

    // The list names the day, with the reason the clerk has to complete it.
    const ListSql l = daysToEvaluateSql(Clock::today(), Db::isPostgres(db));
    QSqlQuery q = Db::run(db, l.sql, l.params);
    QVERIFY(q.next());
    QCOMPARE(Db::toDate(q.value(0)), day);
    QCOMPARE(q.value(5).toString(), hint);
    QVERIFY(!q.next());
    // Moving onto the day adds no break to a day the clerk has to complete.
    addAutomaticBreaks(db, 7, day);
    const int stored = VelmoTest::countRows(db, QStringLiteral("ZeitenScan"));
    // A day with a missing time or date must receive no break scans.
    if (result == int(DayResult::MissingTime) || result == int(DayResult::MissingDate))
        QCOMPARE(stored, inserted);

    const QList<DayOutcome> out = evaluateDays(db, daysToEvaluate(db, Clock::today()));
    QCOMPARE(out.size(), 1);
    QCOMPARE(int(out.first().result), result);
    // nettoBegrenzt is set only when net was held at 0, as in the "same minute" case.
    QCOMPARE(out.first().nettoBegrenzt, message == QLatin1String("auf 0 gesetzt"));
    // Sorted so the comparison does not depend on the order in which codes were found.
    QList<int> codes = out.first().unbekannteCodes;
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes, unknown);
    const QString text = evaluationMessage(out);
    if (message.isEmpty())
        QVERIFY2(text.isEmpty(), qPrintable(text));
    else
        QVERIFY2(text.contains(message) && text.contains(QStringLiteral("Berger7")), qPrintable(text));

    const QVariantMap r = dayRecord(db, 7, tue);
    // A day with only sign-offs, possibly with breaks, gets no record, yet all its scans are
    // marked processed.
    if (result == int(DayResult::OnlySignOff)) {
        // No record; every scan of the day is done, so the next run does not report it again.
        QVERIFY(r.isEmpty());
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("ZeitenScan")), stored);
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("ZeitenScan"),
                                      QStringLiteral("verarbeitet IS NULL OR verarbeitet = ?"), {false}),
                 0);
        const QList<DayOutcome> next = evaluateDays(db, daysToEvaluate(db, Clock::today()));
        QVERIFY2(evaluationMessage(next).isEmpty(), qPrintable(evaluationMessage(next)));
    } else if (netto < 0) {
        QVERIFY(r.isEmpty());
        // Nothing of the day but the unknown codes' marks is written.
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("ZeitenScan")), stored);
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("ZeitenScan"), QStringLiteral("verarbeitet = ?"), {true}),
                 int(unknown.size()));
    } else {
        QCOMPARE(r.value(QStringLiteral("adnetto")).toDouble(), netto);
        QVERIFY(r.value(QStringLiteral("adbrutto")).toDouble() >= 0);
        // Every scan of an evaluated day is done, both sign-offs included.
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("ZeitenScan"),
                                      QStringLiteral("verarbeitet IS NULL OR verarbeitet = ?"), {false}),
                 0);
    }
    // Days needing the clerk stay listed; evaluated, sign-off-only and unknown-code-only days
    // leave the list.
    QCOMPARE(daysToEvaluate(db, Clock::today()).size(), stillListed ? 1 : 0);

    // Unknown codes are logged once, with employee, date and code.
    QFile log(session().logpfad() + TGF::logFileName(Clock::today()));
    const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    for (int code : std::as_const(unknown))
        QVERIFY2(logged.contains(QStringLiteral("unbekanntem Code %1 als nicht auswertbar markiert, Personalnummer 7, "
                                                "09.06.2026")
                                     .arg(code)),
                 qPrintable(logged));
    // Evaluating the same day again finds the unknown codes already marked, reports none and logs
    // nothing more.
    const QList<DayOutcome> again = evaluateDays(db, {out.first().day});
    QVERIFY(again.first().unbekannteCodes.isEmpty());
    QCOMPARE(logged.count(QStringLiteral("unbekanntem Code")), int(unknown.size()));

    // Completed by the clerk, the day is evaluated by the next run.
    if (result == int(DayResult::MissingTime) || result == int(DayResult::MissingDate)) {
        // The clerk's completion: a missing sign-in time becomes 07:00, a missing sign-off time
        // 16:00, and a missing date the Tuesday.
        for (const auto &[code, time] : {std::pair{int(Anmeldung), QTime(7, 0)}, {int(Abmeldung), QTime(16, 0)}})
            Db::run(db, QStringLiteral("UPDATE ZeitenScan SET Uhrzeit = ? WHERE Uhrzeit IS NULL AND Funktion = ?"),
                    {Db::timeValue(time), code});
        Db::run(db, QStringLiteral("UPDATE ZeitenScan SET Datum = ? WHERE Datum IS NULL"), {Db::dateValue(tue)});
        const QList<DayOutcome> done = evaluateDays(db, daysToEvaluate(db, Clock::today()));
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().result, DayResult::Evaluated);
        // 07:00 to 16:00 with lunch on a Tuesday gives 480 net.
        QCOMPARE(dayRecord(db, 7, tue).value(QStringLiteral("adnetto")).toDouble(), 480.0);
    }
}

// Two threads evaluate the same day at once on separate connections; the database must end up
// exactly as after one evaluation.
void TestZeiterfassung::concurrentEvaluation() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    const QDate tue = addTuesday(db);
    const bool pg = Db::isPostgres(db);
    // The SQLite file comes from the registered connection, so each thread can open the same file
    // under its own name.
    const QString path = QSqlDatabase::database(db.connectionName(), false).databaseName();
    const Db::PgParams params = pg ? VelmoTest::pgParams(db.databaseName()) : Db::PgParams();
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    // Each thread opens its own named connection, since a Qt SQL connection may only be used from
    // the thread that created it.
    const auto work = [&](int n) {
        const QString name = QStringLiteral("eval%1").arg(n);
        {
            try {
                const QSqlDatabase c = pg ? Db::openPostgres(params, name) : Db::openSqlite(path, name);
                ++ready;
                // Spins until both threads hold a connection, so the two evaluations overlap.
                while (ready < 2)
                    std::this_thread::yield();
                // Either a NotComplete result or a database error counts as a failure.
                if (evaluateDay(c, 7, tue) == DayResult::NotComplete)
                    ++failures;
            } catch (const Db::Error &) {
                ++failures;
            }
        }
        // Closed by name only after the block has ended c's lifetime, so no handle to the
        // connection remains.
        Db::closeConnection(name);
    };
    std::thread a(work, 1), b(work, 2);
    a.join();
    b.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Einzelzeit")), 1);
    // Three steps as in scanEvaluation; none is duplicated.
    QCOMPARE(prozessRows(db).size(), 3);
    // 3 typed scans plus 4 automatic breaks: the breaks were added once, not once per thread.
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("ZeitenScan")), 7);
}

// Each row gives today, entry, leaving, staff group, hourly wage and base salary, then the five
// expected results.
void TestZeiterfassung::serviceFactors_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("entry");
    QTest::addColumn<QDate>("leaving");
    QTest::addColumn<int>("kreis");
    QTest::addColumn<double>("lohn");
    QTest::addColumn<double>("grund");
    // Betriebszugehörigkeit, UrlaubsanspruchTage, FaktorUG, Monatsgrundentgelt, Weihnachtsgeld
    QTest::addColumn<QList<double>>("want");
    const QDate today = d("10.06.2026");
    // Entry 01.03.2020 with today 10.06.2026 counts 75; factor 0.5 halves the 3000 base into a
    // Christmas bonus of 1500.
    QTest::newRow("long service") << today << d("01.03.2020") << QDate() << 1 << 0.0 << 3000.0
                                  << QList<double>{75, 30, 0.5, 3000, 1500};
    // With no base salary, the monthly base is taken from the hourly wage of 15, giving 2544.75.
    QTest::newRow("entry day 15") << today << d("15.01.2026") << QDate() << 1 << 15.0 << 0.0
                                  << QList<double>{4, 25, 0.25, 2544.75, 2544.75 * 0.3};
    // Entry on the 25th instead of the 15th gives 23 vacation days instead of 25 and a bonus
    // factor of 0.25 instead of 0.3.
    QTest::newRow("entry day 25") << today << d("25.01.2026") << QDate() << 1 << 15.0 << 0.0
                                  << QList<double>{4, 23, 0.25, 2544.75, 2544.75 * 0.25};
    // Entry on today's date counts 1 and gets factor 0.25: 500 from 2000.
    QTest::newRow("entry today") << today << today << QDate() << 1 << 0.0 << 2000.0
                                 << QList<double>{1, 15, 0.25, 2000, 500};
    QTest::newRow("into next year") << d("01.03.2026") << d("01.12.2025") << QDate() << 1 << 0.0 << 2000.0
                                    << QList<double>{2, 27, 0.3, 2000, 600};
    // A leaving date before today gives 6 vacation days and no Christmas bonus.
    QTest::newRow("leaving date") << today << d("01.03.2026") << d("05.06.2026") << 1 << 0.0 << 2000.0
                                  << QList<double>{3, 6, 0.25, 2000, 0};
    // Staff group 2 receives the full base of 2000 as bonus, although the factor is 0.25.
    QTest::newRow("staff group 2") << today << today << QDate() << 2 << 0.0 << 2000.0
                                   << QList<double>{1, 15, 0.25, 2000, 2000};
    QTest::newRow("entry after end") << today << d("10.06.2027") << QDate() << 1 << 0.0 << 2000.0
                                     << QList<double>{11, 12, 0.25, 2000, 500};
    // A later entry never gets more than an earlier one.
    QTest::newRow("entry 01.12.2024") << d("01.01.2026") << d("01.12.2024") << QDate() << 1 << 0.0 << 2000.0
                                      << QList<double>{13, 27, 0.3, 2000, 600};
    // Entering four days later counts 12 instead of 13, with the same vacation and factor.
    QTest::newRow("entry 05.12.2024") << d("01.01.2026") << d("05.12.2024") << QDate() << 1 << 0.0 << 2000.0
                                      << QList<double>{12, 27, 0.3, 2000, 600};
}

void TestZeiterfassung::serviceFactors() {
    QFETCH(QDate, today);
    QFETCH(QDate, entry);
    QFETCH(QDate, leaving);
    QFETCH(int, kreis);
    QFETCH(double, lohn);
    QFETCH(double, grund);
    QFETCH(QList<double>, want);
    // The aggregate's order is entry, leaving, staff group, wage, base.
    const ServiceFactors f = TimeRecording::serviceFactors({entry, leaving, kreis, lohn, grund}, today);
    QCOMPARE(double(f.betriebszugehoerigkeit), want.at(0));
    QCOMPARE(f.urlaubsanspruchTage, want.at(1));
    QCOMPARE(f.faktorUG, want.at(2));
    QCOMPARE(f.monatsgrundentgelt, want.at(3));
    QCOMPARE(f.weihnachtsgeld, want.at(4));
}

void TestZeiterfassung::recalcWalk() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addEmployee(db, 1, d("01.03.2020"));
    addEmployee(db, 2, d("01.03.2020"));
    addEmployee(db, 3); // no entry date
    addEmployee(db, 4, d("01.03.2020"));
    // Hourly wage 15 for all four employees, which the walk copies into Stundensatz.
    Db::run(db, QStringLiteral("UPDATE Personal SET Stundenlohn = 15"));
    int written = 0;
    // Employee 3 lacks an entry date, so the walk returns that message. written is 2 and employee
    // 4 keeps NULL, so only employees 1 and 2 were written.
    QCOMPARE(recalcAllEmployees(db, d("10.06.2026"), &written), QString::fromUtf8(kEintrittFehlt));
    QCOMPARE(written, 2);
    const auto value = [&](int nr, const QString &col) {
        return Db::scalar(db, QStringLiteral("SELECT ") + Db::sqlName(col) + QStringLiteral(" FROM Personal WHERE Personalnummer = ?"),
                          {nr});
    };
    QCOMPARE(value(1, QStringLiteral("UrlaubsanspruchTage")).toDouble(), 30.0);
    QCOMPARE(value(2, QStringLiteral("Stundensatz")).toDouble(), 15.0);
    QCOMPARE(value(2, QString::fromUtf8("Betriebszugehörigkeit")).toDouble(), 75.0);
    QVERIFY(value(4, QStringLiteral("UrlaubsanspruchTage")).isNull());
    // The walk leaves Protokoll as it was.
    QCOMPARE(value(1, QStringLiteral("Protokoll")).toString(), QStringLiteral("alt"));
    // Complete the employee: the walk runs through and writes only what changed.
    Db::run(db, QStringLiteral("UPDATE Personal SET Eintrittsdatum = ? WHERE Personalnummer = 3"),
            {Db::dateValue(d("01.03.2020"))});
    // Now employees 3 and 4 are written; 1 and 2 already hold their values and are skipped.
    QCOMPARE(recalcAllEmployees(db, d("10.06.2026"), &written), QString());
    QCOMPARE(written, 2);
    // A third run finds nothing changed and writes nothing.
    QCOMPARE(recalcAllEmployees(db, d("10.06.2026"), &written), QString());
    QCOMPARE(written, 0);
}

// QTEST_GUILESS_MAIN builds main() without a GUI application, and the moc include supplies the
// Q_OBJECT code for the class above.
QTEST_GUILESS_MAIN(TestZeiterfassung)
#include "test_zeiterfassung.moc"
