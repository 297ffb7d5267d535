#pragma once
// Counting the days of an absence: calendar days, working days (Monday to Friday less
// the holidays that fall on them) and working Fridays. The cost per absence does not
// depend on its length: weekdays are counted in closed form on day numbers and the
// holidays by binary search in a sorted list.
#include <QDate>
#include <QList>
#include <vector>

namespace Absence {

// Holidays that reduce working days; only those on Monday to Friday matter.
class HolidayList {
public:
    HolidayList() = default;
    explicit HolidayList(const QList<QDate> &days);
    // Holidays on Monday to Friday within from..to (day numbers, inclusive), and how
    // many of them are Fridays.
    void count(qint64 fromJd, qint64 toJd, int *weekdays, int *fridays) const;
    int size() const { return int(m_weekday.size()); }

private:
    std::vector<qint64> m_weekday;       // sorted, unique
    std::vector<int> m_fridaysBefore{0}; // Fridays among the first i entries (size + 1)
};

struct DayCount {
    int tage = 0;     // calendar days
    int werktage = 0; // calendar days less Saturdays, Sundays and holidays on Monday to Friday
    int freitage = 0; // Fridays that are working days
    bool operator==(const DayCount &) const = default;
};

// Days of weekday k (0 = Monday ... 6 = Sunday) between two day numbers, inclusive.
int countWeekday(qint64 fromJd, qint64 toJd, int k);
// An empty count when a date is missing or the end lies before the start.
DayCount countDays(qint64 fromJd, qint64 toJd, const HolidayList &holidays);
DayCount countDays(const QDate &from, const QDate &to, const HolidayList &holidays);

} // namespace Absence
