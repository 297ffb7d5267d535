/*
 * Tests the planner's two grid layouts and its caption colour rule. MultiMonthLayout puts one
 * month on each row and one day in each column, and TimelineLayout puts one item row on each grid
 * row over a date range. Both cut items into Segments. A Segment carries the item's index in the
 * input list, its row, its zero-based first and last day, whether the item starts or ends inside
 * that stretch, and a lane that stacks overlapping segments of one row.
 */
#include "base/colors.h"
#include "platform/plannerlayout.h"
#include "strictwarnings.h"

#include <QtTest>

using namespace Planner;

class TestPlannerLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void segmentsAndLanes();
    void cells();
    void timeline();
    void captionColour_data();
    void captionColour();
};

void TestPlannerLayout::segmentsAndLanes() {
    const MultiMonthLayout l(2024);
    const QList<Item> items{{1, QDate(2024, 1, 30), QDate(2024, 2, 2), Qt::red, "a", {}, {}, 0},
                            {2, QDate(2024, 2, 1), QDate(2024, 2, 1), Qt::blue, "b", {}, {}, 0},
                            {3, QDate(2024, 2, 3), QDate(2024, 2, 3), Qt::blue, "c", {}, {}, 0},
                            {4, QDate(2023, 12, 30), QDate(2024, 1, 1), Qt::blue, "d", {}, {}, 0},
                            {5, QDate(2025, 1, 1), QDate(2025, 1, 2), Qt::blue, "outside", {}, {}, 0}};
    // Item 5 lies in 2025 and yields nothing, and "a" splits at the month boundary. That gives
    // five segments ordered by row: d and a in January, then a, b and c in February.
    const QList<Segment> s = l.segments(items);
    QCOMPARE(s.size(), 5);
    // January: "d" clipped to the 1st, "a" from the 30th on.
    QCOMPARE(s.at(0).item, 3);
    QVERIFY(!s.at(0).startsHere && s.at(0).endsHere);
    // item indexes the input list, so 0 is "a". Days count from zero, so 30 and 31 January become
    // 29 and 30.
    QCOMPARE(s.at(1).item, 0);
    QCOMPARE(s.at(1).firstDay, 29);
    QCOMPARE(s.at(1).lastDay, 30);
    QVERIFY(s.at(1).startsHere && !s.at(1).endsHere);
    // February: "a" (1st-2nd) and "b" (1st) overlap; "c" (3rd) reuses the first lane.
    QCOMPARE(s.at(2).row, 1);
    QCOMPARE(s.at(2).lane, 0);
    // "b" sits on day 0, where "a" already holds lane 0, so it moves to lane 1.
    QCOMPARE(s.at(3).lane, 1);
    // "c" on day 2 starts after "a" ends on day 1, so lane 0 is free for it again.
    QCOMPARE(s.at(4).item, 2);
    QCOMPARE(s.at(4).lane, 0);
    QCOMPARE(MultiMonthLayout::laneCount(s, 1), 2);
    // Row 5 holds no segment yet still counts one lane, so an empty month keeps its height.
    QCOMPARE(MultiMonthLayout::laneCount(s, 5), 1);
}

void TestPlannerLayout::cells() {
    const MultiMonthLayout l(2024);
    // Row 1 is February. Column 28 is the 29th, which exists in the leap year 2024, while column
    // 29 has no date.
    QCOMPARE(l.dateAt(1, 28), QDate(2024, 2, 29));
    QVERIFY(!l.dateAt(1, 29).isValid());
    // The clamped form pulls column 30 back to the month's last day instead of returning an
    // invalid date.
    QCOMPARE(l.clampedDateAt(1, 30), QDate(2024, 2, 29));
    QCOMPARE(l.cellOf(QDate(2024, 12, 31)), std::make_optional(std::make_pair(11, 30)));
    QVERIFY(!l.cellOf(QDate(2025, 1, 1)));
    QCOMPARE(monthName(3), QStringLiteral("März"));
    // Built with 11 and 3, the layout's row 2 falls on 1 January 2025, so its months run past the
    // year's end.
    QCOMPARE(MultiMonthLayout(2024, 11, 3).monthStart(2), QDate(2025, 1, 1));
}

void TestPlannerLayout::timeline() {
    // Employees x days: 04.03. - 10.03.2024, two rows.
    const TimelineLayout l(QDate(2024, 3, 4), QDate(2024, 3, 10), 2);
    // Both ends count, so 4 to 10 March is 7 columns, and a date after the end maps to -1.
    QCOMPARE(l.days(), 7);
    QCOMPARE(l.columnOf(QDate(2024, 3, 10)), 6);
    QCOMPARE(l.columnOf(QDate(2024, 3, 11)), -1);
    QList<Item> items{{1, QDate(2024, 2, 28), QDate(2024, 3, 5), Qt::red, "a", {}, {}, 0},
                      {2, QDate(2024, 3, 5), QDate(2024, 3, 6), Qt::red, "b", {}, {}, 0},
                      {3, QDate(2024, 3, 5), QDate(2024, 3, 12), Qt::red, "c", {}, {}, 1},
                      {4, QDate(2024, 3, 6), QDate(2024, 3, 6), Qt::red, "d", {}, {}, 0},
                      {5, QDate(2024, 3, 1), QDate(2024, 3, 3), Qt::red, "before", {}, {}, 0},
                      {6, QDate(2024, 3, 5), QDate(2024, 3, 5), Qt::red, "no row", {}, {}, 2}};
    // The last field of each Item is its row. "before" ends ahead of the range and "no row" names
    // row 2 of a two-row layout, so only four segments remain.
    const QList<Segment> s = l.segments(items);
    QCOMPARE(s.size(), 4);
    // Row 0: "a" clipped to the first column; "b" overlaps it on the 5th, "d" overlaps "b".
    QCOMPARE(s.at(0).item, 0);
    QCOMPARE(s.at(0).firstDay, 0);
    QCOMPARE(s.at(0).lastDay, 1);
    QVERIFY(!s.at(0).startsHere && s.at(0).endsHere);
    QCOMPARE(s.at(1).item, 1);
    QCOMPARE(s.at(1).lane, 1);
    QCOMPARE(s.at(2).item, 3);
    // "d" on column 2 clashes with "b" in lane 1 but not with "a", which ended on column 1, so it
    // takes lane 0.
    QCOMPARE(s.at(2).lane, 0);
    QCOMPARE(laneCount(s, 0), 2);
    // Row 1: "c" runs past the period's end.
    QCOMPARE(s.at(3).row, 1);
    QCOMPARE(s.at(3).lastDay, 6);
    QVERIFY(s.at(3).startsHere && !s.at(3).endsHere);
}

// The macro needs only the class declaration above, so slots defined after it still run as part of
// the test.
QTEST_GUILESS_MAIN(TestPlannerLayout)
// Bar captions are black or white, whichever reads on the bar's colour.
void TestPlannerLayout::captionColour_data() {
    QTest::addColumn<QColor>("bar");
    QTest::addColumn<QColor>("text");
    QTest::newRow("dark blue") << QColor(0, 0, 255) << QColor(Qt::white);
    QTest::newRow("dark red") << QColor(128, 0, 0) << QColor(Qt::white);
    QTest::newRow("purple") << QColor(128, 0, 128) << QColor(Qt::white);
    QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("yellow") << QColor(255, 255, 0) << QColor(Qt::black);
    QTest::newRow("light green") << QColor(0, 192, 0) << QColor(Qt::black);
    QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
}

void TestPlannerLayout::captionColour() {
    QFETCH(QColor, bar);
    QFETCH(QColor, text);
    // textColorOn must pick white on the dark bars above and black on the light ones, e.g. white
    // on (0, 0, 255) but black on (0, 192, 0).
    QCOMPARE(textColorOn(bar), text);
}

#include "test_plannerlayout.moc"
