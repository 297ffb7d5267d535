/*
 * Tests the absence planner functions of the Absence namespace. It covers member circles and their
 * saved members, the absences of a period and the bars drawn for them, dates stored around the
 * daylight-saving changes, period arithmetic and its storage in a workstation database, the
 * vacation plan text and its INI settings, and the HTML pages written for the planner. Database
 * tests run once per engine on a fresh SchemaDatabase, with employees and absences added through
 * small helpers. htmlPages compares the written files byte for byte with reference files under
 * VELMO_TEST_DATA, so any change to the generated HTML shows up there.
 */
#include "absence/planer.h"
#include "base/inifile.h"
#include "data/db.h"
#include "data/localsettings.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Absence;
using Absence::Fehlzeit;

namespace {
// Parses dd.MM.yyyy; a malformed text gives an invalid QDate.
QDate d(const char *s) {
    return QDate::fromString(QLatin1String(s), QStringLiteral("dd.MM.yyyy"));
}
// Midnight of the given day.
QDateTime dt(const char *s) {
    return QDateTime(d(s), QTime(0, 0));
}
// A file that cannot be opened reads as empty.
QByteArray readAll(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// All employees share the department "Lager"; a left employee gets the leaving date 31.12.2023,
// before every period used here.
void addEmployee(const QSqlDatabase &db, int nr, const QString &nachname, const QString &vorname,
                 bool left = false) {
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Abteilung, Austrittsdatum) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {nr, nachname, vorname, QStringLiteral("Lager"), Db::dateValue(left ? d("31.12.2023") : QDate())});
}
// Every absence is approved and deducts 5 vacation days; the returned value is the new row's id,
// compared with Fehlzeit::id further down.
QVariant addAbsence(const QSqlDatabase &db, int nr, const char *von, const char *bis,
                    const QString &art = QStringLiteral("Urlaub")) {
    Fehlzeit f;
    f.personalnummer = nr;
    f.datumvon = dt(von);
    f.datumbis = dt(bis);
    f.fehlart = art;
    f.abzugUrlaubTage = -5;
    f.status = QStringLiteral("genehmigt");
    return Absence::insertFehlzeit(db, f);
}
// Members get the made-up names "N<n>" and "V<n>", and their last two fields are left empty.
QList<Mitglied> members(std::initializer_list<int> nrs) {
    QList<Mitglied> out;
    for (int n : nrs)
        out.append({n, QStringLiteral("N%1").arg(n), QStringLiteral("V%1").arg(n), {}, {}});
    return out;
}
QList<int> numbers(const QList<Mitglied> &m) {
    QList<int> out;
    for (const Mitglied &x : m)
        out << x.personalnummer;
    return out;
}
} // namespace

class TestPlaner : public QObject {
    Q_OBJECT
private slots:
    // Clock changes of a zone that has them.
    void initTestCase() { VelmoTest::guardWarnings(); qputenv("TZ", "Europe/Berlin"); }
    void circles_data() { VelmoTest::addEngineRows(); }
    void circles();
    void absencesOfThePeriod_data() { VelmoTest::addEngineRows(); }
    void absencesOfThePeriod();
    void datesAroundClockChanges_data() { VelmoTest::addEngineRows(); }
    void datesAroundClockChanges();
    void period();
    void vacationText_data();
    void vacationText();
    void vacationSettings();
    void htmlPages();
};

void TestPlaner::circles() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    QSqlDatabase db = t.db();
    // Added in the order 12, 7, 30, 5, so the candidate order below cannot come from insertion.
    for (int n : {12, 7, 30, 5})
        addEmployee(db, n, QStringLiteral("N%1").arg(n), QStringLiteral("V%1").arg(n));
    addEmployee(db, 40, QStringLiteral("Alt"), QStringLiteral("Otto"), true);

    // A new database comes with the circle "Alle".
    QCOMPARE(kreise(db), QStringList{alle()});
    // Creating an existing name is refused with msgKreisVorhanden, also when only the case
    // differs, as "büro" shows.
    QCOMPARE(neuerKreis(db, alle()), msgKreisVorhanden());
    QVERIFY(neuerKreis(db, QStringLiteral("Büro")).isEmpty());
    QCOMPARE(neuerKreis(db, QStringLiteral("büro")), msgKreisVorhanden());
    QVERIFY(!neuerKreis(db, QString(26, u'x')).isEmpty()); // longer than the column
    // The quote and semicolon are stored as part of the name and listed unchanged below.
    QVERIFY(neuerKreis(db, QStringLiteral("O'Brien; DROP TABLE x")).isEmpty());
    QCOMPARE(kreise(db), (QStringList{"Alle", "Büro", "O'Brien; DROP TABLE x"}));

    // Members keep their order; the candidates are those who have not left.
    mitgliederSpeichern(db, QStringLiteral("Büro"), members({12, 7, 30}));
    // mitglieder returns the saved order, not numeric order.
    QCOMPARE(numbers(mitglieder(db, QStringLiteral("Büro"))), (QList<int>{12, 7, 30}));
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Listen"), QStringLiteral("anzeigen = ? AND Ressource = ?"),
                                  {true, 2}),
             1);
    // Employee 40 has left and is missing; the rest are ordered by surname as text, "N12" < "N30"
    // < "N5" < "N7", not by number.
    QCOMPARE(numbers(auswahlPersonal(db)), (QList<int>{12, 30, 5, 7}));
    // Saving again replaces both the members and their order.
    mitgliederSpeichern(db, QStringLiteral("Büro"), members({30, 12}));
    QCOMPARE(numbers(mitglieder(db, QStringLiteral("Büro"))), (QList<int>{30, 12}));

    // A save that fails keeps the old members.
    if (engine == QLatin1String("sqlite"))
        Db::run(db, QStringLiteral("CREATE TRIGGER nein BEFORE INSERT ON Listen WHEN NEW.Personalnummer = 99 "
                                   "BEGIN SELECT RAISE(ABORT, 'nein'); END"));
    else {
        Db::run(db, QStringLiteral("CREATE FUNCTION nein() RETURNS trigger AS $$ BEGIN IF NEW.Personalnummer = 99 "
                                   "THEN RAISE EXCEPTION 'nein'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        Db::run(db, QStringLiteral("CREATE TRIGGER nein BEFORE INSERT ON Listen FOR EACH ROW EXECUTE FUNCTION nein()"));
    }
    // The triggers created above for each engine abort any insert of member 99 into Listen, so
    // this save throws Db::Error.
    QVERIFY_THROWS_EXCEPTION(Db::Error, mitgliederSpeichern(db, QStringLiteral("Büro"), members({7, 99})));
    // The previous members are still there after the failed save, so it left no partial change.
    QCOMPARE(numbers(mitglieder(db, QStringLiteral("Büro"))), (QList<int>{30, 12}));

    // "Alle" stays; another circle goes, its members stay for a circle of the same name.
    QCOMPARE(kreisLoeschen(db, alle()), msgAlleNichtLoeschen());
    QVERIFY(kreisLoeschen(db, QStringLiteral("Büro")).isEmpty());
    QCOMPARE(kreise(db), (QStringList{"Alle", "O'Brien; DROP TABLE x"}));
    QVERIFY(neuerKreis(db, QStringLiteral("Büro")).isEmpty());
    QCOMPARE(numbers(mitglieder(db, QStringLiteral("Büro"))), (QList<int>{30, 12}));
    // Creating "alle" is refused because it differs from "Alle" only in case.
    QVERIFY(neuerKreis(db, QStringLiteral("alle")).isEmpty() == false);
    QVERIFY(kreisLoeschen(db, QStringLiteral("alle")).isEmpty()); // only the exact "Alle" is kept
    // The confirmation question puts the circle's name in brackets.
    QCOMPARE(frageKreisLoeschen(QStringLiteral("Büro")),
             QStringLiteral("Wollen Sie diesen definierten Mitarbeiterkreis löschen: [Büro] ?"));
}

void TestPlaner::absencesOfThePeriod() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    QSqlDatabase db = t.db();
    // Neither member is in Personal; only the circle's member list decides whose absences count.
    mitgliederSpeichern(db, QStringLiteral("Büro"), members({12, 7}));
    const QVariant overlapping = addAbsence(db, 12, "28.02.2024", "05.03.2024");
    addAbsence(db, 12, "20.02.2024", "29.02.2024"); // ends before the period
    const QVariant last = addAbsence(db, 7, "31.03.2024", "02.04.2024");
    addAbsence(db, 8, "04.03.2024", "05.03.2024"); // not a member
    addAbsence(db, 7, "01.04.2024", "02.04.2024"); // after the period
    // The period is March 2024; the absences kept are those of circle members that overlap it:
    // 28.02–05.03 and 31.03–02.04.
    const QList<Fehlzeit> rows = fehlzeiten(db, QStringLiteral("Büro"), d("01.03.2024"), d("31.03.2024"));
    QCOMPARE(rows.size(), 2);
    // Ordered by start: 28.02 comes before 31.03.
    QCOMPARE(rows.at(0).id.toInt(), overlapping.toInt());
    QCOMPARE(rows.at(1).id.toInt(), last.toInt());
    // Bars go on their member's row.
    const QList<Planner::Item> bars = balken(rows, mitglieder(db, QStringLiteral("Büro")));
    // Each bar's row is its member's index in mitglieder: 12 is row 0 and 7 is row 1.
    QCOMPARE(bars.at(0).row, 0);
    QCOMPARE(bars.at(1).row, 1);
    // The bar keeps its real end beyond the period's last day, 31.03.
    QCOMPARE(bars.at(1).end, d("02.04.2024"));

    // The vacation plan: only the exact type "Urlaub".
    addAbsence(db, 7, "11.03.2024", "12.03.2024", QStringLiteral("Urlaub(ohne Bez.)"));
    addAbsence(db, 7, "13.03.2024", "13.03.2024", QStringLiteral("Krank"));
    // Urlaub absences that overlap March to May, whatever the circle: 28.02–05.03 and 31.03–02.04
    // as before, 04.03–05.03 of employee 8 and 01.04–02.04 of employee 7; 20.02–29.02 ends earlier
    // and the other two types are left out, which gives 4.
    const QList<Fehlzeit> plan = urlaubsplanZeilen(db, d("01.03.2024"), d("31.05.2024"));
    QCOMPARE(plan.size(), 4);
    for (const Fehlzeit &f : plan)
        QCOMPARE(f.fehlart, QStringLiteral("Urlaub"));
}

void TestPlaner::datesAroundClockChanges() {
    // Many rows share a few stored times; each must land on its own day, also on the days
    // the clocks change and across midnight, and read back in the stored form.
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase t(engine);
    QSqlDatabase db = t.db();
    mitgliederSpeichern(db, QStringLiteral("Büro"), members({12, 7}));
    // Times are written as text straight into Fehlzeiten. In this zone the clocks go forward on 31
    // March 2024 and back on 27 October 2024, and the cases lie just before, on and across those
    // nights and midnight.
    const struct {
        const char *von, *bis;
        QDate start, end;
    } cases[] = {
        {"2024-03-30 23:30:00", "2024-03-31 00:00:00", QDate(2024, 3, 30), QDate(2024, 3, 31)},
        {"2024-03-31 00:00:00", "2024-03-31 03:00:00", QDate(2024, 3, 31), QDate(2024, 3, 31)},
        {"2024-03-31 01:59:59", "2024-04-01 00:00:00", QDate(2024, 3, 31), QDate(2024, 4, 1)},
        {"2024-10-26 23:59:59", "2024-10-27 02:30:00", QDate(2024, 10, 26), QDate(2024, 10, 27)},
        {"2024-10-27 00:00:00", "2024-10-28 00:00:00", QDate(2024, 10, 27), QDate(2024, 10, 28)},
    };
    // All cases for member 12 first, then all cases for member 7.
    for (int n : {12, 7})
        for (const auto &c : cases)
            Db::run(db, QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Datumvon, Datumbis, Fehlart) "
                                       "VALUES (?, ?, ?, ?)"),
                    {n, QString::fromLatin1(c.von), QString::fromLatin1(c.bis), QStringLiteral("Urlaub")});
    const QList<Fehlzeit> rows = fehlzeiten(db, QStringLiteral("Büro"), d("01.03.2024"), d("31.10.2024"));
    // 10 rows: five cases for each of two members.
    QCOMPARE(rows.size(), 2 * int(std::size(cases)));
    const QList<Planner::Item> bars = balken(rows, mitglieder(db, QStringLiteral("Büro")));
    QCOMPARE(bars.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const auto &c = cases[i / 2]; // both members' rows of a case follow each other
        const QString what = QStringLiteral("%1 %2").arg(QLatin1String(c.von)).arg(rows.at(i).personalnummer);
        // Start and end land on the calendar dates of the stored times, not shifted by an hour
        // into a neighbouring day.
        QVERIFY2(bars.at(i).start == c.start && bars.at(i).end == c.end, qPrintable(what));
        QVERIFY2(rows.at(i).datumvon.date() == c.start, qPrintable(what));
        QCOMPARE(Absence::fehlzeitValues(rows.at(i)).at(1).toString(), QString::fromLatin1(c.von));
        // The bar's hint shows the range as dd.MM.yyyy-dd.MM.yyyy.
        QVERIFY2(bars.at(i).hint.contains(c.start.toString(QStringLiteral("dd.MM.yyyy")) + u'-' +
                                          c.end.toString(QStringLiteral("dd.MM.yyyy"))),
                 qPrintable(bars.at(i).hint));
    }
}

void TestPlaner::period() {
    const Zeitraum march{d("01.03.2024"), d("31.03.2024")};
    // Without bounds, the period is the month of the reference date 14.03.2024.
    QCOMPARE(zeitraum(QDateTime(), QDateTime(), d("14.03.2024")), march);
    // Swapped bounds give the same March.
    QCOMPARE(zeitraum(dt("31.03.2024"), dt("01.03.2024"), d("14.03.2024")), march);
    // One step moves the week by seven days; 04.03 moved back one step is 26.02, across the end of
    // February.
    QCOMPARE(wocheSchritt({d("04.03.2024"), d("10.03.2024")}, 1), (Zeitraum{d("11.03.2024"), d("17.03.2024")}));
    QCOMPARE(wocheSchritt({d("04.03.2024"), d("10.03.2024")}, -1), (Zeitraum{d("26.02.2024"), d("03.03.2024")}));
    // The period belongs to the workstation: the next window finds it.
    QTemporaryDir dir;
    {
        // A SQLite file in the temporary folder serves as the workstation database, and
        // LocalSettings::upgrade runs before anything is stored in it.
        const QSqlDatabase local = Db::openSqlite(dir.filePath(QStringLiteral("grunddat.db")), QStringLiteral("lokal"));
        LocalSettings::upgrade(local);
        zeitraumSpeichern(local, {d("11.03.2024"), d("17.03.2024")});
        // The stored week wins over the fallback date 01.01.2025.
        QCOMPARE(zeitraumLesen(local, d("01.01.2025")), (Zeitraum{d("11.03.2024"), d("17.03.2024")}));
    }
    // Runs after the block, when no QSqlDatabase copy of the connection is left; Qt warns when a
    // connection that is still in use is removed.
    Db::closeConnection(QStringLiteral("lokal"));
}

void TestPlaner::vacationText_data() {
    QTest::addColumn<double>("tage");
    QTest::addColumn<QString>("bemerkung");
    QTest::addColumn<QString>("text");
    const QString head = QStringLiteral("Max Muster (12) 04.03.2024-08.03.2024 (Tage:");
    // Days are printed with a decimal comma, without a thousands separator and without trailing
    // zeros, and the remark is cut to 100 characters; an empty remark still leaves the trailing
    // space.
    QTest::newRow("whole days") << -5.0 << "Ostsee" << head + "-5) genehmigt Ostsee";
    QTest::newRow("half day") << -4.5 << "Ostsee" << head + "-4,5) genehmigt Ostsee";
    QTest::newRow("thousands") << -1234.25 << "" << head + "-1234,25) genehmigt ";
    QTest::newRow("long remark") << 0.0 << QString(150, u'a') << head + "0) genehmigt " + QString(100, u'a');
}

void TestPlaner::vacationText() {
    QFETCH(double, tage);
    QFETCH(QString, bemerkung);
    QFETCH(QString, text);
    Fehlzeit f;
    f.personalnummer = 12;
    f.vorname = QStringLiteral("Max");
    f.nachname = QStringLiteral("Muster");
    f.datumvon = dt("04.03.2024");
    f.datumbis = dt("08.03.2024");
    f.abzugUrlaubTage = tage;
    f.status = QStringLiteral("genehmigt");
    f.bemerkung = bemerkung;
    QCOMPARE(urlaubsplanText(f), text);
}

void TestPlaner::vacationSettings() {
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Aktualisierung.INI")));
    // An empty INI gives the requested year, start month 1 and 3 months.
    QCOMPARE(urlaubsplanLesen(ini, 2026), (UrlaubsplanEinstellung{2026, 1, 3}));
    QVERIFY(urlaubsplanSchreiben(ini, {2026, 4, 6}));
    // A stored setting keeps its own year even when another year is asked for.
    QCOMPARE(urlaubsplanLesen(ini, 2030), (UrlaubsplanEinstellung{2026, 4, 6}));
    // Values outside their ranges fall back to the defaults.
    ini.writeString(QStringLiteral("Urlaubsplan"), QStringLiteral("Jahr"), QStringLiteral("1789"));
    ini.writeString(QStringLiteral("Urlaubsplan"), QStringLiteral("StartMonat"), QStringLiteral("13"));
    ini.writeString(QStringLiteral("Urlaubsplan"), QStringLiteral("AnzahlMonate"), QStringLiteral("viele"));
    // Each bad value falls back on its own: the year to the requested 2030, the start month to 1
    // and the month count to 3.
    QCOMPARE(urlaubsplanLesen(ini, 2030), (UrlaubsplanEinstellung{2030, 1, 3}));
}

void TestPlaner::htmlPages() {
    const QDateTime now(d("14.03.2024"), QTime(9, 30, 5));
    Planner::Item a{1, d("04.03.2024"), d("05.03.2024"), QColor(0, 0, 255), "Urlaub", "Urlaub 04.03.2024-05.03.2024",
                    QColor(255, 255, 0), 0};
    // b runs to 09.03, past the layout's last day, 07.03; texts with <, > and & go into the pages,
    // and the reference files fix how they are written.
    Planner::Item b{2, d("05.03.2024"), d("09.03.2024"), QColor(255, 0, 0), "Krank: <Grippe> & Co", "", {}, 1};
    Planner::Item c{3, d("05.03.2024"), d("05.03.2024"), QColor(0, 128, 0), "Seminar", "", {}, 0};
    QTemporaryDir dir;
    QString error;
    // kopfzeile gets a company name and a title that contain HTML special characters, plus the
    // fixed time now.
    const QString header = kopfzeile(QStringLiteral("Müller & <Söhne>"), QStringLiteral("Planungsübersicht"), now);
    const Planner::TimelineLayout l(d("04.03.2024"), d("07.03.2024"), 2);
    const QString page = Planner::timelineHtml(l, {QStringLiteral("12 Muster, Max"), QStringLiteral("7 <B&uuml;>, Eva")},
                                               {a, b, c}, {QStringLiteral("Planungsübersicht"), header, 0, {}});
    // htmlSchreiben writes the page and also header.txt into the folder.
    QVERIFY(htmlSchreiben(dir.path(), QStringLiteral("planungsuebersicht.html"), header, page, &error));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("planungsuebersicht.html"))),
             readAll(QStringLiteral(VELMO_TEST_DATA "/planer/planungsuebersicht.html")));
    // header.txt holds the header escaped as &amp;, &lt; and &gt; inside a font tag, with the time
    // as dd.MM.yyyy hh:mm:ss and a closing CRLF.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("header.txt"))),
             QByteArray("<font face=\"Arial\" size=\"6\" >M\xc3\xbcller &amp; &lt;S\xc3\xb6hne&gt; - "
                        "Planungs\xc3\xbc"
                        "bersicht - 14.03.2024 09:30:05</font>\r\n"));

    // A run across the year end; the bar is cut at the month's end.
    const Planner::Item x{4, d("30.12.2024"), d("02.01.2025"), QColor(0, 0, 255), "Max <M> (12) & Co", "Urlaub",
                          QColor(255, 255, 0), 0};
    const QString plan = Planner::multiMonthHtml(Planner::MultiMonthLayout(2024, 12, 2), {x, a},
                                                 {QStringLiteral("Urlaubsplan"), QStringLiteral("<b>Kopf</b>"), 90,
                                                  QStringLiteral("-2")});
    // The reference file fixes the whole page byte for byte.
    QCOMPARE(plan.toUtf8(), readAll(QStringLiteral(VELMO_TEST_DATA "/planer/urlaubsplan.html")));
    // A folder that cannot be written is told, not passed over.
    QVERIFY(!htmlSchreiben(dir.filePath(QStringLiteral("fehlt/nicht")), QStringLiteral("x.html"), header, page, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestPlaner)
#include "test_planer.moc"
