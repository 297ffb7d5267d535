/*
 * Tests the schema upgrade once per engine row from addEngineRows. It covers building an empty
 * database with its seed rows, a second run that changes nothing, and converting a hand-made older
 * layout while keeping and mapping its rows. It also covers rolling back and logging a failed
 * step, keeping a newer version stamp, re-adding dropped indexes, and the foreign-key rules of the
 * result. init fixes the clock before each test and cleanup resets it, so dates and log file names
 * stay the same. Helpers count live tables or views per engine and supply engine column types for
 * hand-written fixtures.
 */
#include "base/clock.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/paths.h"
#include "data/db.h"
#include "data/schema_catalogue.h"
#include "data/schema_upgrade.h"
#include "data/textlists.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QFile>
#include <QSqlRecord>
#include <QtTest>

namespace {

// On PostgreSQL this counts pg_class entries of the current schema with relkind 'v' (view) or 'r'
// (table). Otherwise it counts sqlite_master rows, leaving out SQLite's own sqlite_ tables so the
// number can equal the catalogue's count.
int liveCount(const QSqlDatabase &db, bool views) {
    if (Db::isPostgres(db))
        return Db::scalar(
                   db,
                   QStringLiteral("SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                  "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind = ?"),
                   {views ? QStringLiteral("v") : QStringLiteral("r")})
            .toInt();
    return Db::scalar(db,
                      QStringLiteral(
                          "SELECT COUNT(*) FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'"),
                      {views ? QStringLiteral("view") : QStringLiteral("table")})
        .toInt();
}

int count(const QSqlDatabase &db, const QString &table, const QString &where = QString(),
          const QVariantList &p = {}) {
    return VelmoTest::countRows(db, table, where, p);
}

QVariant value(const QSqlDatabase &db, const QString &sql, const QVariantList &p = {}) {
    return Db::scalar(db, sql, p);
}

// Engine words for fixtures written by hand.
QString bitType(const QSqlDatabase &db) {
    return Db::isPostgres(db) ? QStringLiteral("boolean") : QStringLiteral("INTEGER");
}
QString dateType(const QSqlDatabase &db) {
    // SQLite keeps dates as text; on PostgreSQL timestamp(0) stores no fractional seconds.
    return Db::isPostgres(db) ? QStringLiteral("timestamp(0)") : QStringLiteral("TEXT");
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    // Every test sees 2 June 2025 08:00; failedStepRollsBack reads the log file named for that
    // day.
    void init() { Clock::setFixed(QDateTime(QDate(2025, 6, 2), QTime(8, 0))); }
    void cleanup() { Clock::reset(); }

    // Each data function adds one row per engine, which the test reads as "engine".
    void emptyDatabase_data() { VelmoTest::addEngineRows(); }
    void emptyDatabase();
    void secondRunChangesNothing_data() { VelmoTest::addEngineRows(); }
    void secondRunChangesNothing();
    void olderSchema_data() { VelmoTest::addEngineRows(); }
    void olderSchema();
    void failedStepRollsBack_data() { VelmoTest::addEngineRows(); }
    void failedStepRollsBack();
    void newerStampKept_data() { VelmoTest::addEngineRows(); }
    void newerStampKept();
    void foreignKeys_data() { VelmoTest::addEngineRows(); }
    void foreignKeys();
    void missingIndexesAdded_data() { VelmoTest::addEngineRows(); }
    void missingIndexesAdded();
};

void TestSchema::emptyDatabase() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    // A database without tables needs the upgrade.
    QVERIFY(SchemaUpgrade::upgradeNeeded(db));
    QStringList shown;
    const auto r = SchemaUpgrade::upgrade(db, [&](const QString &s) { shown << s; });
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.stamped);
    QCOMPARE(shown, r.statements);
    QVERIFY(r.warnings.isEmpty());
    QCOMPARE(SchemaUpgrade::stampedDate(db), QDate(2018, 2, 17));
    QVERIFY(!SchemaUpgrade::upgradeNeeded(db));

    const Schema::Catalogue &cat = Schema::catalogue();
    // The live database has exactly the catalogue's tables and views, no fewer and no more.
    QCOMPARE(liveCount(db, false), int(cat.tables.size()));
    QCOMPARE(liveCount(db, true), int(cat.views.size()));
    // Every catalogue column must exist in its live table, found under the name Db::tableName
    // gives for this engine; a failure names it as "table.column".
    for (const Schema::Table &tab : cat.tables) {
        const QSqlRecord rec = db.record(Db::tableName(db, tab.name));
        for (const Schema::Column &c : tab.columns)
            QVERIFY2(rec.indexOf(c.name) >= 0, qPrintable(tab.name + u'.' + c.name));
    }

    // Seed rows of new tables, with the fills of their columns.
    QCOMPARE(count(db, "sysdat"), 1);
    QCOMPARE(value(db, "SELECT ZusatzpreisText FROM sysdat").toString(), QStringLiteral("Zusatzpreis"));
    QCOMPARE(value(db, "SELECT KontoKasse FROM sysdat").toInt(), 1000);
    QCOMPARE(value(db, "SELECT Benutzerverwaltung FROM sysdat").toBool(), false);
    QCOMPARE(count(db, "Fehlarten", "Fehlart IN (?, ?, ?, ?)",
                   {"Einbuchung Urlaubstage", "Urlaub", "Urlaub(ohne Bez.)", "Krank"}),
             4);
    QCOMPARE(count(db, "PEStatus", "Status = ?", {"genehmigt"}), 1);
    QCOMPARE(value(db, "SELECT BarcodeAbmeldung || '/' || BarcodeKeinePause FROM ZeitenSYS").toString(),
             QStringLiteral("V900000000010/V900000000040"));
    // WHG gets four seed rows, while each master table in the loop below gets one.
    QCOMPARE(count(db, "WHG"), 4);
    for (const char *master :
         {"Abteilungen", "Arbeitsgruppen", "familienstand", "Geschlecht", "Arbeitsplan", "Betriebsstaetten"})
        QCOMPARE(count(db, master), 1);
    QCOMPARE(count(db, "DBVERSION"), 1);
    QCOMPARE(Db::toDate(value(db, "SELECT DPflege FROM DBVERSION")), QDate(2024, 6, 7));

    // Countries from the shipped list, postcodes from the seed file (text stays text).
    const auto countries = TextLists::parseCountries(VelmoTest::shippedFile("laenderneu.txt"));
    QVERIFY(countries.ok());
    // Laender holds exactly the rows parsed from the shipped list.
    QCOMPARE(count(db, "Laender"), int(countries.rows.size()));
    QCOMPARE(value(db, "SELECT Land FROM Laender WHERE Laenderkuerzel = 'AT'").toString(),
             QStringLiteral("Österreich"));
    QCOMPARE(value(db, "SELECT ISO3166NUM FROM Laender WHERE Laenderkuerzel = 'DE'").toInt(), 276);
    // The column name has a hyphen, so it is written through Db::sqlName.
    QCOMPARE(value(db, QStringLiteral("SELECT %1 FROM Laender WHERE Laenderkuerzel = 'CH'")
                           .arg(Db::sqlName("ISO-Waehrung")))
                 .toString(),
             QStringLiteral("CHF"));
    // The leading zero of "01067" survives because the postcode is stored as text.
    QCOMPARE(value(db, "SELECT Ort FROM SuchePLZ WHERE PLZ = '01067'").toString(), QStringLiteral("Dresden"));
    QCOMPARE(count(db, "SuchePLZ", "Land = ?", {"Deutschland"}), count(db, "PLZ"));
    QVERIFY(count(db, "PLZ") > 0);
    // Holidays from the shipped list, counted and in the calendar at once.
    const auto holidays = TextLists::parseHolidays(VelmoTest::shippedFile("feiertageneu.txt"));
    QVERIFY(holidays.ok());
    QCOMPARE(count(db, "FeiertagNamen"), int(holidays.rows.size()));
    // Holidays carry dates; 1 January 2026 appears once and is marked as counted.
    QCOMPARE(count(db, "FeiertagNamen", "Datum = ? AND beruecksichtigen = ?",
                   {Db::dateValue(QDate(2026, 1, 1)), true}),
             1);
    // The calendar holds one type-5 entry for each counted Neujahr row.
    QCOMPARE(count(db, "TermineNeu", "TerminArt = 5 AND Betreff = ?", {"Neujahr"}),
             count(db, "FeiertagNamen", "Feiertagsname = ? AND beruecksichtigen = ?", {"Neujahr", true}));
    QVERIFY(count(db, "TermineNeu", "TerminArt = 5") > 0);

    // "007" keeps its leading zeros, so Abteilung is text and not a number.
    Db::run(db, QStringLiteral("INSERT INTO Abteilungen (Abteilung) VALUES (?)"), {QStringLiteral("007")});
    QCOMPARE(value(db, "SELECT Abteilung FROM Abteilungen WHERE Abteilung = '007'").toString(),
             QStringLiteral("007"));
    // The lookup matches even with lowercase table and column names.
    QVERIFY(Schema::isHiddenColumn("abteilungen", "id"));
    // Column names with a space or a short reserved-looking name go through Db::sqlName; a
    // 255-character password must fit.
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, %1, %2, Password) VALUES (?, ?, ?, ?)")
                .arg(Db::sqlName("keine Auswertung Gehalt"), Db::sqlName("DO")),
            {1, true, 7.5, QString(255, u'x')});
    QCOMPARE(value(db, QStringLiteral("SELECT %1 FROM Personal").arg(Db::sqlName("DO"))).toDouble(), 7.5);
    // The SucheMitarbeiter view already shows the new employee.
    QCOMPARE(value(db, "SELECT Personalnummer FROM SucheMitarbeiter").toInt(), 1);
}

void TestSchema::secondRunChangesNothing() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    const int laender = count(db, "Laender");
    // After createSchema, a check run issues no DDL and no statements at all, and the country list
    // is not reloaded.
    const auto r = SchemaUpgrade::datenbankcheck(db);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.ddlStatements, 0);
    QVERIFY2(r.statements.isEmpty(), qPrintable(r.statements.join('\n')));
    QCOMPARE(count(db, "Laender"), laender);
    QCOMPARE(count(db, "sysdat"), 1);
    QCOMPARE(SchemaUpgrade::stampedDate(db), QDate(2018, 2, 17));
    // The server entry point runs only on the server engine.
    const auto s = SchemaUpgrade::datenbankchecksql(db);
    // On either engine this returns ok without DDL.
    QVERIFY(s.ok);
    QCOMPARE(s.ddlStatements, 0);
}

void TestSchema::olderSchema() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    const QString bit = bitType(db), date = dateType(db);
    // The older layout has a sysdat that lacks columns and carries VerleihbisText, a
    // Betriebsstaette table keyed by ID that Personal references, Fehlzeiten with Urlaubstage, a
    // narrow Laender and an Abteilungen without ID.
    const QStringList fixture = {
        "CREATE TABLE sysdat (NameK varchar(50), KuerzelRechnung varchar(1), DefaultZB integer, "
        "ZusatzpreisText varchar(50), VerleihbisText varchar(20))",
        "CREATE TABLE Betriebsstaette (ID integer PRIMARY KEY, Betriebsstaette varchar(50))",
        QStringLiteral(
            "CREATE TABLE Personal (Personalnummer smallint PRIMARY KEY, Nachname varchar(40), "
            "Betriebsstaette varchar(50), IDBetriebsstaette integer, EmailBenutzerKontoSMTP varchar(75), "
            "aktiv %1, Farbe integer, CONSTRAINT BetriebsstaettePersonal FOREIGN KEY (IDBetriebsstaette) "
            "REFERENCES Betriebsstaette (ID))")
            .arg(bit),
        "CREATE INDEX Nachname ON Personal (Nachname)",
        QStringLiteral(
            "CREATE TABLE Fehlzeiten (ID integer PRIMARY KEY, Personalnummer smallint, Datumvon %1, "
            "Urlaubstage %2)")
            .arg(date, Db::isPostgres(db) ? "double precision" : "REAL"),
        QStringLiteral(
            "CREATE TABLE Laender (Laenderkuerzel varchar(5) NOT NULL PRIMARY KEY, Land varchar(20), "
            "%1 varchar(5), Laenderschluessel varchar(3))")
            .arg(Db::sqlName("ISO-Waehrung")),
        "CREATE TABLE Adressen (ID integer PRIMARY KEY, Land varchar(60), Länderkürzel varchar(5))",
        "CREATE TABLE Abteilungen (Abteilung varchar(40))",
        "CREATE TABLE EigeneBerichte (Berichtsname varchar(50) NOT NULL PRIMARY KEY, Formular varchar(50))",
        "CREATE VIEW SucheMitarbeiter AS SELECT Personalnummer, Nachname FROM Personal",
    };
    for (const QString &s : fixture)
        Db::run(db, s);
    Db::run(db, "INSERT INTO sysdat VALUES ('Firma', 'R', 14, 'Mein Text', 'weg')");
    Db::run(db, "INSERT INTO Betriebsstaette VALUES (7, 'Lager'), (8, 'Büro')");
    Db::run(db,
            "INSERT INTO Personal (Personalnummer, Nachname, Betriebsstaette, IDBetriebsstaette, "
            "EmailBenutzerKontoSMTP, aktiv, Farbe) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {1, "Alt", "Lager", 7, "smtp@example.org", false, 255});
    Db::run(db,
            "INSERT INTO Personal (Personalnummer, Nachname, EmailBenutzerKontoSMTP) VALUES (2, 'Beta', '')");
    Db::run(db,
            "INSERT INTO Personal (Personalnummer, Nachname, Betriebsstaette) VALUES (3, 'Gamma', 'Büro')");
    // Row 1 deducts -5 days dated 2017-03-06 and row 2 has 3 days dated 2016-12-30; the upgrade
    // gives AbzugUrlaubTage -5 and AbzugUrlaubJahr 2017 and 2016 from those dates.
    Db::run(db, "INSERT INTO Fehlzeiten VALUES (1, 1, ?, -5), (2, 2, ?, 3)",
            {Db::dateValue(QDate(2017, 3, 6)), Db::dateValue(QDate(2016, 12, 30))});
    Db::run(db, "INSERT INTO Laender VALUES ('XX', 'Altland', 'EUR', '1')");
    Db::run(db, "INSERT INTO Adressen VALUES (1, 'Österreich', 'A'), (2, 'Nirgendwo', 'QQ')");
    // Abteilungen has no ID column here; after the upgrade both rows remain and '007' has an ID.
    Db::run(db, "INSERT INTO Abteilungen VALUES ('Verkauf'), ('007')");
    Db::run(db, "INSERT INTO EigeneBerichte VALUES ('Liste', 'liste.fr3')");

    const auto r = SchemaUpgrade::upgrade(db);
    QVERIFY2(r.ok, qPrintable(r.error + " / " + r.failedStatement));
    QVERIFY2(r.warnings.isEmpty(), qPrintable(r.warnings.join('\n')));
    // Every catalogue table exists afterwards.
    QCOMPARE(liveCount(db, false), int(Schema::catalogue().tables.size()));
    QCOMPARE(SchemaUpgrade::stampedDate(db), QDate(2018, 2, 17));

    // Rows kept; added columns filled, existing ones untouched.
    QCOMPARE(count(db, "sysdat"), 1);
    QCOMPARE(value(db, "SELECT ZusatzpreisText FROM sysdat").toString(), QStringLiteral("Mein Text"));
    QCOMPARE(value(db, "SELECT KuerzelRechnungBAR FROM sysdat").toString(), QStringLiteral("R"));
    QCOMPARE(value(db, "SELECT DefaultZBEK FROM sysdat").toInt(), 14);
    QCOMPARE(value(db, "SELECT TextFaktor4 FROM sysdat").toString(), QStringLiteral("Artgewicht"));
    QVERIFY(!Db::columnExists(db, "sysdat", "VerleihbisText"));
    QVERIFY_THROWS_EXCEPTION(Db::Error, Db::run(db, "INSERT INTO sysdat (NameK) VALUES ('Firma')"));

    QCOMPARE(count(db, "Personal"), 3);
    QCOMPARE(value(db, "SELECT aktiv FROM Personal WHERE Personalnummer = 1").toBool(), false);
    QVERIFY(value(db, "SELECT aktiv FROM Personal WHERE Personalnummer = 2").isNull());
    QCOMPARE(value(db, "SELECT Farbe FROM Personal WHERE Personalnummer = 1").toInt(), 255);
    // All three employees get Mitarbeiterkreis 1 and GebKal true.
    QCOMPARE(count(db, "Personal", "Mitarbeiterkreis = 1 AND GebKal = ?", {true}), 3);
    QCOMPARE(value(db, "SELECT EmailPostausgangAktiv FROM Personal WHERE Personalnummer = 1").toBool(), true);
    QCOMPARE(value(db, "SELECT EmailPostausgangAktiv FROM Personal WHERE Personalnummer = 2").toBool(),
             false);
    QVERIFY(value(db, "SELECT EmailPostausgangAktiv FROM Personal WHERE Personalnummer = 3").isNull());
    QVERIFY(!Db::columnExists(db, "Personal", "IDBetriebsstaette"));

    // The sites moved; the old table is gone and the new key cascades renames.
    QVERIFY(!Db::tableExists(db, "Betriebsstaette"));
    QCOMPARE(count(db, "Betriebsstaetten"), 3);
    // Renaming a site in Betriebsstaetten carries over to Personal.Betriebsstaette through the new
    // key.
    Db::run(db,
            "UPDATE Betriebsstaetten SET Betriebsstaette = 'Zentrallager' WHERE Betriebsstaette = 'Lager'");
    QCOMPARE(value(db, "SELECT Betriebsstaette FROM Personal WHERE Personalnummer = 1").toString(),
             QStringLiteral("Zentrallager"));

    QCOMPARE(count(db, "Fehlzeiten"), 2);
    QCOMPARE(value(db, "SELECT AbzugUrlaubTage FROM Fehlzeiten WHERE ID = 1").toDouble(), -5.0);
    QCOMPARE(value(db, "SELECT AbzugUrlaubJahr FROM Fehlzeiten WHERE ID = 1").toInt(), 2017);
    QCOMPARE(value(db, "SELECT AbzugUrlaubJahr FROM Fehlzeiten WHERE ID = 2").toInt(), 2016);
    QCOMPARE(value(db, "SELECT enthFreitage FROM Fehlzeiten WHERE ID = 2").toDouble(), 0.0);

    // LKZALT was added: the countries came from the list (names longer than 20 fit).
    QCOMPARE(count(db, "Laender", "Laenderkuerzel = 'XX'"), 0);
    QCOMPARE(count(db, "Laender", "Land = ?", {"Amerikanische Jungferninseln"}), 1);
    QCOMPARE(value(db, "SELECT Länderkürzel FROM Adressen WHERE ID = 1").toString(), QStringLiteral("AT"));
    QCOMPARE(value(db, "SELECT Länderkürzel FROM Adressen WHERE ID = 2").toString(), QStringLiteral("QQ"));

    QCOMPARE(count(db, "Abteilungen"), 2);
    QCOMPARE(count(db, "Abteilungen", "ID IS NOT NULL AND Abteilung = '007'"), 1);
    QCOMPARE(value(db, "SELECT nichtanzeigen FROM EigeneBerichte").toBool(), false);
    // The view gains Schreibzeichen; COALESCE turns its NULL into '', so the result is the plain
    // name.
    QCOMPARE(
        value(
            db,
            "SELECT Nachname || COALESCE(Schreibzeichen, '') FROM SucheMitarbeiter WHERE Personalnummer = 3")
            .toString(),
        QStringLiteral("Gamma"));

    // Now up to date: nothing more to do.
    const auto again = SchemaUpgrade::upgrade(db);
    QVERIFY(again.ok);
    QCOMPARE(again.ddlStatements, 0);
}

void TestSchema::failedStepRollsBack() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    // A view in the place of a table the upgrade must create.
    Db::run(db, "CREATE VIEW Schnellbrief AS SELECT 1 AS Beschreibung");
    // The check fails while creating Schnellbrief, and nothing created before that remains:
    // neither Personal nor DBVERSION exists and no stamp is written.
    const auto r = SchemaUpgrade::datenbankcheck(db);
    QVERIFY(!r.ok);
    QVERIFY(!r.stamped);
    QVERIFY(r.failedStatement.contains("Schnellbrief"));
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!Db::tableExists(db, "Personal"));
    QVERIFY(!Db::tableExists(db, "DBVERSION"));
    QVERIFY(SchemaUpgrade::upgradeNeeded(db));
    // The log file is named for Clock::today(), which init fixes to 2 June 2025.
    QFile log(session().logpfad() + TGF::logFileName(Clock::today()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains("Datenbankaktualisierung fehlgeschlagen"));
    QVERIFY(text.contains("Schnellbrief"));

    // The next connect tries again and succeeds once the obstacle is gone.
    Db::run(db, "DROP VIEW Schnellbrief");
    // After the view is dropped, the same call runs the whole upgrade and stamps it.
    const auto next = SchemaUpgrade::datenbankcheck(db);
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(SchemaUpgrade::stampedDate(db), QDate(2018, 2, 17));
}

void TestSchema::newerStampKept() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // A stamp newer than the schema date 2018-02-17 still reports an upgrade as needed, but
    // upgrading keeps it at 2030-01-01.
    Db::run(db, "UPDATE DBVERSION SET DVersion = ?", {Db::dateValue(QDate(2030, 1, 1))});
    QVERIFY(SchemaUpgrade::upgradeNeeded(db));
    const auto r = SchemaUpgrade::upgrade(db);
    QVERIFY(r.ok);
    QVERIFY(r.stamped);
    QCOMPARE(SchemaUpgrade::stampedDate(db), QDate(2030, 1, 1));
    // An emptied DBVERSION gets one row with the schema date.
    Db::run(db, "DELETE FROM DBVERSION");
    QVERIFY(SchemaUpgrade::upgrade(db).ok);
    QCOMPARE(count(db, "DBVERSION"), 1);
    QCOMPARE(SchemaUpgrade::stampedDate(db), QDate(2018, 2, 17));
    // Unlike in a fresh database, where DPflege is 2024-06-07, the recreated row leaves DPflege
    // NULL.
    QVERIFY(value(db, "SELECT DPflege FROM DBVERSION").isNull());
}

void TestSchema::missingIndexesAdded() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // A database stamped before the time-clock tables had their indexes.
    Db::run(db, "DROP INDEX ix_zeitenscan_tag");
    Db::run(db, "DROP INDEX ix_einzelzeit_tag");
    QVERIFY(SchemaUpgrade::upgradeNeeded(db));
    QCOMPARE(SchemaUpgrade::missingIndexes(db), (QStringList{"ix_zeitenscan_tag", "ix_einzelzeit_tag"}));
    const auto r = SchemaUpgrade::upgrade(db);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.ddlStatements, 2);
    QVERIFY(!SchemaUpgrade::upgradeNeeded(db));
    // Only SQLite is checked here; column 3 of EXPLAIN QUERY PLAN holds the detail text, which
    // must name an ix_ index.
    if (!Db::isPostgres(db)) {
        // The evaluation's reads and deletes find a day through them.
        for (const char *sql : {"EXPLAIN QUERY PLAN SELECT * FROM ZeitenScan WHERE Personalnummer = 7 AND Datum = '2026-06-09 00:00:00'",
                                "EXPLAIN QUERY PLAN DELETE FROM Einzelzeit WHERE Personalnummer = 7 AND Datum = '2026-06-09 00:00:00'"}) {
            QSqlQuery q = Db::run(db, QLatin1String(sql));
            QString plan;
            while (q.next())
                plan += q.value(3).toString();
            QVERIFY2(plan.contains("USING INDEX ix_"), qPrintable(plan));
        }
    }
}

void TestSchema::foreignKeys() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // The GUID-style ID links the message in MSGBoard to its row in MSGBoardSub.
    const QString msg = "{00000000-0000-0000-0000-000000000001}";
    Db::run(db, "INSERT INTO Personal (Personalnummer, Nachname, Betriebsstaette) VALUES (5, 'Fünf', '[-]'), "
                "(6, 'Sechs', '[-]')");
    Db::run(db, "INSERT INTO PersonalUeberstunden (Personalnummer, Stunden) VALUES (5, 2.5)");
    Db::run(db, "INSERT INTO EinzelzeitPausen VALUES (5, ?, 60, 60, 60, 60, 60)",
            {Db::dateValue(QDate(2025, 1, 1))});
    // Employee 6 sends a message to employee 5 and has a time-clock scan; employee 5 has overtime
    // and a breaks row.
    Db::run(db, "INSERT INTO MSGBoard (ID, FromPersonalnummer) VALUES (?, 6)", {msg});
    Db::run(db, "INSERT INTO MSGBoardSub (MSGBoardSubID, MSGBoardID, ToPersonalnummer) VALUES (?, ?, 5)",
            {"{00000000-0000-0000-0000-000000000002}", msg});
    Db::run(db, "INSERT INTO ZeitenScan (Personalnummer, Funktion) VALUES (6, 1)");
    // Deleting an employee takes their overtime, breaks and received messages along ...
    Db::run(db, "DELETE FROM Personal WHERE Personalnummer = 5");
    // Employee 5's overtime, breaks and received messages all go with them.
    QCOMPARE(count(db, "PersonalUeberstunden") + count(db, "EinzelzeitPausen") + count(db, "MSGBoardSub"), 0);
    // ... and is refused while time-clock scans exist.
    QVERIFY_THROWS_EXCEPTION(Db::Error, Db::run(db, "DELETE FROM Personal WHERE Personalnummer = 6"));
    Db::run(db, "DELETE FROM ZeitenScan");
    Db::run(db, "DELETE FROM Personal WHERE Personalnummer = 6");
    // Deleting the sender also removes the message it sent.
    QCOMPARE(count(db, "MSGBoard"), 0);
    // A site in use cannot be deleted.
    Db::run(db, "INSERT INTO Personal (Personalnummer, Betriebsstaette) VALUES (7, '[-]')");
    // While employee 7 uses the site '[-]', deleting Betriebsstaetten throws.
    QVERIFY_THROWS_EXCEPTION(Db::Error, Db::run(db, "DELETE FROM Betriebsstaetten"));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
