/*
 * Tests how postcode packages reach the PLZ table. A package is a CAB holding one SQLite file
 * named after the country, built here by writePackageDb and Cab::create. The Loader fetches it
 * from a small local HTTP server, imports it and reports through its finished signal, while
 * loadPackage and importPackageDatabase do the import directly. The checks show that only the
 * chosen country's rows are replaced and that any failure leaves the table as seeded. They also
 * show that no downloaded file stays in the session's temp folder and that extraction writes only
 * the one expected member.
 */
#include "base/session.h"
#include "base/paths.h"
#include "personnel/plz.h"
#include "platform/cabfile.h"
#include "testdb.h"
#include "tinyhttp.h"
#include "strictwarnings.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using VelmoTest::TinyHttp;

namespace {
// One package row. The four strings go to PLZGUID, Laenderkuerzel, PLZ and Ort in that order.
struct PlzRow {
    QString guid, land, plz, ort;
};

// A package database: an SQLite file with the table PLZ.
void writePackageDb(const QString &path, const QList<PlzRow> &rows) {
    const QString conn = QStringLiteral("paket_build");
    {
        // The inner scope ends this QSqlDatabase copy before closeConnection, since Qt warns when
        // a connection is removed while a handle to it is still alive.
        QSqlDatabase db = Db::openSqlite(path, conn);
        Db::run(db, QStringLiteral(
                        "CREATE TABLE PLZ (PLZGUID varchar(38) PRIMARY KEY, Laenderkuerzel varchar(5), "
                        "PLZ varchar(10), Ort varchar(60), Ortsklasse varchar(1), Region varchar(50), "
                        "RegionKurz varchar(5))"));
        for (const PlzRow &r : rows)
            Db::run(db, QStringLiteral("INSERT INTO PLZ VALUES (?, ?, ?, ?, NULL, 'R', NULL)"),
                    {r.guid, r.land, r.plz, r.ort});
        // With the journal mode set to DELETE, no journal or WAL file stays beside the database,
        // so the single file later packed into the CAB holds all rows.
        Db::run(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    Db::closeConnection(conn);
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    // Returns an empty array when the file cannot be opened, so two missing files compare equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString guid(int n) {
    // Pads n to twelve digits, e.g. guid(10) ends in 000000000010. All keys have the same length,
    // so sorting them as text sorts them by n.
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

void seed(const QSqlDatabase &db) {
    Db::run(db, QStringLiteral("DELETE FROM PLZ")); // the shipped German postcodes
    // Seeds three countries with keys 1 to 3. The Austrian row is the one a download must replace,
    // and the lower-case "ch" checks that deleting by code ignores case.
    Db::run(db,
            QStringLiteral("INSERT INTO PLZ (PLZGUID, Laenderkuerzel, PLZ, Ort) VALUES (?, 'DE', '10115', "
                           "'Berlin'), (?, 'AT', '1010', 'Wien alt'), (?, 'ch', '8000', 'Zürich')"),
            {guid(1), guid(2), guid(3)});
}

QStringList rows(const QSqlDatabase &db) {
    QStringList out;
    // Sorted by key, so seeded rows (1 to 3) come before package rows (10 and up) and results
    // compare as fixed lists.
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT Laenderkuerzel, Ort FROM PLZ ORDER BY PLZGUID"));
    while (q.next())
        out << q.value(0).toString() + u' ' + q.value(1).toString();
    return out;
}
} // namespace

class TestPlz : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void countryCode_data();
    void countryCode();
    void downloadReplacesOneCountry_data() { VelmoTest::addEngineRows(); }
    void downloadReplacesOneCountry();
    void failedDownloadDeletesNothing_data() { VelmoTest::addEngineRows(); }
    void failedDownloadDeletesNothing();
    void collisionRollsBack_data() { VelmoTest::addEngineRows(); }
    void collisionRollsBack();
    void extractsOnlyTheExpectedMember();
    void packageTool();
};

void TestPlz::countryCode_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("code");
    // Accepted input is reduced to two upper-case ASCII letters, taken from the start of a list
    // entry or from typed text after trimming. Anything else yields an empty code.
    QTest::newRow("list entry") << "AT - Österreich"
                                << "AT";
    QTest::newRow("typed lower case") << "ch"
                                      << "CH";
    QTest::newRow("blanks around") << "  de "
                                   << "DE";
    QTest::newRow("digit") << "1A"
                           << "";
    QTest::newRow("umlaut") << "Ös"
                            << "";
    QTest::newRow("one letter") << "D"
                                << "";
    QTest::newRow("path") << "../"
                          << "";
}

void TestPlz::countryCode() {
    QFETCH(QString, choice);
    QFETCH(QString, code);
    QString error;
    QCOMPARE(Employee::PostCodes::countryCode(choice, &error), code);
    // An error text is set exactly when no code comes back.
    QCOMPARE(error.isEmpty(), !code.isEmpty());
}

void TestPlz::downloadReplacesOneCountry() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    seed(db);
    QTemporaryDir work;
    writePackageDb(work.filePath("PLZAT.db"),
                   {{guid(10), "AT", "1010", "Wien"}, {guid(11), "AT", "5020", "Salzburg"}});
    const QString cab = work.filePath("PLZAT.CAB");
    QString error;
    QVERIFY2(Cab::create(cab, {{"PLZAT.db", work.filePath("PLZAT.db")}}, &error), qPrintable(error));
    TinyHttp http;
    // The test server answers only this path, so the loader must build it from the base URL and
    // the country code.
    http.files.insert("/secure/Global/PLZAT.CAB", readAll(cab));

    Employee::PostCodes::Loader loader(db);
    QSignalSpy done(&loader, &Employee::PostCodes::Loader::finished);
    QVERIFY(loader.start("AT", http.baseUrl() + "/", &error));
    QVERIFY(done.wait(5000));
    // finished carries success first and a message second. The message is printed if the download
    // failed.
    QVERIFY2(done.at(0).at(0).toBool(), qPrintable(done.at(0).at(1).toString()));
    // Exactly one request is made: the loader neither retries nor fetches anything else.
    QCOMPARE(http.requested, QStringList{"/secure/Global/PLZAT.CAB"});
    QCOMPARE(loader.rowsLoaded(), 2);
    // "AT Wien alt" (key 2) is gone and the two package rows follow by key, while the German and
    // Swiss rows stay.
    QCOMPARE(rows(db), (QStringList{"DE Berlin", "ch Zürich", "AT Wien", "AT Salzburg"}));
    QVERIFY(QDir(session().temppfad()).entryList(QDir::Files).isEmpty()); // package and its file are gone
    // "Löschen" with a typed "ch": the Swiss rows at once, whatever their case.
    QCOMPARE(Employee::PostCodes::deleteCountry(db, Employee::PostCodes::countryCode("ch", &error)), 1);
    QCOMPARE(rows(db), (QStringList{"DE Berlin", "AT Wien", "AT Salzburg"}));
}

void TestPlz::failedDownloadDeletesNothing() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    seed(db);
    TinyHttp http;
    Employee::PostCodes::Loader loader(db);
    QSignalSpy done(&loader, &Employee::PostCodes::Loader::finished);
    QString error;
    // The server holds no files, so the request gets a 404. start still returns true because the
    // failure is reported later through finished.
    QVERIFY(loader.start("AT", http.baseUrl(), &error));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QVERIFY2(done.at(0).at(1).toString().contains("404"), qPrintable(done.at(0).at(1).toString()));
    // All three seeded rows survive, including the Austrian one the download would have replaced.
    QCOMPARE(rows(db).size(), 3);
    QVERIFY(QDir(session().temppfad()).entryList(QDir::Files).isEmpty());
    // No server address: nothing starts.
    QVERIFY(!loader.start("AT", QString(), &error));
    QVERIFY(!error.isEmpty());
}

void TestPlz::collisionRollsBack() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase s(engine);
    QSqlDatabase db = s.db();
    seed(db);
    QTemporaryDir work;
    // The second row carries the key of a German row.
    writePackageDb(work.filePath("PLZAT.db"),
                   {{guid(10), "AT", "1010", "Wien"}, {guid(1), "AT", "5020", "Salzburg"}});
    QString error;
    QVERIFY(Cab::create(work.filePath("PLZAT.CAB"), {{"PLZAT.db", work.filePath("PLZAT.db")}}, &error));
    // Key 1 already belongs to the Berlin row, so the insert fails and loadPackage throws.
    QVERIFY_THROWS_EXCEPTION(Db::Error, Employee::PostCodes::loadPackage(db, "AT", work.filePath("PLZAT.CAB")));
    // Even "AT Wien alt" is still there, so removing the old Austrian rows and inserting the new
    // ones are undone together.
    QCOMPARE(rows(db), (QStringList{"DE Berlin", "AT Wien alt", "ch Zürich"}));
    // A package without the table PLZ is refused the same way.
    writePackageDb(work.filePath("leer.db"), {});
    QSqlDatabase other = Db::openSqlite(work.filePath("leer.db"), "leer");
    Db::run(other, "DROP TABLE PLZ");
    // The handle is dropped before the connection is closed, for the same reason as in
    // writePackageDb.
    other = QSqlDatabase();
    Db::closeConnection("leer");
    QVERIFY_THROWS_EXCEPTION(Db::Error,
                             Employee::PostCodes::importPackageDatabase(db, "AT", work.filePath("leer.db")));
    QCOMPARE(rows(db).size(), 3);
    // A postcode longer than its column: refused alike on both engines, naming the field.
    writePackageDb(work.filePath("lang.db"), {{guid(11), "AT", QString(5000, u'1'), "Wien"}});
    try {
        Employee::PostCodes::importPackageDatabase(db, "AT", work.filePath("lang.db"));
        QFAIL("a postcode longer than its column was taken");
    } catch (const Db::Error &e) {
        // The message names the field in quotes together with its length, 5000 characters.
        QVERIFY2(e.message().contains(QStringLiteral("\"PLZ\" ist 5000 Zeichen lang")),
                 qPrintable(e.message()));
    }
    QCOMPARE(rows(db).size(), 3);

    // A package whose member is no database is named as such, not as the program's database.
    QFile text(work.filePath("PLZAT.db"));
    QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 4096 bytes of 'x' make a file that SQLite cannot read as a database.
    text.write(QByteArray(4096, 'x'));
    text.close();
    QVERIFY(Cab::create(work.filePath("PLZAT.CAB"), {{"PLZAT.db", work.filePath("PLZAT.db")}}, &error));
    try {
        Employee::PostCodes::loadPackage(db, "AT", work.filePath("PLZAT.CAB"));
        QFAIL("a member that is no database was taken");
    } catch (const Db::Error &e) {
        // The message names the package file and its member, not the program's own database.
        QCOMPARE(e.message(), QStringLiteral("Das Postleitzahlen-Paket PLZAT.CAB enthält keine lesbare Datenbank PLZAT.db."));
    }
    // A package cut off in transfer: told in German, the library's words go to the log only.
    QVERIFY(QFile::remove(work.filePath("PLZAT.db")));
    writePackageDb(work.filePath("PLZAT.db"), {{guid(10), "AT", "1010", "Wien"}});
    QVERIFY(Cab::create(work.filePath("PLZAT.CAB"), {{"PLZAT.db", work.filePath("PLZAT.db")}}, &error));
    QFile cab(work.filePath("PLZAT.CAB"));
    // Halving the CAB's size cuts off its tail.
    QVERIFY(cab.resize(cab.size() / 2));
    try {
        Employee::PostCodes::loadPackage(db, "AT", work.filePath("PLZAT.CAB"));
        QFAIL("a cut-off package was taken");
    } catch (const Db::Error &e) {
        QVERIFY2(e.message().endsWith(QStringLiteral("die Datei ist unvollständig oder beschädigt")),
                 qPrintable(e.message()));
    }
    QCOMPARE(rows(db).size(), 3);
}

void TestPlz::extractsOnlyTheExpectedMember() {
    QTemporaryDir work;
    QFile f(work.filePath("a.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("boese");
    f.close();
    writePackageDb(work.filePath("real.db"), {{guid(10), "AT", "1010", "Wien"}});
    const QString cab = work.filePath("p.CAB");
    QString error;
    // The package has four members: a path that climbs out of the folder, one in a subfolder, an
    // unrelated one, and the real database under a differently cased name.
    QVERIFY2(Cab::create(cab,
                         {{"../evil.txt", work.filePath("a.txt")},
                          {"sub\\PLZAT.db", work.filePath("a.txt")},
                          {"other.txt", work.filePath("a.txt")},
                          {"plzat.DB", work.filePath("real.db")}},
                         &error),
             qPrintable(error));
    QCOMPARE(Cab::members(cab, &error).size(), 4);
    const QString dest = work.filePath("out/PLZAT.db");
    QDir().mkpath(work.filePath("out"));
    // Only "plzat.DB" is taken for PLZAT.db: the copy equals real.db, the out folder holds just
    // that file, and nothing lands above the folder.
    QVERIFY2(Cab::extractMember(cab, "PLZAT.db", dest, &error), qPrintable(error));
    QCOMPARE(readAll(dest), readAll(work.filePath("real.db")));
    QCOMPARE(QDir(work.filePath("out")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"PLZAT.db"});
    QVERIFY(!QFile::exists(work.filePath("evil.txt")));
    // A package without the member is refused.
    QVERIFY(!Cab::extractMember(cab, "PLZCH.db", work.filePath("out/PLZCH.db"), &error));
    QVERIFY(error.contains("PLZCH.db"));
    QVERIFY(!QFile::exists(work.filePath("out/PLZCH.db")));
    // A member larger than the cap is not written at all.
    const qint64 size = QFileInfo(work.filePath("real.db")).size();
    QFile::remove(dest);
    // The last argument caps the member size, and one byte below the real size makes extraction
    // fail.
    QVERIFY(!Cab::extractMember(cab, "PLZAT.db", dest, &error, size - 1));
    QVERIFY2(error.contains(QStringLiteral("größer als erlaubt")), qPrintable(error));
    QVERIFY(!QFile::exists(dest));
    // No partial file or folder is left behind either.
    QCOMPARE(QDir(work.filePath("out")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
}

void TestPlz::packageTool() {
    QTemporaryDir home;
    // The home folder is pointed at a temporary directory so the package tool folder can be
    // checked and filled.
    qputenv("VELMO_HOME", home.path().toUtf8());
    QDir().mkpath(Employee::PostCodes::packageToolFolder());
    QCOMPARE(Employee::PostCodes::packageToolFolder(), home.path() + "/0GlobalPLZ/");
    // With no PLZAT.db in that folder yet, building the package throws.
    QVERIFY_THROWS_EXCEPTION(Db::Error, Employee::PostCodes::buildPackage("AT"));
    writePackageDb(Employee::PostCodes::packageToolFolder() + "PLZAT.db", {{guid(10), "AT", "1010", "Wien"}});
    const QString cab = Employee::PostCodes::buildPackage("AT");
    QCOMPARE(cab, Employee::PostCodes::packageToolFolder() + "PLZAT.CAB");
    QString error;
    // The built CAB holds the database as its only member.
    QCOMPARE(Cab::members(cab, &error), QStringList{"PLZAT.db"});
    // Unset so later tests do not see the temporary home.
    qunsetenv("VELMO_HOME");
}

QTEST_GUILESS_MAIN(TestPlz)
#include "test_plz.moc"
