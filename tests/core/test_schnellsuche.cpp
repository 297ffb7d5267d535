/*
 * Tests the quick search in Schnellsuche against each engine from VelmoTest::engines(). Each data
 * function adds one row per engine and case. Each test function opens a fresh TestDatabase,
 * creates the Personal table and the SucheMitarbeiter view, fills them, then calls
 * Schnellsuche::run or Schnellsuche::build. The tests check which Personalnummer values match, the
 * 100-row cap with its status text and colour, that unknown table or field names raise Db::Error,
 * and that the match-at-start option is stored.
 */
#include "base/session.h"
#include "common/schnellsuche.h"
#include "data/db.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QtTest>

class TestSchnellsuche : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void finds_data();
    void finds();
    void hundredRows_data();
    void hundredRows();
    void unknownNamesRefused_data() { VelmoTest::addEngineRows(); }
    void unknownNamesRefused();
    void option();
};

namespace {
// The view exposes exactly four columns, which is why finds expects r.fields.count() to be 4
// however many fields are searched; hundredRows searches the table itself.
void createPersonal(const QSqlDatabase &db) {
    Db::run(db, QStringLiteral("CREATE TABLE Personal (Personalnummer integer PRIMARY KEY, Nachname varchar(50), "
                               "Vorname varchar(50), Schreibzeichen varchar(10))"));
    Db::run(db, QStringLiteral("CREATE VIEW SucheMitarbeiter AS SELECT Personalnummer, Nachname, Vorname, "
                               "Schreibzeichen FROM Personal"));
}

// Sorting makes the comparison independent of the order in which each engine returns rows.
QList<int> numbers(const Schnellsuche::Result &r) {
    QList<int> n;
    for (const QSqlRecord &rec : r.rows)
        n << rec.value(QStringLiteral("Personalnummer")).toInt();
    std::sort(n.begin(), n.end());
    return n;
}
} // namespace

void TestSchnellsuche::finds_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QList<int>>("expected");
    for (const QString &e : VelmoTest::engines()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(name)));
        };
        const QStringList nach{QStringLiteral("Nachname")};
        // "mei" matches Meier (1) and MEISTER (2), so the match ignores case.
        row("without case") << e << "mei" << nach << false << QList<int>{1, 2};
        // Case folding must also cover umlauts: "mül" and "MÜL" both find Müller (3) and MÜLLER
        // (4).
        row("umlaut without case") << e << "mül" << nach << false << QList<int>{3, 4};
        row("upper-case umlaut") << e << "MÜL" << nach << false << QList<int>{3, 4};
        // The apostrophe, % and _ must be matched as plain characters; if % or _ acted as
        // wildcards, O'Neilly (6) would match as well.
        row("wildcards literal") << e << "O'Ne%il_" << nach << false << QList<int>{5};
        // The integer column Personalnummer is searched as text, so "12" finds 112.
        row("number as text") << e << "12" << QStringList{"Personalnummer"} << false << QList<int>{112};
        row("anywhere") << e << "eier" << nach << false << QList<int>{1};
        // "eier" lies inside Meier but not at its start, so the at-start search finds nothing.
        row("at start") << e << "eier" << nach << true << QList<int>{};
        // Empty entries in the field list are included, and the expected result is still that of
        // the two real fields: Hans (1) and Anna (4) contain "an".
        row("several fields") << e << "an" << QStringList{"Nachname", "Vorname", "", ""} << false << QList<int>{1, 4};
        // Only Anna starts with "an", once case is ignored; Hans contains it but does not start
        // with it.
        row("several fields at start") << e << "an" << QStringList{"Nachname", "Vorname"} << true << QList<int>{4};
        row("field name without case") << e << "hj" << QStringList{"schreibzeichen"} << false << QList<int>{1};
    }
}

void TestSchnellsuche::finds() {
    QFETCH(QString, engine);
    QFETCH(QString, value);
    QFETCH(QStringList, fields);
    QFETCH(bool, atStart);
    QFETCH(QList<int>, expected);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPersonal(db);
    const QList<QVariantList> people{{1, "Meier", "Hans", "HJ"},      {2, "MEISTER", "Eva", "EM"},
                                     {3, "Müller", "Jörg", "JM"},     {4, "MÜLLER", "Anna", "AM"},
                                     {5, "O'Ne%il_", "Tom", "TO"},    {6, "O'Neilly", "Tim", "TI"},
                                     {112, "Schmidt", "Karl", "KS"}};
    for (const QVariantList &p : people)
        Db::run(db, QStringLiteral("INSERT INTO Personal VALUES (?, ?, ?, ?)"), p);
    const Schnellsuche::Result r =
        Schnellsuche::run(db, {QStringLiteral("SucheMitarbeiter"), fields, value, atStart});
    QCOMPARE(numbers(r), expected);
    // None of these cases comes near the cap, so more must be false.
    QVERIFY(!r.more);
    QCOMPARE(r.fields.count(), 4);
}

void TestSchnellsuche::hundredRows_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("hits");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("color");
    const QString more = QStringLiteral(
        " Es wurden mehr als 100 Übereinstimmungen gefunden, nur die ersten 100 werden angezeigt. Bitte setzen Sie "
        "neue Suchkriterien. // More than 100 results, please set new criteria.");
    for (const QString &e : VelmoTest::engines()) {
        // Both 150 and 101 hits are cut to 100 shown rows and get the "more" text.
        QTest::newRow(qPrintable(e + ": 150")) << e << 150 << 100 << more << 255;
        QTest::newRow(qPrintable(e + ": 101")) << e << 101 << 100 << more << 255;
        // Exactly 100 hits is not reported as "more"; it gets the plain count line and a different
        // colour value.
        QTest::newRow(qPrintable(e + ": exactly 100"))
            << e << 100 << 100 << QStringLiteral(" Übereinstimmungen / Results: 100") << 65408;
        QTest::newRow(qPrintable(e + ": one")) << e << 1 << 1 << QStringLiteral(" Übereinstimmungen / Results: 1")
                                               << 65408;
        // No hits uses the same colour value as the capped cases.
        QTest::newRow(qPrintable(e + ": none"))
            << e << 0 << 0 << QStringLiteral(" Es wurde keine Übereinstimmung gefunden! / No result for this search!")
            << 255;
    }
}

void TestSchnellsuche::hundredRows() {
    QFETCH(QString, engine);
    QFETCH(int, hits);
    QFETCH(int, shown);
    QFETCH(QString, line);
    QFETCH(int, color);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPersonal(db);
    {
        // All inserts run in one transaction, which is committed before the search.
        Db::Transaction tx(db);
        // Twenty extra "Schulz" rows are added that must not match; for example, hits = 100 writes
        // 120 rows, and only the 100 "Meier" rows count.
        for (int i = 1; i <= hits + 20; ++i)
            Db::run(db, QStringLiteral("INSERT INTO Personal (Personalnummer, Nachname) VALUES (?, ?)"),
                    {i, i <= hits ? QStringLiteral("Meier %1").arg(i) : QStringLiteral("Schulz %1").arg(i)});
        tx.commit();
    }
    // The lower-case "meier" must match the stored "Meier %1" names.
    const Schnellsuche::Result r = Schnellsuche::run(db, {QStringLiteral("Personal"), {QStringLiteral("Nachname")},
                                                          QStringLiteral("meier"), false});
    QCOMPARE(r.rows.size(), shown);
    const Schnellsuche::Status s = Schnellsuche::status(r);
    QCOMPARE(s.text, line);
    QCOMPARE(s.color, color);
}

void TestSchnellsuche::unknownNamesRefused() {
    QFETCH(QString, engine);
    VelmoTest::TestDatabase t(engine);
    QSqlDatabase db = t.db();
    createPersonal(db);
    // Returns true only if build throws Db::Error with exactly this message; no exception gives
    // false, and any other exception escapes the lambda.
    auto refused = [&](const Schnellsuche::Request &req, const QString &message) {
        try {
            Schnellsuche::build(db, req);
        } catch (const Db::Error &e) {
            return e.message() == message;
        }
        return false;
    };
    // A field name holding SQL text is refused as an unknown field.
    QVERIFY(refused({QStringLiteral("Personal"), {QStringLiteral("Nachname) OR (1=1")}, QStringLiteral("x"), false},
                    QStringLiteral("Das Feld \"Nachname) OR (1=1\" gibt es in \"Personal\" nicht.")));
    // One unknown field among known ones rejects the whole request.
    QVERIFY(refused({QStringLiteral("Personal"), {QStringLiteral("Nachname"), QStringLiteral("Gehalt")},
                     QStringLiteral("x"), false},
                    QStringLiteral("Das Feld \"Gehalt\" gibt es in \"Personal\" nicht.")));
    QVERIFY(refused({QStringLiteral("Personal; DROP TABLE Personal"), {QStringLiteral("Nachname")}, "x", false},
                    QStringLiteral("Die Tabelle \"Personal; DROP TABLE Personal\" gibt es in der Datenbank nicht.")));
    // The table must still exist after the refused table name that contains a DROP statement.
    QVERIFY(Db::tableExists(db, QStringLiteral("Personal")));
    // Accepted names are written in their stored spelling, quoted.
    const Schnellsuche::Statement st =
        Schnellsuche::build(db, {QStringLiteral("personal"), {QStringLiteral("NACHNAME")}, QStringLiteral("a"), true});
    // The names are accepted despite their different case, and the SQL contains the column's
    // stored spelling, quoted with Db::quoteIdent.
    QVERIFY(st.sql.contains(Db::quoteIdent(Db::liveColumn(db, QStringLiteral("Personal"), QStringLiteral("Nachname")))));
    // The value travels as a bound parameter; with atStart true, % is appended, so "a" becomes
    // "a%".
    QCOMPARE(st.params, QVariantList{QStringLiteral("a%")});
}

void TestSchnellsuche::option() {
    VelmoTest::TempDataRoot root;
    // Inside the temporary data root the option starts out false.
    QVERIFY(!Schnellsuche::matchAtStartOption());
    Schnellsuche::setMatchAtStartOption(true);
    QVERIFY(Schnellsuche::matchAtStartOption());
    // Setting the option writes Schnellsuche.INI under session().programmpfad().
    QVERIFY(QFile::exists(session().programmpfad() + QStringLiteral("Schnellsuche.INI")));
}

QTEST_GUILESS_MAIN(TestSchnellsuche)
#include "test_schnellsuche.moc"
