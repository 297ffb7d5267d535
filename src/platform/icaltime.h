#pragma once
// Wall-clock times between Qt and libical, shared by the recurrence rules and the
// iCalendar objects. Included only by platform sources that link libical.
#include "base/localzone.h"

#include <QDateTime>
#include <libical/ical.h>

namespace IcalTime {
// Floating local time: the calendar keeps its entries in local wall time.
inline icaltimetype floating(const QDateTime &dt) {
    icaltimetype t = icaltime_null_time();
    t.year = dt.date().year();
    t.month = dt.date().month();
    t.day = dt.date().day();
    t.hour = dt.time().hour();
    t.minute = dt.time().minute();
    t.second = dt.time().second();
    t.is_date = 0;
    return t;
}
inline QDateTime wallTime(const icaltimetype &t) {
    return LocalZone::dateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}
} // namespace IcalTime
