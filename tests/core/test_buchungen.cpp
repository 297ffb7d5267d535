// Bookings for many employees and the lists over all employees, on both engines.
#include "absence/auswertungen.h"
#include "absence/buchungen.h"
#include "base/gridsort.h"
#include "base/paths.h"
#include "common/datasetreport.h"
#include "data/connect_upkeep.h"
#include "data/db.h"
#include "platform/reportengine.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QtTest>

using namespace Absence;

namespace {
// Parses the day.month.four-digit-year form used for every date in these tests; a string in
// another form gives an invalid QDate.
QDate d(const char *s) {
    return QDate::fromString(QLatin1String(s), QStringLiteral("dd.MM.yyyy"));
}
// One fixed clock for all bookings, so the protocol text that multiBooking reads back can be
// compared as a literal string.
const QDateTime kNow(QDate(2024, 3, 7), QTime(14, 5, 9));

// Seed row for the Personal table; the defaults give an active employee with entitlement, 30 days,
// who has not left.
struct Person {
    int nr;
    const char *nachname;
    bool aktiv = true;
    bool anspruch = true;
    double tage = 30;
    // When set, addPerson stores a leaving date at the end of 2023; otherwise it passes an invalid
    // QDate through Db::dateValue.
    bool ausgetreten = false;
};

// The first name is always "V" plus the number and the colour 1000 plus the number; multiBooking
// reads that colour back as FarbeMA, and the report texts expect names such as "1  Adler, V1".
void addPerson(const QSqlDatabase &db, const Person &p) {
    Db::run(db,
            QStringLiteral(
                "INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe, aktiv, Urlaubsanspruch, "
                "UrlaubsanspruchTage, Austrittsdatum) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {p.nr, QLatin1String(p.nachname), QStringLiteral("V%1").arg(p.nr), 1000 + p.nr, p.aktiv,
             p.anspruch, p.tage, Db::dateValue(p.ausgetreten ? d("31.12.2023") : QDate())});
}

Mitarbeiter ma(int nr, const char *name) {
    // Same "V<nr>" first-name rule as addPerson, so texts built from either source match.
    return {nr, QLatin1String(name), QStringLiteral("V%1").arg(nr), 0};
}

// A movement of the vacation account.
void movement(const QSqlDatabase &db, int nr, int jahr, double tage) {
    // entitlementRow gives the row its amount and start date; the type is then replaced with
    // "Urlaub", so the row is stored as an ordinary vacation movement whatever type entitlementRow
    // set.
    Fehlzeit r = entitlementRow(ma(nr, "x"), tage, QDate(jahr, 1, 1));
    r.fehlart = QStringLiteral("Urlaub");
    insertFehlzeit(db, r);
}

// Refuses absences of one employee, so that a booking fails in the middle.
void failOnEmployee(const QSqlDatabase &db, int nr) {
    // PostgreSQL triggers must call a separate plpgsql function, so both are created; SQLite puts
    // the employee test into the trigger's WHEN clause and aborts with RAISE(ABORT). The number is
    // formatted into the SQL text; it is always an int from the test.
    if (Db::isPostgres(db)) {
        Db::run(db, QStringLiteral("CREATE FUNCTION refuse_fz() RETURNS trigger AS $$ BEGIN "
                                   "IF NEW.Personalnummer = %1 THEN RAISE EXCEPTION 'refused'; END IF; "
                                   "RETURN NEW; END $$ LANGUAGE plpgsql")
                        .arg(nr));
        Db::run(db, QStringLiteral("CREATE TRIGGER refuse_fz BEFORE INSERT ON Fehlzeiten FOR EACH ROW "
                                   "EXECUTE FUNCTION refuse_fz()"));
    } else {
        Db::run(db,
                QStringLiteral("CREATE TRIGGER refuse_fz BEFORE INSERT ON Fehlzeiten WHEN NEW.Personalnummer "
                               "= %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(nr));
    }
}

// Installed by installFehlzeitenListRules; statistik later finds the user name "anna" in the
// protocol of an edited row.
Booker booker() {
    return {[] { return kNow; }, [] { return QStringLiteral("anna"); }};
}
} // namespace

// Every slot with a _data partner runs once per database engine row, except resturlaubListe and
// templates, which build their own rows.
class TestBuchungen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void multiBooking_data() { VelmoTest::addEngineRows(); }
    void multiBooking();
    void multiChecks_data() { VelmoTest::addEngineRows(); }
    void multiChecks();
    void entitlement_data() { VelmoTest::addEngineRows(); }
    void entitlement();
    void resturlaubListe_data();
    void resturlaubListe();
    void statistik_data() { VelmoTest::addEngineRows(); }
    void statistik();
    void fehlartGruppen_data() { VelmoTest::addEngineRows(); }
    void fehlartGruppen();
    void statistikReihenfolge_data() { VelmoTest::addEngineRows(); }
    void statistikReihenfolge();
    void ueberstundenListe_data() { VelmoTest::addEngineRows(); }
    void ueberstundenListe();
    void templates_data();
    void templates();
};

// Seeds three employees, prepares one vacation booking over a five-day span, and checks that a
// failure part-way books nobody. It then books for real and reads fourteen columns back for each
// employee.
void TestBuchungen::multiBooking() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    for (const Person &p : {Person{1, "Adler"}, Person{2, "Berger"}, Person{3, "Cramer"}})
        addPerson(db, p);
    // The three seeded employees are active and have not left, so all three are candidates.
    const QList<Mitarbeiter> set = multiKandidaten(db);
    QCOMPARE(set.size(), 3);

    // The type is typed in lower case, and the next checks expect "Urlaub", so the type is found
    // regardless of case. The deduction text "0" makes prepareMulti use the working days: five
    // days give -5.0.
    MultiEingabe in{3,    d("04.03.2024"), d("08.03.2024"), QStringLiteral("urlaub"), QStringLiteral("0"),
                    2024, false,           QDate()};
    MultiVorbereitung v = prepareMulti(db, in, multiFehlarten(db));
    QVERIFY2(v.message.isEmpty(), qPrintable(v.message));
    QCOMPARE(v.booking.type.fehlart, QStringLiteral("Urlaub"));
    QCOMPARE(v.booking.abzugUrlaubTage, -5.0);

    // A failure on the second employee books nobody.
    failOnEmployee(db, 2);
    // The trigger aborts the insert for employee 2 after employee 1's row has been written; a row
    // count of 0 shows that the whole call is rolled back.
    QVERIFY_THROWS_EXCEPTION(Db::Error, bookMulti(db, set, v.booking, kNow, QStringLiteral("anna")));
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Fehlzeiten")), 0);
    // PostgreSQL's DROP TRIGGER needs the table name; SQLite's takes none.
    Db::run(db, QStringLiteral("DROP TRIGGER refuse_fz") +
                    (Db::isPostgres(db) ? QStringLiteral(" ON Fehlzeiten") : QString()));

    bookMulti(db, set, v.booking, kNow, QStringLiteral("anna"));
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Personalnummer, Fehlart, Tage, Werktage, enthFreitage, "
                                             "Urlaubstage, AbzugUrlaubTage, Status, MonatJahr, Protokoll, "
                                             "UrlaubszuschlagDatum, Farbe, FarbeMA, AbzugUrlaubJahr "
                                             "FROM Fehlzeiten ORDER BY Personalnummer"));
    for (int nr = 1; nr <= 3; ++nr) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), nr);
        QCOMPARE(q.value(1).toString(), QStringLiteral("Urlaub"));
        QCOMPARE(q.value(2).toDouble(), 5.0);
        QCOMPARE(q.value(3).toDouble(), 5.0);
        QCOMPARE(q.value(4).toDouble(), 1.0);
        QCOMPARE(q.value(5).toDouble(), -5.0);
        QCOMPARE(q.value(6).toDouble(), -5.0);
        QCOMPARE(q.value(7).toString(), QStringLiteral("genehmigt"));
        // MonatJahr holds the first day of the start month.
        QCOMPARE(Db::toDate(q.value(8)), d("01.03.2024"));
        // The protocol is kNow in dd.MM.yyyy hh:mm:ss, then "NEU aus Multi:" and the user, ended
        // by CRLF.
        QCOMPARE(q.value(9).toString(), QStringLiteral("07.03.2024 14:05:09 NEU aus Multi: anna\r\n"));
        QVERIFY(q.value(10).isNull()); // no bonus date: NULL
        // Farbe is the same constant for every row; FarbeMA is the colour addPerson gave each
        // employee.
        QCOMPARE(q.value(11).toLongLong(), 0x0000C000LL);
        QCOMPARE(q.value(12).toLongLong(), 1000LL + nr);
        QCOMPARE(q.value(13).toInt(), 2024);
    }
    // Exactly one row per employee, with no extras.
    QVERIFY(!q.next());
}

void TestBuchungen::multiChecks() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    // The list offered for multi booking leaves out the entitlement type and still holds ordinary
    // types.
    const QList<FehlartInfo> types = multiFehlarten(db);
    QVERIFY(findFehlart(types, QStringLiteral("Einbuchung Urlaubstage")) < 0);
    QVERIFY(findFehlart(types, QStringLiteral("Krank")) >= 0);

    // Valid baseline; each case below copies it and changes one field, so a message can only come
    // from that field.
    const MultiEingabe ok{
        2,    d("04.03.2024"), d("08.03.2024"), QStringLiteral("Urlaub"), QStringLiteral("0"),
        2024, false,           QDate()};
    struct Case {
        const char *name;
        MultiEingabe in;
        QString message;
        double abzug;
    };
    MultiEingabe empty = ok, reversed = ok, entitle = ok, unknown = ok, typed = ok, noVacation = ok, bad = ok;
    // No employees gives msgKeineMitarbeiter before anything else is checked.
    empty.anzahl = 0;
    reversed.von = d("09.03.2024");
    entitle.fehlart = QStringLiteral("Einbuchung Urlaubstage");
    unknown.fehlart = QStringLiteral("Kur");
    // German decimal comma: "-4,5" must be read as -4.5.
    typed.abzug = QStringLiteral("-4,5");
    // Lower-case "krank" is still found. A deduction typed for a type without vacation calculation
    // ends up as 0, not -3.
    noVacation.fehlart = QStringLiteral("krank");
    noVacation.abzug = QStringLiteral("-3");
    // Text that is no number gives msgAbzugUngueltig.
    bad.abzug = QStringLiteral("vier");
    const QList<Case> cases{{"empty set", empty, msgKeineMitarbeiter(), 0},
                            {"reversed dates", reversed, msgVonNachBis(), 0},
                            {"entitlement type", entitle, msgKeineFehlart(), 0},
                            {"unknown type", unknown, msgKeineFehlart(), 0},
                            {"typed deduction", typed, QString(), -4.5},
                            {"type without vacation", noVacation, QString(), 0},
                            {"deduction no number", bad, msgAbzugUngueltig(), 0}};
    for (const Case &c : cases) {
        const MultiVorbereitung v = prepareMulti(db, c.in, types);
        // Exact equality, so the success cases must produce an empty message.
        QVERIFY2(v.message == c.message, c.name);
        if (c.message.isEmpty()) {
            QVERIFY2(v.booking.abzugUrlaubTage == c.abzug, c.name);
            // The vacation-day count follows the type's Urlaubsberechnung alone (-5 for the five
            // days, else 0), even when a deduction such as -4.5 was typed.
            QCOMPARE(v.booking.count.urlaubstage, v.booking.type.urlaubsberechnung ? -5.0 : 0.0);
        }
    }
    // Counted holidays lower the working days; those not counted do not.
    Db::run(db,
            QStringLiteral("INSERT INTO FeiertagNamen (Datum, Feiertagsname, beruecksichtigen) VALUES "
                           "(?, 'A', ?), (?, 'B', ?)"),
            {Db::dateValue(d("05.03.2024")), true, Db::dateValue(d("06.03.2024")), false});
    // Of the five days, the counted holiday removes one and the uncounted one removes none, giving
    // 4.
    QCOMPARE(prepareMulti(db, ok, types).booking.count.days.werktage, 4);
}

void TestBuchungen::entitlement() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    // Only Adler and Ebert qualify: Berger has left, Cramer has no entitlement flag and Dorn has 0
    // days. The expected order is by number.
    for (const Person &p : {Person{1, "Adler", true, true, 30}, Person{2, "Berger", true, true, 30, true},
                            Person{3, "Cramer", true, false, 30}, Person{4, "Dorn", true, true, 0},
                            Person{5, "Ebert", true, true, 27.5}})
        addPerson(db, p);
    const QList<AnspruchKandidat> set = anspruchKandidaten(db);
    QCOMPARE(set.size(), 2);
    QCOMPARE(set.at(0).ma.nachname, QStringLiteral("Adler"));
    QCOMPARE(set.at(1).tage, 27.5);
    // tageText uses a decimal comma and drops the fraction of whole numbers, so 30 gives "30".
    QCOMPARE(tageText(set.at(1).tage), QStringLiteral("27,5"));
    QCOMPARE(tageText(30), QStringLiteral("30"));

    QVERIFY(schonEingebucht(db, set, 2025).isEmpty());
    // The rows are dated the first day of the booking date's year, not the booking date itself
    // (checked below).
    bookAnspruch(db, set, d("15.06.2025"));
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Datumvon, Datumbis, Tage, Urlaubstage, AbzugUrlaubTage, "
                                             "AbzugUrlaubJahr, Urlaub_geplant, MonatJahr, Fehlart, Farbe "
                                             "FROM Fehlzeiten WHERE Personalnummer = 5"));
    QVERIFY(q.next());
    QCOMPARE(Db::toDate(q.value(0)), d("01.01.2025"));
    QCOMPARE(Db::toDate(q.value(1)), d("01.01.2025"));
    // Tage, Urlaubstage and AbzugUrlaubTage all carry the full entitlement of 27.5.
    for (int i : {2, 3, 4})
        QCOMPARE(q.value(i).toDouble(), 27.5);
    QCOMPARE(q.value(5).toInt(), 2025);
    QVERIFY(q.value(6).toBool());
    QCOMPARE(Db::toDate(q.value(7)), d("01.01.2025"));
    QCOMPARE(q.value(8).toString(), QStringLiteral("Einbuchung Urlaubstage"));
    QCOMPARE(q.value(9).toLongLong(), 0x00C0C0C0LL);
    // The residual of employee 5 is just this one entitlement row.
    QCOMPARE(resturlaubSumme(resturlaub(db, 5)), 27.5);

    // A second booking of the year names who has it already; another year is free.
    const QList<Mitarbeiter> schon = schonEingebucht(db, set, 2025);
    // Both candidates are named for 2025; the question text lists each one as "nr Nachname,
    // Vorname".
    QCOMPARE(schon.size(), 2);
    QVERIFY(frageNochmalEinbuchen(schon, 2025).contains(QStringLiteral("5 Ebert, V5")));
    QVERIFY(schonEingebucht(db, set, 2026).isEmpty());

    // A failure books nobody.
    failOnEmployee(db, 5);
    // Employee 5 comes second in the set, so employee 1's 2026 row is written first and then
    // rolled back; only the two rows of 2025 remain.
    QVERIFY_THROWS_EXCEPTION(Db::Error, bookAnspruch(db, set, d("01.02.2026")));
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Fehlzeiten")), 2);
}

// Four filter combinations per engine. nurAktive drops employee 3 (inactive, residual 5).
// ausblenden drops employee 2, whose residual is 30 - 29.7 - 0.3 = 0. Employee 1 always shows 30 -
// 12 = 18.
void TestBuchungen::resturlaubListe_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("nurAktive");
    QTest::addColumn<bool>("ausblenden");
    QTest::addColumn<QString>("expected"); // "nr/jahr=rest" in list order
    for (const QString &e : VelmoTest::engines()) {
        QTest::newRow(qPrintable(e + ": both set")) << e << true << true << QStringLiteral("1/2024=18");
        QTest::newRow(qPrintable(e + ": only active"))
            << e << true << false << QStringLiteral("1/2024=18 2/2024=0");
        QTest::newRow(qPrintable(e + ": only hide 0"))
            << e << false << true << QStringLiteral("1/2024=18 3/2024=5");
        QTest::newRow(qPrintable(e + ": all"))
            << e << false << false << QStringLiteral("1/2024=18 2/2024=0 3/2024=5");
    }
}

void TestBuchungen::resturlaubListe() {
    QFETCH(QString, engine);
    QFETCH(bool, nurAktive);
    QFETCH(bool, ausblenden);
    QFETCH(QString, expected);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addPerson(db, {1, "Adler"});
    addPerson(db, {2, "Berger"});
    addPerson(db, {3, "Cramer", false});
    movement(db, 1, 2024, 30);
    movement(db, 1, 2024, -12);
    movement(db, 1, 2023, 0); // no movement: no row
    movement(db, 2, 2024, 30);
    // In binary floating point 30 - 29.7 - 0.3 is not exactly 0; the expected "2/2024=0" requires
    // the list's residual to come out as 0 on both engines.
    movement(db, 2, 2024, -29.7);
    movement(db, 2, 2024, -0.3);
    movement(db, 3, 2024, 5);

    Dataset ds(db, QStringLiteral("Fehlzeiten"));
    openResturlaubListe(ds, nurAktive, ausblenden);
    QStringList got;
    for (int i = 0; i < ds.rowCount(); ++i)
        got << QStringLiteral("%1/%2=%3")
                   .arg(ds.rowValue(i, QStringLiteral("Personalnummer")).toInt())
                   .arg(ds.rowValue(i, QStringLiteral("AbzugUrlaubJahr")).toInt())
                   .arg(ds.rowValue(i, QStringLiteral("Resturlaub")).toDouble());
    QCOMPARE(got.join(u' '), expected);
    // The list also carries the employee's aktiv column.
    QCOMPARE(ds.rowValue(0, QStringLiteral("aktiv")).toBool(), true);
}

// Inserts four absences without a month key, fills the keys afterwards, then checks the month
// list, the per-month and all-absences views, and the edit rules of the all-absences list.
void TestBuchungen::statistik() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addPerson(db, {1, "Adler"});
    addPerson(db, {2, "Berger"});
    auto absence = [&](int nr, const char *von, const char *bis, const char *art) {
        Fehlzeit f;
        f.personalnummer = nr;
        f.nachname = nr == 1 ? QStringLiteral("Adler") : QStringLiteral("Berger");
        f.datumvon = QDateTime(d(von), QTime(0, 0));
        f.datumbis = QDateTime(d(bis), QTime(0, 0));
        f.fehlart = QLatin1String(art);
        return insertFehlzeit(db, f); // without month key, as older rows
    };
    absence(1, "31.03.2024", "03.04.2024", "Krank");
    const QVariant id = absence(2, "04.03.2024", "05.03.2024", "Urlaub");
    absence(2, "10.12.2023", "10.12.2023", "Krank");
    absence(1, "20.04.2024", "20.04.2024", "Krank");
    // Must run before monatsListe and openFehlzeitenMonat, because the rows were inserted without
    // MonatJahr.
    Upkeep::setMonthKeys(db);

    QList<QString> months;
    for (const QDate &m : monatsListe(db))
        months << monatText(m);
    // Distinct months, newest first.
    QCOMPARE(months, (QList<QString>{QStringLiteral("04.2024"), QStringLiteral("03.2024"),
                                     QStringLiteral("12.2023")}));

    // The absence from 31.03. to 03.04. belongs to March only.
    Dataset month(db, QStringLiteral("Fehlzeiten"));
    installFehlzeitenListRules(month, booker());
    openFehlzeitenMonat(month, d("01.03.2024"));
    // March holds Adler's absence that runs into April and Berger's vacation; Adler's comes first.
    QCOMPARE(month.rowCount(), 2);
    QCOMPARE(month.value(QStringLiteral("Nachname")).toString(), QStringLiteral("Adler"));
    openFehlzeitenMonat(month, d("01.04.2024"));
    QCOMPARE(month.rowCount(), 1);
    QCOMPARE(month.value(QStringLiteral("Datumvon")).toDate(), d("20.04.2024"));

    Dataset all(db, QStringLiteral("Fehlzeiten"));
    installFehlzeitenListRules(all, booker());
    openFehlzeitenAlle(all);
    // The all-list holds every row. It is ordered by employee and then by type, so employee 1's
    // earlier Krank row leads.
    QCOMPARE(all.rowCount(), 4);
    QCOMPARE(all.value(QStringLiteral("Personalnummer")).toInt(), 1);
    QCOMPARE(all.value(QStringLiteral("Datumvon")).toDate(), d("31.03.2024")); // Krank, earliest
    // The list joins fields of the employee, such as the entitlement days.
    QVERIFY(all.fieldIndex(QStringLiteral("UrlaubsanspruchTage")) >= 0);

    // A remark is stored as typed; a new end date goes through the booking rule.
    QVERIFY(all.locate(QStringLiteral("ID"), id));
    QVERIFY(all.setValue(QStringLiteral("Bemerkung"), QStringLiteral("Skiurlaub")));
    QVERIFY2(all.post(), qPrintable(all.lastError()));
    std::optional<Fehlzeit> f = loadFehlzeit(db, id);
    QCOMPARE(f->bemerkung, QStringLiteral("Skiurlaub"));
    // Tage stays at the inserted 0, so posting only a remark does not recount days.
    QCOMPARE(f->tage, 0.0);
    QVERIFY(all.setValue(QStringLiteral("Datumbis"), QDateTime(d("08.03.2024"), QTime(0, 0))));
    QVERIFY2(all.post(), qPrintable(all.lastError()));
    f = loadFehlzeit(db, id);
    // Moving the end date gives a five-day span; the day count is redone, so Tage and Werktage
    // become 5.
    QCOMPARE(f->tage, 5.0);
    QCOMPARE(f->werktage, 5.0);
    QCOMPARE(f->abzugUrlaubTage, 0.0); // the row carries no Urlaubsberechnung
    QVERIFY(f->protokoll.contains(QStringLiteral("anna")));
    // The rule's refusal keeps the row as it was.
    QVERIFY(all.setValue(QStringLiteral("Datumbis"), QDateTime(d("01.03.2024"), QTime(0, 0))));
    QVERIFY(!all.post());
    // An end before the start is refused with msgEndeVorBeginn.
    QCOMPARE(all.lastError(), msgEndeVorBeginn());
    // cancel drops the pending edit; the database keeps the earlier end date.
    all.cancel();
    QCOMPARE(loadFehlzeit(db, id)->datumbis.date(), d("08.03.2024"));
    // A row that another workstation changed meanwhile is not overwritten.
    Db::run(db, QStringLiteral("UPDATE Fehlzeiten SET Bemerkung = 'anderswo' WHERE ID = ?"), {id});
    QVERIFY(all.setValue(QStringLiteral("Status"), QStringLiteral("genehmigt")));
    QVERIFY(!all.post());
    // lastErrorRefused marks a refusal caused by the changed row, as opposed to a rule message.
    QVERIFY(all.lastErrorRefused());
    all.cancel();
    QCOMPARE(loadFehlzeit(db, id)->bemerkung, QStringLiteral("anderswo"));
    // The refused post wrote nothing: the other remark stays and Status is still empty.
    QVERIFY(loadFehlzeit(db, id)->status.isEmpty());
    // These lists add no rows.
    QVERIFY(all.append());
    QVERIFY(all.setValue(QStringLiteral("Personalnummer"), 1));
    QVERIFY(!all.post());
    all.cancel();
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Fehlzeiten")), 4);
}

// The report by absence type groups its rows in German order of the type.
void TestBuchungen::fehlartGruppen() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addPerson(db, {1, "Adler"});
    int day = 1;
    // day++ gives each absence its own date, so only the type decides the groups. "krank" differs
    // from "Krank" only in case.
    for (const char *art : {"Krank", "Überstundenabbau", "Urlaub", "Ärztliche Untersuchung", "krank"}) {
        Fehlzeit f;
        f.personalnummer = 1;
        f.datumvon = f.datumbis = QDateTime(QDate(2024, 5, day++), QTime(0, 0));
        f.fehlart = QString::fromUtf8(art);
        insertFehlzeit(db, f);
    }
    Dataset all(db, QStringLiteral("Fehlzeiten"));
    installFehlzeitenListRules(all, booker());
    openFehlzeitenAlle(all);
    // Wraps the open dataset under the name tableFZAlle and sorts it by Fehlart, as a report
    // grouped by type would.
    const Report::DataSetPtr sorted = reportDataSortedBy(
        std::make_shared<DatasetReportData>(&all, QStringLiteral("tableFZAlle")), QStringLiteral("Fehlart"));
    QStringList arten;
    for (int r = 0; r < sorted->rowCount(); ++r)
        arten << sorted->value(r, sorted->fieldIndex(QStringLiteral("Fehlart"))).toString().toLower();
    // Case-blind: "Krank" and "krank" are one group, in either order.
    QCOMPARE(arten, (QStringList{QString::fromUtf8("ärztliche untersuchung"), QStringLiteral("krank"),
                                 QStringLiteral("krank"), QString::fromUtf8("überstundenabbau"),
                                 QStringLiteral("urlaub")}));
}

// The list of all absences, read employee by employee as it is shown: every row of the
// join in the order "Personalnummer, Fehlart (German), Datumvon", over several pages.
void TestBuchungen::statistikReihenfolge() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addPerson(db, {1, "Zander"});
    addPerson(db, {2, "Ärger"});
    addPerson(db, {3, "Öhler"}); // no absences
    addPerson(db, {4, "Adler"});
    // Six slots, the last nullptr, so each sixth absence gets a NULL type.
    const char *arten[] = {"Urlaub", "Ärztliche Untersuchung", "Krank", "Überstundenabbau", "Arzt", nullptr};
    {
        // One transaction for all 701 inserts keeps the setup short.
        Db::Transaction tx(db);
        for (int k = 0; k < 700; ++k) {
            // Within each block of seven, k%7 = 0..3 go to employee 2, 4..5 to employee 1 and 6 to
            // employee 4. Over 700 rows that gives 400, 200 and 100; employee 3 gets none.
            const int nr = k % 7 < 4 ? 2 : k % 7 < 6 ? 1 : 4;
            // k*37 % 400 spreads the start days over 400 days with repeats, so equal starts occur
            // and the ID must break ties.
            const QDate von = QDate(2020, 1, 1).addDays(k * 37 % 400);
            Db::run(db,
                    QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Datumvon, Datumbis, Fehlart) VALUES "
                                   "(?, ?, ?, ?)"),
                    {nr, Db::dateValue(von), Db::dateValue(von),
                     arten[k % 6] ? QVariant(QString::fromUtf8(arten[k % 6])) : Db::nullText()});
        }
        // An absence of nobody's is no row of the list.
        Db::run(db, QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Datumvon, Fehlart) VALUES (99, ?, ?)"),
                {Db::dateValue(d("01.01.2020")), QStringLiteral("Krank")});
        tx.commit();
    }
    // Expected: no type first, types the German way (Ä as A, Ü as U), ties by start and key.
    struct Row {
        qlonglong id;
        int nr;
        QVariant art;
        QDate von;
    };
    QList<Row> rows;
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT ID, Personalnummer, Fehlart, Datumvon FROM Fehlzeiten "
                                             "WHERE Personalnummer < 99"));
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toInt(),
                     q.value(2).isNull() ? QVariant() : QVariant(q.value(2).toString()), Db::toDate(q.value(3))});
    // Builds the expected ID order in C++: employee (rising or falling), type by
    // GridSort::compareValues, start date, then ID. A NULL type sorts first.
    const auto expected = [&](bool nrDescending) {
        QList<Row> sorted = rows;
        std::sort(sorted.begin(), sorted.end(), [&](const Row &a, const Row &b) {
            if (a.nr != b.nr)
                return nrDescending ? a.nr > b.nr : a.nr < b.nr;
            if (const int c = GridSort::compareValues(a.art, b.art); c != 0)
                return c < 0;
            return a.von != b.von ? a.von < b.von : a.id < b.id;
        });
        QList<qlonglong> ids;
        for (const Row &r : sorted)
            ids << r.id;
        return ids;
    };
    const auto shown = [](const Dataset &ds) {
        QList<qlonglong> ids;
        for (int r = 0; r < ds.rowCount(); ++r)
            ids << ds.rowValue(r, QStringLiteral("ID")).toLongLong();
        return ids;
    };
    // The same reference comparison used above must agree with the German order: Ü counts as U.
    QCOMPARE(GridSort::compareValues(QString::fromUtf8("Überstundenabbau"), QStringLiteral("Urlaub")), -1);

    Dataset all(db, QStringLiteral("Fehlzeiten"));
    installFehlzeitenListRules(all, booker());
    openFehlzeitenAlle(all);
    const QList<qlonglong> ids = expected(false);
    // 700, not 701: employee 99's row is gone.
    QCOMPARE(all.rowCount(), 700);
    // Any row is known by its place before the rows around it are read.
    for (int r : {699, 350, 0, 201})
        QCOMPARE(all.rowValue(r, QStringLiteral("ID")).toLongLong(), ids.at(r));
    QCOMPARE(shown(all), ids);

    // Another order is the database's as well; the employee's order again after it.
    QVERIFY(all.setSort(QStringLiteral("Personalnummer DESC,Fehlart,Datumvon")));
    QCOMPARE(shown(all), expected(true));
    QVERIFY(all.setSort(QStringLiteral("Datumvon DESC")));
    QCOMPARE(all.rowCount(), 700);
    // Only the first and last rows are compared, because rows with equal start dates may come in
    // any order.
    QVERIFY(all.rowValue(0, QStringLiteral("Datumvon")).toDate() >= all.rowValue(699, QStringLiteral("Datumvon")).toDate());
    // Returns to the default order, so the positions in ids hold again for the current-row checks.
    QVERIFY(all.setSort(QStringLiteral("Personalnummer,Fehlart,Datumvon")));

    // The current row stays by its key when the rows are read again; a deleted row goes.
    QVERIFY(all.setCurrentRow(450));
    const qlonglong current = all.value(QStringLiteral("ID")).toLongLong();
    all.refresh();
    // After the re-read the row is found again by its ID; with nothing changed it keeps position
    // 450.
    QCOMPARE(all.currentRow(), 450);
    QCOMPARE(all.value(QStringLiteral("ID")).toLongLong(), current);
    QVERIFY(all.setCurrentRow(0));
    QVERIFY(all.remove());
    // Removing the first row shifts the rest up by one.
    QList<qlonglong> rest = ids.mid(1);
    QCOMPARE(shown(all), rest);
    all.close();
    openFehlzeitenAlle(all);
    QVERIFY(all.locate(QStringLiteral("ID"), current));
    // After reopening, the remembered row sits at 449, one place up, because a row before it was
    // deleted.
    QCOMPARE(all.currentRow(), 449);
}

void TestBuchungen::ueberstundenListe() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    const QSqlDatabase db = s.db();
    addPerson(db, {1, "Adler", false});
    addPerson(db, {2, "Berger"});
    addPerson(db, {3, "Cramer"}); // no bookings
    addPerson(db, {4, "Zander"});
    // Auszahlung is set only for bookings below -3 hours, so only the -4 booking carries it;
    // detail row 1 checks this.
    auto book = [&](int nr, const char *datum, double stunden) {
        Db::run(
            db,
            QStringLiteral("INSERT INTO PersonalUeberstunden (Personalnummer, Datum, Stunden, Auszahlung) "
                           "VALUES (?, ?, ?, ?)"),
            {nr, Db::dateValue(d(datum)), stunden, stunden < -3});
    };
    // Employee 2: 10 - 4 - 2 = 4. Employee 1 is inactive with 7.5, employee 4 has 1.25, and
    // employee 3 has no bookings and is left out.
    book(2, "10.02.2024", -4);
    book(2, "01.01.2024", 10);
    book(2, "15.03.2024", -2);
    book(1, "01.01.2024", 7.5);
    book(4, "01.01.2024", 1.25);

    Dataset list(db, QStringLiteral("PersonalUeberstunden"));
    openUeberstundenListe(list);
    QStringList got;
    double sum = 0;
    for (int i = 0; i < list.rowCount(); ++i) {
        got << QStringLiteral("%1=%2")
                   .arg(list.rowValue(i, QStringLiteral("Nachname")).toString())
                   .arg(list.rowValue(i, QStringLiteral("Ueberstunden")).toDouble());
        sum += list.rowValue(i, QStringLiteral("Ueberstunden")).toDouble();
    }
    // Active employees come first by name (Berger, Zander), then the inactive Adler. The sum is 4
    // + 1.25 + 7.5 = 12.75.
    QCOMPARE(got.join(u' '), QStringLiteral("Berger=4 Zander=1.25 Adler=7.5")); // active first
    QCOMPARE(ueberstundenGesamt(db), sum);
    // formatSumme writes a decimal comma and two places.
    QCOMPARE(formatSumme(ueberstundenGesamt(db)), QStringLiteral("12,75"));

    Dataset detail(db, QStringLiteral("PersonalUeberstunden"));
    openUeberstundenDetail(detail, 2);
    // The detail list is sorted by date: the +10 booking of January comes first and the -2 booking
    // of March last.
    QCOMPARE(detail.rowCount(), 3);
    QCOMPARE(detail.rowValue(0, QStringLiteral("Stunden")).toDouble(), 10.0);
    QCOMPARE(detail.rowValue(2, QStringLiteral("Datum")).toDate(), d("15.03.2024"));
    QVERIFY(detail.rowValue(1, QStringLiteral("Auszahlung")).toBool());
}

// Each row names a report template, the dataset name it binds to, and texts that must appear on
// the first page in that order, not necessarily next to each other.
void TestBuchungen::templates_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QStringList>("expected"); // texts of the first page, in this order
    // Adler's residual is 30 - 12 = 18, shown as "18,00". Berger appears too, so the list holds
    // two rows.
    QTest::newRow("ListeResturlaub") << QStringLiteral("ListeResturlaub") << QStringLiteral("tableResturlaub")
                                     << QStringList{
                                            QStringLiteral("Resturlaub"),    QStringLiteral("1  Adler, V1"),
                                            QStringLiteral("2024"),          QStringLiteral("18,00"),
                                            QStringLiteral("2  Berger, V2"), QStringLiteral("Zeilen: 2")};
    // "Urlaub: 18,00" is the sum of Adler's two vacation movements; all three movements make the
    // total of 3.
    QTest::newRow("FZnachMitarbeiter")
        << QStringLiteral("FZnachMitarbeiter") << QStringLiteral("tableFZAlle")
        << QStringList{QStringLiteral("Fehlzeiten nach Mitarbeiter"), QStringLiteral("1  Adler, V1   "),
                       QStringLiteral("Urlaub: 18,00"), QStringLiteral("2  Berger, V2   "),
                       QStringLiteral("Fehlzeiten gesamt: 3")};
    QTest::newRow("FZnachFehlart") << QStringLiteral("FZnachFehlart") << QStringLiteral("tableFZAlle")
                                   << QStringList{QStringLiteral("Fehlzeiten nach Fehlart"),
                                                  QStringLiteral("Urlaub"), QStringLiteral("Adler, V1"),
                                                  QStringLiteral("Fehlzeiten: 3")};
    // The movements are dated January 1 of 2024, so January 2024 holds all three.
    QTest::newRow("FehlzeitenMonatsstatistik")
        << QStringLiteral("FehlzeitenMonatsstatistik") << QStringLiteral("queryFZMonat")
        << QStringList{QStringLiteral("Fehlzeiten im Monat 01.2024"), QStringLiteral("Adler, V1"),
                       QStringLiteral("Fehlzeiten: 3")};
    // The one overtime booking of 4.5 hours is both Adler's line and the total.
    QTest::newRow("ListeUeberstunden")
        << QStringLiteral("ListeUeberstunden") << QStringLiteral("queryliste")
        << QStringList{QStringLiteral("Überstunden je Mitarbeiter"), QStringLiteral("Adler"),
                       QStringLiteral("4,50"), QStringLiteral("Summe aller Mitarbeiter"),
                       QStringLiteral("4,50")};
}

void TestBuchungen::templates() {
    QFETCH(QString, report);
    QFETCH(QString, dataset);
    QFETCH(QStringList, expected);
    // Run on SQLite only; this checks the layout of the reports, not the engines.
    VelmoTest::SchemaDatabase s(QStringLiteral("sqlite"));
    const QSqlDatabase db = s.db();
    addPerson(db, {1, "Adler"});
    addPerson(db, {2, "Berger"});
    movement(db, 1, 2024, 30);
    movement(db, 1, 2024, -12);
    movement(db, 2, 2024, 5);
    // movement stores the placeholder name "x", so the real names are written afterwards for the
    // report headers to show "Adler, V1".
    Db::run(db, QStringLiteral(
                    "UPDATE Fehlzeiten SET Nachname = 'Adler', Vorname = 'V1' WHERE Personalnummer = 1"));
    Db::run(db, QStringLiteral(
                    "UPDATE Fehlzeiten SET Nachname = 'Berger', Vorname = 'V2' WHERE Personalnummer = 2"));
    Db::run(db,
            QStringLiteral(
                "INSERT INTO PersonalUeberstunden (Personalnummer, Datum, Stunden) VALUES (1, ?, 4.5)"),
            {Db::dateValue(d("01.02.2024"))});

    Dataset ds(db, QStringLiteral("Fehlzeiten"));
    // Opens the view that the template expects, chosen by the dataset name from the data row.
    if (dataset == QLatin1String("tableResturlaub"))
        openResturlaubListe(ds, true, true);
    else if (dataset == QLatin1String("tableFZAlle"))
        openFehlzeitenAlle(ds);
    else if (dataset == QLatin1String("queryFZMonat"))
        openFehlzeitenMonat(ds, d("01.01.2024"));
    else
        openUeberstundenListe(ds);
    QList<Report::TemplateError> errors;
    // The template is looked up in the shared reports directory; its load errors become the
    // failure message.
    const auto t = Report::loadTemplate(
        Paths::findSharedFile(QStringLiteral("reports/") + report + QStringLiteral(".vrt")), &errors);
    QVERIFY2(t, qPrintable(Report::errorText(errors)));
    // A one-row table under the name tablesysdat, with address fields and an empty grafik value,
    // so the report header has data to bind.
    auto sys = std::make_shared<Report::TableDataSet>(
        QStringLiteral("tablesysdat"),
        QStringList{"Nachname", "Vorname", "Strasse", "Postleitzahl", "Ort", "grafik"},
        QList<QVariantList>{{"Velmo GmbH", "", "Ring 1", "50667", "Köln", QVariant()}});
    const Report::PreparedReport r =
        Report::prepare(*t, {sys, std::make_shared<DatasetReportData>(&ds, dataset)});
    // Any warning, such as a field the template cannot bind, fails the row.
    QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join(u'\n')));
    const QStringList texts = r.texts(0);
    // Searches for each expected text from just after the previous match, so the list must appear
    // in order. On failure it prints all texts of the page.
    qsizetype at = 0;
    for (const QString &e : expected) {
        const qsizetype i = texts.indexOf(e, at);
        QVERIFY2(i >= 0, qPrintable(e + QStringLiteral(" | ") + texts.join(QStringLiteral(" | "))));
        at = i + 1;
    }
}

QTEST_GUILESS_MAIN(TestBuchungen)
#include "test_buchungen.moc"
