#pragma once
// One appointment as an iCalendar object (RFC 5545, one VEVENT in a VCALENDAR), written
// and read with libical: text escaping and line folding, all-day entries as date values,
// the reminder as a VALARM, recurrence as RRULE and EXDATE lines.
#include <QByteArray>
#include <QList>
#include <QDateTime>
#include <QString>
#include <optional>

namespace ICalendar {

struct Event {
    QString uid;
    // Local wall time. An all-day entry runs from midnight of its first day to midnight
    // after its last day.
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    QString summary;
    QString description;
    bool alarm = false;
    int alarmMinutes = 15; // before the start; 0 at the start
    // "RRULE:..." and "EXDATE;VALUE=DATE:..." lines; empty for a single appointment.
    QString recurrence;
    QDateTime lastModified; // local time; invalid when the object carries none
    bool operator==(const Event &) const = default;
};

// The object text. Times are written as local wall time without a zone (floating), as
// the calendar keeps them; `stamp` is the DTSTAMP.
QByteArray toIcs(const Event &event, const QDateTime &stamp);
// The first VEVENT that is not an exception of a series; nothing when the text holds
// none or cannot be read. Times with a zone or in UTC become local time.
std::optional<Event> fromIcs(const QByteArray &ics);

// A changed occurrence of a series: a further VEVENT of the item with a RECURRENCE-ID.
struct Override {
    QString recurrenceId;   // the property's value as the item writes it
    QDateTime originalStart; // local time of the occurrence it replaces
    Event event;             // where and what it is now (no recurrence)
};
QList<Override> overrides(const QByteArray &ics);

// The item's text with the fields of `event` written into the series (an empty
// recurrenceId) or into the changed occurrence it names. Only what differs from the text
// is rewritten, in the form the text used (date, UTC, its zone, floating); every other
// property, component, zone and occurrence stays as it was. An unreadable text gives a
// new object for the series; a missing occurrence gives an empty result.
// A series that moves takes the RECURRENCE-IDs of its changed occurrences and its
// exception days along.
QByteArray merge(const QByteArray &ics, const Event &event, const QString &recurrenceId, const QDateTime &stamp);
// The item's text with a further changed occurrence of its series: the occurrence that
// began at `originalStart` (local time) is now `event`. Its RECURRENCE-ID (in the form of
// the series' start) goes to `recurrenceId`. Empty when the text holds no series.
QByteArray addOverride(const QByteArray &ics, const Event &event, const QDateTime &originalStart, const QDateTime &stamp,
                       QString *recurrenceId);

} // namespace ICalendar
