/*
 * Checks the absence rules: day counts (days, working days, Fridays) against a day-by-day walk,
 * booking an absence with its holiday-account movement, planner moves, bulk and entitlement rows,
 * year choices, the remaining-holiday summary and the overtime sign and account. Database cases
 * run once per engine on a fresh TestDatabase with the full schema, with employees and holidays
 * inserted by plain SQL. Every call that stamps a log line or a default date gets the fixed kNow,
 * so log text is compared exactly. The last case runs two threads on separate connections to show
 * concurrent saves are refused, not lost.
 */
#include "absence/absence_dataset.h"
#include "absence/absencerules.h"
#include "absence/daycount.h"
#include "absence/fehlzeitenstore.h"
#include "absence/ueberstunden.h"
#include "base/clock.h"
#include "data/db.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QRandomGenerator>
#include <QtTest>
#include <barrier>
#include <cmath>
#include <thread>

using namespace Absence;

namespace {
// An empty or malformed string gives an invalid QDate.
QDate d(const char *s) {
    return QDate::fromString(QLatin1String(s), QStringLiteral("dd.MM.yyyy"));
}
// Reads three forms. Empty text gives an invalid QDateTime, standing for a missing date. Text
// longer than ten characters is read with hour and minute, as "dd.MM.yyyy HH:mm" is 16 characters
// long. A plain date becomes its midnight.
QDateTime dt(const char *s) {
    const QString t = QLatin1String(s);
    if (t.isEmpty())
        return {};
    if (t.size() > 10)
        return QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy HH:mm"));
    return QDateTime(d(s), QTime(0, 0));
}
QList<QDate> dates(const QStringList &list) {
    QList<QDate> out;
    for (const QString &s : list)
        out.append(QDate::fromString(s, QStringLiteral("dd.MM.yyyy")));
    return out;
}
// Every stamp and default date in these cases comes from this one moment, so expected log lines
// show its date and time.
const QDateTime kNow(QDate(2024, 3, 7), QTime(14, 5, 9));

// The day walk as written out day by day, to check the closed form against.
DayCount walk(const QDate &from, const QDate &to, const QList<QDate> &holidays) {
    DayCount c;
    for (QDate x = from; x <= to; x = x.addDays(1)) {
        ++c.tage;
        const int w = x.dayOfWeek();
        const bool hol = holidays.contains(x);
        if (w <= 5 && !hol)
            ++c.werktage;
        if (w == 5 && !hol)
            ++c.freitage;
    }
    return c;
}

// The employee all single-employee cases use. The fields are personalnummer, nachname, vorname and
// farbe in that order, as newRowDefaultsAndLog confirms.
Mitarbeiter anna() {
    return {7, QStringLiteral("Berger"), QStringLiteral("Anna"), 65280};
}

// Inserts straight into Personal with only the columns the rules read; aktiv defaults to true.
void addEmployee(const QSqlDatabase &db, const Mitarbeiter &m, double anspruch, bool aktiv = true) {
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe, aktiv, "
                           "UrlaubsanspruchTage) VALUES (?, ?, ?, ?, ?, ?)"),
            {m.personalnummer, m.nachname, m.vorname, m.farbe, aktiv, anspruch});
}
// counted is stored as beruecksichtigen. The paired counted / not counted booking rows show that
// only counted holidays lower the working days.
void addHoliday(const QSqlDatabase &db, const QDate &day, bool counted) {
    Db::run(
        db,
        QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen) VALUES (?, ?, ?)"),
        {Db::dateValue(day), QStringLiteral("Feiertag"), counted});
}
} // namespace

class TestAbsenceRules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void twoWorkstationsOneAbsence_data() { VelmoTest::addEngineRows(); }
    void twoWorkstationsOneAbsence();
    void dayCount_data();
    void dayCount();
    void dayCountMatchesWalk();
    void booking_data();
    void booking();
    void storedRowKeepsOwnDeduction_data() { VelmoTest::addEngineRows(); }
    void storedRowKeepsOwnDeduction();
    void newRowDefaultsAndLog_data() { VelmoTest::addEngineRows(); }
    void newRowDefaultsAndLog();
    void typeChoice();
    void plannerMove_data() { VelmoTest::addEngineRows(); }
    void plannerMove();
    void multiAndEntitlementRows();
    void years();
    void resturlaubSummary_data() { VelmoTest::addEngineRows(); }
    void resturlaubSummary();
    void overtimeSign_data();
    void overtimeSign();
    void overtimeAccount_data() { VelmoTest::addEngineRows(); }
    void overtimeAccount();
};

void TestAbsenceRules::dayCount_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("holidays");
    QTest::addColumn<int>("tage");
    QTest::addColumn<int>("werktage");
    QTest::addColumn<int>("freitage");
    QTest::newRow("Mo-Fr") << d("04.03.2024") << d("08.03.2024") << QStringList() << 5 << 5 << 1;
    // Friday to Monday: 4 days, but only Friday and Monday are working days, and Friday counts
    // once.
    QTest::newRow("Fr-Mo") << d("01.03.2024") << d("04.03.2024") << QStringList() << 4 << 2 << 1;
    // A counted weekday holiday removes one working day from a Monday-to-Friday week: 5 days, 4
    // working days, and the Friday still counts.
    QTest::newRow("1 May counted") << d("29.04.2024") << d("03.05.2024") << QStringList{"01.05.2024"} << 5
                                   << 4 << 1;
    QTest::newRow("1 May not counted") << d("29.04.2024") << d("03.05.2024") << QStringList() << 5 << 5 << 1;
    // A Saturday holiday removes nothing: 7 days with 5 working days.
    QTest::newRow("holiday on Saturday")
        << d("29.04.2024") << d("05.05.2024") << QStringList{"04.05.2024"} << 7 << 5 << 1;
    QTest::newRow("Sunday alone") << d("03.03.2024") << d("03.03.2024") << QStringList() << 1 << 0 << 0;
    // Twelve days across the year end hold 10 weekdays; three of them are holidays, leaving 7
    // working days and 2 Fridays.
    QTest::newRow("turn of the year")
        << d("23.12.2024") << d("03.01.2025") << QStringList{"25.12.2024", "26.12.2024", "01.01.2025"} << 12
        << 7 << 2;
    // This leap year starts on a Monday, so 366 days are 52 weeks plus Monday and Tuesday: 52*5+2
    // = 262 working days and 52 Fridays.
    QTest::newRow("year 2024") << d("01.01.2024") << d("31.12.2024") << QStringList() << 366 << 262 << 52;
    // This year starts on a Sunday, so 365 days are 52 weeks plus one Sunday: 260 working days.
    QTest::newRow("year 2023") << d("01.01.2023") << d("31.12.2023") << QStringList() << 365 << 260 << 52;
    // A century year not divisible by 400 has no leap day, so the span is Saturday, Sunday and
    // Monday: 3 days with 1 working day.
    QTest::newRow("2100 is no leap year")
        << d("27.02.2100") << d("01.03.2100") << QStringList() << 3 << 1 << 0;
    QTest::newRow("across both clock changes")
        << d("15.01.2024") << d("15.03.2024") << QStringList() << 61 << 45 << 9;
    QTest::newRow("March to November 2024")
        << d("30.03.2024") << d("28.10.2024") << QStringList() << 213 << 151 << 30;
    QTest::newRow("Friday holiday alone")
        << d("29.03.2024") << d("29.03.2024") << QStringList{"29.03.2024"} << 1 << 0 << 0;
    // End before start and a missing end both give zero counts, not negative numbers.
    QTest::newRow("end before start") << d("05.03.2024") << d("04.03.2024") << QStringList() << 0 << 0 << 0;
    QTest::newRow("missing end") << d("05.03.2024") << QDate() << QStringList() << 0 << 0 << 0;
}

void TestAbsenceRules::dayCount() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, holidays);
    QFETCH(int, tage);
    QFETCH(int, werktage);
    QFETCH(int, freitage);
    const DayCount c = countDays(from, to, HolidayList(dates(holidays)));
    QCOMPARE(c.tage, tage);
    QCOMPARE(c.werktage, werktage);
    QCOMPARE(c.freitage, freitage);
}

// Property check with a fixed seed, so a failure repeats. 120 random holidays spread over about
// eight years and 400 random spans of up to 400 days each must give countDays equal to the walk.
void TestAbsenceRules::dayCountMatchesWalk() {
    QRandomGenerator rng(4711);
    QList<QDate> hol;
    for (int i = 0; i < 120; ++i)
        hol.append(QDate(2000, 1, 1).addDays(rng.bounded(3000)));
    const HolidayList list(hol);
    for (int i = 0; i < 400; ++i) {
        const QDate from = QDate(1999, 6, 1).addDays(rng.bounded(3300));
        const QDate to = from.addDays(rng.bounded(400));
        QCOMPARE(countDays(from, to, list), walk(from, to, hol));
    }
}

void TestAbsenceRules::booking_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("von");
    QTest::addColumn<QString>("bis");
    QTest::addColumn<QString>("fehlart");
    QTest::addColumn<bool>("urlaub");
    QTest::addColumn<QStringList>("counted");
    QTest::addColumn<QStringList>("uncounted");
    QTest::addColumn<QString>("message");
    // expected: Tage, Werktage, enthFreitage, Urlaubstage, AbzugUrlaubTage
    QTest::addColumn<QList<double>>("expected");
    // monatJahr is the first of the month the absence starts in, so a span from December into
    // January keys December.
    QTest::addColumn<QDate>("monatJahr");
    // storedBis is the end as stored. The "times cut" row shows times dropped to midnight: Friday
    // 18:00 to Sunday 08:00 counts 3 days, 1 working day and 1 Friday.
    QTest::addColumn<QDateTime>("storedBis");
    // For a vacation type both account columns are the negated working days, so 5 working days
    // give -5. Krank gives 0. An entitlement row gives +30, the employee's entitlement, and
    // shrinks to one day.
    const QString u = QStringLiteral("Urlaub");
    const QString e = einbuchungUrlaubstage();
    const QStringList none;
    for (const QString &engine : VelmoTest::engines()) {
        // Row names carry the engine, so each case appears once per engine.
        auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(engine + QStringLiteral(": ") + QLatin1String(name)));
        };
        *row("Mo-Fr") << engine << "04.03.2024"
                      << "08.03.2024" << u << true << none << none << QString()
                      << QList<double>{5, 5, 1, -5, -5} << d("01.03.2024") << dt("08.03.2024");
        *row("Fr-Mo") << engine << "01.03.2024"
                      << "04.03.2024" << u << true << none << none << QString()
                      << QList<double>{4, 2, 1, -2, -2} << d("01.03.2024") << dt("04.03.2024");
        *row("1 May counted") << engine << "29.04.2024"
                              << "03.05.2024" << u << true << QStringList{"01.05.2024"} << none << QString()
                              << QList<double>{5, 4, 1, -4, -4} << d("01.04.2024") << dt("03.05.2024");
        *row("1 May not counted") << engine << "29.04.2024"
                                  << "03.05.2024" << u << true << none << QStringList{"01.05.2024"}
                                  << QString() << QList<double>{5, 5, 1, -5, -5} << d("01.04.2024")
                                  << dt("03.05.2024");
        *row("holiday on Saturday") << engine << "29.04.2024"
                                    << "05.05.2024" << u << true << QStringList{"04.05.2024"} << none
                                    << QString() << QList<double>{7, 5, 1, -5, -5} << d("01.04.2024")
                                    << dt("05.05.2024");
        *row("Sunday alone") << engine << "03.03.2024"
                             << "03.03.2024" << u << true << none << none << QString()
                             << QList<double>{1, 0, 0, 0, 0} << d("01.03.2024") << dt("03.03.2024");
        *row("turn of the year") << engine << "23.12.2024"
                                 << "03.01.2025" << u << true
                                 << QStringList{"25.12.2024", "26.12.2024", "01.01.2025"} << none << QString()
                                 << QList<double>{12, 7, 2, -7, -7} << d("01.12.2024") << dt("03.01.2025");
        *row("year 2024") << engine << "01.01.2024"
                          << "31.12.2024" << u << true << none << none << QString()
                          << QList<double>{366, 262, 52, -262, -262} << d("01.01.2024") << dt("31.12.2024");
        *row("2100") << engine << "27.02.2100"
                     << "01.03.2100" << u << true << none << none << QString()
                     << QList<double>{3, 1, 0, -1, -1} << d("01.02.2100") << dt("01.03.2100");
        *row("clock changes") << engine << "15.01.2024"
                              << "15.03.2024" << u << true << none << none << QString()
                              << QList<double>{61, 45, 9, -45, -45} << d("01.01.2024") << dt("15.03.2024");
        *row("Friday holiday") << engine << "29.03.2024"
                               << "29.03.2024" << u << true << QStringList{"29.03.2024"} << none << QString()
                               << QList<double>{1, 0, 0, 0, 0} << d("01.03.2024") << dt("29.03.2024");
        *row("sick leave") << engine << "04.03.2024"
                           << "08.03.2024" << QStringLiteral("Krank") << false << none << none << QString()
                           << QList<double>{5, 5, 1, 0, 0} << d("01.03.2024") << dt("08.03.2024");
        *row("times cut") << engine << "01.03.2024 18:00"
                          << "03.03.2024 08:00" << u << true << none << none << QString()
                          << QList<double>{3, 1, 1, -1, -1} << d("01.03.2024") << dt("03.03.2024");
        *row("equal days") << engine << "05.03.2024"
                           << "05.03.2024" << u << true << none << none << QString()
                           << QList<double>{1, 1, 0, -1, -1} << d("01.03.2024") << dt("05.03.2024");
        *row("reversed") << engine << "05.03.2024"
                         << "04.03.2024" << u << true << none << none << msgEndeVorBeginn() << QList<double>()
                         << QDate() << QDateTime();
        *row("no start") << engine << ""
                         << "04.03.2024" << u << true << none << none << msgDatumvonFehlt() << QList<double>()
                         << QDate() << QDateTime();
        *row("no end") << engine << "04.03.2024"
                       << "" << u << true << none << none << msgDatumbisFehlt() << QList<double>() << QDate()
                       << QDateTime();
        *row("entitlement") << engine << "01.01.2025"
                            << "31.01.2025" << e << false << none << none << QString()
                            << QList<double>{0, 0, 0, 30, 30} << d("01.01.2025") << dt("01.01.2025");
        *row("entitlement counting") << engine << "01.01.2025"
                                     << "31.01.2025" << e << true << none << none << QString()
                                     << QList<double>{0, 0, 0, 30, 30} << d("01.01.2025") << dt("01.01.2025");
    }
}

void TestAbsenceRules::booking() {
    QFETCH(QString, engine);
    QFETCH(QString, von);
    QFETCH(QString, bis);
    QFETCH(QString, fehlart);
    QFETCH(bool, urlaub);
    QFETCH(QStringList, counted);
    QFETCH(QStringList, uncounted);
    QFETCH(QString, message);
    QFETCH(QList<double>, expected);
    QFETCH(QDate, monatJahr);
    QFETCH(QDateTime, storedBis);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // The entitlement of 30 is the value the entitlement rows expect in both account columns.
    addEmployee(db, anna(), 30);
    for (const QDate &h : dates(counted))
        addHoliday(db, h, true);
    for (const QDate &h : dates(uncounted))
        addHoliday(db, h, false);

    // Starts from a new row for the employee, then sets dates and type as the form would.
    Fehlzeit row = newFehlzeit(anna(), kNow, QStringLiteral("anna"));
    row.datumvon = dt(von.toLatin1().constData());
    row.datumbis = dt(bis.toLatin1().constData());
    // applyTypeChoice copies the type's name and its vacation flag into the row, and its third
    // field becomes farbe, as typeChoice shows.
    applyTypeChoice(row, {fehlart, urlaub, 255, 0});
    const QString msg = saveFehlzeit(db, row, kNow, QStringLiteral("anna"));
    QCOMPARE(msg, message);
    // A refused save must leave the row new, insert nothing and leave the counts at 0.
    if (!message.isEmpty()) {
        QVERIFY(row.isNew());
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Fehlzeiten")).toInt(), 0);
        QCOMPARE(row.tage, 0.0);
        return;
    }
    const std::optional<Fehlzeit> s = loadFehlzeit(db, row.id);
    QVERIFY(s);
    const QList<double> got{s->tage, s->werktage, s->enthFreitage, s->urlaubstage, s->abzugUrlaubTage};
    QCOMPARE(got, expected);
    // std::signbit catches -0.0, which equals 0 and would pass the QCOMPARE above; negating zero
    // working days gives -0 unless the rules avoid it.
    for (double v : got)
        QVERIFY2(!std::signbit(v) || v != 0, "a count of zero is stored as 0, not -0");
    QCOMPARE(s->monatJahr, monatJahr);
    // The start is always cut to midnight; the end is checked against storedBis.
    QCOMPARE(s->datumvon.time(), QTime(0, 0));
    QCOMPARE(s->datumbis, storedBis);
    // Entitlement rows count against the account even when the chosen type said no account
    // counting.
    if (fehlart == einbuchungUrlaubstage())
        QVERIFY(s->urlaubsberechnung);
}

void TestAbsenceRules::storedRowKeepsOwnDeduction() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    addEmployee(db, anna(), 30);
    const QString user = QStringLiteral("anna");
    Fehlzeit row = newFehlzeit(anna(), kNow, user);
    row.datumvon = dt("04.03.2024");
    row.datumbis = dt("08.03.2024");
    applyTypeChoice(row, {QStringLiteral("Urlaub"), true, 255, 0});
    QVERIFY(saveFehlzeit(db, row, kNow, user).isEmpty());
    QCOMPARE(row.abzugUrlaubTage, -5.0);

    // A hand-set deduction that differs from the computed -5 survives saves that change neither
    // dates nor type, while urlaubstage keeps the computed -5.
    row.abzugUrlaubTage = -3;
    QVERIFY(saveFehlzeit(db, row, kNow, user).isEmpty());
    row.bemerkung = QStringLiteral("halber Tag zurück");
    QVERIFY(saveFehlzeit(db, row, kNow, user).isEmpty());
    Fehlzeit s = *loadFehlzeit(db, row.id);
    QCOMPARE(s.abzugUrlaubTage, -3.0);
    QCOMPARE(s.urlaubstage, -5.0);

    // Changing the end recomputes the deduction from the working days: four days give -4,
    // replacing the hand value.
    s.datumbis = dt("07.03.2024");
    QVERIFY(saveFehlzeit(db, s, kNow, user).isEmpty());
    QCOMPARE(loadFehlzeit(db, row.id)->abzugUrlaubTage, -4.0);

    // Switching to a type without account counting sets both columns to 0, whatever deduction was
    // set.
    s.abzugUrlaubTage = -2;
    applyTypeChoice(s, {QStringLiteral("Krank"), false, 255, 0});
    QVERIFY(saveFehlzeit(db, s, kNow, user).isEmpty());
    const Fehlzeit k = *loadFehlzeit(db, row.id);
    QCOMPARE(k.urlaubstage, 0.0);
    QCOMPARE(k.abzugUrlaubTage, 0.0);

    // A refused save leaves the stored row alone.
    s.datumbis = dt("01.03.2024");
    // The end before the start is refused, and the stored end from the last good save stays.
    QCOMPARE(saveFehlzeit(db, s, kNow, user), msgEndeVorBeginn());
    QCOMPARE(loadFehlzeit(db, row.id)->datumbis, dt("07.03.2024"));
}

void TestAbsenceRules::newRowDefaultsAndLog() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    const Fehlzeit r = newFehlzeit(anna(), kNow, QStringLiteral("anna"));
    QCOMPARE(r.personalnummer, 7);
    QCOMPARE(r.nachname, QStringLiteral("Berger"));
    QCOMPARE(r.vorname, QStringLiteral("Anna"));
    QCOMPARE(r.farbeMA, 65280);
    // The default start is kNow's day at midnight, and the end stays open.
    QCOMPARE(r.datumvon, QDateTime(QDate(2024, 3, 7), QTime(0, 0)));
    QVERIFY(!r.datumbis.isValid());
    QVERIFY(r.fehlart.isEmpty() && r.status.isEmpty() && r.bemerkung.isEmpty());
    // The deduction year is kNow's year.
    QCOMPARE(r.abzugUrlaubJahr, 2024);
    QVERIFY(!r.urlaubsberechnung && !r.urlaubGeplant && !r.urlaubGenommen && !r.urlaubszuschlag);
    QCOMPARE(r.farbe, 0);
    QCOMPARE(r.shape, 0);
    // The first log line holds kNow as dd.MM.yyyy HH:mm:ss, then NEU and the user, ending in CRLF.
    QCOMPARE(r.protokoll, QStringLiteral("07.03.2024 14:05:09 NEU: anna\r\n"));

    Fehlzeit s = r;
    s.datumbis = s.datumvon;
    const QDateTime later(QDate(2024, 3, 8), QTime(9, 0, 0));
    // Without a type the row is not booked.
    QCOMPARE(saveFehlzeit(db, s, later, QStringLiteral("bert")), msgFehlartFehlt());
    // The refused row stays new.
    QVERIFY(s.isNew());
    s.fehlart = QStringLiteral("Krank");
    QVERIFY(saveFehlzeit(db, s, later, QStringLiteral("bert")).isEmpty());
    // Saving later as another user appends one line with that moment and user, without NEU; the
    // first line stays.
    QCOMPARE(loadFehlzeit(db, s.id)->protokoll,
             QStringLiteral("07.03.2024 14:05:09 NEU: anna\r\n08.03.2024 09:00:00 bert\r\n"));
}

void TestAbsenceRules::typeChoice() {
    const QList<FehlartInfo> types{{QStringLiteral("Urlaub"), true, 255, 0},
                                   {QStringLiteral("Krank"), false, 65535, 0},
                                   {einbuchungUrlaubstage(), false, 0, 0}};
    // The lookup ignores case but not trailing blanks: lower case finds index 0, and a trailing
    // blank finds nothing (-1).
    QCOMPARE(findFehlart(types, QStringLiteral("Krank")), 1);
    QCOMPARE(findFehlart(types, QStringLiteral("urlaub")), 0);
    QCOMPARE(findFehlart(types, QStringLiteral("Urlaub ")), -1);
    Fehlzeit r;
    applyTypeChoice(r, types.at(findFehlart(types, QStringLiteral("urlaub"))));
    QCOMPARE(r.fehlart, QStringLiteral("Urlaub")); // the list's spelling is stored
    QVERIFY(r.urlaubsberechnung);
    QCOMPARE(r.farbe, 255);
    // Only the exact spelling books the entitlement.
    Fehlzeit lower = newFehlzeit(anna(), kNow, QString());
    lower.datumbis = lower.datumvon.addDays(3);
    lower.fehlart = QStringLiteral("einbuchung urlaubstage");
    // fullRule applies the booking rule without a database. With the lower-case name the row is an
    // ordinary absence without account counting: 4 days, urlaubstage 0.
    QVERIFY(fullRule(lower, std::nullopt, HolidayList(), 30, kNow, QString()).isEmpty());
    QCOMPARE(lower.urlaubstage, 0.0);
    QCOMPARE(lower.tage, 4.0);
}

void TestAbsenceRules::plannerMove() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    addEmployee(db, anna(), 30);
    const Mitarbeiter max{12, QStringLiteral("Muster"), QStringLiteral("Max"), 255};
    addEmployee(db, max, 28);
    Fehlzeit row = newFehlzeit(anna(), kNow, QString());
    row.datumvon = dt("04.03.2024");
    row.datumbis = dt("08.03.2024");
    applyTypeChoice(row, {QStringLiteral("Urlaub"), true, 255, 0});
    QVERIFY(saveFehlzeit(db, row, kNow, QString()).isEmpty());

    // The full rule follows the move: counts, Fridays, account movement, month key.
    QVERIFY(savePlannerMove(db, row, 7, d("06.03.2024"), d("12.03.2024"), kNow, QString()).isEmpty());
    Fehlzeit s = *loadFehlzeit(db, row.id);
    QCOMPARE(s.tage, 7.0);
    QCOMPARE(s.werktage, 5.0);
    QCOMPARE(s.enthFreitage, 1.0);
    QCOMPARE(s.urlaubstage, -5.0);
    QCOMPARE(s.abzugUrlaubTage, -5.0);
    QCOMPARE(s.monatJahr, d("01.03.2024"));
    // A move across a month end keys the start's month; its four working days give -4.
    QVERIFY(savePlannerMove(db, row, 7, d("28.03.2024"), d("02.04.2024"), kNow, QString()).isEmpty());
    s = *loadFehlzeit(db, row.id);
    QCOMPARE(s.monatJahr, d("01.03.2024"));
    QCOMPARE(s.abzugUrlaubTage, -4.0);
    QVERIFY(savePlannerMove(db, row, 7, d("01.04.2024"), d("05.04.2024"), kNow, QString()).isEmpty());
    QCOMPARE(loadFehlzeit(db, row.id)->monatJahr, d("01.04.2024"));

    // Dropped on another employee's row: his absence, with his names and colour.
    QVERIFY(savePlannerMove(db, row, 12, d("01.04.2024"), d("05.04.2024"), kNow, QString()).isEmpty());
    s = *loadFehlzeit(db, row.id);
    QCOMPARE(s.personalnummer, 12);
    QCOMPARE(s.nachname, QStringLiteral("Muster"));
    QCOMPARE(s.vorname, QStringLiteral("Max"));
    QCOMPARE(s.farbeMA, 255);
    QCOMPARE(s.abzugUrlaubTage, -5.0);

    // A refused move stores nothing.
    QCOMPARE(savePlannerMove(db, row, 12, d("05.04.2024"), d("01.04.2024"), kNow, QString()), msgEndeVorBeginn());
    // The refused move leaves the stored start untouched.
    QCOMPARE(loadFehlzeit(db, row.id)->datumvon, dt("01.04.2024"));
    // An employee number without a Personal row is refused with some message, and the row stays
    // with employee 12.
    QVERIFY(!savePlannerMove(db, row, 99, d("08.04.2024"), d("09.04.2024"), kNow, QString()).isEmpty());
    QCOMPARE(loadFehlzeit(db, row.id)->personalnummer, 12);

    // Another workstation changed the row since the planner read it: refused, not overwritten.
    Fehlzeit stale = *loadFehlzeit(db, row.id);
    Fehlzeit other = stale;
    other.datumvon = dt("08.04.2024");
    other.datumbis = dt("09.04.2024");
    // This save changes the stored row after stale was read.
    QVERIFY(saveFehlzeit(db, other, kNow, QString()).isEmpty());
    QCOMPARE(savePlannerMove(db, stale, 12, d("15.04.2024"), d("16.04.2024"), kNow, QString()),
             Db::changedElsewhereMessage());
    QCOMPARE(stale.datumvon, dt("08.04.2024")); // the planner shows the stored row again
    s = *loadFehlzeit(db, row.id);
    QCOMPARE(s.datumvon, dt("08.04.2024"));
    // The stored row is the other workstation's: two working days, so -2.
    QCOMPARE(s.abzugUrlaubTage, -2.0);

    // A row whose counts were left empty (older versions) moves like any other.
    Db::run(db,
            QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Datumvon, Datumbis, Fehlart, Urlaubsberechnung) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {7, Db::dateTimeValue(dt("04.03.2024")), Db::dateTimeValue(dt("08.03.2024")), QStringLiteral("Urlaub"),
             true});
    // MAX(ID) finds the row just inserted, because the IDs are auto-numbered upward.
    const QVariant bare = Db::scalar(db, QStringLiteral("SELECT MAX(ID) FROM Fehlzeiten"));
    Fehlzeit old = *loadFehlzeit(db, bare);
    QVERIFY(savePlannerMove(db, old, 7, d("06.03.2024"), d("12.03.2024"), kNow, QString()).isEmpty());
    s = *loadFehlzeit(db, bare);
    QCOMPARE(s.enthFreitage, 1.0);
    // Counts and deduction come from the move, not from the empty stored columns.
    QCOMPARE(s.abzugUrlaubTage, -5.0);

    // An entitlement stays an entitlement: one day, the employee's days.
    Fehlzeit e = entitlementRow(anna(), 30, d("01.01.2024"));
    e.id = insertFehlzeit(db, e);
    e = *loadFehlzeit(db, e.id);
    // The move asks for three days, but the row keeps one day at the new start, and the deduction
    // stays the positive entitlement.
    QVERIFY(savePlannerMove(db, e, 7, d("03.01.2024"), d("05.01.2024"), kNow, QString()).isEmpty());
    s = *loadFehlzeit(db, e.id);
    QCOMPARE(s.datumbis, dt("03.01.2024"));
    QCOMPARE(s.urlaubstage, 30.0);
    QCOMPARE(s.abzugUrlaubTage, 30.0);
    QCOMPARE(s.fehlart, einbuchungUrlaubstage());
}

void TestAbsenceRules::multiAndEntitlementRows() {
    // multiCount returns the day counts and the account movement of a bulk booking: 5 working days
    // give -5.
    const MultiCount m = multiCount(d("04.03.2024"), d("08.03.2024"), true, HolidayList());
    QCOMPARE(m.days, (DayCount{5, 5, 1}));
    QCOMPARE(m.urlaubstage, -5.0);
    // multiDeduction reads the typed deduction. "0" falls back to the computed value, comma and
    // point both parse as decimals, a type without account counting gives 0, and text that is no
    // number gives nullopt.
    QCOMPARE(multiDeduction(QStringLiteral("0"), true, m.urlaubstage), -5.0);
    QCOMPARE(multiDeduction(QStringLiteral("-4,5"), true, m.urlaubstage), -4.5);
    QCOMPARE(multiDeduction(QStringLiteral("-4.5"), true, m.urlaubstage), -4.5);
    QCOMPARE(multiDeduction(QStringLiteral("-4,5"), false, m.urlaubstage), 0.0);
    QCOMPARE(multiDeduction(QStringLiteral("abc"), true, m.urlaubstage), std::nullopt);
    // A lone Sunday has no working days; its movement must be +0, not -0.
    QVERIFY(!std::signbit(multiCount(d("03.03.2024"), d("03.03.2024"), true, HolidayList()).urlaubstage));

    // A bulk booking whose typed deduction of -4.5 differs from the computed -5.
    MultiBooking b{d("04.03.2024"), d("08.03.2024"), {QStringLiteral("Urlaub"), true, 255, 0}, m, -4.5, 2024,
                   false,           QDate()};
    const Fehlzeit r = multiRow(anna(), b, kNow, QStringLiteral("anna"));
    // Bulk rows are stored as genehmigt, with the typed deduction but the computed urlaubstage.
    QCOMPARE(r.status, QStringLiteral("genehmigt"));
    QCOMPARE(r.abzugUrlaubTage, -4.5);
    QCOMPARE(r.urlaubstage, -5.0);
    QCOMPARE(r.enthFreitage, 1.0);
    QCOMPARE(r.monatJahr, d("01.03.2024"));
    // The first log line marks the bulk origin.
    QCOMPARE(r.protokoll, QStringLiteral("07.03.2024 14:05:09 NEU aus Multi: anna\r\n"));
    QVERIFY(!r.urlaubszuschlagDatum.isValid()); // stored as NULL, not 30.12.1899
    b.urlaubszuschlag = true;
    b.urlaubszuschlagDatum = d("28.06.2024");
    QCOMPARE(multiRow(anna(), b, kNow, QStringLiteral("anna")).urlaubszuschlagDatum, d("28.06.2024"));

    // Asked for mid-June, the entitlement row lands on the first of January of that year, one day
    // long. tage, urlaubstage and the deduction all equal the entitlement.
    const Fehlzeit e = entitlementRow(anna(), 30, d("15.06.2025"));
    QCOMPARE(e.datumvon, dt("01.01.2025"));
    QCOMPARE(e.datumbis, dt("01.01.2025"));
    QCOMPARE(e.tage, 30.0);
    QCOMPARE(e.urlaubstage, 30.0);
    QCOMPARE(e.abzugUrlaubTage, 30.0);
    QCOMPARE(e.abzugUrlaubJahr, 2025);
    QVERIFY(e.urlaubGeplant && e.urlaubsberechnung);
    QCOMPARE(e.fehlart, einbuchungUrlaubstage());
    // An entitlement row gets no log line.
    QVERIFY(e.protokoll.isEmpty());
    QCOMPARE(e.monatJahr, d("01.01.2025"));
}

void TestAbsenceRules::years() {
    // For 2024 the list starts at 2000 and ends at 2029.
    const QList<int> list = jahrAuswahl(2024);
    QCOMPARE(list.first(), 2000);
    QCOMPARE(list.last(), 2029);
    // parseJahr trims blanks. A decimal, two digits and empty text give nullopt.
    QCOMPARE(parseJahr(QStringLiteral(" 2031 ")), 2031);
    QCOMPARE(parseJahr(QStringLiteral("2024,5")), std::nullopt);
    QCOMPARE(parseJahr(QStringLiteral("24")), std::nullopt);
    QCOMPARE(parseJahr(QStringLiteral("")), std::nullopt);
    // yearViewYear uses the date's year, or the current year without a date, held within 1990 to
    // 2100 as the last two cases show.
    QCOMPARE(yearViewYear(std::nullopt, 2024), 2024);
    QCOMPARE(yearViewYear(d("02.02.2025"), 2024), 2025);
    QCOMPARE(yearViewYear(d("02.02.1985"), 2024), 1990);
    QCOMPARE(yearViewYear(d("02.02.2200"), 2024), 2100);
}

void TestAbsenceRules::resturlaubSummary() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // No rows gives an empty list, and the sum prints with a decimal comma as 0,00.
    QCOMPARE(resturlaub(db, 7).size(), 0);
    QCOMPARE(formatSumme(resturlaubSumme({})), QStringLiteral("0,00"));
    // Each call stores an entitlement row for that year and then overwrites its deduction, so the
    // rows stand for bookings of either sign.
    auto add = [&](int pnr, int jahr, double abzug) {
        Fehlzeit r = entitlementRow({pnr, {}, {}, 0}, 0, QDate(jahr, 5, 1));
        r.abzugUrlaubTage = abzug;
        insertFehlzeit(db, r);
    };
    add(7, 2023, 0);
    add(7, 2024, 30);
    add(7, 2024, -30);
    add(7, 2025, 30);
    add(7, 2025, -4.5);
    add(8, 2025, 1000);
    // Sums per year for employee 7 only. 2023, with a single zero row, does not appear, while
    // 2024, whose rows cancel to 0, does. 2025 gives 30 - 4.5 = 25.5, and employee 8's 1000 is
    // left out.
    const QList<ResturlaubZeile> rows = resturlaub(db, 7);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).jahr.toInt(), 2024);
    QCOMPARE(rows.at(0).resturlaub, 0.0);
    QCOMPARE(rows.at(1).jahr.toInt(), 2025);
    QCOMPARE(rows.at(1).resturlaub, 25.5);
    QCOMPARE(formatSumme(resturlaubSumme(rows)), QStringLiteral("25,50"));
    // Thousands get a point and decimals a comma, with two places.
    QCOMPARE(formatSumme(1234.5), QStringLiteral("1.234,50"));
}

void TestAbsenceRules::overtimeSign_data() {
    QTest::addColumn<double>("typed");
    QTest::addColumn<bool>("payout");
    QTest::addColumn<double>("stored");
    // A payout is stored negative whichever sign was typed; other rows keep their sign.
    QTest::newRow("payout typed positive") << 5.0 << true << -5.0;
    QTest::newRow("payout typed negative") << -5.0 << true << -5.0;
    QTest::newRow("credit") << 2.5 << false << 2.5;
    QTest::newRow("time off") << -3.0 << false << -3.0;
}

void TestAbsenceRules::overtimeSign() {
    QFETCH(double, typed);
    QFETCH(bool, payout);
    QFETCH(double, stored);
    Ueberstunde r = newUeberstunde(7, kNow, QStringLiteral("anna"));
    // A new overtime row defaults to one hour on kNow's day, not paid out.
    QCOMPARE(r.stunden, 1.0);
    QCOMPARE(r.datum, kNow.date());
    QVERIFY(!r.auszahlung);
    r.stunden = typed;
    r.auszahlung = payout;
    beforeSaveUeberstunde(r, kNow, QStringLiteral("bert"));
    QCOMPARE(r.stunden, stored);
    // The save appends one line for the saving user after the NEU line from creation.
    QCOMPARE(r.protokoll, QStringLiteral("07.03.2024 14:05:09 NEU: anna\r\n07.03.2024 14:05:09 bert\r\n"));
}

void TestAbsenceRules::overtimeAccount() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    addEmployee(db, anna(), 30);
    addEmployee(db, {8, QStringLiteral("Claus"), QStringLiteral("Carl"), 0}, 30);
    QCOMPARE(ueberstundenSumme(db, 7), 0.0);
    // The rows as the overtime page writes them: through the dataset and its hooks.
    int employee = 7;
    QString user = QStringLiteral("anna");
    Dataset ds(db, QStringLiteral("PersonalUeberstunden"));
    // The hooks read employee and user through references, so changing either variable later
    // affects the next posted row.
    installUeberstundenRules(ds, [&employee] { return employee; }, {[] { return kNow; }, [&user] { return user; }});
    openUeberstunden(ds, 7);
    const auto add = [&ds](double stunden, bool auszahlung) {
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(QStringLiteral("Stunden"), stunden));
        QVERIFY(ds.setValue(QStringLiteral("Auszahlung"), auszahlung));
        QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    };
    // 8 credit hours and a 5 hour payout for employee 7 sum to 8 - 5 = 3.
    add(8, false);
    const QVariant first = ds.value(QStringLiteral("ID"));
    add(5, true);
    QCOMPARE(ds.value(QStringLiteral("Stunden")).toDouble(), -5.0); // a payout is stored negative
    // The new row takes the hook's current employee, not the one the dataset was opened for.
    employee = 8;
    add(1, false);
    QCOMPARE(ds.value(QStringLiteral("Personalnummer")).toInt(), 8);
    QCOMPARE(ueberstundenSumme(db, 7), 3.0);
    QCOMPARE(ueberstundenSumme(db, 8), 1.0);
    const auto stored = [&db](const char *column, const QVariant &id) {
        return Db::scalar(db, QStringLiteral("SELECT %1 FROM PersonalUeberstunden WHERE ID = ?").arg(QLatin1String(column)),
                          {id});
    };
    // Changed again: stays -5 and gets one more log line.
    openUeberstunden(ds, 7);
    // Reopened for employee 7, the dataset holds only that employee's two rows.
    QCOMPARE(ds.rowCount(), 2);
    QVERIFY(ds.last());
    const QVariant payout = ds.value(QStringLiteral("ID"));
    // The payout row got its NEU line on append and one more line on its post, both for the first
    // user.
    QCOMPARE(stored("Protokoll", payout).toString(),
             QStringLiteral("07.03.2024 14:05:09 NEU: anna\r\n07.03.2024 14:05:09 anna\r\n"));
    // Later posts log under the new user.
    user = QStringLiteral("bert");
    // Stored again unchanged: no line.
    QVERIFY(ds.edit());
    QVERIFY(ds.setValue(QStringLiteral("Stunden"), -5.0));
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    // Two CRLF endings mean two lines, so the unchanged post added none.
    QCOMPARE(stored("Protokoll", payout).toString().count(QStringLiteral("\r\n")), 2);
    QVERIFY(ds.setValue(QStringLiteral("Bemerkung"), QStringLiteral("Juni")));
    QVERIFY2(ds.post(), qPrintable(ds.lastError()));
    QCOMPARE(stored("Stunden", payout).toDouble(), -5.0);
    // Changing the remark adds a third line, and the hours stay -5 without being negated twice.
    QCOMPARE(stored("Protokoll", payout).toString().count(QStringLiteral("\r\n")), 3);
    QVERIFY(ds.locate(QStringLiteral("ID"), first));
    QVERIFY(ds.remove());
    // Removing the 8 hour credit leaves only the payout: -5.
    QCOMPARE(ueberstundenSumme(db, 7), -5.0);
}

// Runs without a GUI application, so the suite needs no display.
QTEST_GUILESS_MAIN(TestAbsenceRules)
#include "test_absencerules.moc"

void TestAbsenceRules::twoWorkstationsOneAbsence() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    addEmployee(db, anna(), 30);
    Fehlzeit row = newFehlzeit(anna(), kNow, QStringLiteral("anna"));
    row.datumvon = dt("04.03.2024");
    row.datumbis = dt("05.03.2024");
    row.bemerkung = QStringLiteral("0");
    applyTypeChoice(row, {QStringLiteral("Urlaub"), true, 255, 0});
    QVERIFY(saveFehlzeit(db, row, kNow, QStringLiteral("anna")).isEmpty());
    const QVariant id = row.id;

    // Both read, the first write wins, the second is refused and gets the stored row.
    Fehlzeit a = *loadFehlzeit(db, id), b = *loadFehlzeit(db, id);
    a.bemerkung = QStringLiteral("A");
    QVERIFY(saveFehlzeit(db, a, kNow, QStringLiteral("a")).isEmpty());
    b.bemerkung = QStringLiteral("B");
    b.datumbis = dt("06.03.2024");
    // b was read before a's save, so it is refused and reloaded with the stored values: a's remark
    // and the old end.
    QCOMPARE(saveFehlzeit(db, b, kNow, QStringLiteral("b")), Db::changedElsewhereMessage());
    QCOMPARE(b.bemerkung, QStringLiteral("A"));
    QCOMPARE(b.datumbis, dt("05.03.2024"));
    // Saved again from what was reloaded, it goes through. a's end date is stale now; a
    // column nobody else changed may still be written.
    b.datumbis = dt("06.03.2024");
    QVERIFY(saveFehlzeit(db, b, kNow, QStringLiteral("b")).isEmpty());
    Fehlzeit stale = a;
    a.datumbis = dt("07.03.2024");
    QCOMPARE(saveFehlzeit(db, a, kNow, QStringLiteral("a")), Db::changedElsewhereMessage());
    QCOMPARE(a.datumbis, dt("06.03.2024"));
    stale.bemerkung = QStringLiteral("A2");
    // stale carries the same old values as a, but it changes only the remark, which nobody changed
    // since, so it goes through and b's end stays.
    QVERIFY(saveFehlzeit(db, stale, kNow, QStringLiteral("a")).isEmpty());
    const Fehlzeit both = *loadFehlzeit(db, id);
    QCOMPARE(both.bemerkung, QStringLiteral("A2"));
    QCOMPARE(both.datumbis, dt("06.03.2024"));
    // a, b and a again each added their line: none was lost.
    QCOMPARE(both.protokoll.count(QStringLiteral("\r\n")), row.protokoll.count(QStringLiteral("\r\n")) + 3);
    // Saved as it was read (a bar dropped where it lay): no line.
    Fehlzeit same = both;
    QVERIFY(saveFehlzeit(db, same, kNow, QStringLiteral("c")).isEmpty());
    // An unchanged save adds no line, in the row in memory or in the stored row.
    QCOMPARE(same.protokoll, both.protokoll);
    QCOMPARE(loadFehlzeit(db, id)->protokoll, both.protokoll);

    // Two workstations at once, each round both read before either writes: one save per
    // round succeeds, the other is refused; no count and no log line is lost.
    Db::run(db, QStringLiteral("UPDATE Fehlzeiten SET Bemerkung = '0', Protokoll = NULL WHERE ID = ?"), {id});
    constexpr int kRounds = 30;
    // A two-party barrier: both threads load before either saves, and both finish saving before
    // the next load, which forces one conflict per round.
    std::barrier sync(2);
    std::atomic<int> saved{0}, refused{0}, failed{0};
    const auto workstation = [&](int n) {
        const QString conn = QStringLiteral("ws%1_%2").arg(n).arg(engine);
        try {
            // Each thread opens its own connection, because a Qt SQL connection may be used only
            // in the thread that created it.
            QSqlDatabase own = t.openAnother(conn);
            FehlzeitWriter writer(own);
            for (int i = 0; i < kRounds; ++i) {
                std::optional<Fehlzeit> r = loadFehlzeit(own, id);
                sync.arrive_and_wait();
                // Increments the number that was read; a lost update would leave the stored number
                // below the count of successful saves.
                r->bemerkung = QString::number(r->bemerkung.toInt() + 1);
                const QString msg = writer.save(*r, kNow, QStringLiteral("ws%1").arg(n));
                (msg.isEmpty() ? saved : refused)++;
                sync.arrive_and_wait();
            }
        } catch (const Db::Error &e) {
            qWarning() << e.message();
            ++failed;
            // On a database error this thread leaves the barrier, so the other thread does not
            // wait for it forever.
            sync.arrive_and_drop();
        }
        // Runs after own has gone out of scope with the try block, so Qt can remove the
        // connection.
        Db::closeConnection(conn);
    };
    std::thread one(workstation, 1), two(workstation, 2);
    one.join();
    two.join();
    QCOMPARE(failed.load(), 0);
    QCOMPARE(saved.load(), kRounds);
    QCOMPARE(refused.load(), kRounds);
    const Fehlzeit stored = *loadFehlzeit(db, id);
    // The remark's number and the log's line count both match the successful saves.
    QCOMPARE(stored.bemerkung.toInt(), saved.load());
    QCOMPARE(stored.protokoll.count(QStringLiteral("\r\n")), saved.load());
}
