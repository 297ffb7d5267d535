// Typed dates and numbers: every accepted form, the century rule per field kind, refusals.
#include "base/typed.h"

#include <QTest>

using Typed::DateKind;

class TestTyped : public QObject {
    Q_OBJECT
private slots:
    void dates_data();
    void dates();
    void numbers_data();
    void numbers();
};

void TestTyped::dates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("birth");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDate>("expected");
    const QDate today(2026, 11, 10);
    QTest::newRow("four-digit year") << "16.11.2026" << false << today << true << QDate(2026, 11, 16);
    QTest::newRow("two-digit year") << "16.11.26" << false << today << true << QDate(2026, 11, 16);
    QTest::newRow("one-digit day and month") << "1.1.26" << false << today << true << QDate(2026, 1, 1);
    QTest::newRow("eight digits") << "16112026" << false << today << true << QDate(2026, 11, 16);
    QTest::newRow("six digits") << "161126" << false << today << true << QDate(2026, 11, 16);
    QTest::newRow("blanks around") << "  16.11.2026 " << false << today << true << QDate(2026, 11, 16);
    QTest::newRow("stored form") << "2026-11-16" << false << today << true << QDate(2026, 11, 16);
    QTest::newRow("empty is no date") << "" << false << today << true << QDate();
    // The century of two-digit years.
    QTest::newRow("birth 45") << "1.1.45" << true << today << true << QDate(1945, 1, 1);
    QTest::newRow("other 45") << "1.1.45" << false << today << true << QDate(2045, 1, 1);
    QTest::newRow("birth this year") << "1.1.26" << true << today << true << QDate(2026, 1, 1);
    QTest::newRow("birth next year's digits") << "1.1.27" << true << today << true << QDate(1927, 1, 1);
    QTest::newRow("other 50 years back") << "1.1.76" << false << today << true << QDate(1976, 1, 1);
    QTest::newRow("other 49 years ahead") << "1.1.75" << false << today << true << QDate(2075, 1, 1);
    QTest::newRow("birth six digits") << "010145" << true << today << true << QDate(1945, 1, 1);
    QTest::newRow("other, another today")
        << "1.1.45" << false << QDate(1990, 6, 1) << true << QDate(1945, 1, 1);
    // Refused.
    QTest::newRow("no such day") << "31.02.2026" << false << today << false << QDate();
    QTest::newRow("no such month") << "01.13.2026" << false << today << false << QDate();
    QTest::newRow("three-digit year") << "1.1.202" << false << today << false << QDate();
    QTest::newRow("letters") << "heute" << false << today << false << QDate();
    QTest::newRow("seven digits") << "1611202" << false << today << false << QDate();
    QTest::newRow("day and month only") << "16.11." << false << today << false << QDate();
    QTest::newRow("year out of range") << "1.1.0026" << false << today << false << QDate();
}

void TestTyped::dates() {
    QFETCH(QString, text);
    QFETCH(bool, birth);
    QFETCH(QDate, today);
    QFETCH(bool, ok);
    QFETCH(QDate, expected);
    const std::optional<QDate> d = Typed::date(text, birth ? DateKind::Birth : DateKind::Other, today);
    QCOMPARE(d.has_value(), ok);
    if (ok)
        QCOMPARE(*d, expected);
}

void TestTyped::numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");
    QTest::newRow("comma") << "4,5" << true << 4.5;
    QTest::newRow("negative comma") << "-4,5" << true << -4.5;
    QTest::newRow("typographic minus") << QString::fromUtf8("\u22124,5") << true << -4.5;
    QTest::newRow("whole") << "12" << true << 12.0;
    QTest::newRow("thousands") << "1.234,5" << true << 1234.5;
    QTest::newRow("point as decimal") << "4.5" << true << 4.5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("letters") << "vier" << false << 0.0;
    QTest::newRow("two commas") << "4,5,6" << false << 0.0;
}

void TestTyped::numbers() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);
    const std::optional<double> v = Typed::number(text);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, expected);
}

QTEST_GUILESS_MAIN(TestTyped)
#include "test_typed.moc"
