#pragma once
// The machine's local zone named once for the C library, and local date-times built from a
// day and a wall-clock time.
#include <QDateTime>

namespace LocalZone {
// Sets TZ=":/etc/localtime" when TZ is not set: otherwise the C library checks the zone
// file on every conversion of a local time, one file system call for each date read from
// the database. Call it first thing in main().
void settle();

// A day and a wall-clock time as a local date-time that is always valid: a time in the hour
// the spring clock change skips becomes the first minute after the change (02:30 on that
// night gives 03:00); a time the autumn change repeats is one of its two instants, with
// the same wall-clock text. Invalid when the day is; no time is midnight, as in QDateTime.
QDateTime dateTime(const QDate &day, const QTime &time);
// The same for a date-time of any time zone kind: a local one that the clocks skip is moved as
// above, every other one is returned as it is.
QDateTime valid(const QDateTime &dt);
} // namespace LocalZone
