#pragma once
// Layout of a multi-month planner: one row per month, one cell per day, items drawn as
// bars over their days. Overlapping items of a row get separate lanes. Used by the
// planner widgets; kept free of widgets so that it can be tested on its own.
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
    QColor color;
    QString caption;
    QString hint;
};

// The part of an item that lies in one month row.
struct Segment {
    int item = 0;     // index into the item list
    int row = 0;      // month row
    int firstDay = 0; // 0-based day of the month
    int lastDay = 0;
    int lane = 0;
    bool startsHere = false;
    bool endsHere = false;
};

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
    // Lanes a row needs (at least 1).
    static int laneCount(const QList<Segment> &segments, int row);

private:
    int m_year;
    int m_firstMonth;
    int m_months;
};

} // namespace Planner
