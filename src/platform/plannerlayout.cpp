/*
 * Maps dates to grid cells for two day-grid planners and cuts items into bars per row.
 * MultiMonthLayout counts rows as months from a clamped first month and cells as the 0-based day
 * of the month; TimelineLayout counts columns as days from its first date and takes each item's
 * row from the item. Both segments() build Segment records that point back into the caller's item
 * list by index, then pass them to assignLanes. assignLanes sorts them and stacks the overlapping
 * ones into lanes, and laneCount gives a row's height in lanes from that result.
 */
#include "platform/plannerlayout.h"

#include <algorithm>

namespace Planner {

// Any month outside 1..12 gives an empty string. The names are UTF-8 source text, so fromUtf8
// keeps the umlaut in "März".
QString monthName(int month) {
    static const char *names[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                  "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromUtf8(names[month - 1]);
}

// The first month is clamped into 1..12 and the count kept at 1 or more, so rows() is never zero.
MultiMonthLayout::MultiMonthLayout(int year, int firstMonth, int months)
    : m_year(year), m_firstMonth(std::clamp(firstMonth, 1, 12)), m_months(std::max(1, months)) {}

QDate MultiMonthLayout::monthStart(int row) const {
    // Rows run on past December into later years because addMonths rolls the year over: first
    // month 11 and row 3 give 1 February of the next year.
    return QDate(m_year, m_firstMonth, 1).addMonths(row);
}

QDate MultiMonthLayout::dateAt(int row, int day) const {
    if (row < 0 || row >= m_months || day < 0)
        return {};
    const QDate first = monthStart(row);
    // The day is 0-based, so in a February with 28 days, day 28 is already past the end.
    if (day >= first.daysInMonth())
        return {};
    return first.addDays(day);
}

QDate MultiMonthLayout::clampedDateAt(int row, int day) const {
    // Both parts are clamped: row -1 becomes row 0, and day 40 in an April row becomes day 29 (30
    // April).
    const QDate first = monthStart(std::clamp(row, 0, m_months - 1));
    return first.addDays(std::clamp(day, 0, first.daysInMonth() - 1));
}

std::optional<std::pair<int, int>> MultiMonthLayout::cellOf(const QDate &date) const {
    if (!date.isValid())
        return std::nullopt;
    const QDate first = monthStart(0);
    // The row is the month distance to the first shown month. With November 2024 shown first, 3
    // January 2025 gives (2025-2024)*12 + 1 - 11 = 2, and the day is 2.
    const int row = (date.year() - first.year()) * 12 + date.month() - first.month();
    if (row < 0 || row >= m_months)
        return std::nullopt;
    return std::make_pair(row, date.day() - 1);
}

QList<Segment> MultiMonthLayout::segments(const QList<Item> &items) const {
    QList<Segment> out;
    const QDate shownFirst = monthStart(0);
    // The last shown day is the first of the month after the last row, minus one day.
    const QDate shownLast = monthStart(m_months - 1).addMonths(1).addDays(-1);
    for (int i = 0; i < items.size(); ++i) {
        const Item &it = items.at(i);
        if (!it.start.isValid())
            continue;
        // An invalid end, or one before the start, turns the item into a one-day item on its
        // start.
        const QDate end = it.end.isValid() && it.end >= it.start ? it.end : it.start;
        if (end < shownFirst || it.start > shownLast)
            continue;
        const QDate from = std::max(it.start, shownFirst);
        const QDate to = std::min(end, shownLast);
        // Each month that the clipped span touches gets its own segment. An item from 28 January
        // to 3 March gives January days 27..30, all of February, and March days 0..2.
        for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(1)) {
            const QDate segFrom = std::max(from, m);
            const QDate segTo = std::min(to, m.addMonths(1).addDays(-1));
            Segment s;
            s.item = i;
            // cellOf has a value here because segFrom lies between shownFirst and shownLast.
            s.row = cellOf(segFrom)->first;
            s.firstDay = segFrom.day() - 1;
            s.lastDay = segTo.day() - 1;
            // These flags are true only on the segment that holds the item's real start or end. A
            // bar cut at a month edge or at the view's edge therefore has both flags false on that
            // side.
            s.startsHere = segFrom == it.start;
            s.endsHere = segTo == end;
            out.append(s);
        }
    }
    assignLanes(out);
    return out;
}

void assignLanes(QList<Segment> &segments) {
    // The stable sort keeps the caller's item order for segments with the same row and first day,
    // so lanes stay the same between refreshes.
    std::stable_sort(segments.begin(), segments.end(), [](const Segment &a, const Segment &b) {
        return a.row != b.row ? a.row < b.row : a.firstDay < b.firstDay;
    });
    QList<int> laneEnd; // last day used per lane in the current row
    int row = -1;
    for (Segment &s : segments) {
        if (s.row != row) {
            row = s.row;
            laneEnd.clear();
        }
        int lane = 0;
        // Each segment takes the lowest lane whose last used day lies before its first day. Take
        // days 0-3, 2-5 and 4-6 in one row: they get lanes 0, 1 and 0, and laneEnd becomes [3],
        // then [3,5], then [6,5].
        while (lane < laneEnd.size() && laneEnd.at(lane) >= s.firstDay)
            ++lane;
        if (lane == laneEnd.size())
            laneEnd.append(s.lastDay);
        else
            laneEnd[lane] = s.lastDay;
        s.lane = lane;
    }
}

int laneCount(const QList<Segment> &segments, int row) {
    // A row without segments still counts as one lane.
    int n = 1;
    for (const Segment &s : segments)
        if (s.row == row)
            n = std::max(n, s.lane + 1);
    return n;
}

TimelineLayout::TimelineLayout(const QDate &first, const QDate &last, int rows)
    : m_first(first), m_last(last.isValid() && last >= first ? last : first), m_rows(std::max(0, rows)) {}

int TimelineLayout::days() const {
    // Both ends count, so a period from a day to the same day has one column.
    return m_first.isValid() ? int(m_first.daysTo(m_last)) + 1 : 0;
}

QDate TimelineLayout::dateAt(int column) const {
    if (column < 0 || column >= days())
        return {};
    return m_first.addDays(column);
}

int TimelineLayout::columnOf(const QDate &date) const {
    if (!date.isValid() || !m_first.isValid() || date < m_first || date > m_last)
        return -1;
    return int(m_first.daysTo(date));
}

QList<Segment> TimelineLayout::segments(const QList<Item> &items) const {
    QList<Segment> out;
    if (!m_first.isValid())
        return out;
    // Each item gives one segment at most, on its own row, clipped to the period. Items on rows
    // outside 0..rows()-1 are dropped.
    for (int i = 0; i < items.size(); ++i) {
        const Item &it = items.at(i);
        if (!it.start.isValid() || it.row < 0 || it.row >= m_rows)
            continue;
        const QDate end = it.end.isValid() && it.end >= it.start ? it.end : it.start;
        if (end < m_first || it.start > m_last)
            continue;
        Segment s;
        s.item = i;
        s.row = it.row;
        s.firstDay = columnOf(std::max(it.start, m_first));
        s.lastDay = columnOf(std::min(end, m_last));
        // These are false when the item runs past the period on that side, so the bar can be drawn
        // open there.
        s.startsHere = it.start >= m_first;
        s.endsHere = end <= m_last;
        out.append(s);
    }
    assignLanes(out);
    return out;
}

} // namespace Planner
