#include "platform/icalendar.h"

#include "platform/icaltime.h"
#include "platform/recurrence.h"

#include <QRegularExpression>
#include <QStringList>
#include <libical/ical.h>
#include <memory>

namespace ICalendar {

namespace {
struct ComponentFree {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

icaltimetype dateOnly(const QDate &d) {
    icaltimetype t = icaltime_null_time();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    t.is_date = 1;
    return t;
}

icaltimetype utc(const QDateTime &local) {
    return icaltime_from_timet_with_zone(QDateTime(local.date(), local.time()).toSecsSinceEpoch(), 0,
                                         icaltimezone_get_utc_timezone());
}

// Wall time of this workstation for a time of the object.
QDateTime toLocal(const icaltimetype &t) {
    const QDate d(t.year, t.month, t.day);
    if (t.is_date)
        return QDateTime(d, QTime(0, 0));
    if (icaltime_is_utc(t) || t.zone) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(t, t.zone));
        return QDateTime(at.date(), at.time());
    }
    return IcalTime::wallTime(t);
}

QString text(const char *s) {
    return s ? QString::fromUtf8(s) : QString();
}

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
        if (!e.end.isValid() || e.end.time() != QTime(0, 0) || after <= first)
            after = after.addDays(1);
        if (after <= first)
            after = first.addDays(1);
        icalcomponent_add_property(ev, icalproperty_new_dtstart(dateOnly(first)));
        icalcomponent_add_property(ev, icalproperty_new_dtend(dateOnly(after)));
    } else {
        icalcomponent_add_property(ev, icalproperty_new_dtstart(IcalTime::floating(e.start)));
        const QDateTime end = e.end.isValid() && e.end >= e.start ? e.end : e.start;
        icalcomponent_add_property(ev, icalproperty_new_dtend(IcalTime::floating(end)));
    }
    icalcomponent_add_property(ev, icalproperty_new_summary(e.summary.toUtf8().constData()));
    if (!e.description.trimmed().isEmpty())
        icalcomponent_add_property(ev, icalproperty_new_description(e.description.toUtf8().constData()));
    const Recurrence::Parsed stored = Recurrence::split(e.recurrence);
    const QList<QDate> &exceptions = stored.exdates;
    if (!stored.rrule.isEmpty()) {
        const QString rrule = QStringLiteral("RRULE:") + stored.rrule;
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
        trigger.duration = icaldurationtype_from_int(-qMax(0, e.alarmMinutes) * 60);
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_component(ev, alarm);
    }
    char *out = icalcomponent_as_ical_string_r(cal.get());
    const QByteArray bytes(out);
    icalmemory_free_buffer(out);
    return bytes;
}

std::optional<Event> fromIcs(const QByteArray &ics) {
    Component root(icalparser_parse_string(ics.constData()));
    icalerror_clear_errno();
    if (!root)
        return std::nullopt;
    icalcomponent *ev = firstEvent(root.get());
    if (!ev)
        return std::nullopt;
    const icaltimetype start = icalcomponent_get_dtstart(ev);
    if (icaltime_is_null_time(start))
        return std::nullopt;
    Event e;
    e.uid = text(icalcomponent_get_uid(ev));
    e.allDay = start.is_date;
    e.start = toLocal(start);
    icaltimetype end = icalcomponent_get_dtend(ev);
    if (icaltime_is_null_time(end))
        e.end = e.allDay ? e.start.addDays(1) : e.start;
    else
        e.end = toLocal(end);
    if (e.end < e.start)
        e.end = e.start;
    e.summary = text(icalcomponent_get_summary(ev));
    e.description = text(icalcomponent_get_description(ev));
    if (icalproperty *p = icalcomponent_get_first_property(ev, ICAL_LASTMODIFIED_PROPERTY))
        e.lastModified = toLocal(icalproperty_get_lastmodified(p));
    else if (icalproperty *s = icalcomponent_get_first_property(ev, ICAL_DTSTAMP_PROPERTY))
        e.lastModified = toLocal(icalproperty_get_dtstamp(s));

    if (icalcomponent *alarm = icalcomponent_get_first_component(ev, ICAL_VALARM_COMPONENT)) {
        if (icalproperty *tp = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            const icaltriggertype trigger = icalproperty_get_trigger(tp);
            e.alarm = true;
            if (!icaltime_is_null_time(trigger.time))
                e.alarmMinutes = int(qMax<qint64>(0, toLocal(trigger.time).secsTo(e.start) / 60));
            else
                e.alarmMinutes = qMax(0, -icaldurationtype_as_int(trigger.duration) / 60);
        }
    }

    if (icalproperty *rp = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_rrule(rp);
        char *s = icalrecurrencetype_as_string_r(const_cast<icalrecurrencetype *>(&rule));
        e.recurrence = QStringLiteral("RRULE:") + text(s);
        icalmemory_free_buffer(s);
        QStringList days;
        for (icalproperty *xp = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); xp;
             xp = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY)) {
            const QString day = toLocal(icalproperty_get_exdate(xp)).date().toString(QStringLiteral("yyyyMMdd"));
            if (!days.contains(day))
                days << day;
        }
        if (!days.isEmpty())
            e.recurrence += QStringLiteral("\nEXDATE;VALUE=DATE:") + days.join(u',');
    }
    icalerror_clear_errno();
    return e;
}

} // namespace ICalendar
