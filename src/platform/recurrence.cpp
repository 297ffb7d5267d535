/*
 * Reads, writes and expands recurrence rules kept as text lines: an RRULE, date-only EXDATE lines
 * and, for series from other calendars, a TZID line or a VTIMEZONE block. Parsing and expansion
 * use libical. split() separates the rule, exception days and zone lines. occurrences() and
 * lastStart() parse the rule and reject any rule finer than once a minute. They then expand it
 * through walk(), which caps the rule's end at the asked range, skips whole periods before the
 * range with jumped(), and hands the work to one of three paths: a stepper for plain daily and
 * weekly rules that avoids libical, libical's iterator itself, or a day-by-day walk for hourly and
 * minutely rules with day filters. All steps of one expansion draw on one budget, so a rule that
 * yields nothing stops after a fixed number of steps. toText/fromText convert between Rule and
 * text, while shifted, withException and withExdates rewrite the stored text when a series moves
 * or loses a day.
 */
#include "platform/recurrence.h"

#include "base/localzone.h"

#include "platform/icaltime.h"

#include <QHash>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <numeric>
#include <optional>
#include <libical/ical.h>

namespace Recurrence {

namespace {
// Bound of one expansion in libical steps, never in time: what a series shows must not
// depend on how busy the machine is. A view asks for a few weeks, so a sound rule ends far
// below it; a sparse or impossible one stops here.
constexpr int kMaxCalls = 5000;

// The text's non-empty lines; split by hand, as this runs for every series on every
// refresh of a view (a regular expression compiled per call cost more than the expansion).
QStringList textLines(const QString &text) {
    // Both '\r' and '\n' end a line and empty pieces are dropped, so "A\r\nB" gives ["A", "B"].
    // The loop runs up to i == size so that the last line is flushed.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != u'\r' && text.at(i) != u'\n')
            continue;
        if (i > start)
            lines.append(text.mid(start, i - start));
        start = i + 1;
    }
    return lines;
}

// The series' own lines and its zone lines (a VTIMEZONE block, whose RRULE lines belong
// to the zone, or a TZID line), apart.
std::pair<QStringList, QString> zoneApart(const QString &text) {
    QStringList own, zone;
    // After BEGIN:VTIMEZONE, every line up to END:VTIMEZONE goes to the zone. This keeps the
    // zone's own RRULE lines from being read as the series' rule.
    bool block = false;
    for (const QString &raw : textLines(text)) {
        const QString line = raw.trimmed();
        if (!block && line.compare(QLatin1String("BEGIN:VTIMEZONE"), Qt::CaseInsensitive) == 0)
            block = true;
        if (block) {
            zone << line;
            if (line.compare(QLatin1String("END:VTIMEZONE"), Qt::CaseInsensitive) == 0)
                block = false;
        } else if (line.startsWith(QLatin1String("TZID:"), Qt::CaseInsensitive)) {
            // A TZID line replaces any zone gathered so far, and its prefix is stored in upper
            // case.
            zone = QStringList{QStringLiteral("TZID:") + line.mid(5)};
        } else {
            own << line;
        }
    }
    return {own, zone.join(QStringLiteral("\r\n"))};
}

// The text with other zone lines (none: floating).
QString withZone(const QString &text, const QString &zone) {
    // The series' lines are kept and any zone lines in the text are swapped for `zone`. Text
    // without lines of its own gets no zone either. The own lines join with '\n', while the zone
    // is split at CRLF, the separator zoneApart joins it with.
    QStringList own = zoneApart(text).first;
    if (!zone.isEmpty() && !own.isEmpty())
        own << zone.split(QStringLiteral("\r\n"));
    return own.join(u'\n');
}

int fromIcalDay(int icalDay) {
    // libical numbers Sunday as 1 up to Saturday as 7, and Qt numbers Monday as 1 up to Sunday as
    // 7. So 1 becomes 7 and 2 becomes 1.
    return icalDay == 1 ? 7 : icalDay - 1;
}
const char *dayCode(int qtDay) {
    static const char *codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    // Expects a Qt weekday from 1 to 7.
    return codes[(qtDay - 1) % 7];
}

std::optional<icalrecurrencetype> parseAny(const QString &rrule) {
    if (rrule.isEmpty())
        return std::nullopt;
    // libical's error state is cleared before and after parsing, so a failed parse leaves no error
    // behind for later calls.
    icalerror_clear_errno();
    const QByteArray bytes = rrule.toUtf8();
    icalrecurrencetype r = icalrecurrencetype_from_string(bytes.constData());
    icalerror_clear_errno();
    // Text that gives no frequency counts as no rule.
    if (r.freq == ICAL_NO_RECURRENCE)
        return std::nullopt;
    return r;
}

int listSize(const short *a, int max) {
    int n = 0;
    // libical ends each BY list with ICAL_RECURRENCE_ARRAY_MAX. `max` stops the count at a full
    // list, which has no end mark.
    while (n < max && a[n] != ICAL_RECURRENCE_ARRAY_MAX)
        ++n;
    return n;
}

// Finer than minutely: a new occurrence every second, or several in one minute.
bool tooFine(const icalrecurrencetype &r) {
    // A rule with several BYSECOND values repeats more than once a minute even when it is
    // minutely.
    return r.freq == ICAL_SECONDLY_RECURRENCE || listSize(r.by_second, ICAL_BY_SECOND_SIZE) > 1;
}

// The rules this program expands.
std::optional<icalrecurrencetype> parseRule(const QString &rrule) {
    std::optional<icalrecurrencetype> r = parseAny(rrule);
    if (r && tooFine(*r))
        return std::nullopt;
    return r;
}

// No BYSETPOS position can be met when it lies beyond the candidates of one period.
bool impossibleSetPos(const icalrecurrencetype &r) {
    const int n = listSize(r.by_set_pos, ICAL_BY_SETPOS_SIZE);
    if (n == 0)
        return false;
    // This is an upper bound on the candidates in one period of the rule; most days of the year or
    // month is enough. The comparisons below use libical's frequency order, finest first: hours
    // multiply only for daily and coarser rules, minutes only for hourly and coarser ones. So
    // FREQ=MONTHLY;BYSETPOS=40 has 31 candidates, and FREQ=DAILY;BYHOUR=9,17;BYSETPOS=3 has 2;
    // both are impossible.
    qint64 candidates = r.freq == ICAL_YEARLY_RECURRENCE    ? 366
                        : r.freq == ICAL_MONTHLY_RECURRENCE ? 31
                        : r.freq == ICAL_WEEKLY_RECURRENCE  ? 7
                                                            : 1;
    if (r.freq >= ICAL_DAILY_RECURRENCE)
        candidates *= qMax(1, listSize(r.by_hour, ICAL_BY_HOUR_SIZE));
    if (r.freq >= ICAL_HOURLY_RECURRENCE)
        candidates *= qMax(1, listSize(r.by_minute, ICAL_BY_MINUTE_SIZE));
    candidates *= qMax(1, listSize(r.by_second, ICAL_BY_SECOND_SIZE));
    for (int i = 0; i < n; ++i)
        if (qAbs(r.by_set_pos[i]) <= candidates)
            return false;
    return true;
}

bool hasByParts(const icalrecurrencetype &r) {
    return listSize(r.by_second, ICAL_BY_SECOND_SIZE) || listSize(r.by_minute, ICAL_BY_MINUTE_SIZE) ||
           listSize(r.by_hour, ICAL_BY_HOUR_SIZE) || listSize(r.by_day, ICAL_BY_DAY_SIZE) ||
           listSize(r.by_month_day, ICAL_BY_MONTHDAY_SIZE) || listSize(r.by_year_day, ICAL_BY_YEARDAY_SIZE) ||
           listSize(r.by_week_no, ICAL_BY_WEEKNO_SIZE) || listSize(r.by_month, ICAL_BY_MONTH_SIZE) ||
           listSize(r.by_set_pos, ICAL_BY_SETPOS_SIZE);
}

// Wall time as a zone-free value for arithmetic.
QDateTime plain(const QDateTime &dt) {
    // Zone-free wall time: adding seconds to it never crosses a daylight-saving change.
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

// A wall time back in the zone of the series' start; a local one the spring change skips
// is the first minute after it.
QDateTime inSpec(const QDateTime &wall, Qt::TimeSpec spec) {
    if (spec == Qt::LocalTime)
        return LocalZone::dateTime(wall.date(), wall.time());
    // Any spec other than local time just gets the same date and time back.
    return QDateTime(wall.date(), wall.time(), spec);
}

icaltimetype untilOf(const QDateTime &wallEnd) {
    // UNTIL is inclusive while the range end is exclusive, so the bound is one second before the
    // end.
    return IcalTime::floating(wallEnd.addSecs(-1));
}

// One budget is shared by every run() and plainSteps() call of a single walk. Each call adds its
// steps to the same total.
struct Budget {
    int calls = 0;
    bool spent() const { return calls >= kMaxCalls; }
};

// Runs libical over one rule (no COUNT) from dtstart; `visit` answers false to stop.
// False when the budget ran out.
template <typename F> bool run(const icalrecurrencetype &rule, const icaltimetype &dtstart, Budget &budget, F &&visit) {
    icalrecur_iterator *it = icalrecur_iterator_new(rule, dtstart);
    // Without an iterator there is nothing to walk, and this counts as complete.
    if (!it)
        return true;
    bool complete = true;
    for (;;) {
        // The budget is checked before each step, so libical is never asked for more than
        // kMaxCalls results.
        if (budget.spent()) {
            complete = false;
            break;
        }
        ++budget.calls;
        const icaltimetype next = icalrecur_iterator_next(it);
        // A null time means the rule has no more occurrences.
        if (icaltime_is_null_time(next) || !visit(next))
            break;
    }
    icalrecur_iterator_free(it);
    return complete;
}

// Daily and weekly rules without positions, walked without libical: the same steps it
// takes, one per occurrence against the same budget, but without the calendar it builds
// for every step (most series of a view are such rules). None for any other rule.
template <typename F>
std::optional<bool> plainSteps(const icalrecurrencetype &r, const QDateTime &first, Budget &budget, F &&visit) {
    const bool weekly = r.freq == ICAL_WEEKLY_RECURRENCE;
    const int days = listSize(r.by_day, ICAL_BY_DAY_SIZE);
    icalrecurrencetype others = r;
    // The copy drops BYDAY, so hasByParts tests only the other BY parts.
    others.by_day[0] = ICAL_RECURRENCE_ARRAY_MAX;
    // The following are all left to libical: frequencies other than daily and weekly, BYDAY on a
    // daily rule, a date-only UNTIL, an RSCALE, and any other BY part.
    if ((r.freq != ICAL_DAILY_RECURRENCE && !weekly) || (days && !weekly) || r.until.is_date ||
        (r.rscale && *r.rscale) || hasByParts(others))
        return std::nullopt;
    // Indexed by Qt weekday (1..7); entry 0 is never used.
    bool on[8] = {};
    for (int i = 0; i < days; ++i) {
        // A weekday with a position, such as 2MO, needs libical.
        if (icalrecurrencetype_day_position(r.by_day[i]) != 0)
            return std::nullopt;
        on[fromIcalDay(int(icalrecurrencetype_day_day_of_week(r.by_day[i])))] = true;
    }
    const qint64 n = qMax(1, int(r.interval));
    // UNTIL is read as zone-free wall time, the same form as `next` below, so the two compare
    // without zone lookups.
    const QDateTime until = icaltime_is_null_time(r.until)
                                ? QDateTime()
                                : QDateTime(QDate(r.until.year, r.until.month, r.until.day),
                                            QTime(r.until.hour, r.until.minute, r.until.second), Qt::UTC);
    // Weeks begin on the rule's first weekday; every n-th week from the start's week runs.
    const int weekStart = r.week_start == ICAL_NO_WEEKDAY ? 1 : fromIcalDay(int(r.week_start));
    // The start of d's week. With weeks starting on Monday, a Thursday goes back (4 - 1 + 7) % 7 =
    // 3 days.
    auto weekOf = [&](const QDate &d) { return d.addDays(-((d.dayOfWeek() - weekStart + 7) % 7)); };
    const QDate firstWeek = weekOf(first.date());
    QDate day = first.date();
    for (;;) {
        if (budget.spent())
            return false;
        ++budget.calls;
        if (days) {
            for (;;) {
                // If day's week is not an n-th week counted from the start's week, day jumps to
                // the first day of the next week that is. Otherwise day moves forward to the next
                // chosen weekday. With n = 2 and a day 3 weeks on, day jumps 1 week ahead.
                const qint64 weeks = firstWeek.daysTo(weekOf(day)) / 7;
                if (weeks % n != 0)
                    day = weekOf(day).addDays(7 * (n - weeks % n));
                else if (!on[day.dayOfWeek()])
                    day = day.addDays(1);
                else
                    break;
            }
        }
        // Every occurrence keeps the time of day of the first one.
        const QDateTime next(day, first.time(), Qt::UTC);
        // The walk ends complete on an invalid date, after UNTIL, or when visit stops it.
        if (!next.isValid() || (until.isValid() && next > until) || !visit(IcalTime::floating(next)))
            return true;
        // With weekdays it moves one day on and the loop above finds the next chosen one. Without
        // them it moves by the rule's step: 7·n days for weekly rules, n days for daily rules.
        day = day.addDays(days ? 1 : weekly ? 7 * n : n);
    }
}

// A start nearer to `from` with the same occurrences from there on: whole periods of the
// rule are skipped. Only for a rule without COUNT, or one whose every step is one
// occurrence (then `skipped` tells how many).
QDateTime jumped(const icalrecurrencetype &r, const QDateTime &start, const QDateTime &from, qint64 *skipped) {
    *skipped = 0;
    // No skip when `from` is invalid or does not lie after the start.
    if (!from.isValid() || from <= start)
        return start;
    const qint64 n = qMax(1, int(r.interval));
    const QDate s = start.date();
    const QDate f = from.date();
    // The number of whole steps of n·per units that fit in `units`, or 0 when `units` is not
    // positive.
    auto steps = [&](qint64 units, qint64 per) { return units > 0 ? units / (n * per) : 0; };
    QDateTime out = plain(start);
    qint64 k = 0;
    switch (r.freq) {
    case ICAL_MINUTELY_RECURRENCE:
        // One unit is held back so the new start stays before `from`. Take a daily rule with
        // interval 3, start 1 March and from 11 March: 10 - 1 = 9 days, 9 / 3 = 3 steps, so the
        // new start is 10 March and 3 steps are skipped.
        k = steps(wallSecs(start, from) / 60 - 1, 1);
        out = out.addSecs(k * n * 60);
        break;
    case ICAL_HOURLY_RECURRENCE:
        k = steps(wallSecs(start, from) / 3600 - 1, 1);
        out = out.addSecs(k * n * 3600);
        break;
    case ICAL_DAILY_RECURRENCE:
        k = steps(s.daysTo(f) - 1, 1);
        out = out.addDays(k * n);
        break;
    case ICAL_WEEKLY_RECURRENCE:
        k = steps(s.daysTo(f) - 7, 7);
        out = out.addDays(k * n * 7);
        break;
    case ICAL_MONTHLY_RECURRENCE:
    case ICAL_YEARLY_RECURRENCE: {
        // Whole years keep the day of the month (a 29 February stays put).
        if (s.month() == 2 && s.day() == 29)
            return start;
        // A monthly jump covers a whole number of years that is also a whole number of steps, so
        // the step's place in the year stays the same. With interval 5 that is lcm(5, 12) = 60
        // months.
        const qint64 months = r.freq == ICAL_YEARLY_RECURRENCE ? n * 12 : std::lcm<qint64>(n, 12);
        // Whole months between the two, less one. A monthly rule with interval 5 from January
        // 2020, with from in March 2031, gives 133 months, 2 periods of 60 months, a new start in
        // January 2030, and k = 120 / 5 = 24 skipped steps.
        const qint64 between = qint64(f.year() - s.year()) * 12 + (f.month() - s.month()) - 1;
        const qint64 periods = between > 0 ? between / months : 0;
        out = out.addMonths(int(periods * months));
        k = periods * months / (r.freq == ICAL_YEARLY_RECURRENCE ? months : n);
        break;
    }
    default:
        return start;
    }
    *skipped = k;
    return inSpec(out, start.timeSpec());
}

// Walks the occurrence starts (wall times) before `to`, from `from` on where that saves
// work; `visit` answers false to stop. False when the budget ran out first.
template <typename F>
bool walk(icalrecurrencetype rule, const QDateTime &start, const QDateTime &from, const QDateTime &to, F visit) {
    if (!start.isValid() || !to.isValid() || to <= start || impossibleSetPos(rule))
        return true;
    Budget budget;
    // COUNT is taken out of the rule and enforced in `each`. Once the start has been jumped
    // forward, libical would count its COUNT again from the new start.
    int count = rule.count;
    rule.count = 0;
    // Nothing after the range is needed: libical stops there, even inside one step.
    const icaltimetype end = untilOf(to);
    // The end becomes the earlier of the rule's own UNTIL and one second before `to`.
    if (icaltime_is_null_time(rule.until) || icaltime_compare(rule.until, end) > 0)
        rule.until = end;
    QDateTime first = start;
    // With a count every skipped step must be one occurrence: no day parts, and no day of
    // the month that some months lack.
    const bool countable = !hasByParts(rule) && !(rule.freq == ICAL_MONTHLY_RECURRENCE && start.date().day() > 28);
    // The start is jumped only when there is no count, or when each skipped step was exactly one
    // occurrence. Then the skipped steps come off the remaining count. If they use it up, no
    // occurrence is left in range.
    if (count <= 0 || countable) {
        qint64 skipped = 0;
        first = jumped(rule, start, from, &skipped);
        if (count > 0) {
            count -= int(qMin<qint64>(skipped, count));
            if (count == 0)
                return true;
        }
    }
    int seen = 0;
    auto each = [&](const icaltimetype &t) {
        // Stops at the remaining count. Occurrences before `from` also count here, because the
        // walk can start before `from`.
        if (count > 0 && seen >= count)
            return false;
        ++seen;
        return visit(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC));
    };
    const bool subDaily = rule.freq == ICAL_MINUTELY_RECURRENCE || rule.freq == ICAL_HOURLY_RECURRENCE;
    const bool dayFilters = listSize(rule.by_month, ICAL_BY_MONTH_SIZE) ||
                            listSize(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE) ||
                            listSize(rule.by_day, ICAL_BY_DAY_SIZE);
    bool positional = listSize(rule.by_year_day, ICAL_BY_YEARDAY_SIZE) || listSize(rule.by_week_no, ICAL_BY_WEEKNO_SIZE) ||
                      listSize(rule.by_set_pos, ICAL_BY_SETPOS_SIZE);
    for (int i = 0; i < listSize(rule.by_day, ICAL_BY_DAY_SIZE); ++i)
        positional = positional || icalrecurrencetype_day_position(rule.by_day[i]) != 0;
    // The plain stepper is tried first, and "none" from it means libical is needed.
    if (const std::optional<bool> done = plainSteps(rule, first, budget, each))
        return *done;
    // libical walks everything directly except an hourly or minutely rule with non-positional day
    // filters. libical could step through every hour or minute of days those filters reject, and
    // would spend the budget doing so.
    if (!subDaily || !dayFilters || positional)
        return run(rule, IcalTime::floating(first), budget, each);

    // A rule of hours or minutes is walked day by day, on the days its day parts allow:
    // a day part that is never met (30 February) costs one daily step per day of the range.
    icalrecurrencetype days = rule;
    // This rule keeps the original day filters but runs daily with no time parts, so it yields
    // each allowed day once.
    days.freq = ICAL_DAILY_RECURRENCE;
    days.interval = 1;
    days.by_hour[0] = days.by_minute[0] = days.by_second[0] = ICAL_RECURRENCE_ARRAY_MAX;
    // One step of the original rule, in seconds.
    const qint64 unit = qint64(qMax(1, int(rule.interval))) * (rule.freq == ICAL_HOURLY_RECURRENCE ? 3600 : 60);
    // Without a count, the walk starts on the day of `from`. With a count it starts on the day of
    // `first`, because every occurrence from there on has to be counted.
    const QDate firstDay = qMax(first.date(), from.isValid() && count <= 0 ? from.date() : first.date());
    bool stop = false;
    const bool complete = run(days, IcalTime::floating(QDateTime(firstDay, QTime(0, 0), Qt::UTC)), budget,
                              [&](const icaltimetype &d) {
        const QDateTime dayStart(QDate(d.year, d.month, d.day), QTime(0, 0), Qt::UTC);
        // The first step of the rule on that day, counted from its start.
        const qint64 behind = wallSecs(first, dayStart);
        // The rule's first step on or after this day's midnight. Take an hourly rule with interval
        // 5 starting 1 March 22:00: on 2 March, behind = 7200 and unit = 18000, which rounds up to
        // 18000 and gives 2 March 03:00.
        const QDateTime dayFirst = behind <= 0 ? plain(first) : plain(first).addSecs((behind + unit - 1) / unit * unit);
        // If that step already falls on a later day, this day has no occurrence and the day walk
        // goes on.
        if (dayFirst.date() != dayStart.date())
            return true;
        icalrecurrencetype one = rule;
        const icaltimetype dayEnd = untilOf(dayStart.addDays(1));
        // Each day's run is limited to its own day. The bound is only ever lowered, so the range
        // end set above still holds.
        if (icaltime_compare(one.until, dayEnd) > 0)
            one.until = dayEnd;
        const bool whole = run(one, IcalTime::floating(dayFirst), budget, [&](const icaltimetype &t) {
            if (!each(t)) {
                stop = true;
                return false;
            }
            return true;
        });
        // A stop from the caller's visit, or a day run that spent the budget, ends the day walk.
        return whole && !stop;
    });
    return complete && !budget.spent();
}

// The zone of a series from its stored lines; libical keeps it for the run (a view asks for
// the same few series on every refresh). Null for an unreadable zone.
icaltimezone *zoneOf(const QString &lines) {
    // A TZID line names its zone, which is looked up among libical's built-in zones. UTC is
    // handled on its own.
    if (lines.startsWith(QLatin1String("TZID:"))) {
        const QByteArray name = lines.mid(5).trimmed().toUtf8();
        if (name.compare("UTC", Qt::CaseInsensitive) == 0)
            return icaltimezone_get_utc_timezone();
        return icaltimezone_get_builtin_timezone(name.constData());
    }
    // VTIMEZONE blocks are parsed once per thread and kept by their text.
    thread_local QHash<QString, icaltimezone *> zones;
    if (icaltimezone *z = zones.value(lines))
        return z;
    // Once 32 zones are kept, every kept zone is freed and the cache starts over.
    if (zones.size() >= 32) {
        for (icaltimezone *z : std::as_const(zones))
            icaltimezone_free(z, 1);
        zones.clear();
    }
    icalcomponent *c = icalparser_parse_string(lines.toUtf8().constData());
    icalerror_clear_errno();
    if (!c)
        return nullptr;
    // Only a VTIMEZONE component can make a zone.
    if (icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT) {
        icalcomponent_free(c);
        return nullptr;
    }
    icaltimezone *z = icaltimezone_new();
    if (!icaltimezone_set_component(z, c)) {
        icaltimezone_free(z, 1);
        icalcomponent_free(c);
        return nullptr;
    }
    zones.insert(lines, z);
    return z;
}

// This workstation's time as wall time in the zone, and back.
QDateTime inZone(const QDateTime &local, icaltimezone *zone) {
    // Local wall time becomes an instant through LocalZone, then wall time in `zone`, returned as
    // a zone-free value with the UTC spec.
    const icaltimetype t = icaltime_from_timet_with_zone(LocalZone::dateTime(local.date(), local.time()).toSecsSinceEpoch(), 0, zone);
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC);
}
QDateTime fromZone(const QDateTime &wall, icaltimezone *zone, Qt::TimeSpec spec) {
    icaltimetype t = IcalTime::floating(wall);
    // The series' wall time becomes an instant in `zone`. That instant is then read as this
    // workstation's local date and time and given `spec`.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(t, zone));
    return inSpec(at, spec);
}
} // namespace

QString toText(const Rule &rule) {
    QStringList parts;
    // The parts come in a fixed order: FREQ and its BY parts, then INTERVAL, then COUNT or UNTIL.
    switch (rule.freq) {
    case Freq::None:
        return {};
    case Freq::Daily:
        parts << QStringLiteral("FREQ=DAILY");
        break;
    case Freq::Weekly: {
        parts << QStringLiteral("FREQ=WEEKLY");
        QStringList days;
        QList<int> sorted = rule.weekdays;
        // The weekdays are sorted, so the same set always gives the same text.
        std::sort(sorted.begin(), sorted.end());
        for (int d : sorted)
            days << QLatin1String(dayCode(d));
        if (!days.isEmpty())
            parts << QStringLiteral("BYDAY=") + days.join(u',');
        break;
    }
    case Freq::MonthlyByDay:
        parts << QStringLiteral("FREQ=MONTHLY") << QStringLiteral("BYMONTHDAY=%1").arg(rule.monthDay);
        break;
    case Freq::MonthlyByWeekday:
        parts << QStringLiteral("FREQ=MONTHLY")
              << QStringLiteral("BYDAY=%1%2").arg(rule.position).arg(QLatin1String(dayCode(rule.weekday)));
        break;
    case Freq::Yearly:
        parts << QStringLiteral("FREQ=YEARLY") << QStringLiteral("BYMONTH=%1").arg(rule.month)
              << QStringLiteral("BYMONTHDAY=%1").arg(rule.monthDay);
        break;
    }
    // Interval 1 is the default and is left out.
    if (rule.interval > 1)
        parts << QStringLiteral("INTERVAL=%1").arg(rule.interval);
    if (rule.end == End::Count)
        parts << QStringLiteral("COUNT=%1").arg(qMax(1, rule.count));
    else if (rule.end == End::Until && rule.until.isValid())
        parts << QStringLiteral("UNTIL=") + rule.until.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("T235959");
    QString text = QStringLiteral("RRULE:") + parts.join(u';');
    if (!rule.exceptions.isEmpty()) {
        QStringList days;
        for (const QDate &d : rule.exceptions)
            days << d.toString(QStringLiteral("yyyyMMdd"));
        // Exception days go on a second, date-only EXDATE line in the Rule's order.
        text += QStringLiteral("\nEXDATE;VALUE=DATE:") + days.join(u',');
    }
    return text;
}

std::optional<Rule> fromText(const QString &text) {
    const Parsed p = split(text);
    const std::optional<icalrecurrencetype> r = parseRule(p.rrule);
    if (!r)
        return std::nullopt;
    Rule rule;
    // Intervals below 1 are read as 1.
    rule.interval = qMax(1, int(r->interval));
    rule.exceptions = p.exdates;
    // When a rule has both COUNT and UNTIL, COUNT wins.
    if (r->count > 0) {
        rule.end = End::Count;
        rule.count = r->count;
    } else if (!icaltime_is_null_time(r->until)) {
        rule.end = End::Until;
        rule.until = QDate(r->until.year, r->until.month, r->until.day);
    }
    auto byDay = [&r](int i) { return r->by_day[i]; };
    switch (r->freq) {
    case ICAL_DAILY_RECURRENCE:
        rule.freq = Freq::Daily;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        rule.freq = Freq::Weekly;
        for (int i = 0; i < ICAL_BY_DAY_SIZE && byDay(i) != ICAL_RECURRENCE_ARRAY_MAX; ++i)
            rule.weekdays << fromIcalDay(icalrecurrencetype_day_day_of_week(byDay(i)));
        break;
    case ICAL_MONTHLY_RECURRENCE:
        // A monthly rule with BYDAY becomes a weekday rule built from its first entry only.
        if (byDay(0) != ICAL_RECURRENCE_ARRAY_MAX) {
            rule.freq = Freq::MonthlyByWeekday;
            rule.weekday = fromIcalDay(icalrecurrencetype_day_day_of_week(byDay(0)));
            rule.position = icalrecurrencetype_day_position(byDay(0));
            // Position 0, meaning every such weekday, is shown as the first one.
            if (rule.position == 0)
                rule.position = 1;
        } else {
            rule.freq = Freq::MonthlyByDay;
            // Without BYMONTHDAY, monthDay stays at the Rule's default; the same holds for month
            // in a yearly rule.
            if (r->by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX)
                rule.monthDay = r->by_month_day[0];
        }
        break;
    case ICAL_YEARLY_RECURRENCE:
        rule.freq = Freq::Yearly;
        if (r->by_month[0] != ICAL_RECURRENCE_ARRAY_MAX)
            rule.month = r->by_month[0];
        if (r->by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX)
            rule.monthDay = r->by_month_day[0];
        break;
    default:
        return std::nullopt; // hourly and finer: not offered, kept as text
    }
    return rule;
}

bool recurs(const QString &text) {
    // True only for rules this code expands, which excludes rules finer than once a minute.
    return parseRule(split(text).rrule).has_value();
}

QString refusal(const QString &text) {
    // The message is given only for a rule that parses but repeats too often. Text that does not
    // parse at all, or has no rule, gets an empty string.
    const std::optional<icalrecurrencetype> r = parseAny(split(text).rrule);
    if (r && tooFine(*r))
        return QStringLiteral("Die Wiederholungsregel \"%1\" wiederholt öfter als einmal pro Minute und wird nicht "
                              "übernommen.")
            .arg(split(text).rrule);
    return {};
}

qint64 wallSecs(const QDateTime &a, const QDateTime &b) {
    // The difference between two wall clocks, ignoring zones and daylight saving: 1 March 23:00 to
    // 2 March 01:00 is 86400 - 79200 = 7200 seconds.
    return a.date().daysTo(b.date()) * 86400 + a.time().secsTo(b.time());
}

QDateTime wallAdd(const QDateTime &a, qint64 secs) {
    // The addition is done on zone-free wall time, then given back a's spec, so adding a day keeps
    // the clock time across a daylight-saving change.
    const QDateTime w = plain(a).addSecs(secs);
    return inSpec(w, a.timeSpec());
}

QList<QDateTime> occurrences(const QString &text, const QDateTime &start, const QDateTime &from,
                             const QDateTime &to) {
    QList<QDateTime> out;
    const Parsed p = split(text);
    const std::optional<icalrecurrencetype> r = parseRule(p.rrule);
    if (!r) {
        // Text without an expandable rule is a single item; its start counts if it lies in [from,
        // to).
        if (start >= from && start < to)
            out.append(start);
        return out;
    }
    // A zone is used only if libical can read it. Otherwise the series is walked as floating wall
    // time below.
    if (!p.zone.isEmpty())
        if (icaltimezone *zone = zoneOf(p.zone)) {
            // Walked in the series' zone, a little wider than asked (the two zones' days
            // need not agree), and kept where this workstation's wall time falls in range.
            const QDateTime wallFrom = plain(from), wallTo = plain(to);
            walk(*r, inZone(start, zone), inZone(from, zone).addDays(-1), inZone(to, zone).addDays(1),
                 [&](const QDateTime &occ) {
                     // The UTC spec gives this workstation's wall time as a zone-free value, so it
                     // compares with wallFrom and wallTo.
                     const QDateTime here = fromZone(occ, zone, Qt::UTC);
                     if (here >= wallFrom && here < wallTo && !p.exdates.contains(here.date()))
                         out.append(inSpec(here, start.timeSpec()));
                     // Stops once an occurrence lands past the asked range in local time.
                     return here < wallTo;
                 });
            return out;
        }
    // Compared as wall times: no zone lookup per occurrence.
    const QDateTime wallFrom = plain(from);
    walk(*r, plain(start), wallFrom, plain(to), [&](const QDateTime &occ) {
        const QDateTime w(occ.date(), occ.time(), Qt::UTC);
        // The walk may start before `from` after a jump or a count, so earlier occurrences are
        // dropped here, along with the exception days.
        if (w >= wallFrom && !p.exdates.contains(occ.date()))
            out.append(inSpec(occ, start.timeSpec()));
        // It never stops on its own; the UNTIL that walk sets at `to` ends it.
        return true;
    });
    return out;
}

QDateTime lastStart(const QString &text, const QDateTime &start) {
    const Parsed p = split(text);
    const std::optional<icalrecurrencetype> r = parseRule(p.rrule);
    if (!r)
        return start;
    // A rule with neither COUNT nor UNTIL has no last start, so the result is invalid.
    if (r->count <= 0 && icaltime_is_null_time(r->until))
        return {};
    if (!p.zone.isEmpty())
        if (icaltimezone *zone = zoneOf(p.zone)) {
            // The rule is evaluated without its zone, in the zone's wall time, and the result is
            // converted back to the start's spec.
            const QString floating = withZone(text, QString());
            const QDateTime last = lastStart(floating, inZone(start, zone));
            return last.isValid() ? fromZone(last, zone, start.timeSpec()) : last;
        }
    // Far enough for any series a person enters; libical stops there in any case.
    const int years = r->freq >= ICAL_MONTHLY_RECURRENCE ? 200 : r->freq == ICAL_WEEKLY_RECURRENCE ? 40 : 8;
    QDateTime horizon = plain(start).addYears(years);
    if (!icaltime_is_null_time(r->until)) {
        const QDate day(r->until.year, r->until.month, r->until.day);
        // A date-only UNTIL ends at the last second of that day. The extra second is there because
        // walk's end is exclusive.
        horizon = QDateTime(day, r->until.is_date ? QTime(23, 59, 59) : QTime(r->until.hour, r->until.minute, r->until.second),
                            Qt::UTC)
                      .addSecs(1);
    }
    QDateTime last;
    // No `from`, so no periods are jumped; each occurrence overwrites `last`.
    const bool complete = walk(*r, plain(start), QDateTime(), horizon, [&](const QDateTime &occ) {
        last = occ;
        return true;
    });
    if (!complete) {
        // Not found in time: the end of the rule, or none.
        if (!icaltime_is_null_time(r->until))
            return inSpec(horizon.addSecs(-1), start.timeSpec());
        return {};
    }
    // A rule that yields nothing leaves the start as the only start.
    if (!last.isValid())
        return start;
    return inSpec(last, start.timeSpec());
}

namespace {
// The text's lines, with the EXDATE days replaced (none: the line goes).
QString replaceExdates(const QString &text, const QList<QDate> &days) {
    // The first EXDATE line takes the whole list and later EXDATE lines are dropped. Without an
    // EXDATE line the list goes at the end, and an empty list removes them all. Every line is
    // trimmed and the lines join with '\n'.
    QStringList out;
    bool done = false;
    const QStringList lines = textLines(text);
    QStringList codes;
    for (const QDate &d : days)
        codes << d.toString(QStringLiteral("yyyyMMdd"));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const QString name = line.section(u':', 0, 0).section(u';', 0, 0).toUpper();
        if (name == QLatin1String("EXDATE")) {
            if (!done && !codes.isEmpty())
                out << QStringLiteral("EXDATE;VALUE=DATE:") + codes.join(u',');
            done = true;
            continue;
        }
        out << line;
    }
    if (!done && !codes.isEmpty())
        out << QStringLiteral("EXDATE;VALUE=DATE:") + codes.join(u',');
    return out.join(u'\n');
}
} // namespace

QString withException(const QString &text, const QDate &day) {
    QList<QDate> days = split(text).exdates;
    // A day already excepted is not added twice, and the list is kept sorted.
    if (!days.contains(day))
        days.append(day);
    std::sort(days.begin(), days.end());
    return replaceExdates(text, days);
}

QString shifted(const QString &text, const QDateTime &from, const QDateTime &to) {
    const Parsed p = split(text);
    const qint64 secs = wallSecs(from, to);
    // A series with no rule, or a move of zero, keeps its text.
    if (p.rrule.isEmpty() || secs == 0)
        return text;
    // Days the start's date moves: weekdays and days of the month follow them.
    const qint64 days = from.date().daysTo(to.date());
    static const QStringList codes = {QStringLiteral("MO"), QStringLiteral("TU"), QStringLiteral("WE"),
                                      QStringLiteral("TH"), QStringLiteral("FR"), QStringLiteral("SA"),
                                      QStringLiteral("SU")};
    QStringList parts = p.rrule.split(u';', Qt::SkipEmptyParts);
    for (QString &part : parts) {
        const QString key = part.section(u'=', 0, 0).toUpper();
        const QString value = part.section(u'=', 1);
        // Day codes rotate by the days moved and keep any position in front. 2MO moved 3 days
        // becomes 2TH; MO moved -1 day gives ((0 - 1) % 7 + 7) % 7 = 6, which is SU. Whole weeks
        // leave BYDAY as it is.
        if (key == QLatin1String("BYDAY") && days % 7 != 0) {
            QStringList out;
            for (const QString &v : value.split(u',', Qt::SkipEmptyParts)) {
                const QString code = v.right(2).toUpper();
                const int at = int(codes.indexOf(code));
                if (at < 0) {
                    out << v;
                    continue;
                }
                out << v.left(v.size() - 2) + codes.at(int(((at + days) % 7 + 7) % 7));
            }
            part = key + u'=' + out.join(u',');
        } else if (key == QLatin1String("BYMONTHDAY") && days != 0) {
            QStringList out;
            bool ok = true;
            for (const QString &v : value.split(u',', Qt::SkipEmptyParts)) {
                const int d = v.toInt() + int(days);
                // The days move only if every value is positive and stays within 1..31; otherwise
                // the whole part is kept. BYMONTHDAY=15 moved 20 days would be 35, so it stays 15.
                ok = ok && v.toInt() > 0 && d >= 1 && d <= 31;
                out << QString::number(d);
            }
            if (ok)
                part = key + u'=' + out.join(u',');
        } else if (key == QLatin1String("UNTIL")) {
            // A date-only UNTIL moves by whole days, and a date-time UNTIL by the full wall-clock
            // shift. A trailing Z is kept.
            const bool utc = value.endsWith(u'Z', Qt::CaseInsensitive);
            const QString bare = utc ? value.chopped(1) : value;
            if (bare.size() == 8) {
                const QDate d = QDate::fromString(bare, QStringLiteral("yyyyMMdd"));
                if (d.isValid())
                    part = key + u'=' + d.addDays(days).toString(QStringLiteral("yyyyMMdd")) + (utc ? QStringLiteral("Z") : QString());
            } else {
                QDateTime dt = QDateTime::fromString(bare, QStringLiteral("yyyyMMdd'T'HHmmss"));
                if (dt.isValid()) {
                    dt = QDateTime(dt.date(), dt.time(), Qt::UTC).addSecs(secs);
                    part = key + u'=' + dt.toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + (utc ? QStringLiteral("Z") : QString());
                }
            }
        }
    }
    bool ruleDone = false;
    const QStringList lines = textLines(text);
    QStringList kept;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const QString name = line.section(u':', 0, 0).section(u';', 0, 0).toUpper();
        // Only the first RRULE line is rewritten, and any parameters before its colon are kept.
        if (name == QLatin1String("RRULE") && !ruleDone) {
            kept << line.section(u':', 0, 0) + u':' + parts.join(u';');
            ruleDone = true;
        } else {
            kept << line;
        }
    }
    QList<QDate> exdates;
    // Exception days move by the same number of days as the start.
    for (const QDate &d : p.exdates)
        exdates << d.addDays(days);
    return replaceExdates(kept.join(u'\n'), exdates);
}

QString describe(const Rule &rule) {
    static const char *days[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    QString s;
    switch (rule.freq) {
    case Freq::None:
        return QStringLiteral("keine Wiederholung");
    case Freq::Daily:
        s = rule.interval > 1 ? QStringLiteral("alle %1 Tage").arg(rule.interval) : QStringLiteral("täglich");
        break;
    case Freq::Weekly: {
        QStringList names;
        for (int d : rule.weekdays)
            names << QLatin1String(days[(d - 1) % 7]);
        s = (rule.interval > 1 ? QStringLiteral("alle %1 Wochen").arg(rule.interval) : QStringLiteral("wöchentlich")) +
            (names.isEmpty() ? QString() : QStringLiteral(" am ") + names.join(QStringLiteral(", ")));
        break;
    }
    case Freq::MonthlyByDay:
        s = QStringLiteral("monatlich am %1.").arg(rule.monthDay);
        break;
    case Freq::MonthlyByWeekday:
        // Any negative position reads as the last one, whatever its value.
        s = QStringLiteral("monatlich am %1 %2")
                .arg(rule.position < 0 ? QStringLiteral("letzten") : QStringLiteral("%1.").arg(rule.position))
                .arg(QLatin1String(days[(rule.weekday - 1) % 7]));
        break;
    case Freq::Yearly:
        s = QStringLiteral("jährlich am %1.%2.").arg(rule.monthDay).arg(rule.month);
        break;
    }
    if (rule.end == End::Count)
        s += QStringLiteral(", %1 mal").arg(rule.count);
    else if (rule.end == End::Until)
        s += QStringLiteral(", bis ") + rule.until.toString(QStringLiteral("dd.MM.yyyy"));
    return s;
}

Parsed split(const QString &text) {
    Parsed p;
    // Zone lines are split off only when a TZID or VTIMEZONE line is present.
    QStringList lines = textLines(text);
    // Only a series from another calendar carries a zone; the walk of the rest stays cheap.
    for (const QString &l : std::as_const(lines))
        if (l.startsWith(QLatin1String("TZID:"), Qt::CaseInsensitive) ||
            l.startsWith(QLatin1String("BEGIN:VTIMEZONE"), Qt::CaseInsensitive)) {
            auto [own, zone] = zoneApart(text);
            lines = own;
            p.zone = zone;
            break;
        }
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Lines without a colon are ignored. The name is upper-cased with its parameters cut off
        // after ';'.
        const int colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = line.left(colon).section(u';', 0, 0).toUpper();
        const QString value = line.mid(colon + 1);
        if (name == QLatin1String("RRULE")) {
            // If several RRULE lines are present, the last one wins.
            p.rrule = value;
        } else if (name == QLatin1String("EXDATE")) {
            for (const QString &v : value.split(u',', Qt::SkipEmptyParts)) {
                // Each EXDATE value is cut to its first 8 characters, so a date-time counts as its
                // date; values that do not read as a date are dropped.
                const QDate d = QDate::fromString(v.trimmed().left(8), QStringLiteral("yyyyMMdd"));
                if (d.isValid())
                    p.exdates.append(d);
            }
        }
    }
    return p;
}

QString zoneLines(const QByteArray &vtimezone, const QString &tzid) {
    if (tzid.compare(QLatin1String("UTC"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("TZID:UTC");
    // An empty id, or the system's own zone, gives no zone lines, and the series is kept as local
    // wall time.
    if (tzid.isEmpty() || tzid.toUtf8() == QTimeZone::systemTimeZoneId())
        return {};
    // Unfolded, one property a line, as the stored text keeps its lines.
    QString block = QString::fromUtf8(vtimezone);
    // Folded continuation lines (a line break followed by a space) are joined back together.
    block.replace(QLatin1String("\r\n "), QString()).replace(QLatin1String("\n "), QString());
    QStringList lines;
    for (const QString &l : textLines(block))
        lines << l.trimmed();
    // Without a block, the zone is kept as a TZID line naming it.
    const QString zone = lines.isEmpty() ? QStringLiteral("TZID:") + tzid : lines.join(QStringLiteral("\r\n"));
    // The zone is kept only if zoneOf can read it; reading it also puts a block into the cache.
    return zoneOf(zone) ? zone : QString();
}

QString keepZone(const QString &from, const QString &text) {
    if (text.isEmpty())
        return text;
    // The text takes over `from`'s zone lines; empty text stays empty.
    return withZone(text, split(from).zone);
}

QString withExdates(const QString &text, const QList<QDate> &days) {
    return replaceExdates(text, days);
}

QString ruleKey(const QString &text) {
    const Parsed p = split(text);
    if (p.rrule.isEmpty())
        return text;
    // The key is upper-case, trimmed and sorted, so "interval=2;freq=weekly" and
    // "FREQ=WEEKLY;INTERVAL=2" match. EXDATE lines are not part of it.
    QStringList parts = p.rrule.toUpper().split(u';', Qt::SkipEmptyParts);
    for (QString &part : parts)
        part = part.trimmed();
    parts.sort();
    QStringList zone;
    // The zone is stored with CRLF, and trimming after the split at '\n' removes the '\r'.
    for (const QString &l : p.zone.split(u'\n', Qt::SkipEmptyParts))
        if (!l.trimmed().isEmpty())
            zone << l.trimmed();
    return QStringLiteral("RRULE:") + parts.join(u';') + (zone.isEmpty() ? QString() : u'\n' + zone.join(u'\n'));
}

QList<QDate> exceptionDays(const QString &text) {
    QList<QDate> days = split(text).exdates;
    std::sort(days.begin(), days.end());
    // Sorting first lets unique remove every duplicate day.
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

} // namespace Recurrence
