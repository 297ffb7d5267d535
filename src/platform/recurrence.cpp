#include "platform/recurrence.h"

#include "platform/icaltime.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <libical/ical.h>

namespace Recurrence {

namespace {
// Enough for a daily series over a lifetime; guards against a rule that never ends
// inside the asked range.
constexpr int kMaxSteps = 200000;

int fromIcalDay(int icalDay) {
    return icalDay == 1 ? 7 : icalDay - 1;
}
const char *dayCode(int qtDay) {
    static const char *codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    return codes[(qtDay - 1) % 7];
}

std::optional<icalrecurrencetype> parseRule(const QString &rrule) {
    if (rrule.isEmpty())
        return std::nullopt;
    icalerror_clear_errno();
    const QByteArray bytes = rrule.toUtf8();
    icalrecurrencetype r = icalrecurrencetype_from_string(bytes.constData());
    icalerror_clear_errno();
    if (r.freq == ICAL_NO_RECURRENCE)
        return std::nullopt;
    return r;
}

// Walks the occurrences from the start; `visit` answers false to stop.
template <typename F> void walk(const icalrecurrencetype &rule, const QDateTime &start, F visit) {
    icalrecur_iterator *it = icalrecur_iterator_new(rule, IcalTime::floating(start));
    if (!it)
        return;
    for (int i = 0; i < kMaxSteps; ++i) {
        const icaltimetype next = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(next))
            break;
        if (!visit(IcalTime::wallTime(next)))
            break;
    }
    icalrecur_iterator_free(it);
}
} // namespace

QString toText(const Rule &rule) {
    QStringList parts;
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
    rule.interval = qMax(1, int(r->interval));
    rule.exceptions = p.exdates;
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
        if (byDay(0) != ICAL_RECURRENCE_ARRAY_MAX) {
            rule.freq = Freq::MonthlyByWeekday;
            rule.weekday = fromIcalDay(icalrecurrencetype_day_day_of_week(byDay(0)));
            rule.position = icalrecurrencetype_day_position(byDay(0));
            if (rule.position == 0)
                rule.position = 1;
        } else {
            rule.freq = Freq::MonthlyByDay;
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
    return parseRule(split(text).rrule).has_value();
}

QList<QDateTime> occurrences(const QString &text, const QDateTime &start, const QDateTime &from,
                             const QDateTime &to) {
    QList<QDateTime> out;
    const Parsed p = split(text);
    const std::optional<icalrecurrencetype> r = parseRule(p.rrule);
    if (!r) {
        if (start >= from && start < to)
            out.append(start);
        return out;
    }
    walk(*r, start, [&](const QDateTime &occ) {
        if (occ >= to)
            return false;
        if (occ >= from && !p.exdates.contains(occ.date()))
            out.append(occ);
        return true;
    });
    return out;
}

QDateTime lastStart(const QString &text, const QDateTime &start) {
    const std::optional<icalrecurrencetype> r = parseRule(split(text).rrule);
    if (!r)
        return start;
    if (r->count <= 0 && icaltime_is_null_time(r->until))
        return {};
    QDateTime last;
    walk(*r, start, [&](const QDateTime &occ) {
        last = occ;
        return true;
    });
    return last.isValid() ? last : start;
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
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const int colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = line.left(colon).section(u';', 0, 0).toUpper();
        const QString value = line.mid(colon + 1);
        if (name == QLatin1String("RRULE")) {
            p.rrule = value;
        } else if (name == QLatin1String("EXDATE")) {
            for (const QString &v : value.split(u',', Qt::SkipEmptyParts)) {
                const QDate d = QDate::fromString(v.trimmed().left(8), QStringLiteral("yyyyMMdd"));
                if (d.isValid())
                    p.exdates.append(d);
            }
        }
    }
    return p;
}

} // namespace Recurrence
