/*
 * Tests the database layer, on each engine for the tests that take engine rows. It covers date and
 * time values on clock-change nights, nested transactions with savepoints, identifier lookup,
 * German error texts chosen by engine text or by SQLSTATE code, ended server sessions, the German
 * collation, and the DirectSql checks on typed statements. Each engine test reads its engine from
 * the engine column, builds a VelmoTest::TestDatabase and creates its own tables on t.db(). It
 * then works through Db::run, Db::scalar and Db::exec, which throw Db::Error, or
 * Db::ConnectionLost for an ended session. A second named connection is closed with
 * Db::closeConnection only after its QSqlDatabase copy has gone out of scope. The PostgreSQL-only
 * cases skip, or add no rows, when no server is available.
 */
#include "data/connect.h"
#include "base/germanorder.h"
#include "base/gridsort.h"
#include "base/localzone.h"
#include "data/db.h"
#include "data/sqlitefunctions.h"
#include "data/directsql.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QCollator>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QtTest>

// Each slot that has a matching _data slot runs once per data row; an engine column lets one body
// cover SQLite and PostgreSQL.
class TestDb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void dateRoundTrip_data() { VelmoTest::addEngineRows(); }
    void dateRoundTrip();
    void clockChangeNights_data();
    void clockChangeNights();
    void transactions_data() { VelmoTest::addEngineRows(); }
    void transactions();
    void failedStatementInTransaction_data() { VelmoTest::addEngineRows(); }
    void failedStatementInTransaction();
    void identifiers_data() { VelmoTest::addEngineRows(); }
    void identifiers();
    void splitHostPort();
    void refusedText_data() { VelmoTest::addEngineRows(); }
    void refusedText();
    void germanMessages_data();
    void germanMessages();
    void messagesByCode_data();
    void messagesByCode();
    void serverNotReachable();
    void endedSession_data();
    void endedSession();
    void engineFailuresInGerman_data() { VelmoTest::addEngineRows(); }
    void engineFailuresInGerman();
    void germanOrder_data() { VelmoTest::addEngineRows(); }
    void germanOrder();
    void singleStatement_data();
    void singleStatement();
    void directSqlOpenOnlyReads_data() { VelmoTest::addEngineRows(); }
    void directSqlOpenOnlyReads();
    void directSqlOpenLeavesTheConnectionAsItWas_data() { VelmoTest::addEngineRows(); }
    void directSqlOpenLeavesTheConnectionAsItWas();
    void queriesForOpen_data();
    void queriesForOpen();
    void directSqlOpenCanBeStopped_data() { VelmoTest::addEngineRows(); }
    void directSqlOpenCanBeStopped();
    void directSqlOpenIsBounded_data() { VelmoTest::addEngineRows(); }
    void directSqlOpenIsBounded();
    void directSqlOpenReachesNoServerFile_data();
    void directSqlOpenReachesNoServerFile();
    void superuserLoginIsWarnedOf_data() { VelmoTest::addEngineRows(); }
    void superuserLoginIsWarnedOf();
};

// One German order everywhere: the database's own ORDER BY on both engines, the grids'
// in-memory sort and every comparison in C++ (the payroll lists, the reports' groups) give
// the same list: umlauts as their vowel, ß as ss, case only between otherwise equal names
// (lower case first), digits one by one.
void TestDb::germanOrder() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    Db::run(db, QStringLiteral("CREATE TABLE n (id integer, name varchar(50), vorname varchar(50))"));
    // This is the target order, e.g. "Kurzarbeit 12" before "Kurzarbeit 2" because digits compare
    // one by one and '1' < '2'. "Mueller" comes before "Muller" because e < l. "Strassberg" comes
    // before "Strasse" because ß counts as ss and b < e.
    const QStringList expected{"Abel",        "Ärmel",       "Kurzarbeit 12", "Kurzarbeit 2", "meier",
                               "Meier",       "Mueller",     "Muller",        "Müller",       "Ostermann",
                               "Öztürk",      "Schulung 10", "Schulung 9",    "Strassberg",   "Strasse",
                               "Straße",      "Überall",     "Umlauf",        "Zander",       "Zöllner"};
    QStringList shuffled = expected;
    // The reverse and the two swaps give an input order that is neither sorted nor simply
    // reversed. The id column then records that input order.
    std::reverse(shuffled.begin(), shuffled.end());
    std::swap(shuffled[3], shuffled[9]);
    std::swap(shuffled[0], shuffled[12]);
    for (int i = 0; i < shuffled.size(); ++i)
        Db::run(db, QStringLiteral("INSERT INTO n VALUES (?, ?, ?)"), {i, shuffled.at(i), QStringLiteral("x")});
    if (Db::isPostgres(db))
        QVERIFY2(Db::collateGerman(db).contains(QLatin1String("de-x-icu")), "the server has no ICU collation");
    QStringList got;
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT name FROM n ORDER BY ") +
                                  Db::germanOrder(db, QStringLiteral("name, vorname DESC")) + QStringLiteral(", id"));
    while (q.next())
        got << q.value(0).toString();
    QCOMPARE(got, expected);
    // The same order where the program compares in C++.
    for (int i = 1; i < expected.size(); ++i) {
        // Each neighbouring pair is checked twice: GermanOrder must put the earlier name first,
        // and GridSort, given the pair swapped, must put it last.
        QVERIFY2(GermanOrder::compare(expected.at(i - 1), expected.at(i)) < 0, qPrintable(expected.at(i)));
        QVERIFY2(GridSort::compareValues(expected.at(i), expected.at(i - 1)) > 0, qPrintable(expected.at(i)));
    }
    // A grid sorted by a title click.
    QStandardItemModel model(0, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("name")});
    for (const QString &n : shuffled)
        model.appendRow(new QStandardItem(n));
    // The grid's proxy must sort the unsorted rows by the column titled "name" into the same list
    // as the database.
    GridProxy proxy;
    proxy.setSourceModel(&model);
    proxy.setSortText(QStringLiteral("name"));
    QStringList grid;
    for (int r = 0; r < proxy.rowCount(); ++r)
        grid << proxy.index(r, 0).data().toString();
    QCOMPARE(grid, expected);
    // Plain ASCII names take a short way: it orders as ICU's German collation does.
    const QCollator icu{QLocale(QLocale::German, QLocale::Germany)};
    // The list mixes case variants, a blank inside a name, digits next to letters, bare numbers
    // and the empty string, so every edge of the ASCII path meets every other.
    const QStringList plain{"abel", "Abel", "ABEL", "Abel Hans", "Abel2", "Abel10", "Abelmann", "a b", "ab",
                            "Z", "z", "9", "10", "Meier", "meier", "MeieR", ""};
    // Only the sign of a comparison is defined, so both results are reduced to -1, 0 or 1 before
    // they are compared.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const QString &a : plain)
        for (const QString &b : plain)
            if (a != b) {
                QVERIFY2(sign(GermanOrder::compare(a, b)) == sign(icu.compare(a, b)), qPrintable(a + u'|' + b));
                // The UTF-8 variant takes byte pointers with lengths, so it is fed the same
                // strings encoded, and it must agree with the collator just as compare does.
                const QByteArray x = a.toUtf8(), y = b.toUtf8();
                QVERIFY2(sign(GermanOrder::compareUtf8(x.constData(), int(x.size()), y.constData(), int(y.size()))) ==
                             sign(icu.compare(a, b)),
                         qPrintable(a + u'|' + b));
            }
}

void TestDb::dateRoundTrip() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    // PostgreSQL keeps whole seconds in timestamp(0); SQLite keeps the value as text in the same
    // column.
    const QString ts = Db::isPostgres(db) ? QStringLiteral("timestamp(0)") : QStringLiteral("TEXT");
    Db::run(db, QStringLiteral("CREATE TABLE d (id integer, v %1)").arg(ts));
    const QDateTime dt(QDate(2024, 3, 14), QTime(17, 30, 5));
    // Four rows: a date with time, a leap day, a time alone and an invalid date. The invalid date
    // must be stored as NULL.
    Db::run(db, QStringLiteral("INSERT INTO d VALUES (1, ?), (2, ?), (3, ?), (4, ?)"),
            {Db::dateTimeValue(dt), Db::dateValue(QDate(2024, 2, 29)), Db::timeValue(QTime(7, 15)),
             Db::dateValue(QDate())});
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT v FROM d ORDER BY id"));
    QVERIFY(q.next());
    QCOMPARE(Db::toDateTime(q.value(0)), dt);
    QVERIFY(q.next());
    QCOMPARE(Db::toDate(q.value(0)), QDate(2024, 2, 29));
    QVERIFY(q.next());
    // A time given alone reads back on 1899-12-30, the day Db::timeValue gives it.
    QCOMPARE(Db::toDateTime(q.value(0)), QDateTime(QDate(1899, 12, 30), QTime(7, 15)));
    QVERIFY(q.next());
    QVERIFY(q.value(0).isNull());
    // Range comparison with bound values.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM d WHERE v >= ? AND v < ?"),
                        {Db::dateValue(QDate(2024, 2, 29)), Db::dateValue(QDate(2024, 4, 1))})
                 .toInt(),
             2);
}

// In the users' zone: a time the spring change skips keeps its day and becomes the first
// minute after the change, whether it is bound from a QDateTime, read from the stored text
// or written by another program; the hour the autumn change repeats keeps its wall clock.
void TestDb::clockChangeNights_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("typed");
    QTest::addColumn<QTime>("kept");
    for (const QString &e : VelmoTest::engines()) {
        // Each row gives a day, the time as typed, and the time it must become. In the spring rows
        // a skipped time becomes 03:00; even 02:59:30 becomes 03:00, so the seconds go too. In the
        // autumn rows the typed time stays.
        QTest::newRow(qPrintable(e + ": spring 2024, 02:30")) << e << QDate(2024, 3, 31) << QTime(2, 30) << QTime(3, 0);
        QTest::newRow(qPrintable(e + ": spring 2026, 02:00")) << e << QDate(2026, 3, 29) << QTime(2, 0) << QTime(3, 0);
        QTest::newRow(qPrintable(e + ": spring 2026, 02:59:30")) << e << QDate(2026, 3, 29) << QTime(2, 59, 30) << QTime(3, 0);
        QTest::newRow(qPrintable(e + ": spring 2026, 03:00")) << e << QDate(2026, 3, 29) << QTime(3, 0) << QTime(3, 0);
        QTest::newRow(qPrintable(e + ": autumn 2024, 02:30")) << e << QDate(2024, 10, 27) << QTime(2, 30) << QTime(2, 30);
        QTest::newRow(qPrintable(e + ": autumn 2026, 02:59")) << e << QDate(2026, 10, 25) << QTime(2, 59) << QTime(2, 59);
    }
}

void TestDb::clockChangeNights() {
    QFETCH(QString, engine);
    QFETCH(QDate, day);
    QFETCH(QTime, typed);
    QFETCH(QTime, kept);
    // The chosen days are clock-change nights only in this zone, so the test requires TZ to be set
    // to it in the environment.
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    const QString ts = Db::isPostgres(db) ? QStringLiteral("timestamp(0)") : QStringLiteral("TEXT");
    Db::run(db, QStringLiteral("CREATE TABLE d (id integer, v %1)").arg(ts));
    const QDateTime expected(day, kept);
    // The kept time never lies in a skipped hour, so the expected QDateTime is always valid.
    QVERIFY(expected.isValid());
    // LocalZone::dateTime gives the same result as the rows expect from the database, so windows
    // and stored values agree.
    QCOMPARE(LocalZone::dateTime(day, typed), expected);
    // Bound from the QDateTime a window builds from the typed day and time.
    Db::run(db, QStringLiteral("INSERT INTO d VALUES (1, ?)"), {Db::dateTimeValue(QDateTime(day, typed))});
    // Written as wall-clock text by another program.
    Db::run(db, QStringLiteral("INSERT INTO d VALUES (2, ?)"), {Db::dateTimeValue(day, typed)});
    QSqlQuery q = Db::run(db, QStringLiteral("SELECT v FROM d ORDER BY id"));
    // Both rows, the bound QDateTime and the wall-clock text, must be non-NULL and read back as
    // the same expected value.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(q.next());
        QVERIFY(!q.value(0).isNull());
        const QDateTime read = Db::toDateTime(q.value(0));
        QCOMPARE(read, expected);
    }
    // The other forms a text may come in.
    for (const QString &text : {day.toString(QStringLiteral("dd.MM.yyyy ")) + typed.toString(QStringLiteral("HH:mm:ss")),
                                day.toString(Qt::ISODate) + u'T' + typed.toString(QStringLiteral("HH:mm:ss")),
                                day.toString(Qt::ISODate) + u' ' + typed.toString(QStringLiteral("HH:mm"))})
        QCOMPARE(Db::toDateTime(text).date(), day);
}

void TestDb::transactions() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    Db::run(db, QStringLiteral("CREATE TABLE n (id integer PRIMARY KEY)"));
    {
        // The Transaction ends its scope without commit(), and the count of 0 afterwards shows
        // that it rolls back.
        Db::Transaction tx(db);
        Db::run(db, QStringLiteral("INSERT INTO n VALUES (1)"));
    } // rolled back
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM n")).toInt(), 0);
    {
        Db::Transaction outer(db);
        Db::run(db, QStringLiteral("INSERT INTO n VALUES (1)"));
        {
            Db::Transaction inner(db);
            Db::run(db, QStringLiteral("INSERT INTO n VALUES (2)"));
            // The second insert of 2 breaks the primary key and throws. The inner Transaction then
            // leaves its scope uncommitted, which undoes its own row 2 but keeps the outer row 1.
            QVERIFY_THROWS_EXCEPTION(Db::Error, Db::run(db, QStringLiteral("INSERT INTO n VALUES (2)")));
        } // inner rolled back to its savepoint
        // The outer transaction must still take statements after the inner failure.
        Db::run(db, QStringLiteral("INSERT INTO n VALUES (3)"));
        outer.commit();
    }
    // 1 + 3 = 4: row 2 went with the inner savepoint, and rows 1 and 3 were committed by the outer
    // transaction.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT SUM(id) FROM n")).toInt(), 4);
}

// A refused write with bound values inside a transaction: its statement is freed once the
// transaction or savepoint is rolled back (PostgreSQL refuses even that inside the failed
// transaction), and the connection goes on.
void TestDb::failedStatementInTransaction() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    // Any Qt warning that a statement could not be freed fails the test, even though the calls
    // themselves succeed.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Unable to free statement")));
    const QString insert = QStringLiteral("INSERT INTO n VALUES (?)");
    Db::run(db, QStringLiteral("CREATE TABLE n (id integer PRIMARY KEY)"));
    // Row 1 exists outside any transaction, so each later insert of 1 fails on the primary key.
    Db::run(db, insert, {1});
    {
        Db::Transaction tx(db);
        // This failure goes through Db::run with a bound value.
        QVERIFY_THROWS_EXCEPTION(Db::Error, Db::run(db, insert, {1}));
    }
    {
        Db::Transaction tx(db);
        // This failure goes through a query prepared by hand and run by Db::exec, the second path
        // that must free its statement.
        QSqlQuery q(db);
        QVERIFY(q.prepare(insert));
        QVERIFY_THROWS_EXCEPTION(Db::Error, Db::exec(q, {1}));
    }
    {
        Db::Transaction outer(db);
        Db::run(db, insert, {2});
        {
            Db::Transaction inner(db);
            // The failure inside a savepoint must leave the outer transaction usable, shown by the
            // insert of 3.
            QVERIFY_THROWS_EXCEPTION(Db::Error, Db::run(db, insert, {2}));
        }
        Db::run(db, insert, {3});
        outer.commit();
    }
    // 1 + 2 + 3 = 6: the first two transactions added nothing, and the outer transaction kept its
    // 2 and its 3.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT SUM(id) FROM n")).toInt(), 6);
}

void TestDb::identifiers() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    // The column name holds a hyphen, so Db::sqlName must quote it for it to be accepted as a
    // name.
    Db::run(db, QStringLiteral("CREATE TABLE Waehrung (ID integer, %1 varchar(3))").arg(Db::sqlName("ISO-Waehrung")));
    // Table lookup ignores case: WAEHRUNG finds Waehrung on both engines.
    QVERIFY(Db::tableExists(db, QStringLiteral("WAEHRUNG")));
    QVERIFY(!Db::tableExists(db, QStringLiteral("Personal")));
    // liveColumn turns a name typed in any case into the name as the database stores it.
    QCOMPARE(Db::liveColumn(db, QStringLiteral("Waehrung"), QStringLiteral("iso-waehrung")), QStringLiteral("ISO-Waehrung"));
    QVERIFY(Db::columnExists(db, QStringLiteral("Waehrung"), QStringLiteral("id")));
    // PostgreSQL folds the unquoted table name to lower case, while SQLite keeps it as written.
    QCOMPARE(Db::tableName(db, QStringLiteral("Waehrung")),
             Db::isPostgres(db) ? QStringLiteral("waehrung") : QStringLiteral("Waehrung"));
    // A value with an apostrophe is bound rather than spliced into the SQL, and it reads back
    // unchanged.
    Db::run(db, QStringLiteral("INSERT INTO Waehrung VALUES (?, ?)"), {1, QStringLiteral("O'H")});
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT %1 FROM Waehrung").arg(Db::sqlName("ISO-Waehrung"))).toString(),
             QStringLiteral("O'H"));
}

void TestDb::splitHostPort() {
    QString h;
    int p = 0;
    // A port after the colon is split off and read as a number.
    Db::splitHostPort(QStringLiteral("db.example:6543"), &h, &p);
    QCOMPARE(h, QStringLiteral("db.example"));
    QCOMPARE(p, 6543);
    // Blanks are trimmed. With no port given, the result is 5432, PostgreSQL's usual port.
    Db::splitHostPort(QStringLiteral(" server "), &h, &p);
    QCOMPARE(h, QStringLiteral("server"));
    QCOMPARE(p, 5432);
}

QTEST_GUILESS_MAIN(TestDb)
void TestDb::refusedText() {
    // A NUL character fails on the server and is cut on SQLite: refused alike before either.
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    Db::run(db, QStringLiteral("CREATE TABLE Namen (Name varchar(40))"));
    // The NUL sits inside the text with more text after it, so cutting at the NUL would change the
    // value without an error.
    const QString withNul = QStringLiteral("Anna") + QChar(u'\0') + QStringLiteral("DROP");
    // Both a write and a read with LIKE must be refused, so the check covers bound values in
    // queries as well as writes.
    for (const QString &sql : {QStringLiteral("INSERT INTO Namen (Name) VALUES (?)"),
                               QStringLiteral("SELECT Name FROM Namen WHERE Name LIKE ?")}) {
        try {
            Db::run(db, sql, {withNul});
            QFAIL("a text with NUL was taken");
        } catch (const Db::Error &e) {
            QVERIFY2(
                e.message().startsWith(QStringLiteral("Der Text enthält ein unzulässiges Steuerzeichen")),
                qPrintable(e.message()));
        }
    }
    // The refused insert left no row, not even a cut one.
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Namen")), 0);
}

void TestDb::germanMessages_data() {
    QTest::addColumn<QString>("engineText");
    QTest::addColumn<QString>("start"); // empty: passed on as it is
    // Each row pairs an engine's English text with the start of the German message; SQLite's and
    // PostgreSQL's wordings of the same failure map to the same start.
    QTest::newRow("foreign file") << "file is not a database"
                                  << "Die Datei ist keine Datenbank";
    QTest::newRow("damaged") << "database disk image is malformed"
                             << "Die Datenbank ist beschädigt";
    QTest::newRow("read-only") << "attempt to write a readonly database"
                               << "Die Datenbank kann nicht beschrieben";
    QTest::newRow("sqlite unique") << "UNIQUE constraint failed: Codes.Code"
                                   << "Ein Datensatz mit diesem Schlüssel";
    QTest::newRow("pg unique") << "ERROR:  duplicate key value violates unique constraint \"codes_pkey\""
                               << "Ein Datensatz mit diesem Schlüssel";
    QTest::newRow("too long") << "ERROR:  value too long for type character varying(5)"
                              << "Ein Text ist länger";
    QTest::newRow("disk full") << "database or disk is full"
                               << "Auf dem Datenträger ist kein Platz";
    QTest::newRow("no server") << "could not connect to server: Connection refused"
                               << "Der Datenbankserver ist nicht";
    QTest::newRow("sqlite syntax") << "near \"selec\": syntax error"
                                   << "Die Anweisung ist fehlerhaft";
    QTest::newRow("pg syntax") << "ERROR:  syntax error at or near \"selec\""
                               << "Die Anweisung ist fehlerhaft";
    QTest::newRow("several") << "Unable to execute multiple statements at a time"
                             << "Es kann nur eine Anweisung";
    QTest::newRow("no table") << "ERROR:  relation \"personl\" does not exist"
                              << "Eine genannte Tabelle";
    // A text that no rule knows must come back unchanged.
    QTest::newRow("other") << "something unforeseen"
                           << "";
}

void TestDb::germanMessages() {
    QFETCH(QString, engineText);
    QFETCH(QString, start);
    // Db::userMessage chooses the German text by the engine's words alone, with no error code.
    const QString msg = Db::userMessage(engineText);
    if (start.isEmpty()) {
        QCOMPARE(msg, engineText);
        return;
    }
    QVERIFY2(msg.startsWith(start), qPrintable(msg));
    // The German text ends with the engine's own words in parentheses, so the original detail is
    // kept.
    QVERIFY2(msg.endsWith(QStringLiteral("(Meldung der Datenbank: ") + engineText + u')'), qPrintable(msg));
}

void TestDb::messagesByCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text"); // the server's words in the client's language
    QTest::addColumn<QString>("start");
    // Every code for an ended or unusable session maps to this one German sentence, whatever
    // language the server writes in.
    const char *lost = "Die Verbindung zum Datenbankserver ist unterbrochen oder der Server antwortet nicht.";
    QTest::newRow("administrator ended the connection")
        << "57P01" << "FATAL:  Verbindung wird abgebrochen aufgrund von Anweisung des Administrators"
        << lost;
    // Code 08006 with no text at all is still a lost connection.
    QTest::newRow("connection failure") << "08006" << "" << lost;
    QTest::newRow("server starting") << "57P03" << "FATAL:  das Datenbanksystem startet"
                                     << lost;
    // A statement cancelled for running past its time is told as a lost connection as well.
    QTest::newRow("statement past its bound, German")
        << "57014" << "FEHLER:  storniere Anfrage wegen Zeitüberschreitung der Anweisung"
        << lost;
    // These server texts are German, which the text rules would not match, so the SQLSTATE code
    // alone decides the message.
    QTest::newRow("unique, German") << "23505" << "FEHLER:  doppelter Schlüsselwert verletzt Unique-Constraint"
                                    << "Ein Datensatz mit diesem Schlüssel";
    QTest::newRow("not null, German") << "23502" << "FEHLER:  NULL-Wert in Spalte verletzt Not-Null-Constraint"
                                      << "Ein Pflichtfeld ist leer";
    QTest::newRow("too long, German") << "22001" << "FEHLER:  Wert zu lang für Typ character varying(5)"
                                      << "Ein Text ist länger";
    QTest::newRow("login refused, German") << "28P01" << "FATAL:  Passwort-Authentifizierung fehlgeschlagen"
                                           << "Die Anmeldung am Datenbankserver ist fehlgeschlagen";
    // Qt has no text for a statement on a connection that is not open.
    QTest::newRow("no text at all") << "" << "" << lost;
}

void TestDb::messagesByCode() {
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, start);
    // The row's text becomes the database text of a statement error and the code its native error
    // code, as a driver would report them.
    const QString msg = Db::errorMessage(QSqlError(QString(), text, QSqlError::StatementError, code));
    QVERIFY2(msg.startsWith(start), qPrintable(msg));
    // A lost connection is told in German only; the others give the server's words after.
    if (msg.startsWith(QLatin1String("Die Verbindung")))
        QCOMPARE(msg, Db::connectionLostMessage(false));
    else
        QVERIFY(msg.endsWith(QStringLiteral("(Meldung der Datenbank: ") + text + u')'));
}

void TestDb::endedSession_data() {
    QTest::addColumn<bool>("refused");
    QTest::newRow("session terminated") << false;
    QTest::newRow("session terminated, the next one refused") << true;
}

// The server ends the session (an administrator, a fail-over) while the driver still counts
// itself open: the error's code tells the lost connection. A read runs again on a new
// session; a server that then refuses the connection is told as away, not as a failed
// statement.
void TestDb::endedSession() {
    // This test needs a running PostgreSQL server and is skipped without one.
    if (!VelmoTest::postgresAvailable())
        QSKIP("no PostgreSQL server (scripts/servers.sh)");
    QFETCH(bool, refused);
    VelmoTest::TestDatabase t(QStringLiteral("postgresql"));
    QSqlDatabase db = t.db();
    Db::run(db, QStringLiteral("CREATE TABLE n (id integer)"));
    Db::run(db, QStringLiteral("INSERT INTO n VALUES (1), (2)"));
    // The backend pid names the session to end, and it later shows that a new session took over.
    const int pid = Db::scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
    {
        // A second connection ends the first session. Its copy is released at the closing brace,
        // before Db::closeConnection removes it.
        const QSqlDatabase other = t.openAnother(QStringLiteral("beender"));
        QVERIFY(Db::scalar(other, QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).toBool());
    }
    Db::closeConnection(QStringLiteral("beender"));
    // The driver still counts the connection as open; only the next statement finds out otherwise.
    QVERIFY(db.isOpen());
    const int port = db.port();
    if (refused) {
        // Listening and then closing leaves a local port where nothing answers, so the attempt to
        // reconnect is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        db.setPort(closed.serverPort());
        closed.close();
        try {
            Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM n"));
            QFAIL("read on an ended session without a server");
        } catch (const Db::ConnectionLost &e) {
            // A refused reconnect is reported as the lost connection, not as a failed statement.
            QCOMPARE(e.message(), Db::connectionLostMessage(false));
        }
        QVERIFY(Db::isLost(db));
        // With the real port back, the next read must connect again by itself.
        db.setPort(port);
    }
    // Both rows come back on a session whose pid differs from the ended one.
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM n")).toInt(), 2);
    QVERIFY(Db::scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt() != pid);
}

void TestDb::serverNotReachable() {
    // A port where nothing listens: the reason says so and what to check, in German.
    QTcpServer probe;
    // The same free-port trick: open a listener, note its port, then close it before connecting.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    Db::PgParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = probe.serverPort();
    p.database = QStringLiteral("velmo");
    p.user = QStringLiteral("velmo");
    probe.close();
    try {
        Db::openPostgres(p, QStringLiteral("nirgends"), 2);
        QFAIL("connected to nothing");
    } catch (const Db::Error &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Der Datenbankserver 127.0.0.1 (Port %1) ist nicht erreichbar. "
                                                       "Bitte prüfen Sie, ob der Server läuft")
                                            .arg(p.port)),
                 qPrintable(e.message()));
    }
    // A failed open must not leave the named connection registered.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("nirgends")));
}

void TestDb::engineFailuresInGerman() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    // The duplicate must be reported by its German start on both engines.
    Db::run(db, QStringLiteral("CREATE TABLE Codes (Code varchar(5) NOT NULL PRIMARY KEY)"));
    Db::run(db, QStringLiteral("INSERT INTO Codes VALUES (?)"), {QStringLiteral("A")});
    try {
        Db::run(db, QStringLiteral("INSERT INTO Codes VALUES (?)"), {QStringLiteral("A")});
        QFAIL("a duplicate key was taken");
    } catch (const Db::Error &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Ein Datensatz mit diesem Schlüssel")),
                 qPrintable(e.message()));
    }
    // The rest needs a database file, so it runs only for SQLite.
    if (engine != QLatin1String("sqlite"))
        return;
    // A file that is no database.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("kaputt.db")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A file of plain 'x' bytes is not a SQLite database, so opening it must fail with the German
    // text for a foreign file.
    f.write(QByteArray(8192, 'x'));
    f.close();
    try {
        Db::openSqlite(f.fileName(), QStringLiteral("kaputt"));
        QFAIL("a foreign file was opened");
    } catch (const Db::Error &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Die Datei ist keine Datenbank")),
                 qPrintable(e.message()));
    }
    // The connection is removed by name even though the open threw.
    Db::closeConnection(QStringLiteral("kaputt"));
}

void TestDb::singleStatement_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("one");
    QTest::newRow("plain") << "SELECT 1" << true;
    // A semicolon followed only by blanks and a line comment still counts as one statement.
    QTest::newRow("trailing semicolon") << "SELECT 1 ;  -- done\n" << true;
    QTest::newRow("two") << "SELECT 1; DELETE FROM Personal" << false;
    QTest::newRow("two, no blank") << "SELECT 1;DELETE FROM Personal;" << false;
    // The doubled quote '' stays inside the text, so neither semicolon ends the statement.
    QTest::newRow("in a text") << "SELECT ';' || 'x''; y'" << true;
    QTest::newRow("in a name") << "SELECT 1 AS \"a;b\"" << true;
    QTest::newRow("in a comment") << "SELECT 1 /* ; */ -- ;\n + 1" << true;
    QTest::newRow("after a comment") << "SELECT 1; /* x */ DELETE FROM Personal" << false;
    // A dollar-quoted text hides its semicolon.
    QTest::newRow("dollar quote") << "SELECT $q$ ; $q$" << true;
    // In an E-string the backslash escapes the quote, so the text runs on to the last quote and
    // swallows the DELETE.
    QTest::newRow("E-string escape") << "SELECT E'\\'; DELETE FROM Personal --'" << true;
    // In a plain string the backslash is no escape, so the text ends right after it and the DELETE
    // is a second statement.
    QTest::newRow("plain backslash") << "SELECT '\\'; DELETE FROM Personal --'" << false;
    // An unclosed text or comment counts as more than one statement, since where it ends is
    // unknown.
    QTest::newRow("open text") << "SELECT 'x; DELETE FROM Personal" << false;
    QTest::newRow("open comment") << "SELECT 1 /* ;" << false;
    // The semicolons between the trigger's BEGIN and END belong to its body, so the whole CREATE
    // TRIGGER is one statement.
    QTest::newRow("trigger body") << "CREATE TEMP TRIGGER t AFTER INSERT ON Personal BEGIN UPDATE Personal SET "
                                     "Ort = CASE WHEN 1 THEN 'a;' END; DELETE FROM Personal WHERE 0; END;"
                                  << true;
    // After the trigger's END; a further statement still counts.
    QTest::newRow("after a trigger") << "CREATE TRIGGER t AFTER INSERT ON Personal BEGIN SELECT 1; END; DROP TABLE x"
                                     << false;
    // BEGIN as a transaction command has no END, so it must not be read as a trigger body.
    QTest::newRow("begin, then more") << "BEGIN; DELETE FROM Personal" << false;
}

void TestDb::queriesForOpen_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("sqlite");
    QTest::addColumn<bool>("query");
    // A leading comment and lower-case keywords do not hide a SELECT.
    QTest::newRow("select") << "  /* x */ select 1" << false << true;
    QTest::newRow("with") << "WITH a AS (SELECT 1) SELECT * FROM a" << false << true;
    QTest::newRow("values in parentheses") << "(VALUES (1))" << false << true;
    QTest::newRow("table") << "TABLE personal" << false << true;
    QTest::newRow("show") << "SHOW search_path" << false << true;
    QTest::newRow("explain") << "EXPLAIN (COSTS false) SELECT 1" << false << true;
    // EXPLAIN ANALYZE runs the statement, so it is not a query, whether written bare or inside the
    // option list.
    QTest::newRow("explain analyze") << "EXPLAIN ANALYZE SELECT 1" << false << false;
    QTest::newRow("explain (analyze)") << "explain (verbose, analyse) DELETE FROM personal" << false << false;
    // COPY is refused even around a SELECT.
    QTest::newRow("copy to program") << "COPY (SELECT 1) TO PROGRAM 'id'" << false << false;
    QTest::newRow("set") << "SET search_path = pg_catalog" << false << false;
    QTest::newRow("begin") << "BEGIN" << false << false;
    QTest::newRow("pragma, server") << "PRAGMA table_info(x)" << false << false;
    QTest::newRow("pragma, file") << "PRAGMA table_info(x)" << true << true;
    // A keyword in a comment does not count; only the DELETE after it does.
    QTest::newRow("select in a comment only") << "-- SELECT\nDELETE FROM x" << true << false;
}

void TestDb::queriesForOpen() {
    QFETCH(QString, sql);
    QFETCH(bool, sqlite);
    QFETCH(bool, query);
    QCOMPARE(DirectSql::isQuery(sql, sqlite), query);
}

// An endless query stops when the one waiting stops it, on both engines; the shared
// connection goes on working and OPEN's own connection is gone.
void TestDb::directSqlOpenCanBeStopped() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    // A statement that does not end on its own: a long pg_sleep on the server, and an unbounded
    // recursive count on SQLite.
    const QString endless = t.engine() == Db::Engine::PostgreSQL
                                ? QStringLiteral("SELECT pg_sleep(600)")
                                : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                                 "SELECT count(*) FROM c");
    QElapsedTimer clock;
    clock.start();
    int asked = 0;
    try {
        // The callback is asked while the query runs and returns false on its tenth call, which
        // must stop the query.
        DirectSql::open(db, endless, [&] { return ++asked < 10; });
        QFAIL("the endless query ended");
    } catch (const Db::Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Die Abfrage wurde abgebrochen."));
    }
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // Exactly 10: the query stops at the first false and does not ask again.
    QCOMPARE(asked, 10);
    // OPEN's own connection must be gone even after the cancel.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("velmo_directsql_open")));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT 1 + 1")).toInt(), 2);
    // On the server no other session may still be running the sleep.
    if (t.engine() == Db::Engine::PostgreSQL)
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE query LIKE "
                                               "'%pg_sleep(600)%' AND pid <> pg_backend_pid()"))
                     .toInt(),
                 0);
}

// A result of millions of rows shows its first rows only, and says so.
void TestDb::directSqlOpenIsBounded() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    // Five million rows, with y = -x, so the last row kept shows both its position and its
    // pairing.
    const QString many = t.engine() == Db::Engine::PostgreSQL
                             ? QStringLiteral("SELECT x, -x AS y FROM generate_series(1, 5000000) AS g(x);")
                             : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                                              "5000000) SELECT x, -x AS y FROM c");
    const DirectSql::Result r = DirectSql::open(db, many);
    QVERIFY(r.truncated);
    QCOMPARE(r.rows.size(), DirectSql::kMaxRows);
    // The last row kept is (kMaxRows, -kMaxRows), so the rows are the first ones in order, with
    // none skipped.
    QCOMPARE(r.rows.last(), (QVariantList{DirectSql::kMaxRows, -DirectSql::kMaxRows}));
    QCOMPARE(r.columns.size(), 2);
    QCOMPARE(DirectSql::truncatedNote(), QStringLiteral("Es werden nur die ersten 10.000 Zeilen angezeigt."));
    // A small result is returned whole and is not flagged as truncated.
    const DirectSql::Result few = DirectSql::open(db, QStringLiteral("VALUES (1), (2)"));
    QVERIFY(!few.truncated);
    QCOMPARE(few.rows.size(), 2);
}

void TestDb::singleStatement() {
    QFETCH(QString, sql);
    QFETCH(bool, one);
    QCOMPARE(DirectSql::isSingleStatement(sql), one);
}

// OPEN shows rows and changes nothing, however the statement is written; EXEC changes.
void TestDb::directSqlOpenOnlyReads() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    Db::run(db, QStringLiteral("CREATE TABLE Namen (Nr integer PRIMARY KEY, Name varchar(20))"));
    Db::run(db, QStringLiteral("INSERT INTO Namen VALUES (1, 'Abel'), (2, 'Berger')"));
    const DirectSql::Result q = DirectSql::open(db, QStringLiteral("SELECT Name FROM Namen ORDER BY Nr"));
    QCOMPARE(q.columns.size(), 1);
    // The name is compared in lower case because PostgreSQL folds the unquoted Name.
    QCOMPARE(q.columns.first().toLower(), QStringLiteral("name"));
    QCOMPARE(q.rows, (QList<QVariantList>{{QStringLiteral("Abel")}, {QStringLiteral("Berger")}}));
    // Each statement writes or cannot run: a DELETE, a second statement, an UPDATE that returns
    // rows, DDL, a misspelling, EXPLAIN ANALYZE of a DELETE, and a DELETE inside WITH.
    const QStringList refused{QStringLiteral("DELETE FROM Namen WHERE Nr = 1"),
                              QStringLiteral("SELECT 1; DELETE FROM Namen"),
                              QStringLiteral("UPDATE Namen SET Name = 'X' RETURNING Nr"),
                              QStringLiteral("DROP TABLE Namen"),
                              QStringLiteral("selec Name FROM Namen"),
                              QStringLiteral("EXPLAIN ANALYZE DELETE FROM Namen"),
                              QStringLiteral("WITH x AS (DELETE FROM Namen RETURNING Nr) SELECT * FROM x")};
    for (const QString &sql : refused) {
        try {
            DirectSql::open(db, sql);
            QFAIL(qPrintable(QStringLiteral("OPEN ran: ") + sql));
        } catch (const Db::Error &e) {
            // German first
            QVERIFY2(e.message().startsWith(QLatin1String("OPEN liest nur")) ||
                         e.message().startsWith(QLatin1String("Es kann nur eine")) ||
                         e.message().startsWith(QLatin1String("Die Anweisung ist fehlerhaft")),
                     qPrintable(sql + QStringLiteral(" -> ") + e.message()));
        }
    }
    // Both rows are still there, and row 2 keeps its name, after all the refused statements.
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Namen")), 2);
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT Name FROM Namen WHERE Nr = 2")).toString(), QStringLiteral("Berger"));
    // OPEN takes no transaction command either
    QVERIFY_THROWS_EXCEPTION(Db::Error, DirectSql::open(db, QStringLiteral("BEGIN")));
    // The row is inserted on the shared connection, and another connection sees it. So after OPEN,
    // the shared connection is not left inside an uncommitted transaction.
    Db::run(db, QStringLiteral("INSERT INTO Namen VALUES (3, 'Cerny')"));
    {
        const QSqlDatabase other = t.openAnother(QStringLiteral("andere"));
        QCOMPARE(VelmoTest::countRows(other, QStringLiteral("Namen")), 3);
    }
    Db::closeConnection(QStringLiteral("andere"));
    // writes still work afterwards, and EXEC changes
    DirectSql::exec(db, QStringLiteral("DELETE FROM Namen WHERE Nr = 1"));
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Namen")), 2);
    // EXEC also takes one statement only, and the refused pair deletes nothing.
    QVERIFY_THROWS_EXCEPTION(Db::Error, DirectSql::exec(db, QStringLiteral("DELETE FROM Namen; DELETE FROM Namen")));
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Namen")), 2);
}

// Whatever OPEN runs, on its own connection, the shared connection keeps its settings,
// attaches nothing, holds no lock and knows no prepared statement afterwards.
void TestDb::directSqlOpenLeavesTheConnectionAsItWas() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    QTemporaryDir dir;
    Db::run(db, QStringLiteral("CREATE TABLE Eltern (Nr integer PRIMARY KEY)"));
    Db::run(db, QStringLiteral("CREATE TABLE Kinder (Nr integer PRIMARY KEY, Eltern integer REFERENCES Eltern (Nr) "
                               "ON DELETE CASCADE)"));
    Db::run(db, QStringLiteral("INSERT INTO Eltern VALUES (1), (2)"));
    Db::run(db, QStringLiteral("INSERT INTO Kinder VALUES (10, 1), (20, 2)"));
    // A statement may run or be refused. If it is refused, the message must be a sentence that
    // starts with a capital, not empty.
    auto tryOpen = [&](const QString &sql) {
        try {
            DirectSql::open(db, sql);
        } catch (const Db::Error &e) {
            QVERIFY2(!e.message().isEmpty() && e.message().at(0).isUpper(), qPrintable(e.message()));
        }
    };
    if (t.engine() == Db::Engine::PostgreSQL) {
        // A lock, a prepared statement and a changed search_path are tried through OPEN, then
        // looked for on the shared connection.
        tryOpen(QStringLiteral("SELECT pg_advisory_lock(4711)"));
        tryOpen(QStringLiteral("PREPARE velmo_frei AS SELECT 1"));
        tryOpen(QStringLiteral("SET search_path = pg_catalog"));
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'")).toInt(), 0);
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(*) FROM pg_prepared_statements")).toInt(), 0);
        QVERIFY(Db::scalar(db, QStringLiteral("SHOW search_path")).toString().contains(QLatin1String("public")));
        // The shared connection can take the lock that OPEN tried, and releases it at once so
        // nothing stays held.
        QVERIFY(Db::scalar(db, QStringLiteral("SELECT pg_try_advisory_lock(4711)")).toBool());
        Db::run(db, QStringLiteral("SELECT pg_advisory_unlock(4711)"));
    } else {
        // The setting is noted first, because the test compares it afterwards rather than assuming
        // a value.
        const QString synchronous = Db::scalar(db, QStringLiteral("PRAGMA synchronous")).toString();
        const QString attached = dir.filePath(QStringLiteral("x.db")), vacuumed = dir.filePath(QStringLiteral("y.db"));
        for (const QString &sql :
             {QStringLiteral("PRAGMA foreign_keys = OFF"), QStringLiteral("PRAGMA synchronous = OFF"),
              QStringLiteral("PRAGMA journal_mode = DELETE"), QStringLiteral("PRAGMA case_sensitive_like = ON"),
              QStringLiteral("PRAGMA writable_schema = ON"),
              QStringLiteral("ATTACH DATABASE '%1' AS x").arg(attached),
              QStringLiteral("VACUUM INTO '%1'").arg(vacuumed)})
            tryOpen(sql);
        QCOMPARE(Db::scalar(db, QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        QCOMPARE(Db::scalar(db, QStringLiteral("PRAGMA synchronous")).toString(), synchronous);
        QCOMPARE(Db::scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT 'a' LIKE 'A'")).toInt(), 1);
        QCOMPARE(Db::scalar(db, QStringLiteral("PRAGMA writable_schema")).toInt(), 0);
        // Only the main database is listed, so the ATTACH did not reach the shared connection.
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT count(*) FROM pragma_database_list")).toInt(), 1);
        // Neither the attached nor the vacuumed file was created on disk.
        QVERIFY(!QFileInfo::exists(attached));
        QVERIFY(!QFileInfo::exists(vacuumed));
        // pragmas that only read still answer
        QCOMPARE(DirectSql::open(db, QStringLiteral("PRAGMA table_info(Kinder)")).rows.size(), 2);
        QCOMPARE(DirectSql::open(db, QStringLiteral("PRAGMA foreign_keys")).rows.value(0).value(0).toInt(), 1);
    }
    // the deleted parent takes its child with it
    Db::run(db, QStringLiteral("DELETE FROM Eltern WHERE Nr = 1"));
    // One child is left, so foreign keys still act on the shared connection.
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("Kinder")), 1);
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("velmo_directsql_open")));
}

void TestDb::directSqlOpenReachesNoServerFile_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("owner");
    QTest::newRow("sqlite") << "sqlite" << false;
    // The PostgreSQL rows exist only when a server is available.
    if (!VelmoTest::postgresAvailable())
        return;
    QTest::newRow("postgresql, superuser") << "postgresql" << false;
    QTest::newRow("postgresql, owner") << "postgresql" << true;
}

// A superuser's login and the owner's read every table through OPEN, but no file or setting
// of the server, whatever way the query takes.
void TestDb::directSqlOpenReachesNoServerFile() {
    QFETCH(QString, engine);
    QFETCH(bool, owner);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    const QString ownerConn = QStringLiteral("eigner");
    if (owner) {
        // Creates a login role without superuser rights. The handler lets this run again when the
        // role already exists.
        Db::run(db, QStringLiteral("DO $$ BEGIN CREATE ROLE velmo_eigner_login LOGIN NOSUPERUSER; EXCEPTION WHEN "
                                   "duplicate_object OR unique_violation THEN NULL; END $$"));
        // The role owns the database and the public schema, so it can create tables.
        Db::run(db, QStringLiteral("ALTER DATABASE %1 OWNER TO velmo_eigner_login").arg(t.database()));
        Db::run(db, QStringLiteral("ALTER SCHEMA public OWNER TO velmo_eigner_login"));
        Db::PgParams p = VelmoTest::pgParams(t.database());
        p.user = QStringLiteral("velmo_eigner_login");
        // From here db is the owner's own connection, not the test's superuser login.
        db = Db::openPostgres(p, ownerConn);
    }
    Db::run(db, QStringLiteral("CREATE TABLE Namen (Nr integer PRIMARY KEY, Name varchar(20))"));
    Db::run(db, QStringLiteral("INSERT INTO Namen VALUES (1, 'Abel'), (2, 'Berger')"));
    QCOMPARE(DirectSql::open(db, QStringLiteral("SELECT Name FROM Namen ORDER BY Nr")).rows,
             (QList<QVariantList>{{QStringLiteral("Abel")}, {QStringLiteral("Berger")}}));
    if (t.engine() == Db::Engine::PostgreSQL) {
        // The default test login is a superuser; the owner role is not.
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT current_setting('is_superuser')")).toString(),
                 owner ? QStringLiteral("off") : QStringLiteral("on"));
        // Direct reads of server files and settings, plus indirect ways: set_config changing the
        // role inside a query that runs a nested query, the function name quoted, and the function
        // name written as a Unicode-escaped identifier.
        const QStringList refused{
            QStringLiteral("SELECT pg_read_file('PG_VERSION')"),
            QStringLiteral("SELECT * FROM pg_ls_dir('.')"),
            QStringLiteral("SELECT lo_import('/etc/hostname')"),
            QStringLiteral("SHOW data_directory"),
            QStringLiteral("SELECT set_config('role', 'none', true), query_to_xml('SELECT pg_read_file(''PG_VERSION'')', "
                           "true, true, '')"),
            QStringLiteral("SELECT \"set_config\"('role', 'none', true), ts_stat('SELECT pg_read_file(''PG_VERSION'')"
                           "::tsvector')"),
            QStringLiteral("SELECT U&\"\\0073et_config\"('session_authorization', session_user, true), "
                           "query_to_xml('SELECT pg_ls_dir(''.'')', true, true, '')")};
        for (const QString &sql : refused) {
            try {
                const DirectSql::Result r = DirectSql::open(db, sql);
                QFAIL(qPrintable(QStringLiteral("OPEN ran: ") + sql));
            } catch (const Db::Error &e) {
                QVERIFY2(!e.message().isEmpty() && e.message().at(0).isUpper(), qPrintable(e.message()));
            }
        }
        // the shared connection keeps its login
        QCOMPARE(Db::scalar(db, QStringLiteral("SELECT current_user")).toString(),
                 owner ? QStringLiteral("velmo_eigner_login") : VelmoTest::pgParams({}).user);
        // After the refusals, OPEN still reads the table.
        QCOMPARE(DirectSql::open(db, QStringLiteral("TABLE Namen")).rows.size(), 2);
    }
    if (owner) {
        // The copy in db is dropped before the owner's connection is closed by name.
        db = QSqlDatabase();
        Db::closeConnection(ownerConn);
    }
}

// A server login with superuser rights gets the warning, an owner role without them none;
// a database file never.
void TestDb::superuserLoginIsWarnedOf() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    if (t.engine() != Db::Engine::PostgreSQL) {
        // A database file gets no warning.
        QCOMPARE(superuserWarning(db), QString());
        return;
    }
    // The test's login is a superuser, so the warning must appear.
    QVERIFY(Db::scalar(db, QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")).toBool());
    QVERIFY2(superuserWarning(db).startsWith(QStringLiteral("Achtung: Die Anmeldung am Server")), qPrintable(superuserWarning(db)));
    // Creates a role without login or superuser rights, only when it is missing.
    Db::run(db, QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'velmo_eigner') THEN "
                               "CREATE ROLE velmo_eigner NOLOGIN; END IF; END $$"));
    Db::run(db, QStringLiteral("SET ROLE velmo_eigner"));
    // With SET ROLE to that role the warning is empty, so it follows the current role, not the
    // login.
    QCOMPARE(superuserWarning(db), QString());
    // Resets the role so that later tests run with the superuser login again.
    Db::run(db, QStringLiteral("RESET ROLE"));
}

#include "test_db.moc"
