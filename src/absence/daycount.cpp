/*
 * Counts calendar days, working days and working Fridays of an inclusive period in Julian day
 * numbers. Weekdays are counted by arithmetic, not by walking the days. HolidayList keeps the
 * weekday holidays sorted and unique, with a running count of Fridays. count then needs two binary
 * searches and two lookups in that running count.
 */
#include "absence/daycount.h"

#include <algorithm>

namespace Absence {

namespace {
// Day number modulo 7: 0 = Monday ... 6 = Sunday (day number 0 was a Monday).
int weekdayIndex(qint64 jd) {
    return int(((jd % 7) + 7) % 7);
}

// Days d in [0, n) with d mod 7 == k, for n >= 0.
qint64 below(qint64 n, int k) {
    // For example, n = 10, k = 2 counts days 2 and 9: (10 - 2 + 6) / 7 = 2. With n = 1, k = 3 the
    // result is 4 / 7 = 0.
    return (n - k + 6) / 7;
}
} // namespace

HolidayList::HolidayList(const QList<QDate> &days) {
    for (const QDate &d : days)
        if (d.isValid() && weekdayIndex(d.toJulianDay()) <= 4)
            m_weekday.push_back(d.toJulianDay());
    std::sort(m_weekday.begin(), m_weekday.end());
    m_weekday.erase(std::unique(m_weekday.begin(), m_weekday.end()), m_weekday.end());
    // Entry i + 1 holds the Fridays among the first i + 1 holidays, so any range's Friday count is
    // a difference of two entries.
    m_fridaysBefore.assign(m_weekday.size() + 1, 0);
    for (size_t i = 0; i < m_weekday.size(); ++i)
        m_fridaysBefore[i + 1] = m_fridaysBefore[i] + (weekdayIndex(m_weekday[i]) == 4 ? 1 : 0);
}

void HolidayList::count(qint64 fromJd, qint64 toJd, int *weekdays, int *fridays) const {
    const auto lo = std::lower_bound(m_weekday.begin(), m_weekday.end(), fromJd);
    const auto hi = std::upper_bound(lo, m_weekday.end(), toJd);
    *weekdays = int(hi - lo);
    *fridays =
        m_fridaysBefore[size_t(hi - m_weekday.begin())] - m_fridaysBefore[size_t(lo - m_weekday.begin())];
}

int countWeekday(qint64 fromJd, qint64 toJd, int k) {
    // A negative start returns 0, because below assumes a non-negative n.
    if (toJd < fromJd || fromJd < 0)
        return 0;
    return int(below(toJd + 1, k) - below(fromJd, k));
}

DayCount countDays(qint64 fromJd, qint64 toJd, const HolidayList &holidays) {
    DayCount c;
    if (toJd < fromJd || fromJd < 0)
        return c;
    c.tage = int(toJd - fromJd + 1);
    int hol = 0;
    int friHol = 0;
    holidays.count(fromJd, toJd, &hol, &friHol);
    // For example, one week from Monday to Sunday with a Friday holiday gives tage 7, werktage 7 -
    // 1 - 1 - 1 = 4 and freitage 1 - 1 = 0.
    c.werktage = c.tage - countWeekday(fromJd, toJd, 5) - countWeekday(fromJd, toJd, 6) - hol;
    c.freitage = countWeekday(fromJd, toJd, 4) - friHol;
    return c;
}

DayCount countDays(const QDate &from, const QDate &to, const HolidayList &holidays) {
    if (!from.isValid() || !to.isValid())
        return {};
    return countDays(from.toJulianDay(), to.toJulianDay(), holidays);
}

} // namespace Absence
