#include "absence/daycount.h"

#include <algorithm>

namespace Absence {

namespace {
// Day number modulo 7: 0 = Monday ... 6 = Sunday (day number 0 was a Monday).
int weekdayIndex(qint64 jd) {
    return int(((jd % 7) + 7) % 7);
}

int countIn(const std::vector<qint64> &v, qint64 from, qint64 to) {
    const auto lo = std::lower_bound(v.begin(), v.end(), from);
    const auto hi = std::upper_bound(lo, v.end(), to);
    return int(hi - lo);
}

// Days d in [0, n) with d mod 7 == k, for n >= 0.
qint64 below(qint64 n, int k) {
    return (n - k + 6) / 7;
}
} // namespace

HolidayList::HolidayList(const QList<QDate> &days) {
    for (const QDate &d : days) {
        if (!d.isValid())
            continue;
        const qint64 jd = d.toJulianDay();
        const int k = weekdayIndex(jd);
        if (k <= 4)
            m_weekday.push_back(jd);
        if (k == 4)
            m_friday.push_back(jd);
    }
    for (auto *v : {&m_weekday, &m_friday}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
}

int HolidayList::weekdayHolidays(qint64 fromJd, qint64 toJd) const {
    return countIn(m_weekday, fromJd, toJd);
}

int HolidayList::fridayHolidays(qint64 fromJd, qint64 toJd) const {
    return countIn(m_friday, fromJd, toJd);
}

int countWeekday(qint64 fromJd, qint64 toJd, int k) {
    if (toJd < fromJd || fromJd < 0)
        return 0;
    return int(below(toJd + 1, k) - below(fromJd, k));
}

DayCount countDays(qint64 fromJd, qint64 toJd, const HolidayList &holidays) {
    DayCount c;
    if (toJd < fromJd || fromJd < 0)
        return c;
    c.tage = int(toJd - fromJd + 1);
    c.werktage = c.tage - countWeekday(fromJd, toJd, 5) - countWeekday(fromJd, toJd, 6) -
                 holidays.weekdayHolidays(fromJd, toJd);
    c.freitage = countWeekday(fromJd, toJd, 4) - holidays.fridayHolidays(fromJd, toJd);
    return c;
}

DayCount countDays(const QDate &from, const QDate &to, const HolidayList &holidays) {
    if (!from.isValid() || !to.isValid())
        return {};
    return countDays(from.toJulianDay(), to.toJulianDay(), holidays);
}

} // namespace Absence
