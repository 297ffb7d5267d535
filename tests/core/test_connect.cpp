/*
 * Tests the upkeep that runs against a database after a connect: birthday list and calendar
 * entries, copied absence columns, colours, password hashing, schema upgrades, failure handling,
 * file storage folders and server parameters, on each available engine. Most tests build a
 * temporary database with createTables, add employees with addEmployee, fix the clock with
 * Clock::setFixed, then call Upkeep::runConnectUpkeep or a single upkeep step and read the tables
 * back through Db::run, Db::scalar and count. cleanup resets the clock after each test row, so a
 * fixed date never reaches the next one. A few tests go through datenbankverbinden on a TDM2 whose
 * local settings point at the test database, to cover the worker thread, reporting of upgrade
 * statements and how errors come back. The folder and server parameter tests call pure helpers and
 * need no database.
 */
#include "base/clock.h"
#include "base/gf.h"
#include "base/passwordhash.h"
#include "base/session.h"
#include "data/connect.h"
#include "data/connect_upkeep.h"
#include "data/db.h"
#include "data/dm2.h"
#include "data/schema_upgrade.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QtTest>
#include <algorithm>

namespace {

// The full schema, birthdays shown in the calendar.
void createTables(const QSqlDatabase &db) {
    VelmoTest::createSchema(db);
    // Both flags are set explicitly, so every test starts with birthdays in the calendar and
    // ZentraleBerichte off; derivedColumns relies on the latter to see the connect switch it on.
    Db::run(db, QStringLiteral("UPDATE sysdat SET GeburtstageKalender = ?, ZentraleBerichte = ?"),
            {true, false});
}

// guid: invalid = a fixed one from the number, null = none.
void addEmployee(const QSqlDatabase &db, int nr, const QVariant &nachname, const QVariant &vorname,
                 QDate born, const QVariant &gebKal = true, const QVariant &guid = QVariant(),
                 const QString &schreibzeichen = QStringLiteral("XY")) {
    // Without a guid the key is built from the employee number, zero-padded to twelve digits in
    // the last group: nr 1 gives {00000000-0000-0000-0000-000000000001}, which birthdayEntries
    // expects as the UID of the calendar entry. A null guid is stored as null text, so the connect
    // has to create one.
    const QVariant key =
        guid.isValid()
            ? guid
            : QVariant(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(nr, 12, 10, QLatin1Char('0')));
    // Unset name parts become typed null text. The phone number has 26 characters, and
    // nextBirthday expects the birthday list to keep only 25 of them.
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Geburtsdatum, GebKal, "
                           "PersonalGUID, Schreibzeichen, Telefon) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {nr, nachname.isValid() ? nachname : Db::nullText(), vorname.isValid() ? vorname : Db::nullText(),
             Db::dateValue(born), gebKal, key.isNull() ? Db::nullText() : key, schreibzeichen,
             QStringLiteral("0123 456789-12345678901234")}); // wider than the birthday list's column
}

// Reads the first column of the first row as an int; used for COUNT(*) and also for single values
// such as FarbeMA.
int count(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {}) {
    return Db::scalar(db, sql, params).toInt();
}

// What an update of the table leaves behind: SQLite counts written rows, PostgreSQL
// gives every written row a new place.
QString writesTo(const QSqlDatabase &db, const QString &table) {
    // On PostgreSQL the ctids of all rows are joined in ID order, so any rewritten row changes the
    // string. On SQLite total_changes() counts the rows changed on the connection in any table.
    // Comparing two results only tells whether something was written, not what was written.
    return Db::isPostgres(db) ? Db::scalar(db, QStringLiteral("SELECT string_agg(CAST(ctid AS text), ',' ORDER BY "
                                                              "ID) FROM %1")
                                                   .arg(table))
                                    .toString()
                              : Db::scalar(db, QStringLiteral("SELECT total_changes()")).toString();
}

QString todaysLog() {
    // The log file of the clock's current day, in the session's log folder.
    QFile f(session().logpfad() + TGF::logFileName(Clock::today()));
    // A missing or unreadable file gives an empty string, so a later contains check fails instead
    // of throwing.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Each slot ending in _data supplies the rows for the test of the same name; the engine column
// appears in all rows of the tests that fetch it.
class TestConnect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    // Runs after every test row, also after rows that fail midway, so a fixed clock never reaches
    // the next row.
    void cleanup() { Clock::reset(); }
    void upgradeStatementsReported();
    void nextBirthday_data();
    void nextBirthday();
    void birthdayEntries_data();
    void birthdayEntries();
    void birthdayEntriesWrittenWhenChanged_data() { VelmoTest::addEngineRows(); }
    void birthdayEntriesWrittenWhenChanged();
    void derivedColumns_data() { VelmoTest::addEngineRows(); }
    void derivedColumns();
    void farbensetzen_data() { VelmoTest::addEngineRows(); }
    void farbensetzen();
    void staleRowsFound_data();
    void staleRowsFound();
    void namesWithoutColourColumn_data() { VelmoTest::addEngineRows(); }
    void namesWithoutColourColumn();
    void upkeepOnWorker_data();
    void upkeepOnWorker();
    void schemaCheck_data();
    void schemaCheck();
    void upgradeOnFullDisk();
    void failures_data();
    void failures();
    void folders_data();
    void folders();
    void serverSettings();
    void passwordWithSeparators();
    void plainPasswordsHashed_data() { VelmoTest::addEngineRows(); }
    void plainPasswordsHashed();
};

// Passwords older versions kept as typed are hashed by the connect, those of disabled
// users too; hashes, empty and missing passwords stay as they are.
void TestConnect::plainPasswordsHashed() {
    QFETCH(QString, engine);
    // A minimal cost keeps hashing fast; it is switched back at the end of the test.
    PasswordHash::Test::setMinimalCost(true);
    VelmoTest::TestDatabase t(engine);
    const QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    QString error;
    // The hash is made before the upkeep runs, so row 1 holds an existing hash that has to come
    // through unchanged.
    const QString hash = PasswordHash::make(QStringLiteral("chef-pw"), &error);
    // One user per case the upkeep has to tell apart: an existing hash, a plain password of a
    // disabled user, a plain one with $, space, _ and %, an empty string and null.
    const struct {
        int nr;
        const char *login;
        QVariant password;
        bool enabled;
    } users[] = {{1, "chef", hash, true},
                 {2, "gast", QStringLiteral("gast1"), false},
                 {3, "anna", QStringLiteral("$ anna_%"), true},
                 {4, "leer", QStringLiteral(""), true},
                 {5, "ohne", Db::nullText(), true}};
    for (const auto &u : users)
        Db::run(
            db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, LoginName, Password, Enabled) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {u.nr, QString::fromLatin1(u.login), QString::fromLatin1(u.login), u.password, u.enabled});
    auto stored = [&](int nr) {
        return Db::scalar(db, QStringLiteral("SELECT Password FROM Personal WHERE Personalnummer = ?"), {nr});
    };
    // Default options; the hashing is part of every connect.
    Upkeep::runConnectUpkeep(db, {});
    QCOMPARE(stored(1).toString(), hash);
    // A new hash can't be compared with a fixed string, so rows 2 and 3 are checked with isHash
    // and with verify against the text as it was typed.
    for (const auto &[nr, typed] :
         {std::pair{2, QStringLiteral("gast1")}, std::pair{3, QStringLiteral("$ anna_%")}}) {
        QVERIFY(PasswordHash::isHash(stored(nr).toString()));
        QVERIFY(PasswordHash::verify(stored(nr).toString(), typed));
    }
    // The empty password stays empty and is not hashed.
    QCOMPARE(stored(4).toString(), QString());
    QVERIFY(stored(5).isNull());
    // Once: the next connect finds nothing left to hash.
    const QString gast = stored(2).toString();
    // The direct call finds nothing left to hash; a second connect then leaves gast's hash exactly
    // as it was.
    QCOMPARE(Upkeep::hashPlainPasswords(db), 0);
    Upkeep::runConnectUpkeep(db, {});
    QCOMPARE(stored(2).toString(), gast);
    PasswordHash::Test::setMinimalCost(false);
}

void TestConnect::nextBirthday_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QDate>("born");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("next");
    QTest::addColumn<int>("age");
    struct Case {
        const char *name;
        QDate born, today, next;
        int age;
    };
    const QDate b(1980, 6, 15), leap(2000, 2, 29);
    // For 15.06.1980, a birthday of yesterday still counts (16.06.2024 keeps 15.06.2024, age 44),
    // but two days after it moves to 15.06.2025 and the age to 45. For 29.02.2000 the next date in
    // a common year is 01.03., in a leap year 29.02.; the age is the target year minus the birth
    // year, e.g. 2023 - 2000 = 23.
    const Case cases[] = {
        {"day before", b, QDate(2024, 6, 14), QDate(2024, 6, 15), 44},
        {"on the day", b, QDate(2024, 6, 15), QDate(2024, 6, 15), 44},
        {"yesterday stays", b, QDate(2024, 6, 16), QDate(2024, 6, 15), 44},
        {"two days ago moves", b, QDate(2024, 6, 17), QDate(2025, 6, 15), 45},
        {"29.02. in a common year", leap, QDate(2023, 1, 10), QDate(2023, 3, 1), 23},
        {"29.02. in a leap year", leap, QDate(2024, 1, 10), QDate(2024, 2, 29), 24},
        {"29.02. passed, next is leap", leap, QDate(2027, 6, 1), QDate(2028, 2, 29), 28},
        {"31.12. across new year", QDate(1990, 12, 31), QDate(2025, 1, 1), QDate(2025, 12, 31), 35},
    };
    // Every case runs on every engine, named by engine and case.
    for (const QString &e : VelmoTest::engines())
        for (const Case &c : cases)
            QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(c.name)))
                << e << c.born << c.today << c.next << c.age;
}

void TestConnect::nextBirthday() {
    QFETCH(QString, engine);
    QFETCH(QDate, born);
    QFETCH(QDate, today);
    QFETCH(QDate, next);
    QFETCH(int, age);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createTables(db);
    addEmployee(db, 1, QStringLiteral("Muster"), QStringLiteral("Max"), born);
    // A time late in the day; the expected next date depends only on the date.
    Clock::setFixed(QDateTime(today, QTime(23, 30)));
    // The list is filled first and kalkalletermine runs after it; the test then checks both
    // tables.
    Upkeep::fillBirthdayTable(db, Clock::today());
    Upkeep::kalkalletermine(db);

    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT GebDatLfd, Jahre, Quelle, Telefon FROM GeburtsdatenNeuP"));
    QVERIFY(q.next());
    // GebDatLfd holds the next birthday at midnight, not the birth date.
    QCOMPARE(Db::toDateTime(q.value(0)), QDateTime(next, QTime(0, 0)));
    QCOMPARE(q.value(1).toInt(), age);
    QCOMPARE(q.value(2).toString(), QStringLiteral("PE"));
    // The 26-character phone number from addEmployee is cut to 25.
    QCOMPARE(q.value(3).toString().size(), 25);
    q = Db::run(db, QStringLiteral("SELECT Beginn, Ende, Betreff, TerminNotiz FROM TermineNeu"));
    QVERIFY(q.next());
    // The calendar entry lasts from 7:00 to 7:15 on the next birthday.
    QCOMPARE(Db::toDateTime(q.value(0)), QDateTime(next, QTime(7, 0)));
    QCOMPARE(Db::toDateTime(q.value(1)), QDateTime(next, QTime(7, 15)));
    // The subject has the form "* dd.MM.yyyy Surname First name (age)", e.g. "* 15.06.1980 Muster
    // Max (44)"; the note holds the same text.
    const QString subject =
        QStringLiteral("* %1 Muster Max (%2)").arg(born.toString(QStringLiteral("dd.MM.yyyy"))).arg(age);
    QCOMPARE(q.value(2).toString(), subject);
    QCOMPARE(q.value(3).toString(), subject);
}

void TestConnect::birthdayEntries_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("calendar");
    for (const QString &e : VelmoTest::engines()) {
        QTest::newRow(qPrintable(e + QStringLiteral(": birthdays in the calendar"))) << e << true;
        QTest::newRow(qPrintable(e + QStringLiteral(": birthdays not in the calendar"))) << e << false;
    }
}

void TestConnect::birthdayEntries() {
    QFETCH(QString, engine);
    QFETCH(bool, calendar);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createTables(db);
    // Overrides the flag set in createTables for the row under test.
    Db::run(db, QStringLiteral("UPDATE sysdat SET GeburtstageKalender = ?"), {calendar});
    // On 01.05.2024 the birthday on 15.06. is still ahead, so the age shown is 44.
    Clock::setFixed(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    addEmployee(db, 1, QStringLiteral("Muster"), QStringLiteral("Max"), QDate(1980, 6, 15));
    // Employee 2 has no birth date, employee 3 is not in the calendar (GebKal false), and employee
    // 4 has no first name, no key and a 16-character Schreibzeichen.
    addEmployee(db, 2, QStringLiteral("Ohne"), QStringLiteral("Datum"), QDate());
    addEmployee(db, 3, QStringLiteral("Still"), QStringLiteral("Leise"), QDate(1970, 1, 2), false);
    addEmployee(db, 4, QStringLiteral("Neu"), QVariant(), QDate(1999, 12, 24), true, Db::nullText(),
                QStringLiteral("ABCDEFGHIJKLMNOP"));
    // Ordinary appointments on 02.05.2024 whose Geburtstag flag is false, null or true.
    auto addEntry = [&](const QString &uid, const QVariant &birthday) {
        Db::run(db,
                QStringLiteral("INSERT INTO TermineNeu (UID, Beginn, Ende, Betreff, Geburtstag, Terminart) "
                               "VALUES (?, ?, ?, 'Termin', ?, 0)"),
                {uid, Db::dateTimeValue(QDateTime(QDate(2024, 5, 2), QTime(9, 0))),
                 Db::dateTimeValue(QDateTime(QDate(2024, 5, 2), QTime(10, 0))), birthday});
    };
    addEntry(QStringLiteral("{A}"), false);
    addEntry(QStringLiteral("{B}"), QVariant(QMetaType::fromType<bool>())); // written by an older client
    addEntry(QStringLiteral("{C}"), true);                                  // a birthday of a former employee

    // Two connects: the counts below would show it if the second connect added a birthday entry
    // again.
    for (int connect = 0; connect < 2; ++connect)
        Upkeep::runConnectUpkeep(db, {});

    // The birthday list has everybody with a birth date, GebKal or not; the employee
    // without a key got one in time.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM GeburtsdatenNeuP")), 3);
    const QString guid4 =
        Db::scalar(db, QStringLiteral("SELECT PersonalGUID FROM Personal WHERE Personalnummer = 4"))
            .toString();
    // A key in braces: 36 characters plus the two braces.
    QCOMPARE(guid4.size(), 38);
    // The birthday list row is keyed by the employee's key, here the one the connect created.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM GeburtsdatenNeuP WHERE ID = ?"), {guid4}), 1);

    // The null flag of {B} has become false, next to {A}.
    QCOMPARE(count(db,
                   QStringLiteral(
                       "SELECT COUNT(*) FROM TermineNeu WHERE UID IN ('{A}', '{B}') AND Geburtstag = ?"),
                   {false}),
             2);
    // The stray birthday entry {C} is gone whether or not birthdays are shown in the calendar.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM TermineNeu WHERE UID = '{C}'")), 0);
    QSqlQuery q =
        Db::run(db,
                QStringLiteral("SELECT UID, Betreff, Kundennummer, Color, Shape, Terminart, "
                               "AllDayEventOutlook, Artikelnummer FROM TermineNeu WHERE Geburtstag = ? "
                               "ORDER BY Betreff"),
                {true});
    // With the calendar flag off, no birthday entry remains at all.
    if (!calendar) {
        QVERIFY(!q.next());
        return;
    }
    QVERIFY(q.next());
    // Employee 1's entry uses the fixed key from addEmployee as its UID.
    QCOMPARE(q.value(0).toString(), QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("* 15.06.1980 Muster Max (44)"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("XY"));
    // Color 255, Shape 1, Terminart 2, the all-day flag and Artikelnummer "0" are the fixed values
    // every birthday entry gets.
    QCOMPARE(q.value(3).toInt(), 255);
    QCOMPARE(q.value(4).toInt(), 1);
    QCOMPARE(q.value(5).toInt(), 2);
    QVERIFY(q.value(6).toBool());
    QCOMPARE(q.value(7).toString(), QStringLiteral("0"));
    QVERIFY(q.next());
    // Employee 4 has no first name, so the subject is just "Neu"; the age is 2024 - 1999 = 25.
    QCOMPARE(q.value(0).toString(), guid4);
    QCOMPARE(q.value(1).toString(), QStringLiteral("* 24.12.1999 Neu (25)"));
    // The 16-character Schreibzeichen is cut to its first 13 characters.
    QCOMPARE(q.value(2).toString(), QStringLiteral("ABCDEFGHIJKLM"));
    QVERIFY(!q.next());
}

// A connect writes only the birthday entries that differ from what it would write: the
// others keep their time of change; an edited, renamed, hidden or passed one is made anew.
void TestConnect::birthdayEntriesWrittenWhenChanged() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createTables(db);
    // Birthdays from 11.06. to 15.06.1980, one per employee.
    for (int nr = 1; nr <= 5; ++nr)
        addEmployee(db, nr, QStringLiteral("Name%1").arg(nr), QStringLiteral("Vor"), QDate(1980, 6, 10 + nr));
    const QDateTime first(QDate(2024, 5, 1), QTime(8, 0));
    Clock::setFixed(first);
    Upkeep::runConnectUpkeep(db, {});
    // On 01.05.2024 all five birthdays are ahead, so each gets an entry.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM TermineNeu WHERE Geburtstag = ?"), {true}), 5);

    // What the entries are after a connect, and when each was written.
    auto entries = [&] {
        QMap<int, QPair<QString, QDateTime>> out;
        QSqlQuery q = Db::run(db, QStringLiteral("SELECT UID, Betreff, Beginn, Quelle, LastModificationTime "
                                                 "FROM TermineNeu WHERE Geburtstag = ?"),
                              {true});
        while (q.next())
            out.insert(q.value(0).toString().mid(25, 12).toInt(),
                       {q.value(1).toString() + u'|' + Db::toDateTime(q.value(2)).toString(Qt::ISODate) + u'|' +
                            q.value(3).toString(),
                        Db::toDateTime(q.value(4))});
        return out;
    };
    const auto before = entries();
    // An hour later with nothing changed, the entries must be equal including the times of change,
    // so nothing was rewritten.
    Clock::setFixed(first.addSecs(3600));
    Upkeep::runConnectUpkeep(db, {});
    QCOMPARE(entries(), before);

    // Renames employee 1, hides employee 2 from the calendar, and edits the source of entry 3 and
    // the subject of entry 4 by hand; employee 5 stays untouched.
    Db::run(db, QStringLiteral("UPDATE Personal SET Nachname = 'Neu' WHERE Personalnummer = 1"));
    Db::run(db, QStringLiteral("UPDATE Personal SET GebKal = ? WHERE Personalnummer = 2"), {false});
    Db::run(db, QStringLiteral("UPDATE TermineNeu SET Quelle = 'von Hand' WHERE UID LIKE '%3}'"));
    Db::run(db, QStringLiteral("UPDATE TermineNeu SET Betreff = 'anders' WHERE UID LIKE '%4}'"));
    // On 13.06.2024 the birthday on 11.06. is two days past, so entry 1 moves to 11.06.2025, age
    // 45; employee 2's birthday on 12.06. is hidden.
    const QDateTime later(QDate(2024, 6, 13), QTime(8, 0)); // the birthday of 11.06. has passed
    Clock::setFixed(later);
    Upkeep::runConnectUpkeep(db, {});
    const auto after = entries();
    // Entry 2 is removed because GebKal was switched off.
    QCOMPARE(after.keys(), (QList<int>{1, 3, 4, 5}));
    QCOMPARE(after[1].first, QStringLiteral("* 11.06.1980 Neu Vor (45)|2025-06-11T07:00:00|"));
    // Entries 3 and 4 are written back to the content the connect computes, so it matches before
    // while their time of change becomes later.
    QCOMPARE(after[3].first, before[3].first);
    QCOMPARE(after[4].first, before[4].first);
    // Entry 5 keeps both its content and its old time of change.
    QCOMPARE(after[5], before[5]);
    for (int nr : {1, 3, 4})
        QCOMPARE(after[nr].second, later);
}

void TestConnect::derivedColumns() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createTables(db);
    const QDate today(2025, 6, 1);
    Clock::setFixed(QDateTime(today, QTime(12, 0)));
    addEmployee(db, 1, QStringLiteral("Neuname"), QStringLiteral("Anna"), QDate());
    addEmployee(db, 2, QStringLiteral("Zwei"), QStringLiteral("Bert"), QDate());
    addEmployee(db, 3, QStringLiteral("Drei"), QStringLiteral("Carl"), QDate());
    const QString col = QStringLiteral("Betriebszugehörigkeit");
    // Sets entry and leaving dates together with a starting value of the months-of-service column;
    // a null date stays null.
    auto setDates = [&](int nr, QDate entry, QDate leaving, const QVariant &months) {
        Db::run(db,
                QStringLiteral("UPDATE Personal SET Eintrittsdatum = ?, Austrittsdatum = ?, %1 = ? "
                               "WHERE Personalnummer = ?")
                    .arg(col),
                {Db::dateValue(entry), Db::dateValue(leaving), months, nr});
    };
    setDates(1, QDate(2020, 3, 1), QDate(), 0.0);                  // 1918 days: 63 months
    setDates(2, QDate(2020, 3, 1), QDate(2021, 3, 1), QVariant()); // 365 days: 11 months
    setDates(3, QDate(2026, 1, 1), QDate(), 99.0);                 // entry after today: 7 months
    auto addAbsence = [&](int nr, const QDateTime &from, const QVariant &name) {
        Db::run(
            db,
            QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Datumvon, Datumbis, Fehlart, Nachname) "
                           "VALUES (?, ?, ?, 'Urlaub', ?)"),
            {nr, Db::dateTimeValue(from), Db::dateTimeValue(from), name});
    };
    // 29.02.2024 13:00 must give MonatJahr 01.02.2024 00:00, and the old surname Altname must be
    // replaced by the employee's current one.
    addAbsence(1, QDateTime(QDate(2024, 2, 29), QTime(13, 0)), QStringLiteral("Altname"));
    addAbsence(2, QDateTime(QDate(2023, 12, 31), QTime(0, 0)), Db::nullText());
    // Employee 99 does not exist, so this absence keeps its name Fremd and only gets its month
    // key.
    addAbsence(99, QDateTime(QDate(2023, 1, 15), QTime(0, 0)), QStringLiteral("Fremd")); // no such employee
    // List rows with anzeigen true, false and null; afterwards only the row of employee 2, the one
    // with false, is gone.
    Db::run(db,
            QStringLiteral("INSERT INTO Listen (Liste, Personalnummer, Ressource, anzeigen) VALUES ('Team', "
                           "1, 0, ?), ('Team', 2, 1, ?), ('Team', 3, 2, NULL)"),
            {true, false});
    // Appointments 90 and 91 days back: only the first is in the calendar window.
    Db::run(db,
            QStringLiteral(
                "INSERT INTO TermineNeu (UID, Beginn, Geburtstag) VALUES ('{90}', ?, ?), ('{91}', ?, ?)"),
            {Db::dateTimeValue(QDateTime(today.addDays(-90), QTime(0, 0))), false,
             Db::dateTimeValue(QDateTime(today.addDays(-91), QTime(23, 59))), false});

    // The hooks record when the shared datasets are opened, as the last progress value at that
    // moment, and which appointment UIDs the query passed to openTermine returns when it is run on
    // this database.
    QList<int> progress;
    QStringList events;
    Upkeep::Options o;
    o.openSharedDatasets = [&] { events << QStringLiteral("datasets at %1").arg(progress.last()); };
    o.openTermine = [&](const Upkeep::BoundSql &s) {
        QSqlQuery q = Db::run(db, s.sql, s.params);
        while (q.next())
            events << q.value(QStringLiteral("UID")).toString();
    };
    Upkeep::runConnectUpkeep(db, o, [&](int p) { progress << p; });
    // The exact progress sequence of one connect; adding, dropping or reordering a step changes
    // it.
    QCOMPARE(progress, (QList<int>{5, 10, 11, 20, 30, 39, 42, 43, 45, 48, 49, 99}));
    // The datasets are opened right after progress 11. Of the two appointments, 90 days back at
    // 0:00 is in the query's window and 91 days back at 23:59 is not.
    QCOMPARE(events, (QStringList{QStringLiteral("datasets at 11"), QStringLiteral("{90}")}));

    QSqlQuery q =
        Db::run(db, QStringLiteral("SELECT Nachname, Vorname, MonatJahr FROM Fehlzeiten ORDER BY ID"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Neuname"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("Anna"));
    QCOMPARE(Db::toDateTime(q.value(2)), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Zwei"));
    QCOMPARE(Db::toDateTime(q.value(2)), QDateTime(QDate(2023, 12, 1), QTime(0, 0)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Fremd"));
    QCOMPARE(Db::toDateTime(q.value(2)), QDateTime(QDate(2023, 1, 1), QTime(0, 0)));

    // Months of service are refreshed in file mode only; the server keeps what the time
    // recording stored.
    const bool fileMode = engine == QLatin1String("sqlite");
    q = Db::run(db, QStringLiteral("SELECT %1 FROM Personal ORDER BY Personalnummer").arg(col));
    // File mode expects the computed months 63, 11 and 7; the server keeps 0.0, null and 99.0
    // unchanged.
    for (const QVariant &expected : fileMode ? QVariantList{63, 11, 7} : QVariantList{0.0, QVariant(), 99.0}) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).isNull(), expected.isNull());
        QCOMPARE(q.value(0).toDouble(), expected.toDouble());
    }
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Listen")), 2);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Listen WHERE Personalnummer = 2")), 0);
    // createTables set ZentraleBerichte to false; the connect has switched it on.
    QVERIFY(Db::scalar(db, QStringLiteral("SELECT ZentraleBerichte FROM sysdat")).toBool());
}

void TestConnect::farbensetzen() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createTables(db);
    addEmployee(db, 1, QStringLiteral("Muster"), QStringLiteral("Max"), QDate());
    // Every employee gets colour 300, which the absences of employee 1 should take as FarbeMA.
    Db::run(db, QStringLiteral("UPDATE Personal SET Farbe = 300"));
    // Only two types remain, so the expected colours can be traced to these rows.
    Db::run(db, QStringLiteral("DELETE FROM Fehlarten"));
    Db::run(db,
            QStringLiteral("INSERT INTO Fehlarten (Fehlart, Farbe) VALUES ('Urlaub', 100), ('Krank', 200)"));
    // Type in other case; unknown type; unknown employee.
    Db::run(db, QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Fehlart, Farbe, FarbeMA) VALUES "
                               "(1, 'urlaub', 1, 2), (1, 'Unbekannt', 7, 8), (99, 'Krank', 9, 5)"));
    Upkeep::farbensetzen(db);
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Farbe, FarbeMA FROM Fehlzeiten ORDER BY ID"));
    // 'urlaub' matches 'Urlaub' regardless of case and gets 100 and 300. The unknown type keeps
    // its Farbe 7 but gets FarbeMA 300. The unknown employee's absence gets the type colour 200
    // and keeps its FarbeMA 5.
    for (auto [farbe, farbeMA] : {std::pair{100, 300}, std::pair{7, 300}, std::pair{200, 5}}) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), farbe);
        QCOMPARE(q.value(1).toInt(), farbeMA);
    }
}

void TestConnect::staleRowsFound_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("connect"); // the whole connect with its colours, else the steps alone
    // Each change is SQL run between two upkeep runs, and an empty change runs nothing. Statements
    // are split on ';', so the last row first drops the index and then moves the start date.
    const char *changes[][2] = {
        {"nothing changed", ""},
        {"surname of an employee", "UPDATE Personal SET Nachname = 'Anders' WHERE Personalnummer = 2"},
        {"first name removed", "UPDATE Personal SET Vorname = NULL WHERE Personalnummer = 1"},
        {"one absence lost its first name", "UPDATE Fehlzeiten SET Vorname = NULL WHERE ID = 5"},
        {"one absence between others", "UPDATE Fehlzeiten SET Nachname = 'Beta', FarbeMA = 0 WHERE ID = 5"},
        {"colour of an employee", "UPDATE Personal SET Farbe = 301 WHERE Personalnummer = 3"},
        {"colour of a type", "UPDATE Fehlarten SET Farbe = 150 WHERE Fehlart = 'Urlaub'"},
        {"colour of a type removed", "UPDATE Fehlarten SET Farbe = NULL WHERE Fehlart = 'Krank'"},
        {"type written in other case", "UPDATE Fehlzeiten SET Fehlart = 'URLAUB' WHERE ID = 4"},
        {"vacation flag of a type", "UPDATE Fehlarten SET Urlaubsberechnung = NOT Urlaubsberechnung WHERE Fehlart = 'Krank'"},
        {"vacation flag of one absence between others", "UPDATE Fehlzeiten SET Urlaubsberechnung = NULL WHERE ID = 5"},
        {"start in another month", "UPDATE Fehlzeiten SET Datumvon = '2024-07-31 00:00:00' WHERE ID = 6"},
        {"start in another month, the index of stale month keys gone",
         "DROP INDEX ix_fehlzeiten_monatjahr; UPDATE Fehlzeiten SET Datumvon = '2024-07-31 00:00:00' WHERE ID = 6"},
    };
    // Every change runs on every engine, once with the single steps and once with the whole
    // connect.
    for (const QString &e : VelmoTest::engines())
        for (const auto &c : changes)
            for (bool connect : {false, true})
                QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(c[0]) +
                                         (connect ? QStringLiteral(" (connect)") : QString())))
                    << e << QString::fromLatin1(c[1]) << connect;
}

// The copied columns of absences are refreshed where they differ, and only there.
void TestConnect::staleRowsFound() {
    QFETCH(QString, engine);
    QFETCH(QString, change);
    QFETCH(bool, connect);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createTables(db);
    const bool pg = engine == QLatin1String("postgresql");
    addEmployee(db, 1, QStringLiteral("Alpha"), QStringLiteral("Anna"), QDate());
    addEmployee(db, 2, QStringLiteral("Gamma"), QStringLiteral("Bert"), QDate());
    addEmployee(db, 3, QStringLiteral("Omega"), QStringLiteral("Carl"), QDate());
    // Employees get colours 301, 302 and 303.
    Db::run(db, QStringLiteral("UPDATE Personal SET Farbe = 300 + Personalnummer"));
    Db::run(db, QStringLiteral("DELETE FROM Fehlarten"));
    Db::run(db, QStringLiteral("INSERT INTO Fehlarten (Fehlart, Farbe, Urlaubsberechnung) VALUES ('Urlaub', 100, ?), "
                               "('Krank', 200, ?)"),
            {true, false});
    // Nine absences: i / 3 gives employees 1, 1, 1, 2, 2, 2, 3, 3, 3, with starts on the 10th of
    // January to September. Odd i get lowercase 'krank', so matching the type must ignore case.
    // The check on ID 6 expects the sixth insert, 10.06.2024.
    for (int i = 0; i < 9; ++i)
        Db::run(db,
                QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Datumvon, Datumbis, Fehlart) VALUES (?, ?, ?, ?)"),
                {1 + i / 3, Db::dateValue(QDate(2024, 1 + i, 10)), Db::dateValue(QDate(2024, 1 + i, 10)),
                 i % 2 ? QStringLiteral("krank") : QStringLiteral("Urlaub")});
    // Either the whole connect with colours, or the three steps it would run; copyVacationFlags
    // runs in both cases.
    auto upkeep = [&] {
        if (connect) {
            Upkeep::Options o;
            o.colours = true;
            Upkeep::runConnectUpkeep(db, o);
        } else {
            Upkeep::copyNamesToAbsences(db);
            Upkeep::setMonthKeys(db);
            Upkeep::farbensetzen(db);
        }
        Upkeep::copyVacationFlags(db);
    };
    // The first run brings all rows in line, so the second run shows only what the change caused.
    upkeep();
    auto writes = [&] { return writesTo(db, QStringLiteral("Fehlzeiten")); };
    for (const QString &sql : change.split(u';', Qt::SkipEmptyParts))
        Db::run(db, sql.trimmed());
    const QString before = writes();
    upkeep();
    // SQLite counts the connect's writes to its other tables as well.
    if (change.isEmpty() && (!connect || pg))
        QCOMPARE(writes(), before);

    // Comparisons that treat NULL on one side as a difference, spelled for each engine.
    const QString ne = pg ? QStringLiteral(" IS DISTINCT FROM ") : QStringLiteral(" IS NOT ");
    // No absence may differ from its employee in surname, first name or employee colour.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Fehlzeiten f JOIN Personal p ON p.Personalnummer = "
                                      "f.Personalnummer WHERE f.Nachname%1p.Nachname OR f.Vorname%1p.Vorname OR "
                                      "f.FarbeMA%1p.Farbe")
                                   .arg(ne)),
             0);
    // Types are joined regardless of case, like the 'krank' rows above; no absence may differ from
    // its type in colour or vacation flag.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Fehlzeiten f JOIN Fehlarten a ON lower(a.Fehlart) = "
                                      "lower(f.Fehlart) WHERE f.Farbe%1a.Farbe OR f.Urlaubsberechnung%1a.Urlaubsberechnung")
                                   .arg(ne)),
             0);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Fehlzeiten WHERE MonatJahr IS NULL")), 0);
    // Moving the start to 31.07. must move ID 6's month key from June to July, also when the index
    // on MonatJahr is gone.
    QCOMPARE(Db::toDate(Db::scalar(db, QStringLiteral("SELECT MonatJahr FROM Fehlzeiten WHERE ID = 6"))),
             change.contains(QLatin1String("Datumvon")) ? QDate(2024, 7, 1) : QDate(2024, 6, 1));
}

// A database without the employee colour in its absences still gets the names copied;
// the colours then fail as before.
void TestConnect::namesWithoutColourColumn() {
    QFETCH(QString, engine);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createTables(db);
    addEmployee(db, 1, QStringLiteral("Neu"), QStringLiteral("Anna"), QDate());
    Db::run(db, QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Nachname, Vorname) VALUES (1, 'Alt', 'Anna')"));
    Db::run(db, QStringLiteral("DROP INDEX IF EXISTS ix_fehlzeiten_mitarbeiter"));
    // Removes the employee colour column from the absences.
    Db::run(db, QStringLiteral("ALTER TABLE Fehlzeiten DROP COLUMN FarbeMA"));
    Upkeep::Options o;
    o.colours = true;
    // The colour step fails and the whole connect throws, yet the next line shows the names were
    // already copied before that.
    QVERIFY_THROWS_EXCEPTION(Db::Error, Upkeep::runConnectUpkeep(db, o));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Nachname FROM Fehlzeiten")).toString(), QStringLiteral("Neu"));
}

void TestConnect::upkeepOnWorker_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("broken");
    for (const QString &e : VelmoTest::engines()) {
        QTest::newRow(qPrintable(e + QStringLiteral(": connected"))) << e << false;
        QTest::newRow(qPrintable(e + QStringLiteral(": upkeep fails"))) << e << true;
    }
}

// The connect runs its upkeep on a worker with a connection of its own: this thread keeps
// handling events, progress arrives in order, a failure comes back as before.
void TestConnect::upkeepOnWorker() {
    QFETCH(QString, engine);
    QFETCH(bool, broken);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    createTables(t.db());
    addEmployee(t.db(), 1, QStringLiteral("Muster"), QStringLiteral("Max"), QDate(1980, 6, 15));
    Db::run(t.db(), QStringLiteral("UPDATE Personal SET Farbe = 300"));
    Db::run(t.db(), QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Fehlart, FarbeMA) VALUES (1, 'Urlaub', 1)"));
    // Without Listen an unguarded step fails, as the failures test shows.
    if (broken)
        Db::run(t.db(), QStringLiteral("DROP TABLE Listen"));
    // A TDM2 whose local settings point at the test database, so datenbankverbinden opens it as
    // usual.
    TDM2 dm;
    QCOMPARE(int(dm.local().open(session().programmpfad())), int(LocalSettings::OpenResult::Ok));
    LocalSettings::Row row = LocalSettings::load(dm.localconnect());
    VelmoTest::pointSettingsAt(row, t);
    LocalSettings::save(dm.localconnect(), row);

    // A zero-interval timer counts event loop turns during the connect; ticks > 0 shows that this
    // thread kept handling events while the upkeep ran.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    QList<int> progress;
    QString error;
    bool opened = false;
    const bool ok = datenbankverbinden(dm, [&](int p) { progress << p; }, &error, &opened, {}, {}, true);
    ticker.stop();
    QVERIFY(ticks > 0);
    QVERIFY(opened);
    QCOMPARE(ok, !broken);
    // Progress values may come from another thread but must arrive in order.
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    // No connection named with the upkeep prefix may remain, whether the upkeep worked or failed.
    for (const QString &c : QSqlDatabase::connectionNames())
        QVERIFY2(!c.startsWith(QStringLiteral("velmo_upkeep")), qPrintable(c));
    if (broken) {
        QVERIFY(!error.isEmpty());
        // After a failed upkeep the error text is filled in and the TDM2 is not connected.
        QVERIFY(!dm.connected());
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(progress.last(), 99);
        // FarbeMA has taken the employee colour 300 on the connection the TDM2 keeps.
        QCOMPARE(count(dm.ADOConnection1(), QStringLiteral("SELECT FarbeMA FROM Fehlzeiten")), 300);
        QCOMPARE(count(dm.ADOConnection1(), QStringLiteral("SELECT COUNT(*) FROM GeburtsdatenNeuP")), 1);
        datenbanktrennen(dm);
    }
    dm.closeLocal();
}

void TestConnect::schemaCheck_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("upgrades");
    for (const QString &e : VelmoTest::engines()) {
        // Only a current stamp skips the upgrade; an older date, an empty table or a missing table
        // each run it once.
        QTest::newRow(qPrintable(e + QStringLiteral(": current stamp")))
            << e << QStringLiteral("current") << 0;
        QTest::newRow(qPrintable(e + QStringLiteral(": older stamp"))) << e << QStringLiteral("older") << 1;
        QTest::newRow(qPrintable(e + QStringLiteral(": no row"))) << e << QStringLiteral("empty") << 1;
        QTest::newRow(qPrintable(e + QStringLiteral(": no table"))) << e << QStringLiteral("missing") << 1;
    }
}

void TestConnect::schemaCheck() {
    QFETCH(QString, engine);
    QFETCH(QString, state);
    QFETCH(int, upgrades);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createTables(db);
    // Makes the stamp older, removes its row or drops the table.
    if (state == QLatin1String("older"))
        Db::run(db, QStringLiteral("UPDATE DBVERSION SET DVersion = ?"), {Db::dateValue(QDate(2017, 2, 17))});
    else if (state == QLatin1String("empty"))
        Db::run(db, QStringLiteral("DELETE FROM DBVERSION"));
    else if (state == QLatin1String("missing"))
        Db::run(db, QStringLiteral("DROP TABLE DBVERSION"));
    int ran = 0;
    Upkeep::Options o;
    // The hook counts its calls and stamps the current schema date, creating DBVERSION with a
    // column type that fits the engine if it was dropped.
    o.upgrade = [&](const QSqlDatabase &c) {
        ++ran;
        // The upgrade stamps the schema date, so the next connect skips it.
        if (!Db::tableExists(c, QStringLiteral("DBVERSION")))
            Db::run(c, QStringLiteral("CREATE TABLE DBVERSION (DVersion %1, DPflege %1)")
                           .arg(Db::isPostgres(c) ? QStringLiteral("timestamp(0)") : QStringLiteral("TEXT")));
        Db::run(c, QStringLiteral("DELETE FROM DBVERSION"));
        Db::run(c, QStringLiteral("INSERT INTO DBVERSION (DVersion) VALUES (?)"),
                {Db::dateValue(SchemaUpgrade::schemadatum())});
    };
    // The first connect reports an upgrade exactly when one is expected.
    QCOMPARE(Upkeep::runConnectUpkeep(db, o).upgraded, upgrades == 1);
    Upkeep::runConnectUpkeep(db, o);
    // The second connect finds the fresh stamp, so the total stays at 0 or 1.
    QCOMPARE(ran, upgrades);
}

void TestConnect::upgradeOnFullDisk() {
    // A first start on a full disk: the reason reaches the user, not a later "no such table".
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
    QSqlDatabase db = t.db();
    // Limits the SQLite file to 8 pages, so creating the full schema runs out of space.
    Db::run(db, QStringLiteral("PRAGMA max_page_count = 8"));
    Upkeep::Options o;
    // The real schema upgrade, not a test hook.
    o.upgrade = [](const QSqlDatabase &shared) { upgradeSchema(shared); };
    try {
        Upkeep::runConnectUpkeep(db, o);
        QFAIL("the connect went on without a schema");
    } catch (const Db::Error &e) {
        // The message has to start with the setup failure and the full-disk reason, not with a
        // later error about a missing table.
        QVERIFY2(
            e.message().startsWith(QStringLiteral("Die Datenbank konnte nicht eingerichtet werden: Auf dem "
                                                  "Datenträger ist kein Platz mehr frei.")),
            qPrintable(e.message()));
    }
}

void TestConnect::failures_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("logged");
    for (const QString &e : VelmoTest::engines()) {
        // Renaming MonatJahr breaks a guarded step, which logs and lets the connect go on;
        // dropping GebKal makes the birthday refill fail and log; dropping Listen breaks an
        // unguarded step and throws.
        QTest::newRow(qPrintable(e + QStringLiteral(": guarded step")))
            << e << QStringLiteral("ALTER TABLE Fehlzeiten RENAME COLUMN MonatJahr TO MonatJahrAlt") << false
            << QStringLiteral("Fehler beim Setzen von MonatJahr");
        QTest::newRow(qPrintable(e + QStringLiteral(": failed refill keeps the list")))
            << e << QStringLiteral("ALTER TABLE Personal DROP COLUMN GebKal") << false
            << QStringLiteral("Fehler beim Füllen der Geburtstagsliste");
        QTest::newRow(qPrintable(e + QStringLiteral(": unguarded step")))
            << e << QStringLiteral("DROP TABLE Listen") << true << QString();
    }
}

void TestConnect::failures() {
    QFETCH(QString, engine);
    QFETCH(QString, breakage);
    QFETCH(bool, throws);
    QFETCH(QString, logged);
    VelmoTest::TempDataRoot root;
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createTables(db);
    Clock::setFixed(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    addEmployee(db, 1, QStringLiteral("Muster"), QStringLiteral("Max"), QDate(1980, 6, 15));
    // A first connect fills the birthday list and its entry, so the later checks can show they
    // survive.
    Upkeep::runConnectUpkeep(db, {});
    Db::run(db, breakage);
    if (throws) {
        QVERIFY_THROWS_EXCEPTION(Db::Error, Upkeep::runConnectUpkeep(db, {}));
        return;
    }
    QList<int> progress;
    Upkeep::runConnectUpkeep(db, {}, [&](int p) { progress << p; });
    // Even with a guarded step failing, the progress reaches 99.
    QCOMPARE(progress.last(), 99);
    QVERIFY2(todaysLog().contains(logged), qPrintable(todaysLog()));
    // The birthday list and its entry survive a failed refill.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM GeburtsdatenNeuP")), 1);
    // The birthday entry of employee 1 is still there.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM TermineNeu WHERE Geburtstag = ?"), {true}), 1);
}

void TestConnect::folders_data() {
    QTest::addColumn<bool>("serverMode");
    QTest::addColumn<QString>("datenbankpfad");
    QTest::addColumn<QString>("ablage");
    QTest::addColumn<QString>("folder"); // below the data root unless absolute
    QTest::addColumn<bool>("writeBack");
    QTest::addColumn<bool>("status");
    // Columns per row: server mode, database path, file storage path, expected folder, whether the
    // folder is written back, and whether the status text names it.
    QTest::newRow("fresh file mode") << false << QString() << QString() << QStringLiteral("Database/") << true
                                     << false;
    QTest::newRow("folder of the database file")
        << false << QStringLiteral("/srv/velmo/daten.db") << QString() << QStringLiteral("/srv/velmo/")
        << true << false;
    QTest::newRow("without trailing separator") << false << QString() << QStringLiteral("/srv/ablage")
                                                << QStringLiteral("/srv/ablage/") << false << false;
    QTest::newRow("with trailing separator") << true << QString() << QStringLiteral("/srv/ablage/")
                                             << QStringLiteral("/srv/ablage/") << false << false;
    QTest::newRow("server without any path")
        << true << QString() << QString() << QStringLiteral("Ablage/") << true << true;
}

void TestConnect::folders() {
    QFETCH(bool, serverMode);
    QFETCH(QString, datenbankpfad);
    QFETCH(QString, ablage);
    QFETCH(QString, folder);
    QFETCH(bool, writeBack);
    QFETCH(bool, status);
    VelmoTest::TempDataRoot root;
    // Relative folders are resolved below the temporary data root.
    const QString expected = folder.startsWith(u'/') ? folder : root.path() + folder;
    // Server mode, database path and file storage path as given by the row, the fourth field left
    // empty.
    const Upkeep::FileStorage f = Upkeep::fileStorage({serverMode, datenbankpfad, ablage, QString()});
    QCOMPARE(f.dateiablageordner, expected);
    QCOMPARE(f.zentraleberichtepfad, expected + QStringLiteral("ZentraleBerichte/"));
    QCOMPARE(f.personalarchivpfad, expected + QStringLiteral("personalarchive/"));
    QCOMPARE(f.writeBack, writeBack);
    // When written back, the stored path is the resolved folder; otherwise it stays as entered,
    // e.g. /srv/ablage without the separator.
    QCOMPARE(f.dateiAblagePfad, writeBack ? expected : ablage);
    QCOMPARE(f.statusText.contains(expected), status);
    // Absolute folders outside the temporary root are not applied, so the test never creates them.
    if (!expected.startsWith(root.path()))
        return;
    // Applying the storage sets the session's folders and creates the folder for central reports.
    Upkeep::applyFileStorage(f);
    QCOMPARE(session().zentraleberichtepfad(), f.zentraleberichtepfad);
    QVERIFY(QDir(session().zentraleberichtepfad()).exists());
}

void TestConnect::serverSettings() {
    const QString where = QStringLiteral("Administration/Netzwerkeinstellungen");
    // Settings without a server give a problem text that points to the network settings; a
    // database name of only a space gives one that names the database name.
    QVERIFY(Upkeep::serverSettingsProblem({QString(), QStringLiteral("velmo"), QString(), QString()})
                .contains(where));
    QVERIFY(Upkeep::serverSettingsProblem({QStringLiteral("db"), QStringLiteral(" "), QString(), QString()})
                .contains(QStringLiteral("Datenbankname")));
    // Empty settings throw instead of giving parameters.
    QVERIFY_THROWS_EXCEPTION(Db::Error, Upkeep::serverParams({}));
    // host:port is split into host and port 6543. The password is kept as entered, including
    // spaces, ';' and '='.
    const Db::PgParams p = Upkeep::serverParams({QStringLiteral("db.example:6543"), QStringLiteral("velmo"),
                                                 QStringLiteral("u"), QStringLiteral(" a;b=c ")});
    QCOMPARE(p.host, QStringLiteral("db.example"));
    QCOMPARE(p.port, 6543);
    QCOMPARE(p.password, QStringLiteral(" a;b=c "));
}

void TestConnect::passwordWithSeparators() {
    // Needs a reachable PostgreSQL test server; otherwise the test is skipped.
    if (!VelmoTest::postgresAvailable())
        QSKIP("no PostgreSQL test server");
    VelmoTest::TestDatabase t(QStringLiteral("postgresql"));
    // A role name built from two sections of the test database name.
    const QString role = QStringLiteral("velmo_pw_") + t.database().section(u'_', 2, 3);
    const QString password = QStringLiteral("Pa;ss=wo rd");
    // The password in the SQL is the same text as password above.
    Db::run(t.db(), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'Pa;ss=wo rd'").arg(role));
    const Db::PgParams base = VelmoTest::pgParams(t.database());
    const QString conn = QStringLiteral("velmo_pw_test");
    {
        // Connecting as the new role through serverParams; current_user and the handle's password
        // show that the separators did not break the connection.
        QSqlDatabase db =
            Db::openPostgres(Upkeep::serverParams({QStringLiteral("%1:%2").arg(base.host).arg(base.port),
                                                   t.database(), role, password}),
                             conn);
        QCOMPARE(db.password(), password);
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT current_user")).toString(), role);
    }
    // The inner block has ended the handle before the connection is closed by name and the role is
    // dropped.
    Db::closeConnection(conn);
    Db::run(t.db(), QStringLiteral("DROP ROLE %1").arg(role));
}

// A connect to a new database file hands each upgrade statement on (status panel 5).
void TestConnect::upgradeStatementsReported() {
    VelmoTest::TempDataRoot root;
    {
        TDM2 dm;
        QCOMPARE(int(dm.local().open(session().programmpfad())), int(LocalSettings::OpenResult::Ok));
        QStringList statements;
        QString error;
        // The sixth argument receives each upgrade statement; the first one for a new file creates
        // a table.
        QVERIFY2(datenbankverbinden(dm, {}, &error, nullptr, {}, [&statements](const QString &s) { statements << s; }),
                 qPrintable(error));
        QVERIFY(!statements.isEmpty());
        QVERIFY(statements.first().startsWith(QStringLiteral("CREATE TABLE")));
        datenbanktrennen(dm);
        dm.closeLocal();
    }
}

// A main without a GUI; it still provides the event loop the QTimer in upkeepOnWorker needs.
QTEST_GUILESS_MAIN(TestConnect)
#include "test_connect.moc"
