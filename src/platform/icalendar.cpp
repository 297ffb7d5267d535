/*
 * Converts between the calendar's Event records and iCalendar text through libical. On reading,
 * parse() unfolds the lines and feeds libical's parser, firstEvent() picks the series VEVENT (the
 * one without RECURRENCE-ID), and eventOf() turns it into an Event in this workstation's wall
 * time, with a recurrence text of RRULE, EXDATE days and zone lines. On writing, toIcs() builds a
 * fresh VCALENDAR, while merge() reparses the server's text, renews the stamp and rewrites only
 * the fields that differ from what it reads back, in the item's own time form (UTC, TZID or
 * floating) kept by TimeForm and timeProperty(). addOverride() adds a VEVENT with a RECURRENCE-ID
 * for one occurrence and hands it to merge(). libical's global error number is cleared after
 * parsing and building.
 */
#include "platform/icalendar.h"

#include "base/localzone.h"
#include "platform/icaltime.h"
#include "platform/recurrence.h"

#include <QRegularExpression>
#include <QStringList>
#include <libical/ical.h>
#include <memory>

namespace ICalendar {

namespace {
// Deleter for Component; icalcomponent_free releases the component together with every component
// and property it holds.
struct ComponentFree {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// The components of an iCalendar text. libical's own string reader adds each 80-byte piece
// of a line to what it has with a strlen of all of it, quadratic in a line's length; here
// the lines are unfolded in one pass and handed to its parser one by one, which builds the
// same components.
Component parse(const QByteArray &ics) {
    // The parser keeps its state across lines; icalparser_add_line gives a component only once a
    // top-level one is complete and null for every other line.
    icalparser *parser = icalparser_new();
    icalcomponent *root = nullptr;
    // Collects each finished top-level component into root, so a text with one VCALENDAR yields
    // that VCALENDAR itself.
    const auto add = [&](QByteArray &line) {
        icalcomponent *c = icalparser_add_line(parser, line.data());
        if (!c)
            return;
        if (!root) {
            root = c;
            return;
        }
        // Several components at the top: one XROOT holds them, as libical does it.
        if (icalcomponent_isa(root) != ICAL_XROOT_COMPONENT) {
            icalcomponent *x = icalcomponent_new(ICAL_XROOT_COMPONENT);
            icalcomponent_add_component(x, root);
            root = x;
        }
        icalcomponent_add_component(root, c);
    };
    QByteArray line;
    bool have = false;
    const qsizetype n = ics.size();
    // i is the start of a physical line, e its '\n' or the end of the text; a last line without
    // '\n' sets e to n, and i = n + 1 then ends the loop.
    for (qsizetype i = 0; i < n;) {
        qsizetype e = ics.indexOf('\n', i);
        if (e < 0)
            e = n;
        qsizetype end = e;
        // Drops the '\r' of a CRLF ending so it never reaches the parser or joins a folded line.
        if (end > i && ics.at(end - 1) == '\r')
            --end;
        // A line beginning with a space or tab continues the previous one without that first
        // character: "SUMMARY:Lon\r\n g" becomes "SUMMARY:Long". have keeps a text that opens with
        // a space from being treated as a continuation of nothing.
        if (have && (ics.at(i) == ' ' || ics.at(i) == '\t')) {
            line.append(ics.constData() + i + 1, end - i - 1); // a folded line goes on
        } else {
            // The previous logical line is complete only when a non-folded line starts, so it is
            // handed over here and not at its own '\n'.
            if (have)
                add(line);
            line = ics.mid(i, end - i);
            have = true;
        }
        i = e + 1;
    }
    if (have)
        add(line);
    // The parser is freed before returning; the components taken out of it are owned by root
    // alone.
    icalparser_free(parser);
    return Component(root);
}

// A DATE value (is_date set) with no time and no zone, as all-day starts, ends and exception days
// are written.
icaltimetype dateOnly(const QDate &d) {
    icaltimetype t = icaltime_null_time();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    t.is_date = 1;
    return t;
}

// The wall time is read as this workstation's local time through LocalZone, turned into seconds
// since the epoch and written as a UTC value.
icaltimetype utc(const QDateTime &local) {
    return icaltime_from_timet_with_zone(LocalZone::dateTime(local.date(), local.time()).toSecsSinceEpoch(), 0,
                                         icaltimezone_get_utc_timezone());
}

// Wall time of this workstation for a time of the object.
QDateTime toLocal(const icaltimetype &t) {
    // DATE values become midnight of that day; UTC or zoned values go through seconds since the
    // epoch and are rebuilt from Qt's local date and time; floating values keep their wall time
    // via IcalTime.
    const QDate d(t.year, t.month, t.day);
    if (t.is_date)
        return QDateTime(d, QTime(0, 0));
    if (icaltime_is_utc(t) || t.zone) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(t, t.zone));
        return QDateTime(at.date(), at.time());
    }
    return IcalTime::wallTime(t);
}

// libical answers null for absent text; that becomes a null QString rather than a crash in
// fromUtf8.
QString text(const char *s) {
    return s ? QString::fromUtf8(s) : QString();
}

// The root may itself be a bare VEVENT; otherwise the first child VEVENT without RECURRENCE-ID is
// the series, and null means the text holds only changed occurrences or no event.
icalcomponent *firstEvent(icalcomponent *root) {
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT)
        return root;
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        // Changed occurrences of a series come as further VEVENTs with a RECURRENCE-ID.
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            return c;
    }
    return nullptr;
}
} // namespace

// Builds a new VCALENDAR with one VEVENT; timed starts and ends are written floating, so they keep
// their wall time on any machine.
QByteArray toIcs(const Event &e, const QDateTime &stamp) {
    Component cal(icalcomponent_new_vcalendar());
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//VelmoPersonal//Terminkalender//DE"));
    icalcomponent *ev = icalcomponent_new_vevent();
    icalcomponent_add_component(cal.get(), ev);
    icalcomponent_add_property(ev, icalproperty_new_uid(e.uid.toUtf8().constData()));
    icalcomponent_add_property(ev, icalproperty_new_dtstamp(utc(stamp)));
    if (e.lastModified.isValid())
        icalcomponent_add_property(ev, icalproperty_new_lastmodified(utc(e.lastModified)));
    if (e.allDay) {
        const QDate first = e.start.date();
        // An end at midnight is the end of the day before; anything else ends with its day.
        QDate after = e.end.isValid() ? e.end.date() : first;
        // For all-day items DTEND is the day after the last one. With a start on day 10: an end at
        // midnight of day 12 stays day 12 (last day 11); an end at 15:00 on day 12 becomes day 13;
        // no end, or a midnight end on day 10, becomes day 11.
        if (!e.end.isValid() || e.end.time() != QTime(0, 0) || after <= first)
            after = after.addDays(1);
        // An end date before the start would still be at or before first after one added day; this
        // makes it a one-day item.
        if (after <= first)
            after = first.addDays(1);
        icalcomponent_add_property(ev, icalproperty_new_dtstart(dateOnly(first)));
        icalcomponent_add_property(ev, icalproperty_new_dtend(dateOnly(after)));
    } else {
        icalcomponent_add_property(ev, icalproperty_new_dtstart(IcalTime::floating(e.start)));
        // A missing end, or one before the start, gives a zero-length appointment.
        const QDateTime end = e.end.isValid() && e.end >= e.start ? e.end : e.start;
        icalcomponent_add_property(ev, icalproperty_new_dtend(IcalTime::floating(end)));
    }
    icalcomponent_add_property(ev, icalproperty_new_summary(e.summary.toUtf8().constData()));
    // SUMMARY is written even when empty; DESCRIPTION only when it holds more than whitespace.
    if (!e.description.trimmed().isEmpty())
        icalcomponent_add_property(ev, icalproperty_new_description(e.description.toUtf8().constData()));
    const Recurrence::Parsed stored = Recurrence::split(e.recurrence);
    const QList<QDate> &exceptions = stored.exdates;
    if (!stored.rrule.isEmpty()) {
        const QString rrule = QStringLiteral("RRULE:") + stored.rrule;
        // A rule libical cannot read gives null; then neither RRULE nor EXDATEs are written, and
        // the error it leaves is cleared below.
        if (icalproperty *p = icalproperty_new_from_string(rrule.toUtf8().constData())) {
            icalcomponent_add_property(ev, p);
            for (const QDate &d : exceptions) {
                // The same value type as the start, as the standard asks.
                const icaltimetype t = e.allDay ? dateOnly(d) : IcalTime::floating(QDateTime(d, e.start.time()));
                icalcomponent_add_property(ev, icalproperty_new_exdate(t));
            }
        }
        icalerror_clear_errno();
    }
    if (e.alarm) {
        icalcomponent *alarm = icalcomponent_new_valarm();
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description("Erinnerung"));
        icaltriggertype trigger;
        trigger.time = icaltime_null_time();
        // A negative duration before the start: 15 minutes gives -900 seconds; negative minutes
        // count as 0, a reminder at the start.
        trigger.duration = icaldurationtype_from_int(-qMax(0, e.alarmMinutes) * 60);
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_component(ev, alarm);
    }
    // The _r variant returns a buffer owned by the caller, copied into bytes before libical's
    // allocator frees it.
    char *out = icalcomponent_as_ical_string_r(cal.get());
    const QByteArray bytes(out);
    icalmemory_free_buffer(out);
    return bytes;
}

namespace {
// The zone lines of a series' start (Recurrence::zoneLines); empty when floating.
QString zoneOfStart(icalcomponent *ev, const icaltimetype &start) {
    // All-day starts have no zone; UTC starts use the name "UTC" with no VTIMEZONE text.
    if (start.is_date)
        return {};
    if (icaltime_is_utc(start))
        return Recurrence::zoneLines({}, QStringLiteral("UTC"));
    icalproperty *p = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
    icalparameter *tz = p ? icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) : nullptr;
    if (!tz)
        return {};
    const QString tzid = text(icalparameter_get_tzid(tz));
    QByteArray vtimezone;
    // The VTIMEZONE is looked up in the VCALENDAR holding the event; when none matches, the TZID
    // is passed on with empty zone text.
    icalcomponent *root = icalcomponent_get_parent(ev);
    if (icaltimezone *z = root ? icalcomponent_get_timezone(root, icalparameter_get_tzid(tz)) : nullptr)
        if (icalcomponent *c = icaltimezone_get_component(z)) {
            char *out = icalcomponent_as_ical_string_r(c);
            vtimezone = out;
            icalmemory_free_buffer(out);
        }
    return Recurrence::zoneLines(vtimezone, tzid);
}

// The fields of one VEVENT; nothing without a start.
std::optional<Event> eventOf(icalcomponent *ev) {
    // An event with no DTSTART cannot be placed and is skipped by the callers.
    const icaltimetype start = icalcomponent_get_dtstart(ev);
    if (icaltime_is_null_time(start))
        return std::nullopt;
    Event e;
    e.uid = text(icalcomponent_get_uid(ev));
    e.allDay = start.is_date;
    e.start = toLocal(start);
    icaltimetype end = icalcomponent_get_dtend(ev);
    // Without DTEND an all-day item lasts one day and a timed one has no length; an end before the
    // start is pulled up to it.
    if (icaltime_is_null_time(end))
        e.end = e.allDay ? e.start.addDays(1) : e.start;
    else
        e.end = toLocal(end);
    if (e.end < e.start)
        e.end = e.start;
    e.summary = text(icalcomponent_get_summary(ev));
    e.description = text(icalcomponent_get_description(ev));
    // LAST-MODIFIED wins; DTSTAMP stands in when it is absent, so lastModified is invalid only
    // when both are missing.
    if (icalproperty *p = icalcomponent_get_first_property(ev, ICAL_LASTMODIFIED_PROPERTY))
        e.lastModified = toLocal(icalproperty_get_lastmodified(p));
    else if (icalproperty *s = icalcomponent_get_first_property(ev, ICAL_DTSTAMP_PROPERTY))
        e.lastModified = toLocal(icalproperty_get_dtstamp(s));

    // Only the first VALARM and its first TRIGGER are read; further alarms are kept in the text
    // but not shown.
    if (icalcomponent *alarm = icalcomponent_get_first_component(ev, ICAL_VALARM_COMPONENT)) {
        if (icalproperty *tp = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            const icaltriggertype trigger = icalproperty_get_trigger(tp);
            e.alarm = true;
            // The lead before the start; a reminder at or after the start rings at the start.
            qint64 before = 0;
            // An absolute trigger time gives the seconds from it to the start.
            if (!icaltime_is_null_time(trigger.time)) {
                before = toLocal(trigger.time).secsTo(e.start);
            } else {
                // A relative trigger is negated: -PT15M gives 900 seconds. With RELATED=END the
                // length is subtracted: for a 60-minute event, -PT10M gives 600 - 3600, clamped
                // below to 0.
                before = -qint64(icaldurationtype_as_int(trigger.duration));
                icalparameter *related = icalproperty_get_first_parameter(tp, ICAL_RELATED_PARAMETER);
                if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
                    before -= e.start.secsTo(e.end);
            }
            // Integer division drops part-minutes: 150 seconds become 2 minutes.
            e.alarmMinutes = int(qMax<qint64>(0, before / 60));
        }
    }

    if (icalproperty *rp = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_rrule(rp);
        // The copy is passed through const_cast because libical's function takes a non-const
        // pointer.
        char *s = icalrecurrencetype_as_string_r(const_cast<icalrecurrencetype *>(&rule));
        e.recurrence = QStringLiteral("RRULE:") + text(s);
        icalmemory_free_buffer(s);
        QStringList days;
        for (icalproperty *xp = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); xp;
             xp = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY)) {
            // Exception instants are kept only as local dates in yyyyMMdd form; two on one day
            // count once.
            const QString day = toLocal(icalproperty_get_exdate(xp)).date().toString(QStringLiteral("yyyyMMdd"));
            if (!days.contains(day))
                days << day;
        }
        if (!days.isEmpty())
            e.recurrence += QStringLiteral("\nEXDATE;VALUE=DATE:") + days.join(u',');
        // A series in UTC or a zone of its own recurs at the same hour there.
        const QString zone = zoneOfStart(ev, start);
        if (!zone.isEmpty())
            e.recurrence += u'\n' + zone;
    }
    // Failed lookups above may set libical's error number; it is cleared so it cannot leak into a
    // later call.
    icalerror_clear_errno();
    return e;
}

// The RECURRENCE-ID exactly as libical writes its value; this text identifies a changed occurrence
// in overrides() and merge().
QString recurrenceIdOf(icalcomponent *c) {
    icalproperty *p = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
    return p ? text(icalproperty_get_value_as_string(p)) : QString();
}

// Matches by that text, so an id must come from recurrenceIdOf or from the same property's value
// string.
icalcomponent *overrideEvent(icalcomponent *root, const QString &recurrenceId) {
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        if (recurrenceIdOf(c) == recurrenceId)
            return c;
    return nullptr;
}

// Removes and frees every property of that kind, taking the first one again each round so no
// iterator runs over freed ones.
void removeAll(icalcomponent *c, icalproperty_kind kind) {
    while (icalproperty *p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

// How the item writes its start: UTC, in a named zone, or floating.
struct TimeForm {
    bool utc = false;
    QByteArray tzid;
    const icaltimezone *zone = nullptr;
};

TimeForm formOf(icalcomponent *ev) {
    TimeForm f;
    const icaltimetype t = icalcomponent_get_dtstart(ev);
    f.utc = icaltime_is_utc(t);
    if (icalproperty *p = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY))
        if (icalparameter *tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
            f.tzid = icalparameter_get_tzid(tz);
            // The zone object comes from libical's parse of DTSTART and may be null when it found
            // no VTIMEZONE for the TZID.
            f.zone = t.zone;
        }
    return f;
}

// A DTSTART, DTEND, RECURRENCE-ID or EXDATE for a local time in the item's own form.
icalproperty *timeProperty(icalproperty_kind kind, const TimeForm &f, const QDateTime &local, bool allDay) {
    icaltimetype v;
    // A TZID is written only for timed values that are not UTC and only when the item's start had
    // one.
    const bool zoned = !allDay && !f.utc && !f.tzid.isEmpty();
    if (allDay) {
        v = dateOnly(local.date());
    } else if (f.utc) {
        // Local wall time of this workstation becomes a UTC instant, as in utc().
        v = utc(local);
    } else if (zoned && f.zone) {
        // The wall time in that zone, written with its TZID.
        v = icaltime_from_timet_with_zone(LocalZone::dateTime(local.date(), local.time()).toSecsSinceEpoch(), 0,
                                          const_cast<icaltimezone *>(f.zone));
        // The value holds that zone's wall time; clearing the zone pointer writes it plain, and
        // the TZID parameter added below names its zone.
        v.zone = nullptr;
    } else {
        // Also reached when a TZID has no zone object: the local wall time is then written as is,
        // and the TZID is still added when zoned.
        v = IcalTime::floating(local);
    }
    // Any kind other than DTSTART, DTEND or RECURRENCE-ID yields an EXDATE.
    icalproperty *p = kind == ICAL_DTSTART_PROPERTY          ? icalproperty_new_dtstart(v)
                      : kind == ICAL_DTEND_PROPERTY          ? icalproperty_new_dtend(v)
                      : kind == ICAL_RECURRENCEID_PROPERTY ? icalproperty_new_recurrenceid(v)
                                                             : icalproperty_new_exdate(v);
    if (zoned)
        icalproperty_add_parameter(p, icalparameter_new_tzid(f.tzid.constData()));
    return p;
}

// The start of the series' occurrence on a day of this workstation: in a zone of its own
// the hour here moves with daylight saving time.
QDateTime occurrenceOn(const Event &e, const QDate &day) {
    // With zone lines, the series is expanded over that local day with its exceptions emptied, so
    // an excluded day still finds its occurrence and the local hour that daylight saving time
    // gives it.
    if (!Recurrence::split(e.recurrence).zone.isEmpty()) {
        const QList<QDateTime> on = Recurrence::occurrences(Recurrence::withExdates(e.recurrence, {}), e.start,
                                                            QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)));
        if (!on.isEmpty())
            return on.first();
    }
    // Floating series, or a day without an occurrence, use the start's time of day on that day.
    return LocalZone::dateTime(day, e.start.time());
}

void setText(icalcomponent *ev, icalproperty_kind kind, const QString &value) {
    removeAll(ev, kind);
    // A blank value only removes the property, so an emptied summary or description leaves no
    // empty line.
    if (value.trimmed().isEmpty())
        return;
    icalproperty *p = icalproperty_new(kind);
    icalproperty_set_value(p, icalvalue_new_text(value.toUtf8().constData()));
    icalcomponent_add_property(ev, p);
}

QByteArray textOf(icalcomponent *root) {
    char *out = icalcomponent_as_ical_string_r(root);
    const QByteArray bytes(out);
    icalmemory_free_buffer(out);
    return bytes;
}
} // namespace

// Answers nothing for text libical cannot parse, for text without a series VEVENT, and for a
// series without a start.
std::optional<Event> fromIcs(const QByteArray &ics) {
    Component root = parse(ics);
    icalerror_clear_errno();
    if (!root)
        return std::nullopt;
    icalcomponent *ev = firstEvent(root.get());
    if (!ev)
        return std::nullopt;
    return eventOf(ev);
}

QList<Override> overrides(const QByteArray &ics) {
    QList<Override> out;
    Component root = parse(ics);
    icalerror_clear_errno();
    // A bare VEVENT root has no siblings, so there can be no changed occurrences.
    if (!root || icalcomponent_isa(root.get()) == ICAL_VEVENT_COMPONENT)
        return out;
    // The series is read once to fill what each changed occurrence leaves out; it may be absent,
    // and then nothing is filled.
    const std::optional<Event> master = [&]() -> std::optional<Event> {
        icalcomponent *m = firstEvent(root.get());
        return m ? eventOf(m) : std::nullopt;
    }();
    for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
        icalproperty *rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
        if (!rid)
            continue;
        std::optional<Event> e = eventOf(c);
        if (!e)
            continue;
        // An occurrence never carries a rule of its own, so any recurrence read from it is
        // dropped.
        e->recurrence.clear();
        // What an occurrence leaves out comes from its series.
        if (master && e->summary.isEmpty())
            e->summary = master->summary;
        if (master && e->uid.isEmpty())
            e->uid = master->uid;
        Override o;
        o.recurrenceId = recurrenceIdOf(c);
        // The occurrence's original place in local wall time, used to match it to the expanded
        // series.
        o.originalStart = toLocal(icalproperty_get_recurrenceid(rid));
        o.event = *e;
        out.append(o);
    }
    icalerror_clear_errno();
    return out;
}

// Rewrites the series (empty recurrenceId) or one changed occurrence. Text that is not a
// VCALENDAR, or has no such event or no start, yields a fresh toIcs() for the series and an empty
// result for an occurrence.
QByteArray merge(const QByteArray &ics, const Event &e, const QString &recurrenceId, const QDateTime &stamp) {
    Component root = parse(ics);
    icalerror_clear_errno();
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
        return recurrenceId.isEmpty() ? toIcs(e, stamp) : QByteArray();
    icalcomponent *ev = recurrenceId.isEmpty() ? firstEvent(root.get()) : overrideEvent(root.get(), recurrenceId);
    if (!ev)
        return recurrenceId.isEmpty() ? toIcs(e, stamp) : QByteArray();
    const std::optional<Event> old = eventOf(ev);
    if (!old)
        return recurrenceId.isEmpty() ? toIcs(e, stamp) : QByteArray();

    // DTSTAMP is renewed on every write, whatever else changed.
    removeAll(ev, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(ev, icalproperty_new_dtstamp(utc(stamp)));
    if (e.lastModified.isValid()) {
        removeAll(ev, ICAL_LASTMODIFIED_PROPERTY);
        icalcomponent_add_property(ev, icalproperty_new_lastmodified(utc(e.lastModified)));
    }
    // Captured before DTSTART is rewritten, so new times and shifted RECURRENCE-IDs keep the
    // server's form.
    const TimeForm seriesForm = formOf(ev);
    // A series that moves takes its changed occurrences and exception days along, so they
    // still name occurrences of it.
    const qint64 moved = recurrenceId.isEmpty() && !old->recurrence.isEmpty() && old->allDay == e.allDay
                             ? Recurrence::wallSecs(old->start, e.start)
                             : 0;
    if (moved != 0)
        for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
            icalproperty *rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
            if (!rid)
                continue;
            const icaltimetype was = icalproperty_get_recurrenceid(rid);
            const QDateTime to = Recurrence::wallAdd(toLocal(was), moved);
            icalcomponent_remove_property(c, rid);
            icalproperty_free(rid);
            // The shifted id keeps the old id's DATE or DATE-TIME type.
            icalcomponent_add_property(c, timeProperty(ICAL_RECURRENCEID_PROPERTY, seriesForm, to, was.is_date));
        }
    // Times are rewritten only on a change, so an untouched item keeps its DTSTART and DTEND text
    // as the server wrote it.
    if (old->start != e.start || old->end != e.end || old->allDay != e.allDay) {
        const TimeForm &form = seriesForm;
        QDateTime end = e.end.isValid() && e.end >= e.start ? e.end : e.start;
        if (e.allDay) {
            // An end at midnight is the end of the day before; anything else ends with its day.
            QDate after = end.date();
            // end is valid here. Start day 10, end at midnight of day 12 stays day 12; end at
            // 15:00 on day 12 becomes day 13; midnight of day 10 becomes day 11.
            if (end.time() != QTime(0, 0) || after <= e.start.date())
                after = after.addDays(1);
            end = QDateTime(after, QTime(0, 0));
        }
        // DURATION is removed so the new DTEND alone gives the end.
        removeAll(ev, ICAL_DURATION_PROPERTY);
        removeAll(ev, ICAL_DTSTART_PROPERTY);
        removeAll(ev, ICAL_DTEND_PROPERTY);
        icalcomponent_add_property(ev, timeProperty(ICAL_DTSTART_PROPERTY, form, e.start, e.allDay));
        icalcomponent_add_property(ev, timeProperty(ICAL_DTEND_PROPERTY, form, end, e.allDay));
    }
    if (old->summary != e.summary)
        setText(ev, ICAL_SUMMARY_PROPERTY, e.summary);
    if (old->description.trimmed() != e.description.trimmed())
        setText(ev, ICAL_DESCRIPTION_PROPERTY, e.description);
    // Switching off removes every VALARM; a new lead replaces the first alarm's trigger; switching
    // on with no alarm adds a display alarm.
    if (old->alarm != e.alarm || (e.alarm && old->alarmMinutes != e.alarmMinutes)) {
        icaltriggertype trigger;
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(-qMax(0, e.alarmMinutes) * 60);
        icalcomponent *alarm = icalcomponent_get_first_component(ev, ICAL_VALARM_COMPONENT);
        if (!e.alarm) {
            while (alarm) {
                icalcomponent_remove_component(ev, alarm);
                icalcomponent_free(alarm);
                alarm = icalcomponent_get_first_component(ev, ICAL_VALARM_COMPONENT);
            }
        } else if (alarm) {
            removeAll(alarm, ICAL_TRIGGER_PROPERTY);
            icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        } else {
            alarm = icalcomponent_new_valarm();
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icalcomponent_add_property(alarm, icalproperty_new_description("Erinnerung"));
            icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
            icalcomponent_add_component(ev, alarm);
        }
    }
    // Compares the rule and the exception days separately, so a mere reordering or rewording of
    // the stored text need not rewrite them.
    const bool ruleChanged = Recurrence::ruleKey(old->recurrence) != Recurrence::ruleKey(e.recurrence) ||
                             Recurrence::exceptionDays(old->recurrence) != Recurrence::exceptionDays(e.recurrence);
    // A moved series gets its EXDATEs rewritten too, at the new time of each excluded day.
    if (recurrenceId.isEmpty() && (ruleChanged || moved != 0)) {
        removeAll(ev, ICAL_RRULE_PROPERTY);
        removeAll(ev, ICAL_EXDATE_PROPERTY);
        const Recurrence::Parsed stored = Recurrence::split(e.recurrence);
        if (!stored.rrule.isEmpty()) {
            const QString rrule = QStringLiteral("RRULE:") + stored.rrule;
            if (icalproperty *p = icalproperty_new_from_string(rrule.toUtf8().constData())) {
                icalcomponent_add_property(ev, p);
                // The same value type and zone as the start, as the standard asks.
                const TimeForm form = formOf(ev);
                for (const QDate &d : stored.exdates)
                    icalcomponent_add_property(ev, timeProperty(ICAL_EXDATE_PROPERTY, form, occurrenceOn(e, d), e.allDay));
            }
            icalerror_clear_errno();
        }
    }
    icalerror_clear_errno();
    // The whole VCALENDAR is written, so changed occurrences, time zones and unknown properties
    // survive.
    return textOf(root.get());
}

// Needs a VCALENDAR whose series has an RRULE; otherwise the result is empty and recurrenceId is
// left unchanged.
QByteArray addOverride(const QByteArray &ics, const Event &e, const QDateTime &originalStart, const QDateTime &stamp,
                       QString *recurrenceId) {
    Component root = parse(ics);
    icalerror_clear_errno();
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT)
        return {};
    icalcomponent *master = firstEvent(root.get());
    if (!master || !icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY))
        return {};
    const TimeForm form = formOf(master);
    const bool allDay = icalcomponent_get_dtstart(master).is_date;
    // The occurrence is no longer left out: the new component stands for it.
    for (icalproperty *x = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); x;) {
        icalproperty *next = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY);
        if (toLocal(icalproperty_get_exdate(x)).date() == originalStart.date()) {
            icalcomponent_remove_property(master, x);
            icalproperty_free(x);
        }
        x = next;
    }
    icalcomponent *ov = icalcomponent_new_vevent();
    icalcomponent_add_property(ov, icalproperty_new_uid(icalcomponent_get_uid(master)));
    icalcomponent_add_property(ov, icalproperty_new_dtstamp(utc(stamp)));
    // The id is written in the series' own form and type, so it names the occurrence the same way
    // the series start does.
    icalproperty *rid = timeProperty(ICAL_RECURRENCEID_PROPERTY, form, originalStart, allDay);
    icalcomponent_add_property(ov, rid);
    // Where the occurrence was; merge() writes where and what it is now.
    icalcomponent_add_property(ov, timeProperty(ICAL_DTSTART_PROPERTY, form, originalStart, allDay));
    icalcomponent_add_component(root.get(), ov);
    // The id is libical's text of that property, the same form overrideEvent() compares against in
    // merge().
    const QString id = text(icalproperty_get_value_as_string(rid));
    if (recurrenceId)
        *recurrenceId = id;
    icalerror_clear_errno();
    // The component only marks where the occurrence was; merge() finds it by the id, reads it back
    // as the old state and writes the new times, text and alarm.
    return merge(textOf(root.get()), e, id, stamp);
}

} // namespace ICalendar
