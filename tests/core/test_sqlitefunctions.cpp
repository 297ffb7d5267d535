/*
 * Checks the LIKE matcher and the case folding of the SQLite connections. Each data row is tried
 * twice: once directly against Db::likeMatch and once through the LIKE operator of a fresh SQLite
 * test connection, so both paths must agree on Unicode case folding, the '%' and '_' wildcards and
 * the backslash escape. A second test covers lower and upper on umlauts and ß, NULL and number
 * operands, and an ESCAPE clause that is not a single character.
 */
#include "data/db.h"
#include "data/sqlitefunctions.h"
#include "strictwarnings.h"
#include "testdb.h"

#include <QtTest>

class TestSqliteFunctions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void like_data();
    void like();
    void foldsOnConnection();
};

void TestSqliteFunctions::like_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("contains, ASCII") << "%mei%" << "MEISTER" << true;
    QTest::newRow("contains, umlaut") << "%mül%" << "MÜLLER" << true;
    QTest::newRow("contains, upper-case pattern") << "%MÜL%" << "müller" << true;
    QTest::newRow("ASCII pattern, row with umlaut") << "%LLER%" << "Müller" << true;
    // '_' stands for exactly one character: "m_ler" has five, while "Müller" has two characters
    // ("ül") between m and ler and so is six long.
    QTest::newRow("ASCII pattern, umlaut is no letter of it") << "m_ler" << "Müller" << false;
    QTest::newRow("Greek folds") << "%ω%" << "ΩMEGA" << true;
    // U+212A folds to k, so a match on the folded form finds it; a comparison of ASCII bytes would
    // not.
    QTest::newRow("Kelvin sign folds to k") << "%k%" << "\u212A" << true;
    QTest::newRow("umlaut is not its spelling") << "%ü%" << "Mueller" << false;
    QTest::newRow("prefix") << "mül%" << "Müller" << true;
    QTest::newRow("prefix only at start") << "ller%" << "Müller" << false;
    QTest::newRow("exact") << "abc" << "ABC" << true;
    QTest::newRow("exact, longer text") << "abc" << "abcd" << false;
    QTest::newRow("one character is an umlaut") << "m_ller" << "Müller" << true;
    QTest::newRow("escaped percent") << "%a\\%b%" << "xa%bx" << true;
    QTest::newRow("escaped percent is literal") << "%a\\%b%" << "xaxbx" << false;
    // In C++ the pattern is a\_c, so the underscore is a literal character and "abc" does not
    // match.
    QTest::newRow("escaped underscore") << "a\\_c" << "abc" << false;
    // In C++ the pattern is %\\%, an escaped backslash between two wildcards, which matches the
    // single backslash in a\b.
    QTest::newRow("escaped backslash") << "%\\\\%" << "a\\b" << true;
    QTest::newRow("several runs") << "a%c%e" << "abcde" << true;
    QTest::newRow("several runs, no end") << "a%c%e" << "abcd" << false;
    // The first 'a' of the text starts no "ab", so the matcher has to try again from the next
    // position before the trailing "ab" can meet the end.
    QTest::newRow("backtracking") << "%ab%ab" << "aabab" << true;
    // A lone '%' matches any text, including the empty one, while an empty pattern matches only
    // empty text.
    QTest::newRow("any matches empty") << "%" << "" << true;
    QTest::newRow("empty pattern") << "" << "a" << false;
}

void TestSqliteFunctions::like() {
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    // The backslash passed here is the same escape that the SQL form below names in its ESCAPE
    // clause, so both checks read the pattern the same way.
    QCOMPARE(Db::likeMatch(pattern, text, u'\\'), expected);
    // The same through the LIKE operator of a connection (ASCII rows take a shortcut).
    VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
    // The text is bound as the left operand and the pattern as the right one, which is the reverse
    // of the argument order of likeMatch.
    QCOMPARE(Db::scalar(t.db(), QStringLiteral("SELECT ? LIKE ? ESCAPE '\\'"), {text, pattern}).toBool(), expected);
}

void TestSqliteFunctions::foldsOnConnection() {
    VelmoTest::TestDatabase t(QStringLiteral("sqlite"));
    const QSqlDatabase db = t.db();
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT lower(?)"), {QStringLiteral("ÄÖÜ Straße")}).toString(),
             QStringLiteral("äöü straße"));
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT upper(?)"), {QStringLiteral("jörg")}).toString(),
             QStringLiteral("JÖRG"));
    // A NULL operand makes LIKE yield NULL, not false.
    QVERIFY(Db::scalar(db, QStringLiteral("SELECT NULL LIKE 'a'")).isNull());
    // The integer is compared as its text "112", which contains "12".
    QCOMPARE(Db::scalar(db, QStringLiteral("SELECT 112 LIKE '%12%'")).toInt(), 1);
    // An escape of two characters is rejected with a Db::Error instead of being cut to its first
    // character.
    QVERIFY_THROWS_EXCEPTION(Db::Error, Db::scalar(db, QStringLiteral("SELECT 'a' LIKE 'a' ESCAPE 'xy'")));
}

QTEST_GUILESS_MAIN(TestSqliteFunctions)
#include "test_sqlitefunctions.moc"
