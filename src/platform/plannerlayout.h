#pragma once
// Layouts of the day-grid planners, items drawn as bars over their days: the multi-month
// planner (one row per month, one cell per day) and the timeline (one row per resource,
// e.g. an employee, one column per day of a period). Overlapping items of a row get
// separate lanes. Kept free of widgets so that they can be tested on their own.
#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace Planner {

struct Item {
    QVariant key;
    QDate start;
    QDate end; // inclusive
    QColor color; // caption bar
    QString caption;
    QString hint;
    QColor bodyColor; // body; invalid: the caption colour
    int row = 0;      // the resource row in a timeline
};

// The part of an item that lies in one month row.
struct Segment {
    int item = 0;     // index into the item list
    int row = 0;      // month row, or resource row in a timeline
    int firstDay = 0; // 0-based day of the month, or column in a timeline
    int lastDay = 0;
    int lane = 0;
    bool startsHere = false;
    bool endsHere = false;
};

// Sorts segments by row and first day and gives those that overlap in a row separate
// lanes (the lowest free lane).
void assignLanes(QList<Segment> &segments);
// Lanes a row needs (at least 1).
int laneCount(const QList<Segment> &segments, int row);

// German month names "Januar" ... "Dezember" (1-based).
QString monthName(int month);

class MultiMonthLayout {
public:
    MultiMonthLayout(int year = 2000, int firstMonth = 1, int months = 12);
    int year() const { return m_year; }
    int rows() const { return m_months; }
    QDate monthStart(int row) const;
    // The day in a row; invalid past the month's end.
    QDate dateAt(int row, int day) const;
    // The day in a row, kept within the month.
    QDate clampedDateAt(int row, int day) const;
    // Row and day of a date, when it is shown.
    std::optional<std::pair<int, int>> cellOf(const QDate &date) const;
    // The segments of the items, with lanes; items outside the shown months are left out.
    QList<Segment> segments(const QList<Item> &items) const;
    static int laneCount(const QList<Segment> &segments, int row) { return Planner::laneCount(segments, row); }

private:
    int m_year;
    int m_firstMonth;
    int m_months;
};

// A timeline: one row per resource, one column per day from `first` to `last` (inclusive).
class TimelineLayout {
public:
    TimelineLayout() = default;
    TimelineLayout(const QDate &first, const QDate &last, int rows);
    QDate first() const { return m_first; }
    QDate last() const { return m_last; }
    int days() const;
    int rows() const { return m_rows; }
    // The day of a column; invalid outside the period.
    QDate dateAt(int column) const;
    // The column of a day; -1 outside the period.
    int columnOf(const QDate &date) const;
    // The part of each item (on its row) inside the period, with lanes; items of rows
    // that are not shown and items outside the period are left out.
    QList<Segment> segments(const QList<Item> &items) const;

private:
    QDate m_first;
    QDate m_last;
    int m_rows = 0;
};

} // namespace Planner
