// Typed dates and numbers: every accepted form, the century rule per field kind, refusals.
#include "base/typed.h"
#include "strictwarnings.h"

#include <QTest>
#include <cmath>
#include <limits>

using Typed::DateKind;

// Data-driven QtTest cases for the Typed parsers. Each *_data slot fills rows that the slot of the
// same name reads with QFETCH and passes to one Typed call, so a new case needs only a new row.
class TestTyped : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void dates_data();
    void dates();
    void numbers_data();
    void numbers();
    void numbersForColumns_data();
    void numbersForColumns();
    void oneLineAndLength();
    void times_data();
    void times();
};

// Each row gives the typed text, whether the field holds a birth date, the day that counts as
// today, and the expected outcome. The date is compared only when ok is true, so refused rows
// carry an invalid QDate.
void TestTyped::dates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("birth");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDate>("expected");
    // A fixed today keeps the century rows independent of the real date; its two-digit year, 26,
    // separates the birth cases below.
    const QDate today(2026, 11, 10);
    QTest::newRow("four-digit year") << "16.11.2026" << false << today << true << QDate(2026, 11, 16);
    QTest::newRow("two-digit year") << "16.11.26" << false << today << true << QDate(2026, 11, 16);
    QTest::newRow("one-digit day and month") << "1.1.26" << false << today << true << QDate(2026, 1, 1);
    // Digits without separators are read as DDMMYYYY when there are eight and DDMMYY when there
    // are six; the seven-digit row further down is refused.
    QTest::newRow("eight digits") << "16112026" << false << today << true << QDate(2026, 11, 16);
    QTest::newRow("six digits") << "161126" << false << today << true << QDate(2026, 11, 16);
    QTest::newRow("blanks around") << "  16.11.2026 " << false << today << true << QDate(2026, 11, 16);
    // The yyyy-MM-dd form is accepted too, so a stored value can be put back through the parser.
    QTest::newRow("stored form") << "2026-11-16" << false << today << true << QDate(2026, 11, 16);
    // Empty text is a success with an invalid date, not a refusal: ok is true and expected is
    // QDate().
    QTest::newRow("empty is no date") << "" << false << today << true << QDate();
    // The century of two-digit years.
    QTest::newRow("birth 45") << "1.1.45" << true << today << true << QDate(1945, 1, 1);
    // Outside birth fields a two-digit year falls into a window around today. With today in 2026,
    // 76 gives 1976 (50 years back) and 75 gives 2075 (49 years ahead), so 45 lands in 2045.
    QTest::newRow("other 45") << "1.1.45" << false << today << true << QDate(2045, 1, 1);
    // For birth dates a two-digit year up to today's own (26) stays in this century; 27 would lie
    // in the future and moves back to 1927.
    QTest::newRow("birth this year") << "1.1.26" << true << today << true << QDate(2026, 1, 1);
    QTest::newRow("birth next year's digits") << "1.1.27" << true << today << true << QDate(1927, 1, 1);
    QTest::newRow("other 50 years back") << "1.1.76" << false << today << true << QDate(1976, 1, 1);
    QTest::newRow("other 49 years ahead") << "1.1.75" << false << today << true << QDate(2075, 1, 1);
    QTest::newRow("birth six digits") << "010145" << true << today << true << QDate(1945, 1, 1);
    // Same text as "other 45" but with today in 1990. The window then runs from 1940 to 2039, so
    // 45 becomes 1945 instead of 2045.
    QTest::newRow("other, another today")
        << "1.1.45" << false << QDate(1990, 6, 1) << true << QDate(1945, 1, 1);
    // Refused.
    QTest::newRow("no such day") << "31.02.2026" << false << today << false << QDate();
    // Day and month are checked against the real calendar, so 31 February and month 13 both give
    // no value at all.
    QTest::newRow("no such month") << "01.13.2026" << false << today << false << QDate();
    // Only two- or four-digit years are read; a three-digit year is not padded.
    QTest::newRow("three-digit year") << "1.1.202" << false << today << false << QDate();
    QTest::newRow("letters") << "heute" << false << today << false << QDate();
    QTest::newRow("seven digits") << "1611202" << false << today << false << QDate();
    QTest::newRow("day and month only") << "16.11." << false << today << false << QDate();
    // Four digits with leading zeros still give year 26, which lies outside the accepted range.
    QTest::newRow("year out of range") << "1.1.0026" << false << today << false << QDate();
}

// Chooses DateKind from the birth column and compares the date only when a value was expected.
void TestTyped::dates() {
    QFETCH(QString, text);
    QFETCH(bool, birth);
    QFETCH(QDate, today);
    QFETCH(bool, ok);
    QFETCH(QDate, expected);
    // today is passed in rather than read from the clock, which makes the century rows repeatable.
    const std::optional<QDate> d = Typed::date(text, birth ? DateKind::Birth : DateKind::Other, today);
    QCOMPARE(d.has_value(), ok);
    if (ok)
        QCOMPARE(*d, expected);
}

// The comma is the decimal separator and the point separates thousands; the rows below show where
// a point is read otherwise.
void TestTyped::numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");
    QTest::newRow("comma") << "4,5" << true << 4.5;
    QTest::newRow("negative comma") << "-4,5" << true << -4.5;
    // U+2212, the typographic minus, counts like an ASCII minus.
    QTest::newRow("typographic minus") << QString::fromUtf8("\u22124,5") << true << -4.5;
    QTest::newRow("whole") << "12" << true << 12.0;
    // Thousands groups must have three digits, so "1.23.4" and "12.34,5" in the list below are
    // refused.
    QTest::newRow("thousands") << "1.234,5" << true << 1234.5;
    // With no comma and a single digit after it, the point is taken as a decimal point.
    QTest::newRow("point as decimal") << "4.5" << true << 4.5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("letters") << "vier" << false << 0.0;
    // Only one comma is allowed. "5," with nothing after the comma is refused, while ",5" reads as
    // 0.5.
    QTest::newRow("two commas") << "4,5,6" << false << 0.0;
    QTest::newRow("leading comma") << ",5" << true << 0.5;
    // Nothing but digits, sign, comma and thousands points.
    for (const char *hostile : {"inf", "-inf", "Infinity", "NaN", "nan", "1e5", "1,5e3", "1E5", "5,", "0x10",
                                "1.23.4", "12.34,5", "1 000", "+-1", ".", ","})
        QTest::newRow(hostile) << QString::fromLatin1(hostile) << false << 0.0;
    // More digits than a double keeps would be stored rounded.
    QTest::newRow("16 digits") << "9007199254740993" << false << 0.0;
    // The limit counts significant digits: 15 pass, 16 or more are refused.
    QTest::newRow("20 digits") << "99999999999999999999" << false << 0.0;
    QTest::newRow("15 digits") << "999999999999999" << true << 999999999999999.0;
    // Digits on both sides of the comma add up: 11 + 4 = 15 significant digits, still within the
    // limit.
    QTest::newRow("15 significant with places") << "12345678901,2345" << true << 12345678901.2345;
    // Trailing zeros after the comma are dropped before counting, so seventeen places still give
    // 1.5.
    QTest::newRow("trailing zeros do not count") << "1,50000000000000000" << true << 1.5;
}

// Same pattern as dates(): the optional must be present exactly when ok is set, and the value is
// compared only then.
void TestTyped::numbers() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);
    const std::optional<double> v = Typed::number(text);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, expected);
}

// Rows for the overload that checks a column's range and returns a QVariant plus a message. An
// empty message column means the text must be accepted.
void TestTyped::numbersForColumns_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("column"); // smallint, integer, decimal
    QTest::addColumn<QVariant>("expected"); // invalid: refused
    QTest::addColumn<QString>("message");
    const QString kinder = QStringLiteral("Zahl der Kinder");
    // The range message is built once with the placeholder "%1" and filled per row with arg(), so
    // each row expects the exact text Typed produces for its input.
    const QString range = Typed::numberRangeMessage(QStringLiteral("%1"), kinder, Typed::smallIntRange());
    QTest::newRow("small whole") << "3" << "smallint" << QVariant(3LL) << QString();
    // Places that are all zeros keep a whole number valid for a smallint column: "3,00" becomes 3.
    QTest::newRow("whole written with places") << "3,00" << "smallint" << QVariant(3LL) << QString();
    // A point before a group of three digits is a thousands point here: "32.767" is the top of the
    // smallint range.
    QTest::newRow("smallint top") << "32.767" << "smallint" << QVariant(32767LL) << QString();
    QTest::newRow("smallint bottom") << "-32768" << "smallint" << QVariant(-32768LL) << QString();
    QTest::newRow("past smallint") << "32768" << "smallint" << QVariant() << range.arg("32768");
    // Twenty digits are reported as out of range for the column, not as an unreadable number.
    QTest::newRow("20 digits whole") << "99999999999999999999" << "smallint" << QVariant()
                                     << range.arg("99999999999999999999");
    // A fraction in a whole-number column gets its own message, separate from the range and number
    // messages.
    QTest::newRow("fraction in whole")
        << "2,5" << "smallint" << QVariant() << Typed::wholeNumberMessage(QStringLiteral("2,5"), kinder);
    QTest::newRow("inf whole") << "inf" << "smallint" << QVariant()
                               << Typed::numberMessage(QStringLiteral("inf"), kinder);
    QTest::newRow("integer top") << "2147483647" << "integer" << QVariant(2147483647LL) << QString();
    QTest::newRow("past integer") << "2147483648" << "integer" << QVariant()
                                  << Typed::numberRangeMessage(QStringLiteral("2147483648"), kinder,
                                                               Typed::integerRange());
    QTest::newRow("decimal") << "1.234,56" << "decimal" << QVariant(1234.56) << QString();
    QTest::newRow("decimal 20 digits")
        << "99999999999999999999" << "decimal" << QVariant()
        << Typed::numberRangeMessage(QStringLiteral("99999999999999999999"), kinder, Typed::decimalRange());
    QTest::newRow("decimal NaN") << "NaN" << "decimal" << QVariant()
                                 << Typed::numberMessage(QStringLiteral("NaN"), kinder);
    QTest::newRow("decimal exponent") << "1,5e3" << "decimal" << QVariant()
                                      << Typed::numberMessage(QStringLiteral("1,5e3"), kinder);
    // Blank text is accepted: the result is an invalid QVariant, the column's empty value, with no
    // message.
    QTest::newRow("empty is no value") << " " << "integer" << QVariant() << QString();
    // A field showing two places stores no more than it shows; trailing zeros are no places.
    QTest::newRow("two places") << "0,12" << "2 places" << QVariant(0.12) << QString();
    // Trailing zeros are dropped before the places are counted, so "0,1200" has two places and
    // passes.
    QTest::newRow("trailing zeros") << "0,1200" << "2 places" << QVariant(0.12) << QString();
    // Seven places against two allowed: refused with the decimals message naming the limit 2.
    QTest::newRow("more places than shown")
        << "0,1234567" << "2 places" << QVariant()
        << Typed::decimalsMessage(QStringLiteral("0,1234567"), QStringLiteral("Zahl der Kinder"), 2);
}

// oneLine turns CR LF, a lone LF and a tab each into one blank; text without breaks comes back
// unchanged.
void TestTyped::oneLineAndLength() {
    QCOMPARE(Typed::oneLine(QStringLiteral("Besprechung\r\nmit\tTeam\nNord")),
             QStringLiteral("Besprechung mit Team Nord"));
    QCOMPARE(Typed::oneLine(QStringLiteral("eine Zeile")), QStringLiteral("eine Zeile"));
    // The field is named without its mnemonic and colon.
    QCOMPARE(Typed::textLengthMessage(QStringLiteral("&Betreff :"), 300, 255),
             QStringLiteral("Der Text im Feld \"Betreff\" ist 300 Zeichen lang; höchstens 255 Zeichen sind erlaubt. "
                            "Bitte kürzen Sie ihn."));
}

// Maps the column name to a range. "2 places" falls through to the decimal range and then narrows
// its decimals to 2.
void TestTyped::numbersForColumns() {
    QFETCH(QString, text);
    QFETCH(QString, column);
    QFETCH(QVariant, expected);
    QFETCH(QString, message);
    Typed::NumberRange range = column == QLatin1String("smallint") ? Typed::smallIntRange()
                               : column == QLatin1String("integer")
                                   ? Typed::integerRange()
                                   : Typed::decimalRange();
    if (column == QLatin1String("2 places"))
        range.decimals = 2;
    QString got;
    // The label is passed with a trailing colon, but the expected messages name the field without
    // it, so the colon must be stripped.
    const std::optional<QVariant> v = Typed::number(text, range, QStringLiteral("Zahl der Kinder:"), &got);
    // Accepted means no message, and the message is compared even when a value comes back, so it
    // must then stay empty.
    QCOMPARE(v.has_value(), message.isEmpty());
    QCOMPARE(got, message);
    if (v)
        QCOMPARE(*v, expected);
    // Guards the expected texts themselves: a leftover %1 would mean arg() was never applied.
    QVERIFY(!message.contains(QLatin1String("%1")));
}

// Times take a colon or a point between hours and minutes, three or four bare digits, a lone hour,
// and optional seconds.
void TestTyped::times_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QTime>("expected");
    QTest::newRow("hh:mm") << "04:20" << true << QTime(4, 20);
    QTest::newRow("h:mm") << "4:20" << true << QTime(4, 20);
    // Three bare digits split as H MM, so "420" is 4:20; five digits are refused below.
    QTest::newRow("three digits") << "420" << true << QTime(4, 20);
    QTest::newRow("four digits") << "0420" << true << QTime(4, 20);
    QTest::newRow("point") << "12.30" << true << QTime(12, 30);
    QTest::newRow("hour") << "9" << true << QTime(9, 0);
    QTest::newRow("seconds") << "07:05:09" << true << QTime(7, 5, 9);
    // As with dates, empty text is a success with an invalid QTime.
    QTest::newRow("empty is no time") << "" << true << QTime();
    QTest::newRow("no such hour") << "25:00" << false << QTime();
    QTest::newRow("no such minute") << "4:60" << false << QTime();
    // Minutes need two digits after the separator, so "4:2" is refused.
    QTest::newRow("one minute digit") << "4:2" << false << QTime();
    QTest::newRow("letters") << "mittags" << false << QTime();
    QTest::newRow("five digits") << "12345" << false << QTime();
}

void TestTyped::times() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QTime, expected);
    const std::optional<QTime> t = Typed::time(text);
    QCOMPARE(t.has_value(), ok);
    if (ok)
        QCOMPARE(*t, expected);
}

// QTEST_GUILESS_MAIN builds main() without a GUI application, and the moc include supplies the
// Q_OBJECT code for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTyped)
#include "test_typed.moc"
