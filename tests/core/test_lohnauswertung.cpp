/*
 * Integration tests for the payroll evaluation `Lohnauswertung`, run once per database engine
 * given by the data rows. A fixture writes staff, daily times, absences and overtime bookings for
 * March 2026. Each test calls `auswerten` for one page and a choice of period and employees, then
 * reads the named datasets and compares their rows, sums, sort order and report output with values
 * worked out by hand. `settlement` checks the overtime split `ueberstundenAbrechnen` on its own,
 * without a database. Datasets are read after the run that fills them, and a later run replaces
 * their rows.
 */
#include "base/paths.h"
#include "data/db.h"
#include "platform/reportengine.h"
#include "platform/reportpainter.h"
#include "platform/reporttemplate.h"
#include "strictwarnings.h"
#include "testdb.h"
#include "timerecording/lohnauswertung.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace TimeRecording;

namespace {
// Parses a day written as dd.MM.yyyy, which keeps the fixture dates readable.
QDate d(const char *s) {
    return QDate::fromString(QLatin1String(s), QStringLiteral("dd.MM.yyyy"));
}
// The usual choice: all of March 2026 for all employees; tests copy it and change it to pick a
// single employee.
const Auswahl kMaerz{QDate(2026, 3, 1), QDate(2026, 3, 31), true, -1};

// The ten columns take nine placeholders because FaktorUG is fixed at 1. Column names with an
// umlaut or a space go through `Db::sqlName`. Surname and first name are built from the number, so
// reports can be searched for "Name7".
void addEmployee(const QSqlDatabase &db, int nr, double stundenlohn, double anspruch, double grund, double mk2,
                 bool ausgeschlossen) {
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, aktiv, Stundenlohn, "
                           "UrlaubsanspruchTage, FaktorUG, %1, UrlaubsgeldMK2, %2) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)")
                .arg(Db::sqlName(QString::fromUtf8("Grundvergütung")), Db::sqlName(QStringLiteral("keine Auswertung Gehalt"))),
            {nr, QStringLiteral("Name%1").arg(nr), QStringLiteral("Vor%1").arg(nr), true, stundenlohn, anspruch, grund,
             mk2, ausgeschlossen});
}
// A booking as the absence rules store it.
void addAbsence(const QSqlDatabase &db, int nr, const char *art, const QVariant &von, const QDate &bis, double werktage,
                double freitage, double abzug, bool zuschlag = false, const QVariant &zuschlagDatum = QVariant()) {
    // A start given as a QDateTime is stored with its time of day, and any other start as a plain
    // date. Tage and Werktage both get `werktage`. Without a bonus date the column is written as
    // `Db::nullText()`.
    Db::run(db,
            QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Fehlart, Datumvon, Datumbis, Tage, Werktage, "
                           "enthFreitage, AbzugUrlaubTage, Urlaubszuschlag, UrlaubszuschlagDatum) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {nr, QString::fromUtf8(art), von.metaType().id() == QMetaType::QDateTime ? Db::dateTimeValue(von.toDateTime())
                                                                                       : Db::dateValue(von.toDate()),
             Db::dateValue(bis), werktage, werktage, freitage, abzug, zuschlag,
             zuschlagDatum.isValid() ? Db::dateValue(zuschlagDatum.toDate()) : Db::nullText()});
}
void addDay(const QSqlDatabase &db, int nr, const QDate &day, double adn2, double z25, double z50) {
    // Index 0 is empty because `dayOfWeek` counts Monday as 1 through Sunday as 7.
    static const char *names[] = {"", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
    // The net time is the sum of the three minute counts, and the gross time adds the fixed
    // 60-minute break. For example, 480 + 60 + 0 gives a net of 540 and a gross of 600.
    Db::run(db,
            QStringLiteral("INSERT INTO Einzelzeit (Personalnummer, Wochentag, Datum, ADBrutto, PauseDauer, "
                           "UnterbrechungDauer, ADNetto, ADN2, Zuschlag25, Zuschlag50, Mittagspause) "
                           "VALUES (?, ?, ?, ?, 60, 0, ?, ?, ?, ?, ?)"),
            {nr, QLatin1String(names[day.dayOfWeek()]), Db::dateValue(day), adn2 + z25 + z50 + 60, adn2 + z25 + z50,
             adn2, z25, z50, true});
}
// A positive amount is credited time, a negative one with `paid` set is a payout, and a negative
// one without it is time taken off. The tests later read 4, 2, 5 and −1 from these bookings.
void addHours(const QSqlDatabase &db, int nr, const QDate &day, double hours, bool paid) {
    Db::run(db, QStringLiteral("INSERT INTO PersonalUeberstunden (Personalnummer, Datum, Stunden, Auszahlung) VALUES (?, ?, ?, ?)"),
            {nr, Db::dateValue(day), hours, paid});
}

// March 2026: 7 paid by the hour, 8 salaried with a fixed bonus, 9 left out of the evaluation.
void fixture(const QSqlDatabase &db) {
    // The arguments are number, hourly wage, entitlement days, fixed salary, fixed vacation bonus
    // and the excluded flag.
    addEmployee(db, 7, 20, 30, 0, 0, false);
    addEmployee(db, 8, 18, 25, 3000, 250, false);
    addEmployee(db, 9, 15, 30, 0, 0, true);
    // Two, one, one and zero minute counts: the net minutes, then those with a 25 % surcharge,
    // then those with a 50 % surcharge.
    addDay(db, 7, d("02.03.2026"), 480, 60, 0);
    addDay(db, 7, d("03.03.2026"), 480, 30, 0);
    addDay(db, 7, d("07.03.2026"), 0, 0, 120);
    addDay(db, 7, d("31.03.2026"), 480, 0, 0);
    addDay(db, 7, d("01.04.2026"), 480, 0, 0); // after the period
    // Booking the year's entitlement adds 30 to AbzugUrlaubTage, and each vacation subtracts its
    // days from it.
    addAbsence(db, 7, "Einbuchung Urlaubstage", d("01.03.2026"), d("01.03.2026"), 30, 0, 30);
    addAbsence(db, 7, "Krank", d("25.02.2026"), d("03.03.2026"), 5, 1, 0); // starts before the period
    // Five days including one Friday; in the expected rows this comes to 2340 minutes, which
    // equals 5 × 480 − 60.
    addAbsence(db, 7, "Urlaub", d("09.03.2026"), d("13.03.2026"), 5, 1, -5, true, d("13.03.2026"));
    addAbsence(db, 7, "Urlaub(ohne Bez.)", d("16.03.2026"), d("17.03.2026"), 2, 0, 0);
    // starts on the last day (with a time of day) and ends after the period: counted whole
    addAbsence(db, 7, "Krank", QDateTime(d("31.03.2026"), QTime(10, 0)), d("01.04.2026"), 2, 0, 0);
    addHours(db, 7, d("15.02.2026"), 4, false);
    addHours(db, 7, d("10.03.2026"), 2, false);
    // A payout of 5 hours inside the period.
    addHours(db, 7, d("20.03.2026"), -5, true);
    // One hour taken off inside the period.
    addHours(db, 7, d("21.03.2026"), -1, false);
    addHours(db, 7, d("05.04.2026"), 3, false);

    addDay(db, 8, d("02.03.2026"), 480, 0, 0);
    addAbsence(db, 8, "Einbuchung Urlaubstage", d("01.01.2026"), d("01.01.2026"), 25, 0, 25);
    addAbsence(db, 8, "Einbuchung Urlaubstage", d("01.04.2026"), d("01.04.2026"), 26, 0, 26); // after the period
    addAbsence(db, 8, "Urlaub", d("23.03.2026"), d("24.03.2026"), 2, 0, -2, true, d("24.03.2026"));
    addAbsence(db, 8, "Urlaub", d("26.03.2026"), d("27.03.2026"), 2, 1, -2, true, d("27.03.2026"));
    // The bonus date falls after March, so this vacation shows in the rows but adds no bonus
    // booking to March.
    addAbsence(db, 8, "Urlaub", d("30.03.2026"), d("30.03.2026"), 1, 0, -1, true, d("02.04.2026")); // bonus later
    // This date is the zero date that the evaluation empties to NULL in the shared table.
    addAbsence(db, 8, "Urlaub", d("05.01.2026"), d("05.01.2026"), 1, 0, -1, true, QDate(1899, 12, 30)); // zero date

    addDay(db, 9, d("02.03.2026"), 480, 0, 0);
    // Employee 9 is left out of the detailed rows but still gets a bonus booking, because the
    // bonus date lies in March.
    addAbsence(db, 9, "Urlaub", d("02.03.2026"), d("03.03.2026"), 2, 0, -2, true, d("03.03.2026"));
}

// Looks a column up by name, so the checks do not depend on column positions.
QVariant field(const Report::DataSet &ds, int row, const char *name) {
    return ds.value(row, ds.fieldIndex(QLatin1String(name)));
}
// Null prints as "-" and anything else with two decimals, so missing figures are distinct from
// zero.
QString num(const QVariant &v) {
    return v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble(), 'f', 2);
}
// "nr Fehlart dd.MM. Tage ADN2 Lohn Bonus" of each row.
QStringList rowsOf(const Report::DataSet &ds) {
    QStringList out;
    // The first arg fills %1 with the number; the multi-arg call then fills %2 to %7 in order.
    for (int r = 0; r < ds.rowCount(); ++r)
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                   .arg(field(ds, r, "Personalnummer").toInt())
                   .arg(field(ds, r, "Fehlart").toString(), field(ds, r, "Datum").toDateTime().toString(QStringLiteral("dd.MM.")),
                        num(field(ds, r, "Tage")), num(field(ds, r, "ADN2")), num(field(ds, r, "Lohn")),
                        num(field(ds, r, "UrlaubszuschlagBetrag")));
    return out;
}
// Builds "a=b" for each row, with b formatted through `num`.
QStringList pairs(const Report::DataSet &ds, const char *a, const char *b) {
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << QStringLiteral("%1=%2").arg(field(ds, r, a).toString(), num(field(ds, r, b)));
    return out;
}
// The report variables of a March run.
std::optional<QVariant> maerz(const QString &name) {
    // The names are matched without case; any other variable gets no value.
    if (name.compare(QStringLiteral("berichtsvariable01"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("01.03.2026");
    if (name.compare(QStringLiteral("berichtsvariable02"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("31.03.2026");
    return std::nullopt;
}
// Employee 7's vacation bonus: 2340 minutes is 39 hours, times wage 20 gives 780, then times
// 169.65 / (30 entitlement days × 7.6).
const double kBonus7 = 2340.0 / 60 * 20 * 169.65 / (30 * 7.6);
} // namespace

// Most slots are data-driven: their `_data` partner adds engine rows, and each test fetches
// "engine" to build its schema database.
class TestLohnauswertung : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before any test slot.
    void initTestCase() { VelmoTest::guardWarnings(); }
    void settlement_data();
    void settlement();
    void evaluationRows_data() { VelmoTest::addEngineRows(); }
    void evaluationRows();
    void sumsAndLists_data() { VelmoTest::addEngineRows(); }
    void sumsAndLists();
    void germanOrder_data() { VelmoTest::addEngineRows(); }
    void germanOrder();
    void overtimePeriodBoundary_data() { VelmoTest::addEngineRows(); }
    void overtimePeriodBoundary();
    void twoWorkstations_data() { VelmoTest::addEngineRows(); }
    void twoWorkstations();
    void reportWalk_data() { VelmoTest::addEngineRows(); }
    void reportWalk();
    void templates();
};

// Each row gives account credit, payout (stored negative), surcharge hours and worked minutes,
// plus the eight expected results in the order listed on the column.
void TestLohnauswertung::settlement_data() {
    QTest::addColumn<double>("gutschrift");
    QTest::addColumn<double>("auszahlung");
    QTest::addColumn<double>("z25");
    QTest::addColumn<double>("adn3");
    QTest::addColumn<QList<double>>("expected"); // Verrechnung, NachVerrechnung, RegelNEU, MaxNeu, RestNeu, Betrag, Vergütung, Zuschlag
    // 9600 minutes is 160 hours; the settlement of 3 hours adds to them, so 163 × 120 / 22.8 / 100
    // ≈ 8.579.
    const double regel = 163.0 * 120 / 22.8 / 100;
    // Payout 5 minus credit 2 gives a settlement of 3; 10 + 3 = 13 surcharge hours, of which the
    // regular share is capped at `regel`, and the rest 13 − regel is paid at wage 20 with a
    // quarter of that as the surcharge.
    QTest::newRow("worked example") << 2.0 << -5.0 << 10.0 << 9600.0
                                    << QList<double>{3, 13, regel, regel, 13 - regel, 20 * regel, 20 * (13 - regel),
                                                     20 * (13 - regel) / 4};
    const double alone = 160.0 * 120 / 22.8 / 100;
    QTest::newRow("no account") << 0.0 << 0.0 << 10.0 << 9600.0
                                << QList<double>{0, 10, alone, alone, 10 - alone, 20 * alone, 20 * (10 - alone),
                                                 20 * (10 - alone) / 4};
    // The allowance exceeds the 2 surcharge hours, so the cap is 2, nothing is left over, and the
    // regular amount is 20 × 2 = 40.
    QTest::newRow("surcharge below the allowance") << 0.0 << 0.0 << 2.0 << 9600.0
                                                   << QList<double>{0, 2, alone, 2, 0, 40, 0, 0};
    // A credit of 6 without a payout gives a settlement of −6 and −5 surcharge hours. The cap
    // takes −5, the rest stays 0, and the amount becomes −100.
    QTest::newRow("negative after credit") << 6.0 << 0.0 << 1.0 << 9600.0
                                           << QList<double>{-6, -5, (160.0 - 6) * 120 / 22.8 / 100, -5, 0, -100, 0, 0};
    // The minutes are chosen so the allowance comes out at exactly 3, the same as the surcharge
    // hours, which leaves a rest of 0.
    QTest::newRow("equal") << 0.0 << 0.0 << 3.0 << 22.8 * 60 * 100 / 120 * 3
                           << QList<double>{0, 3, 3, 3, 0, 60, 0, 0};
}

void TestLohnauswertung::settlement() {
    QFETCH(double, gutschrift);
    QFETCH(double, auszahlung);
    QFETCH(double, z25);
    QFETCH(double, adn3);
    QFETCH(QList<double>, expected);
    UeberstundenKonto k;
    k.gutschrift = gutschrift;
    k.auszahlung = auszahlung;
    // The test sets time off to −4 and then checks that it passes through unchanged.
    k.freizeit = -4; // time off changes nothing of the split
    // The last argument is the hourly wage, 20, which every expected amount above is multiplied
    // by.
    const Ueberstundenabrechnung u = ueberstundenAbrechnen(k, z25, adn3, 20);
    const QList<double> got{u.verrechnung, u.zuschlag25NachVerrechnung, u.regelNeu, u.regelMaxNeu,
                            u.restNeu,     u.regelBetrag,               u.verguetung, u.zuschlag};
    // Compares within 1e-9 because the expected values come from the same floating-point formulas.
    // The message names the index of the figure that differs.
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(qAbs(got.at(i) - expected.at(i)) < 1e-9,
                 qPrintable(QStringLiteral("%1: %2 != %3").arg(i).arg(got.at(i), 0, 'f', 6).arg(expected.at(i), 0, 'f', 6)));
    QCOMPARE(u.freizeit, -4.0);
    // The payout is stored negative in the account and comes back positive.
    QCOMPARE(u.auszahlung, -auszahlung);
}

void TestLohnauswertung::evaluationRows() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    const QSqlDatabase db = t.db();
    fixture(db);
    Lohnauswertung a(db);
    // The detailed page is run with all employees for March.
    a.auswerten(SeiteArbeitszeitDetailliert, kMaerz);

    // Employee 9 is left out; bookings that start before the period are not taken; the
    // booking that starts on the last day counts whole.
    const QString bonus = num(kBonus7);
    // Rows are grouped by employee, with types in descending German order. The minutes fit 480 per
    // day less 60 per Friday, for example 2 days with one Friday give 900. Lohn is hours times
    // wage: 960 min → 16 h × 20 = 320, and unpaid vacation gets 0.
    QCOMPARE(rowsOf(*a.dataset(QStringLiteral("queryArbeitszeitDetailliert"))),
             (QStringList{"7 Urlaub(ohne Bez.) 16.03. 2.00 960.00 0.00 -",
                          QStringLiteral("7 Urlaub 09.03. 5.00 2340.00 780.00 ") + bonus,
                          "7 Krank 31.03. 2.00 960.00 320.00 -",
                          "7 Einbuchung Urlaubstage 01.03. 30.00 - - -",
                          "7 Arbeit 02.03. 1.00 480.00 160.00 -",
                          "7 Arbeit 03.03. 1.00 480.00 160.00 -",
                          "7 Arbeit 07.03. 1.00 0.00 0.00 -",
                          "7 Arbeit 31.03. 1.00 480.00 160.00 -",
                          "8 Urlaub 23.03. 2.00 960.00 288.00 " + num(960.0 / 60 * 18 * 169.65 / (25 * 7.6)),
                          "8 Urlaub 26.03. 2.00 900.00 270.00 " + num(900.0 / 60 * 18 * 169.65 / (25 * 7.6)),
                          "8 Urlaub 30.03. 1.00 480.00 144.00 " + num(480.0 / 60 * 18 * 169.65 / (25 * 7.6)),
                          "8 Arbeit 02.03. 1.00 480.00 144.00 -"}));
    // The bonus bookings of every employee whose bonus date lies in the period; the
    // salaried employee's carry the fixed amount and no minutes.
    QStringList temp;
    // Each bonus booking holds the number, the minutes and the amount. Employee 8 appears twice
    // because two of that employee's bonus dates fall in March.
    for (const QVariantList &u : a.lauf().urlaubTemp)
        temp << QStringLiteral("%1 %2 %3").arg(u.at(0).toInt()).arg(num(u.at(1)), num(u.at(2)));
    QCOMPARE(temp, (QStringList{QStringLiteral("7 2340.00 ") + bonus, "8 0.00 250.00", "8 0.00 250.00",
                                "9 960.00 " + num(960.0 / 60 * 15 * 169.65 / (30 * 7.6))}));
    // A zero bonus date was emptied in the shared table.
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Fehlzeiten"), QStringLiteral("UrlaubszuschlagDatum IS NULL AND Urlaubszuschlag = ?"), {true}), 1);

    // Per absence type, without the entitlement; unpaid vacation stays with wage 0.
    const auto nf = a.dataset(QStringLiteral("queryArbeitszeitNachFehlart"));
    // Hours per type and employee, with the entitlement left out: employee 8's three vacations
    // give 960 + 900 + 480 = 2340 minutes, which is 39 hours.
    QCOMPARE(pairs(*nf, "Fehlart", "Stunden"),
             (QStringList{"Urlaub(ohne Bez.)=16.00", "Urlaub=39.00", "Krank=16.00", "Arbeit=24.00", "Urlaub=39.00",
                          "Arbeit=8.00"}));
    QCOMPARE(pairs(*nf, "Fehlart", "Lohn").first(), QStringLiteral("Urlaub(ohne Bez.)=0.00"));
    QCOMPARE(num(field(*nf, 1, "enthalteneFreitage")), QStringLiteral("1.00"));

    // No entitlement: no bonus instead of a failure.
    Db::run(db, QStringLiteral("UPDATE Personal SET UrlaubsanspruchTage = NULL WHERE Personalnummer = 7"));
    // The run repeats after the entitlement becomes NULL. The bonus formula divides by it, and the
    // row must now show 0.00.
    a.auswerten(SeiteArbeitszeitDetailliert, kMaerz);
    QCOMPARE(rowsOf(*a.dataset(QStringLiteral("queryArbeitszeitDetailliert"))).at(1),
             QStringLiteral("7 Urlaub 09.03. 5.00 2340.00 780.00 0.00"));
    QCOMPARE(num(a.lauf().urlaubTemp.first().at(2)), QStringLiteral("0.00"));

    // A period without rows leaves no figures of the earlier one.
    a.auswerten(SeiteArbeitszeitDetailliert, {QDate(2025, 6, 1), QDate(2025, 6, 30), true, -1});
    // The dataset objects are kept from the March run, so these counts show that their rows were
    // replaced, not kept.
    QCOMPARE(a.dataset(QStringLiteral("queryArbeitszeitDetailliert"))->rowCount(), 0);
    QCOMPARE(a.dataset(QStringLiteral("queryArbeitszeitSummen"))->rowCount(), 0);
    QCOMPARE(a.dataset(QStringLiteral("queryUrlaubsgeld"))->rowCount(), 0);
}

void TestLohnauswertung::sumsAndLists() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    const QSqlDatabase db = t.db();
    fixture(db);
    Lohnauswertung a(db);
    a.auswerten(SeiteArbeitszeitKomprimiert, kMaerz);
    const auto s = a.dataset(QStringLiteral("queryArbeitszeitSummen"));
    QCOMPARE(s->rowCount(), 2);
    // Hours of everything but unpaid vacation; the entitlement's days count in Tage.
    QCOMPARE(num(field(*s, 0, "Tage")), QStringLiteral("41.00"));
    // 39 + 16 + 24 hours, without the 16 unpaid ones. Tage was 43 days less the 2 unpaid = 41.
    QCOMPARE(num(field(*s, 0, "ADN2")), QStringLiteral("79.00"));
    QCOMPARE(num(field(*s, 0, "Zuschlag25")), QStringLiteral("1.50"));
    // 1440 minutes are the three 480-minute work days; the 07.03. day has only 50 % minutes.
    QCOMPARE(num(field(*s, 0, "ADN3")), QStringLiteral("1440.00"));
    // 24 hours × 120 / 22.8 / 100 ≈ 1.263.
    QCOMPARE(field(*s, 0, "Regelueberstunden").toDouble(), 1440.0 / 60 * 120 / 22.8 / 100);
    // 79 hours × wage 20.
    QCOMPARE(num(field(*s, 0, "Lohn")), QStringLiteral("1580.00"));
    // The account: 4 carried over, 2 credited, 5 paid out, 1 taken off; the booking after
    // the period is not in the end balance.
    QStringList account;
    // These are the account fields of employee 7, in the order the expected list uses.
    for (const char *f : {"UeberstundenSaldoVortrag", "UeberstundenGutschrift", "UeberstundenAuszahlung",
                          "UeberstundenFreizeit", "UeberstundenEndsaldo", "UeberstundenVerrechnung",
                          "Zuschlag25NachVerrechnung"})
        account << num(field(*s, 0, f));
    // The end balance is 4 + 2 − 5 − 1 = 0, without the April 3. The settlement is payout 5 −
    // credit 2 = 3, and the surcharge 1.5 + 3 = 4.5.
    QCOMPARE(account, (QStringList{"4.00", "2.00", "5.00", "-1.00", "0.00", "3.00", "4.50"}));
    // The 24 work hours plus the settlement of 3, as in the worked example of `settlement`.
    const double regel = (24.0 + 3) * 120 / 22.8 / 100;
    QCOMPARE(field(*s, 0, "RegelueberstundenMaxNeu").toDouble(), regel);
    // The cap is below 4.5, so the rest 4.5 − regel is paid at 20 with a quarter as the surcharge.
    QCOMPARE(field(*s, 0, "Ueberstundenzuschlag").toDouble(), 20 * (4.5 - regel) / 4);
    // Only the "Neu" variants are filled; the older columns stay null.
    QVERIFY(field(*s, 0, "RegelueberstundenMax").isNull());
    QVERIFY(field(*s, 0, "RestUeberstunden").isNull());
    QCOMPARE(num(field(*s, 1, "UeberstundenEndsaldo")), QStringLiteral("0.00"));
    // Remaining vacation up to the period's end: the entitlement after it does not count.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryResturlaubBis")), "Personalnummer", "SummevonAbzugUrlaubTage"),
             (QStringList{"7=25.00", "8=19.00", "9=-2.00"}));

    // One employee: only that one's sums; the period lists follow the choice.
    Auswahl one = kMaerz;
    // Switching to a single employee needs both fields: `alle` off and the number set.
    one.alle = false;
    one.personalnummer = 8;
    a.auswerten(SeiteArbeitszeitKomprimiert, one);
    // Employee 8: vacations of 2 + 2 + 1 days and one work day give 6.
    QCOMPARE(pairs(*s, "Personalnummer", "Tage"), QStringList{"8=6.00"});
    a.auswerten(SeiteFehlzeitenKomprimiert, kMaerz);
    // The overtime lists of all employees: before, in and for all time.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryUeberstd0")), "Personalnummer", "Ueberstunden"), QStringList{"7=4.00"});
    // Hours inside March for all employees: 2 − 5 − 1 = −4. The hours before it, 4, and the 3 in
    // April are not counted.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryUeberStd1")), "Personalnummer", "Ueberstunden"), QStringList{"7=-4.00"});
    // All bookings: 4 + 2 − 5 − 1 + 3 = 3.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryUeberStd2")), "Personalnummer", "Ueberstunden"), QStringList{"7=3.00"});
    // Absences ordered by employee, then by type. Employee 9 is listed here, with 2 days, while
    // the sick leave that starts in February is not.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryFehlzeitenKomprimiert")), "Fehlart", "Tage"),
             (QStringList{"Einbuchung Urlaubstage=30.00", "Krank=2.00", "Urlaub=5.00", "Urlaub(ohne Bez.)=2.00",
                          "Urlaub=5.00", "Urlaub=2.00"}));
    // Employee 8 has three vacations in March; the January one is outside the period.
    a.auswerten(SeiteFehlzeitenDetailliert, one);
    QCOMPARE(a.dataset(QStringLiteral("queryFehlzeitenDetailliert"))->rowCount(), 3);
    a.auswerten(SeiteSamstage, kMaerz);
    // Only 07.03.2026 is a Saturday, and only employee 7 worked that day.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("querySamstage")), "Personalnummer", "Personalnummer"), QStringList{"7=7.00"});
    a.auswerten(SeiteUeberstunden, kMaerz);
    // Three March days carry a surcharge: 02.03., 03.03. and 07.03.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryUeberstunden")), "Datum", "Zuschlag50").size(), 3);
    a.auswerten(SeiteStundenloehne, one);
    // Three rows even though one employee was chosen, so this page ignores the choice.
    QCOMPARE(a.dataset(QStringLiteral("queryStundenlohn"))->rowCount(), 3); // every active employee
    a.auswerten(SeiteWeihnachtsgeld, one);
    QCOMPARE(a.dataset(QStringLiteral("queryWeihnachtsgeld"))->rowCount(), 3);
    // "Daten abrufen": up to another day.
    a.resturlaubAbrufen(d("31.01.2026"));
    // By 31 January only employee 8 has bookings: entitlement 25 less the 1 day on 05.01. = 24.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryResturlaubBis")), "Personalnummer", "SummevonAbzugUrlaubTage"),
             (QStringList{"8=24.00"}));
}

// Rows sorted in memory follow the German order of the grids: umlauts beside their vowel.
void TestLohnauswertung::germanOrder() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    const QSqlDatabase db = t.db();
    int nr = 1;
    // The surnames are inserted out of order, so the check only passes if the rows are sorted.
    for (const char *name : {"Zander", "Özdemir", "Abel", "Ärger", "Otto"}) {
        addEmployee(db, nr, 20, 30, 0, 0, false);
        Db::run(db, QStringLiteral("UPDATE Personal SET Nachname = ? WHERE Personalnummer = ?"),
                {QString::fromUtf8(name), nr});
        addAbsence(db, nr, "Einbuchung Urlaubstage", d("01.01.2026"), d("01.01.2026"), 30, 0, 30);
        ++nr;
    }
    // "Kurzarbeit 2" and "Kurzarbeit 12" test whether digits are compared one by one or as
    // numbers.
    for (const char *art : {"Krank", "Urlaub", "Ärztliche Untersuchung", "Überstundenabbau", "Kurzarbeit 2",
                            "Kurzarbeit 12"})
        addAbsence(db, 1, art, d("10.03.2026"), d("10.03.2026"), 1, 0, 0);
    Lohnauswertung a(db);
    // The remaining-vacation list is sorted by surname, and each umlaut sorts next to its base
    // vowel.
    a.resturlaubAbrufen(d("31.03.2026"));
    QStringList names;
    const auto rest = a.dataset(QStringLiteral("queryResturlaubBis"));
    for (int r = 0; r < rest->rowCount(); ++r)
        names << field(*rest, r, "Nachname").toString();
    QCOMPARE(names, (QStringList{QStringLiteral("Abel"), QString::fromUtf8("Ärger"), QStringLiteral("Otto"),
                                 QString::fromUtf8("Özdemir"), QStringLiteral("Zander")}));

    // By type, descending.
    a.auswerten(SeiteArbeitszeitDetailliert, kMaerz);
    QStringList arten;
    const auto nf = a.dataset(QStringLiteral("queryArbeitszeitNachFehlart"));
    for (int r = 0; r < nf->rowCount(); ++r)
        if (field(*nf, r, "Personalnummer").toInt() == 1)
            arten << field(*nf, r, "Fehlart").toString();
    // The database's order, descending: digits one by one, as its ORDER BY has them.
    const QStringList expected{QStringLiteral("Urlaub"),       QString::fromUtf8("Überstundenabbau"),
                               QStringLiteral("Kurzarbeit 2"), QStringLiteral("Kurzarbeit 12"),
                               QStringLiteral("Krank"),        QString::fromUtf8("Ärztliche Untersuchung")};
    // In descending order '2' comes after '1' by character, so "Kurzarbeit 2" precedes "Kurzarbeit
    // 12".
    QCOMPARE(arten, expected);
    QStringList inDatabase;
    // The same order taken straight from the database with `Db::germanOrder`. Matching it shows
    // that the in-memory sort agrees with SQL on each engine.
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Fehlart FROM Fehlzeiten WHERE Personalnummer = 1 AND "
                                             "Fehlart <> 'Einbuchung Urlaubstage' GROUP BY Fehlart ORDER BY ") +
                                  Db::germanOrder(db, QStringLiteral("Fehlart DESC")));
    while (q.next())
        inDatabase << q.value(0).toString();
    QCOMPARE(inDatabase, expected);
    arten.clear();
    const auto det = a.dataset(QStringLiteral("queryArbeitszeitDetailliert"));
    for (int r = 0; r < det->rowCount(); ++r)
        if (field(*det, r, "Personalnummer").toInt() == 1)
            arten << field(*det, r, "Fehlart").toString();
    // The detailed rows use the same type order.
    QCOMPARE(arten, expected);

    // Within a type (its spellings without case are one type) by day.
    addAbsence(db, 1, "Urlaub", d("12.03.2026"), d("12.03.2026"), 1, 0, 0);
    // A lower-case spelling of the same type with an earlier day. In the expected order, "Urlaub"
    // rows come first sorted by day, and "urlaub" follows.
    addAbsence(db, 1, "urlaub", d("09.03.2026"), d("09.03.2026"), 1, 0, 0);
    a.auswerten(SeiteArbeitszeitDetailliert, kMaerz);
    arten.clear();
    for (int r = 0; r < det->rowCount(); ++r)
        if (field(*det, r, "Personalnummer").toInt() == 1)
            arten << field(*det, r, "Fehlart").toString() + u' ' +
                         field(*det, r, "Datum").toDateTime().toString(QStringLiteral("dd.MM."));
    // Case decides only between otherwise equal texts, as in the database (lower case first).
    QCOMPARE(arten, (QStringList{QStringLiteral("Urlaub 10.03."), QStringLiteral("Urlaub 12.03."),
                                 QStringLiteral("urlaub 09.03."), QString::fromUtf8("Überstundenabbau 10.03."),
                                 QStringLiteral("Kurzarbeit 2 10.03."), QStringLiteral("Kurzarbeit 12 10.03."),
                                 QStringLiteral("Krank 10.03."), QString::fromUtf8("Ärztliche Untersuchung 10.03.")}));
}

// Overtime booked on the first and the last day of the period counts in it, the day before
// and the day after do not; the same for all employees and for one.
void TestLohnauswertung::overtimePeriodBoundary() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    const QSqlDatabase db = t.db();
    addEmployee(db, 7, 20, 30, 0, 0, false);
    addDay(db, 7, d("02.03.2026"), 480, 0, 0);
    // The day before the period; this counts only in the list of hours before it.
    addHours(db, 7, d("28.02.2026"), 1, false);
    addHours(db, 7, d("01.03.2026"), 2, false);
    addHours(db, 7, d("31.03.2026"), 4, false);
    // A payout of 16 hours on the last day, booked next to the credit of 4 on the same day.
    addHours(db, 7, d("31.03.2026"), -16, true);
    addHours(db, 7, d("01.04.2026"), 8, false);
    Lohnauswertung a(db);
    a.auswerten(SeiteArbeitszeitDetailliert, kMaerz);
    // Only the 1 hour from 28.02. lies before March.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryUeberstd0")), "Personalnummer", "Ueberstunden"), QStringList{"7=1.00"});
    // The all-time total: 1 + 2 + 4 − 16 + 8 = −1.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryUeberStd2")), "Personalnummer", "Ueberstunden"), QStringList{"7=-1.00"});
    // Runs the lists again after `detailliertGewechselt(0)`, and the test expects the same
    // boundaries from it.
    a.detailliertGewechselt(0);
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryUeberstd0")), "Personalnummer", "Ueberstunden"), QStringList{"7=1.00"});
    // The first and the last day count (2 + 4 = 6), and the payout is not part of this list.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryUeberStd1")), "Personalnummer", "Ueberstunden"), QStringList{"7=6.00"});
    // The payout on the last day appears in its own list.
    QCOMPARE(pairs(*a.dataset(QStringLiteral("queryUeberStdAusz")), "Personalnummer", "Ueberstunden"), QStringList{"7=-16.00"});
}

void TestLohnauswertung::twoWorkstations() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    // Both connections read this fixture, since the second one opens the same database by name.
    fixture(t.db());
    // A second workstation on the same database evaluates another choice meanwhile.
    QSqlDatabase second;
    Lohnauswertung first(t.db());
    // The connection name includes the engine so that the data rows do not reuse each other's
    // connection.
    QString conn = QStringLiteral("zweiter_platz_") + engine;
    {
        // The same database through its own connection.
        second = Db::isPostgres(t.db()) ? Db::openPostgres(VelmoTest::pgParams(t.db().databaseName()), conn)
                                        : Db::openSqlite(t.db().databaseName(), conn);
        // Kept in its own block so that it is destroyed before its connection is closed below.
        Lohnauswertung zweite(second);
        Auswahl nur8 = kMaerz;
        nur8.alle = false;
        nur8.personalnummer = 8;
        // The two runs are interleaved on purpose, so that any shared scratch state would show up
        // in the counts.
        first.auswerten(SeiteArbeitszeitDetailliert, kMaerz);
        zweite.auswerten(SeiteArbeitszeitDetailliert, nur8);
        // Employee 7 has 8 rows and employee 8 has 4.
        QCOMPARE(first.dataset(QStringLiteral("queryArbeitszeitDetailliert"))->rowCount(), 12);
        QCOMPARE(zweite.dataset(QStringLiteral("queryArbeitszeitDetailliert"))->rowCount(), 4);
        // A February run on the second station. Its only row is the sick leave from 25.02., shown
        // whole at 5 days.
        zweite.auswerten(SeiteArbeitszeitKomprimiert, {QDate(2026, 2, 1), QDate(2026, 2, 28), true, -1});
        // The first station keeps its March figures and bonus bookings after the other station's
        // run.
        first.nachFehlartGewechselt(0);
        QCOMPARE(pairs(*first.dataset(QStringLiteral("queryArbeitszeitSummen")), "Personalnummer", "Tage"),
                 QStringList{"7=41.00"});
        QCOMPARE(first.lauf().urlaubTemp.size(), 4);
        QCOMPARE(rowsOf(*zweite.dataset(QStringLiteral("queryArbeitszeitDetailliert"))),
                 QStringList{"7 Krank 25.02. 5.00 2340.00 780.00 -"});
    }
    // Releases this copy of the handle before the named connection is closed.
    second = QSqlDatabase();
    Db::closeConnection(conn);
    // The shared work tables are not used as scratch space.
    QCOMPARE(VelmoTest::countRows(t.db(), QStringLiteral("ZQTARBTEMP")), 0);
    QCOMPARE(VelmoTest::countRows(t.db(), QStringLiteral("ZQTUrlaubTemp")), 0);
}

void TestLohnauswertung::reportWalk() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    fixture(t.db());
    Lohnauswertung a(t.db());
    // The tax-advisor page fills the per-type rows and the per-employee datasets that the report
    // walks.
    a.auswerten(SeiteSteuerberater, kMaerz);
    const auto nf = a.dataset(QStringLiteral("queryArbeitszeitNachFehlart"));

    // Walking the rows of both employees: each row sees its own employee's figures.
    QStringList seen;
    for (int r = 0; r < nf->rowCount(); ++r) {
        // Moving to a row refreshes the per-employee datasets, so index 0 of each always holds the
        // current row's employee.
        nf->afterScroll(r);
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(field(*nf, r, "Personalnummer").toInt())
                    .arg(num(field(*a.dataset(QStringLiteral("queryResturlaubBis")), 0, "SummevonAbzugUrlaubTage")),
                         num(field(*a.dataset(QStringLiteral("queryUrlaubsgeld")), 0, "UrlaubszuschlagBetrag")))
                    .arg(a.dataset(QStringLiteral("queryUrlaubzuschlag"))->rowCount());
    }
    const QString b7 = num(kBonus7);
    // Employee 8's bonus is 2 × 250 = 500 from its two March bookings, while employee 7 has one.
    QCOMPARE(seen, (QStringList{"7 25.00 " + b7 + " 1", "7 25.00 " + b7 + " 1", "7 25.00 " + b7 + " 1",
                                "7 25.00 " + b7 + " 1", "8 19.00 500.00 2", "8 19.00 500.00 2"}));

    // The PDF text check needs the external tool; without it the test ends here after the checks
    // above.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    auto sys = Report::fromQuery(QStringLiteral("tablesysdat"), t.db(), QStringLiteral("SELECT * FROM sysdat"));
    QList<Report::DataSetPtr> data{sys};
    for (const char *n : {"queryArbeitszeitNachFehlart", "queryArbeitszeitSummen", "queryUrlaubzuschlag", "queryUrlaubsgeld",
                          "queryResturlaubBis", "queryUeberstd0", "queryUeberStd1", "queryUeberStd2", "queryUeberStd1a",
                          "queryUeberStdAusz"})
        data << a.dataset(QLatin1String(n));
    QList<Report::TemplateError> errors;
    const auto tpl =
        Report::loadTemplate(Paths::findSharedFile(QStringLiteral("reports/ZQTSteuerberater.vrt")), &errors);
    QVERIFY2(tpl, qPrintable(Report::errorText(errors)));
    // `maerz` provides the two period variables that the header prints.
    const Report::PreparedReport r = Report::prepare(*tpl, data, maerz);
    QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join(u'\n')));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("ZQTSteuerberater.pdf"));
    QString error;
    QVERIFY2(Report::writePdf(r, pdf, Report::PdfOptions(), &error), qPrintable(error));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(20000));
    // `simplified` collapses the layout spacing, so label and value sit one space apart.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    QVERIFY2(text.contains(QStringLiteral("01.03.2026 bis 31.03.2026")), qPrintable(text));
    // Each employee's block: the hours by type, the vacation bonus, the remaining vacation
    // and the overtime settlement of that employee.
    const int at7 = text.indexOf(QStringLiteral("Name7")), at8 = text.indexOf(QStringLiteral("Name8"));
    // Employee 7's block runs up to the first "Name8", and employee 8's block runs to the end of
    // the text.
    QVERIFY2(at7 >= 0 && at8 > at7, qPrintable(text));
    const QString block7 = text.mid(at7, at8 - at7), block8 = text.mid(at8);
    // The PDF prints decimals with a comma, so the bonus text is changed to match.
    const QString bonus7 = QString(b7).replace(u'.', u',');
    for (const QString &s : {QStringLiteral("Urlaub(ohne Bez.)"), QStringLiteral("39,00"), QStringLiteral("Urlaubsgeld ") + bonus7,
                             QStringLiteral("Resturlaub 25,00"), QStringLiteral("Auszahlung 5,00"),
                             QStringLiteral("Gutschrift 2,00")})
        QVERIFY2(block7.contains(s), qPrintable(s + QStringLiteral(" in ") + block7));
    for (const QString &s : {QStringLiteral("500,00"), QStringLiteral("Resturlaub 19,00")})
        QVERIFY2(block8.contains(s), qPrintable(s + QStringLiteral(" in ") + block8));
    // Employee 7's bonus must not leak into employee 8's block.
    QVERIFY(!block8.contains(bonus7));
}

// Every evaluation template reads only fields its datasets have.
void TestLohnauswertung::templates() {
    // Field checks do not depend on the engine, so a single SQLite database is enough.
    VelmoTest::SchemaDatabase t(QStringLiteral("sqlite"));
    fixture(t.db());
    Lohnauswertung a(t.db());
    // Each template name is paired with the page whose run fills its datasets.
    const QList<QPair<const char *, int>> reports = {
        {"ZQTSteuerberater", SeiteSteuerberater},          {"ZQTArbeitszeitKomprimiert", SeiteArbeitszeitKomprimiert},
        {"ZQTArbeitszeitDetailliert", SeiteArbeitszeitDetailliert}, {"ZQTFehlzeitenKomprimiert", SeiteFehlzeitenKomprimiert},
        {"ZQTFehlzeitenDetailliert", SeiteFehlzeitenDetailliert}, {"ZQTStundenlohn", SeiteStundenloehne},
        {"ZQTWeihnachtsgeld", SeiteWeihnachtsgeld},         {"ZQTSamstage", SeiteSamstage},
        {"ZQTUeberstunden", SeiteUeberstunden}};
    // The dataset list is built once; each run refills these same objects.
    QList<Report::DataSetPtr> data{
        Report::fromQuery(QStringLiteral("tablesysdat"), t.db(), QStringLiteral("SELECT * FROM sysdat"))};
    for (const QString &n : a.datasetNames())
        data << a.dataset(n);
    for (const auto &[name, page] : reports) {
        a.auswerten(page, kMaerz);
        QList<Report::TemplateError> errors;
        const auto tpl = Report::loadTemplate(Paths::findSharedFile(QStringLiteral("reports/%1.vrt").arg(QLatin1String(name))), &errors);
        QVERIFY2(tpl, qPrintable(Report::errorText(errors)));
        // A warning means the template reads a field that none of the datasets has.
        const Report::PreparedReport r = Report::prepare(*tpl, data, maerz);
        QVERIFY2(r.warnings.isEmpty(), qPrintable(QLatin1String(name) + u' ' + r.warnings.join(u'\n')));
        // The first page must show employee 7, so every template has real rows to print.
        QVERIFY2(r.texts(0).join(u' ').contains(QStringLiteral("Name7")), name);
    }
    // The sheet of the special cards.
    QList<Report::TemplateError> errors;
    const auto sheet = Report::loadTemplate(Paths::findSharedFile(QStringLiteral("reports/VorgabeBarcode.vrt")), &errors);
    QVERIFY2(sheet, qPrintable(Report::errorText(errors)));
    // This sheet reads only the system table and ZeitenSYS, not the evaluation datasets.
    const Report::PreparedReport r =
        Report::prepare(*sheet, {data.first(), Report::fromQuery(QStringLiteral("queryZeitenSYS"), t.db(),
                                                                 QStringLiteral("SELECT * FROM ZeitenSYS"))});
    QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join(u'\n')));
}

QTEST_MAIN(TestLohnauswertung)
#include "test_lohnauswertung.moc"
