/*
 * Tests the employee record's rules, first on plain rows and files, then on a database for each
 * engine row that VelmoTest::addEngineRows supplies. The pure cases cover the address block,
 * months of service, a new row's defaults and its change log, the next staff number, a contact's
 * duration, signature pictures and the archive folder. The database cases create the schema, add
 * employees through addEmployee and check placeholder rows, the house-number merge, deleting and
 * renumbering with their dependent rows, login rights and the detail queries. init fixes the clock
 * at 10.06.2026 09:15:30 before each test function and cleanup releases it, so every expected
 * timestamp and month count is measured from that moment.
 */
#include "base/clock.h"
#include "base/gf.h"
#include "base/session.h"
#include "data/db.h"
#include "personnel/archive.h"
#include "personnel/employee.h"
#include "personnel/employee_dataset.h"
#include "personnel/employee_db.h"
#include "personnel/personalliste.h"
#include "data/dataset.h"
#include "personnel/signature.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using Employee::Row;

namespace {
// Change-log and address lines end in CR LF.
const QString crlf = QStringLiteral("\r\n");

// Every employee added here entered on 2020-03-01, lives at 12345 Weißenburg with no country flag
// and carries the change log "alt\r\n". Later checks count 75 months and compare log lines against
// these values.
void addEmployee(const QSqlDatabase &db, int nr, const QString &strasse, const QString &hausnummer) {
    Db::run(db,
            QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname, Vorname, Strasse, Hausnummer, "
                           "Postleitzahl, Ort, Laenderkennzeichen, Eintrittsdatum, Protokoll) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {nr, QStringLiteral("Meier"), QStringLiteral("Eva"), strasse, hausnummer, QStringLiteral("12345"),
             QStringLiteral("Weißenburg"), false, Db::dateValue(QDate(2020, 3, 1)),
             QStringLiteral("alt\r\n")});
}

// SkipEmptyParts drops the piece after a trailing CR LF, so "alt\r\nx\r\n" gives ["alt", "x"].
QStringList lines(const QString &log) {
    return log.split(crlf, Qt::SkipEmptyParts);
}

// An 8 by 4 picture in the given format, so a converted result can be checked by its size; if Qt
// cannot write the format, the bytes stay empty.
QByteArray encoded(const char *format) {
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}
} // namespace

class TestEmployee : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void init() { Clock::setFixed(QDateTime(QDate(2026, 6, 10), QTime(9, 15, 30))); }
    void cleanup() { Clock::reset(); }

    void adressebilden_data();
    void adressebilden();
    void monthsOfService_data();
    void monthsOfService();
    void newRowAndChangeLog();
    void nextNumber_data();
    void nextNumber();
    void contactDuration_data();
    void contactDuration();
    void signatureBytes_data();
    void signatureBytes();
    void archiveCopy();

    // Each database test runs once per engine row, and its body reads the engine name with QFETCH.
    void placeholders_data() { VelmoTest::addEngineRows(); }
    void placeholders();
    void houseNumberMigration_data() { VelmoTest::addEngineRows(); }
    void houseNumberMigration();
    void deleteInTransaction_data() { VelmoTest::addEngineRows(); }
    void deleteInTransaction();
    void changeNumber_data() { VelmoTest::addEngineRows(); }
    void changeNumber();
    void rightsFollowLogin_data() { VelmoTest::addEngineRows(); }
    void rightsFollowLogin();
    void detailDatasets_data() { VelmoTest::addEngineRows(); }
    void detailDatasets();
    void storedSignature_data() { VelmoTest::addEngineRows(); }
    void storedSignature();
};

void TestEmployee::adressebilden_data() {
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QString>("block");
    const QVariantMap base{{"Adressanrede", "Herrn"},  {"Vorname", "Jan"},           {"Nachname", "Groß"},
                           {"Strasse", "Hauptstr. 5"}, {"Postleitzahl", "91781"},    {"Ort", "Weißenburg"},
                           {"Land", "Deutschland"},    {"Laenderkennzeichen", false}};
    // Without the country flag the block is salutation, first and last name, street, and postcode
    // with town, each ending in CR LF, with no country line.
    QTest::newRow("plain") << base << "Herrn\r\nJan Groß\r\nHauptstr. 5\r\n91781 Weißenburg\r\n";
    QVariantMap flag = base;
    flag["Laenderkennzeichen"] = true;
    flag["Land"] = "Österreich";
    // With the flag, town and country come upper-case with ß kept as it is, and the country line
    // ends the block without a trailing CR LF.
    QTest::newRow("country flag keeps ß")
        << flag << "Herrn\r\nJan Groß\r\nHauptstr. 5\r\n91781 WEIßENBURG\r\nÖSTERREICH";
    QVariantMap shortOnes = base;
    shortOnes["Adressanrede"] = "H";
    shortOnes["Vorname"] = "J";
    // A one-letter salutation drops its whole line, and a one-letter first name is left out of the
    // name line.
    QTest::newRow("one letter left out") << shortOnes << "Groß\r\nHauptstr. 5\r\n91781 Weißenburg\r\n";
    QVariantMap lines = base;
    lines["Adresszeile2"] = "c/o Firma";
    lines["Adresszeile3"] = "Haus B";
    lines["Strasse"] = QVariant();
    lines["Adressanrede"] = "Fr";
    // The extra address lines follow the name line, and a null street still leaves its empty line
    // before the town.
    QTest::newRow("extra lines, empty street kept")
        << lines << "Fr\r\nJan Groß\r\nc/o Firma\r\nHaus B\r\n\r\n91781 Weißenburg\r\n";
    // An empty row keeps the empty name and street lines and the space between the missing
    // postcode and town; no salutation line appears.
    QTest::newRow("empty row") << QVariantMap{} << "\r\n\r\n \r\n";
}

void TestEmployee::adressebilden() {
    QFETCH(QVariantMap, row);
    QFETCH(QString, block);
    // Both the function and updateAdresseBild are checked; the latter writes the same block into
    // the row's AdresseBild.
    QCOMPARE(Employee::adressebilden(row), block);
    Employee::updateAdresseBild(row);
    QCOMPARE(row.value("AdresseBild").toString(), block);
}

void TestEmployee::monthsOfService_data() {
    QTest::addColumn<QVariant>("entry");
    QTest::addColumn<QVariant>("leaving");
    QTest::addColumn<int>("months");
    // Counted up to 2026-06-10: from 2020-03-01 that is 6 years and 3 months, 75; from 2026-01-15
    // it is four full months, since the 15th of June is not reached.
    QTest::newRow("six years") << QVariant(QDate(2020, 3, 1)) << QVariant() << 75;
    QTest::newRow("first months") << QVariant(QDate(2026, 1, 15)) << QVariant() << 4;
    // Dates given the wrong way round are counted as the span between them, the same 4 months as
    // the case above.
    QTest::newRow("entry after end") << QVariant(QDate(2026, 6, 10)) << QVariant(QDate(2026, 1, 15)) << 4;
    // With a leaving date of 2021-03-01 the count is 11, one less than the twelve calendar months
    // from 2020-03-01.
    QTest::newRow("leaving date") << QVariant(QDate(2020, 3, 1)) << QVariant(QDate(2021, 3, 1)) << 11;
    // A text date as a database returns it counts the same as a QDate.
    QTest::newRow("text from the database") << QVariant("2020-03-01 00:00:00") << QVariant() << 75;
    QTest::newRow("no entry date") << QVariant() << QVariant(QDate(2021, 3, 1)) << 0;
    QTest::newRow("same day") << QVariant(QDate(2026, 6, 10)) << QVariant() << 0;
}

void TestEmployee::monthsOfService() {
    QFETCH(QVariant, entry);
    QFETCH(QVariant, leaving);
    QFETCH(int, months);
    // The leaving date goes in under a lower-case key, and the leaving cases still differ from the
    // open ones, so the row lookup does not depend on key case.
    const Row row{{"Eintrittsdatum", entry}, {"austrittsdatum", leaving}};
    QCOMPARE(Employee::monthsOfService(row, QDate(2026, 6, 10)), months);
    // The date-only overload takes no leaving date, so it is compared only where the row has none.
    if (!leaving.isValid())
        QCOMPARE(Employee::monthsOfService(Db::toDate(entry), QDate(2026, 6, 10)), months);
}

void TestEmployee::newRowAndChangeLog() {
    const QDateTime now = Clock::now();
    Row row = Employee::newRowDefaults(now, QStringLiteral("anna"));
    // Each of these lookups starts at the "[-]" placeholder entry.
    for (const char *c : {"Arbeitsgruppe", "Abteilung", "Betriebsstaette", "Geschlecht", "Familienstand",
                          "Taetigkeit", "BezeichnungArbeitsplan"})
        QCOMPARE(row.value(c).toString(), QStringLiteral("[-]"));
    // 38 characters is a GUID with braces, as in {00000000-0000-0000-0000-000000000007}.
    QCOMPARE(row.value("PersonalGUID").toString().size(), 38);
    QCOMPARE(row.value("EmailPopPort").toInt(), 110);
    QCOMPARE(row.value("Eintrittsdatum").toDate(), QDate(2026, 6, 10));
    QVERIFY(!row.contains("Personalnummer"));
    // The first change-log line stamps the fixed clock and the user with NEU.
    QCOMPARE(row.value("Protokoll").toString(), QStringLiteral("10.06.2026 09:15:30 NEU: anna\r\n"));
    QVERIFY(!Employee::checkBeforePost(row).isEmpty()); // no number yet

    row["Personalnummer"] = 7;
    row["Eintrittsdatum"] = QDate(2026, 1, 15);
    QVERIFY(Employee::checkBeforePost(row).isEmpty());
    // beforePost fills in the months of service, 4 from 2026-01-15 to 2026-06-10, and appends a
    // line with time and user but no NEU.
    Employee::beforePost(row, now, QStringLiteral("anna"));
    QCOMPARE(row.value("Betriebszugehörigkeit").toInt(), 4);
    QCOMPARE(lines(row.value("Protokoll").toString()),
             (QStringList{"10.06.2026 09:15:30 NEU: anna", "10.06.2026 09:15:30 anna"}));

    // A store of the unchanged row on another day still adds its line (lower-case keys as PostgreSQL gives
    // them).
    Row stored{
        {"personalnummer", 7}, {"eintrittsdatum", "2026-01-15 00:00:00"}, {"protokoll", row["Protokoll"]}};
    // Three keys go in; the fourth is the one beforePost adds, while the log line lands in the
    // existing lower-case protokoll key.
    Employee::beforePost(stored, QDateTime(QDate(2026, 7, 1), QTime(8, 0)), QStringLiteral("bernd"));
    QCOMPARE(stored.size(), 4); // written under the existing keys
    QCOMPARE(lines(stored.value("protokoll").toString()).last(), QStringLiteral("01.07.2026 08:00:00 bernd"));
    // Three lines, namely NEU, the first store and this one, even though nothing else changed.
    QCOMPARE(lines(stored.value("protokoll").toString()).size(), 3);

    // Null, empty, zero, above 32767 and non-numeric numbers are all refused; valid numbers run
    // from 1 to 32767, the largest 16-bit signed value.
    for (const QVariant &bad : {QVariant(), QVariant(""), QVariant(0), QVariant(32768), QVariant("x")}) {
        stored["personalnummer"] = bad;
        QVERIFY2(!Employee::checkBeforePost(stored).isEmpty(), qPrintable(bad.toString()));
    }
}

void TestEmployee::nextNumber_data() {
    QTest::addColumn<QVariant>("highest");
    QTest::addColumn<int>("next");
    // The next number is the highest plus one, 1 for an empty table; 32766 still gives 32767.
    QTest::newRow("empty table") << QVariant() << 1;
    QTest::newRow("41") << QVariant(41) << 42;
    QTest::newRow("last number") << QVariant(32766) << 32767;
    // At 32767 no number is left: the call returns false, leaves a message, and n reads -1.
    QTest::newRow("refused") << QVariant(32767) << -1;
}

void TestEmployee::nextNumber() {
    QFETCH(QVariant, highest);
    QFETCH(int, next);
    int n = -1;
    QString message;
    // The return value, the number and whether a message was set must all agree with the row.
    QCOMPARE(Employee::nextPersonalnummer(highest, &n, &message), next > 0);
    QCOMPARE(n, next);
    QCOMPARE(message.isEmpty(), next > 0);
}

void TestEmployee::contactDuration_data() {
    QTest::addColumn<QVariant>("begin");
    QTest::addColumn<QVariant>("end");
    QTest::addColumn<double>("hours");
    // 09:30 to 10:15 is 45 minutes, stored as 0.75 hours.
    QTest::newRow("09:30-10:15") << QVariant(Db::timeValue(QTime(9, 30)))
                                 << QVariant(Db::timeValue(QTime(10, 15))) << 0.75;
    // With no end the duration comes out as -9.0, as if the end were 0:00; with neither time it is
    // 0.
    QTest::newRow("start only") << QVariant(Db::timeValue(QTime(9, 0))) << QVariant() << -9.0;
    QTest::newRow("none") << QVariant() << QVariant() << 0.0;
}

void TestEmployee::contactDuration() {
    QFETCH(QVariant, begin);
    QFETCH(QVariant, end);
    QFETCH(double, hours);
    Row row = Employee::newContactRow(3);
    row["GBeginn"] = begin;
    row["GEnde"] = end;
    Employee::updateContactDuration(row);
    QCOMPARE(row.value("GDauerStunden").toDouble(), hours);
    // The staff number given to newContactRow survives the update.
    QCOMPARE(row.value("Personalnummer").toInt(), 3);
}

void TestEmployee::signatureBytes_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    // The content decides, not the name: upper-case extensions and a JPEG named .bmp are read,
    // while a file that is no picture is refused with a message.
    QTest::newRow("jpeg") << "sig.jpg" << encoded("JPG") << true;
    QTest::newRow("upper-case BMP") << "SIG.BMP" << encoded("BMP") << true;
    QTest::newRow("jpeg named bmp") << "sig.bmp" << encoded("JPG") << true;
    QTest::newRow("no picture") << "sig.bmp" << QByteArray("not a picture") << false;
}

void TestEmployee::signatureBytes() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QString message;
    const QByteArray bmp = Employee::signatureFromFile(path, &message);
    // "BM" opens every BMP file, so a result starting with it is a bitmap; the size check shows it
    // kept the 8 by 4 picture.
    QCOMPARE(bmp.startsWith("BM"), ok);
    QCOMPARE(message.isEmpty(), ok);
    if (ok)
        QCOMPARE(QImage::fromData(bmp).size(), QSize(8, 4));
}

void TestEmployee::placeholders() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // Every placeholder row is removed first, then one is put back in Abteilungen beside a real
    // entry, so only the other lists lack it.
    for (const Employee::PlaceholderList &l : Employee::placeholderLists())
        Db::run(db, QStringLiteral("DELETE FROM %1 WHERE %2 = '[-]'").arg(l.table, l.column));
    Db::run(db, QStringLiteral("INSERT INTO Abteilungen (Abteilung) VALUES ('Vertrieb'), ('[-]')"));
    // The first call reports five lists and adds their placeholders; the second finds nothing to
    // add.
    QCOMPARE(Employee::ensurePlaceholders(db).size(), 5);
    QVERIFY(Employee::ensurePlaceholders(db).isEmpty());
    // Exactly one placeholder per list, so Abteilungen got no second one.
    for (const Employee::PlaceholderList &l : Employee::placeholderLists())
        QCOMPARE(
            Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = '[-]'").arg(l.table, l.column))
                .toInt(),
            1);
}

void TestEmployee::houseNumberMigration() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    VelmoTest::TempDataRoot root;
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    // Four cases: a street with a number, a street too long to take the number, no street, and no
    // number.
    addEmployee(db, 1, QStringLiteral("Hauptstraße"), QStringLiteral("12a"));
    addEmployee(db, 2, QString(40, u'x'), QStringLiteral("3")); // would pass the column
    addEmployee(db, 3, QString(), QStringLiteral("7"));
    addEmployee(db, 4, QStringLiteral("Ring 1"), QString());
    const QDateTime now = Clock::now();

    const Employee::HouseNumberMigration first =
        Employee::migrateHouseNumbers(db, now, QStringLiteral("anna"));
    // Employees 1 and 3 are moved; 2 is skipped and 4 has nothing to move.
    QCOMPARE(first.moved, 2);
    QCOMPARE(first.skipped, QList<int>{2});
    // A second run moves nothing and reports employee 2 again.
    const Employee::HouseNumberMigration second =
        Employee::migrateHouseNumbers(db, now, QStringLiteral("anna"));
    QCOMPARE(second.moved, 0);
    QCOMPARE(second.skipped, QList<int>{2});

    const Row one = Employee::loadEmployee(db, 1);
    // The number joins the street with a space, the number field is emptied, and the address block
    // is rebuilt from the new street.
    QCOMPARE(Employee::text(one, "Strasse"), QStringLiteral("Hauptstraße 12a"));
    QVERIFY(Employee::text(one, "Hausnummer").isEmpty());
    QVERIFY(
        Employee::text(one, "AdresseBild").contains(QStringLiteral("Hauptstraße 12a\r\n12345 Weißenburg")));
    // The migration also stores the months of service, 75 from 2020-03-01 to 2026-06-10, and
    // appends a log line with time and user.
    QCOMPARE(Employee::field(one, "Betriebszugehörigkeit").toInt(), 75);
    QCOMPARE(lines(Employee::text(one, "Protokoll")), (QStringList{"alt", "10.06.2026 09:15:30 anna"}));
    // With no street the house number becomes the street.
    QCOMPARE(Employee::text(Employee::loadEmployee(db, 3), "Strasse"), QStringLiteral("7"));
    const Row two = Employee::loadEmployee(db, 2);
    QCOMPARE(Employee::text(two, "Hausnummer"), QStringLiteral("3"));
    // The skipped and untouched employees keep their log as it was.
    QCOMPARE(Employee::text(two, "Protokoll"), QStringLiteral("alt\r\n"));
    QCOMPARE(Employee::text(Employee::loadEmployee(db, 4), "Protokoll"), QStringLiteral("alt\r\n"));

    // The day's log file names the skipped employee once even after two runs; the trailing space
    // keeps numbers such as 20 from matching.
    QFile log(session().logpfad() + TGF::logFileName(now.date()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()).count(QStringLiteral("Personalnummer 2 ")), 1);
}

void TestEmployee::deleteInTransaction() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    addEmployee(db, 1, QStringLiteral("A"), QString());
    addEmployee(db, 2, QStringLiteral("B"), QString());
    // Employee 1 is in one list and employee 2 in two, and a scan refers to employee 2 only.
    Db::run(db,
            QStringLiteral("INSERT INTO Listen (Liste, Personalnummer, Ressource, anzeigen) VALUES "
                           "('Team', 1, 0, ?), ('Team', 2, 1, ?), ('Alle', 2, 0, ?)"),
            {true, true, true});
    Db::run(db, QStringLiteral("INSERT INTO ZeitenScan (ID, Personalnummer) VALUES (1, 2)"));

    // Deleted as the record and the staff list delete: through the dataset's hooks.
    Dataset personal(db, QStringLiteral("Personal"));
    // installRules hooks the employee rules into the dataset, with the lambda giving the user
    // name.
    Employee::installRules(personal, [] { return QStringLiteral("anna"); });
    personal.open();
    QVERIFY(personal.locate(QStringLiteral("Personalnummer"), 1));
    // Deleting employee 1 also removes its list rows.
    QVERIFY2(Employee::removeInTransaction(personal), qPrintable(personal.lastError()));
    QVERIFY(Employee::loadEmployee(db, 1).isEmpty());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Listen WHERE Personalnummer = 1")).toInt(),
             0);

    // Scans refer to the employee: the refused delete keeps the planner-circle rows too.
    QVERIFY(personal.locate(QStringLiteral("Personalnummer"), 2));
    // The scan blocks the delete and the whole transaction rolls back, so both list rows of
    // employee 2 stay.
    QVERIFY(!Employee::removeInTransaction(personal));
    QVERIFY(!Employee::loadEmployee(db, 2).isEmpty());
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Listen WHERE Personalnummer = 2")).toInt(),
             2);

    int n = 0;
    QString message;
    // After deleting 1 the proposal is 3, the highest remaining number plus one, not the freed
    // number.
    QVERIFY(Employee::proposePersonalnummer(db, &n, &message));
    QCOMPARE(n, 3);
}

void TestEmployee::changeNumber() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    QTemporaryDir archive;
    const QString root = archive.path() + QStringLiteral("/");
    addEmployee(db, 1, QStringLiteral("A"), QString());
    addEmployee(db, 2, QStringLiteral("B"), QString());
    Db::run(db, QStringLiteral("UPDATE Personal SET PersonalnummerVG = 1 WHERE Personalnummer = 2"));
    Db::run(db, QStringLiteral("INSERT INTO Fehlzeiten (Personalnummer, Fehlart) VALUES (1, 'Urlaub')"));
    Db::run(db, QStringLiteral("INSERT INTO PEGespr (Personalnummer, Kontaktart) VALUES (1, 'Anruf')"));
    Db::run(db, QStringLiteral("INSERT INTO Listen (Liste, Personalnummer, Ressource, anzeigen) VALUES ('Team', 1, 0, ?)"),
            {true});
    Db::run(db, QStringLiteral("INSERT INTO ZeitenScan (ID, Personalnummer) VALUES (1, 1)"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("1")));
    QFile doc(root + QStringLiteral("1/Zeugnis.pdf"));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.close();
    // Counts the rows that refer to a number in the five tables plus the employees naming it as
    // PersonalnummerVG.
    const auto refs = [&db](int nr) {
        int n = 0;
        for (const char *table : {"Personal", "Fehlzeiten", "PEGespr", "Listen", "ZeitenScan"})
            n += Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Personalnummer = ?").arg(QLatin1String(table)),
                            {nr})
                     .toInt();
        return n + Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Personal WHERE PersonalnummerVG = ?"), {nr}).toInt();
    };
    // For number 1 there are six in all: its own row, one absence, one contact, one list row, one
    // scan and employee 2's PersonalnummerVG.
    QCOMPARE(refs(1), 6);

    // Refused: out of range, in use, an archive folder of the new number already there.
    QVERIFY(Employee::changePersonalnummer(db, 1, 0, root).contains(QStringLiteral("1 bis 32767")));
    QVERIFY(Employee::changePersonalnummer(db, 1, 32768, root).contains(QStringLiteral("1 bis 32767")));
    QCOMPARE(Employee::changePersonalnummer(db, 1, 2, root), QStringLiteral("Die Personalnummer 2 ist bereits vergeben."));
    QVERIFY(QDir().mkpath(root + QStringLiteral("7")));
    QVERIFY(!Employee::changePersonalnummer(db, 1, 7, root).isEmpty());
    QCOMPARE(refs(1), 6);
    QCOMPARE(refs(7), 0);

    // An empty result means success: all six references, the scan included, now point to 5, and
    // the archive folder is renamed with its file.
    QCOMPARE(Employee::changePersonalnummer(db, 1, 5, root), QString());
    QCOMPARE(refs(1), 0);
    QCOMPARE(refs(5), 6);
    QVERIFY(QFile::exists(root + QStringLiteral("5/Zeugnis.pdf")));
    QVERIFY(!QDir(root + QStringLiteral("1")).exists());
    QCOMPARE(Employee::field(Employee::loadEmployee(db, 5), QStringLiteral("Nachname")).toString(), QStringLiteral("Meier"));
}

void TestEmployee::rightsFollowLogin() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    addEmployee(db, 1, QStringLiteral("A"), QString());
    addEmployee(db, 2, QStringLiteral("B"), QString());
    addEmployee(db, 3, QStringLiteral("C"), QString());
    // Each login gets one right and one group membership, so rows() counts 2 for a login that has
    // both.
    const auto give = [&db](int nr, const QString &login) {
        Db::run(db, QStringLiteral("UPDATE Personal SET LoginName = ? WHERE Personalnummer = ?"), {login, nr});
        Db::run(db, QStringLiteral("INSERT INTO UserAccess (UserName, Permission) VALUES (?, 'Admin')"), {login});
        Db::run(db, QStringLiteral("INSERT INTO GroupMembers (UserName, GroupName) VALUES (?, 'Chefs')"), {login});
    };
    Db::run(db, QStringLiteral("INSERT INTO Permissions (Permission) VALUES ('Admin')"));
    give(1, QStringLiteral("anna"));
    give(2, QStringLiteral("Bert"));
    give(3, QStringLiteral("carl"));
    const auto rows = [&db](const QString &login) {
        return Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM UserAccess WHERE UserName = ?"), {login}).toInt() +
               Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM GroupMembers WHERE UserName = ?"), {login}).toInt();
    };
    Dataset personal(db, QStringLiteral("Personal"));
    Employee::installRules(personal, [] { return QStringLiteral("anna"); });
    personal.open();

    // A rename in the record carries rights and group along (matched without case).
    QVERIFY(personal.locate(QStringLiteral("Personalnummer"), 2));
    // Renaming Bert to berta through the dataset moves both rows to the new name.
    QVERIFY(personal.setValue(QStringLiteral("LoginName"), QStringLiteral("berta")));
    QVERIFY2(personal.post(), qPrintable(personal.lastError()));
    QCOMPARE(rows(QStringLiteral("Bert")), 0);
    QCOMPARE(rows(QStringLiteral("berta")), 2);
    // Posted again as it was (a cell left unchanged): no change-log line.
    const QString log = personal.value(QStringLiteral("Protokoll")).toString();
    QVERIFY(log.contains(QStringLiteral("anna")));
    QVERIFY(personal.setValue(QStringLiteral("Ort"), personal.value(QStringLiteral("Ort"))));
    QVERIFY(personal.edit());
    QVERIFY2(personal.post(), qPrintable(personal.lastError()));
    QCOMPARE(personal.value(QStringLiteral("Protokoll")).toString(), log);
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Protokoll FROM Personal WHERE Personalnummer = 2")).toString(),
             log);

    // A write that fails takes the rename back with it (the row went away meanwhile).
    QVERIFY(personal.setValue(QStringLiteral("LoginName"), QStringLiteral("bx")));
    // Renumbering the row behind the dataset's back makes its post fail, and the rename of the
    // rights is undone with it.
    Db::run(db, QStringLiteral("UPDATE Personal SET Personalnummer = 4 WHERE Personalnummer = 2"));
    QVERIFY(!personal.post());
    personal.cancel();
    QCOMPARE(rows(QStringLiteral("berta")), 2);
    QCOMPARE(rows(QStringLiteral("bx")), 0);

    // Deleting in the record, and through the staff list, removes them.
    QVERIFY(personal.locate(QStringLiteral("Personalnummer"), 1));
    // Deleting a record removes that login's rights and membership.
    QVERIFY(Employee::removeInTransaction(personal));
    QCOMPARE(rows(QStringLiteral("anna")), 0);
    Dataset staffList(db, QStringLiteral("Personal"));
    // The staff list gets its own rules; deleting employee 3 there removes carl's rows and leaves
    // berta's.
    Employee::StaffList::installRules(staffList, [] { return QStringLiteral("anna"); });
    staffList.open();
    QVERIFY(staffList.locate(QStringLiteral("Personalnummer"), 3));
    QVERIFY(Employee::removeInTransaction(staffList));
    QCOMPARE(rows(QStringLiteral("carl")), 0);
    QCOMPARE(rows(QStringLiteral("berta")), 2);
}

void TestEmployee::detailDatasets() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    int n = 0;
    QString message;
    // On an empty table the proposed number is 1.
    QVERIFY(Employee::proposePersonalnummer(db, &n, &message));
    QCOMPARE(n, 1);
    addEmployee(db, 5, QStringLiteral("A"), QString());
    const QString ins =
        QStringLiteral("INSERT INTO PEGespr (ID, Personalnummer, Datum, Kontaktart) VALUES (?, ?, ?, ?)");
    Db::run(db, ins, {1, 5, Db::dateValue(QDate(2026, 3, 2)), QStringLiteral("März")});
    Db::run(db, ins, {2, 5, Db::dateValue(QDate(2025, 12, 1)), QStringLiteral("Dezember")});
    // Rows for employee 6 must not appear in the queries for 5.
    Db::run(db, ins, {3, 6, Db::dateValue(QDate(2026, 1, 1)), QStringLiteral("fremd")});
    Db::run(db, ins, {4, 5, Db::dateValue(QDate(2026, 1, 10)), QStringLiteral("Januar")});
    const QString fz =
        QStringLiteral("INSERT INTO Fehlzeiten (ID, Personalnummer, Datumvon, Fehlart, AbzugUrlaubTage, "
                       "AbzugUrlaubJahr) VALUES (?, ?, ?, ?, ?, ?)");
    Db::run(db, fz,
            {1, 5, Db::dateValue(QDate(2025, 1, 1)), QStringLiteral("Einbuchung Urlaubstage"), 30.0, 2025.0});
    Db::run(db, fz, {2, 5, Db::dateValue(QDate(2025, 8, 4)), QStringLiteral("Urlaub"), -12.5, 2025.0});
    Db::run(db, fz, {3, 5, Db::dateValue(QDate(2024, 3, 4)), QStringLiteral("Krank"), 0.0, 2024.0});
    Db::run(db, fz,
            {4, 6, Db::dateValue(QDate(2026, 1, 1)), QStringLiteral("Einbuchung Urlaubstage"), 28.0, 2026.0});
    Db::run(db, fz,
            {5, 5, Db::dateValue(QDate(2026, 1, 1)), QStringLiteral("Einbuchung Urlaubstage"), 30.0, 2026.0});

    // Contacts come back oldest first by date, not in insert or ID order.
    QSqlQuery q = Employee::openStatement(db, Employee::contactLogStatement(5));
    QStringList kinds;
    while (q.next())
        kinds << q.value("Kontaktart").toString();
    QCOMPARE(kinds, (QStringList{"Dezember", "Januar", "März"}));

    q = Employee::openStatement(db, Employee::remainingVacationStatement(5));
    QList<QPair<int, double>> rest;
    while (q.next())
        rest << qMakePair(q.value(0).toInt(), q.value(1).toDouble());
    // Each year gets the sum of AbzugUrlaubTage: 2025 gives 30 - 12.5 = 17.5 and 2026 gives 30.
    // 2024, whose only row is a sick day of 0.0, gives no row.
    QCOMPARE(rest, (QList<QPair<int, double>>{{2025, 17.5}, {2026, 30.0}}));

    q = Employee::openStatement(db, Employee::absencesStatement(5));
    QStringList types;
    while (q.next())
        types << q.value("Fehlart").toString();
    // Absences come back by Datumvon, oldest first, across all years.
    QCOMPARE(types, (QStringList{"Krank", "Einbuchung Urlaubstage", "Urlaub", "Einbuchung Urlaubstage"}));
}

void TestEmployee::archiveCopy() {
    QTemporaryDir dir;
    // The folder is the root followed by the number; an empty root or number 0 gives no folder.
    QCOMPARE(Employee::archiveFolder(dir.path() + "/personalarchive/", 12),
             dir.path() + "/personalarchive/12");
    QVERIFY(Employee::archiveFolder(QString(), 12).isEmpty());
    QVERIFY(Employee::archiveFolder(dir.path(), 0).isEmpty());
    const QString folder = Employee::archiveFolder(dir.path() + "/personalarchive/", 12);
    const QString src = dir.filePath("Vertrag.pdf");
    for (const QByteArray &content : {QByteArray("alt"), QByteArray("neu")}) {
        QFile f(src);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QString message;
        // The folder did not exist before the first copy, so copyIntoArchive creates it.
        QVERIFY(Employee::copyIntoArchive(src, folder, &message));
        QFile copy(folder + "/Vertrag.pdf");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), content); // a second copy replaces the first
    }
    // Both copies used one name, so one file remains.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"Vertrag.pdf"});
    QString message;
    // A missing source fails with a message that names the file.
    QVERIFY(!Employee::copyIntoArchive(dir.filePath("fehlt.pdf"), folder, &message));
    QVERIFY(message.contains("fehlt.pdf"));
}

void TestEmployee::storedSignature() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    VelmoTest::createSchema(db);
    addEmployee(db, 4, QStringLiteral("A"), QString());
    QString message;
    // pictureToBmp turns the JPEG into BMP bytes before they are stored.
    const QByteArray bmp = Employee::pictureToBmp(encoded("JPG"), &message);
    QVERIFY(bmp.startsWith("BM"));
    Employee::storeSignature(db, 4, bmp);
    QCOMPARE(Employee::loadSignature(db, 4), bmp);
    // Storing empty bytes clears the signature.
    Employee::storeSignature(db, 4, QByteArray());
    QVERIFY(Employee::loadSignature(db, 4).isEmpty());
}

QTEST_GUILESS_MAIN(TestEmployee)
#include "test_employee.moc"
