/*
 * Holds the calendar's logic apart from its windows. Rows are mapped to planner items and back,
 * and recurring rows are expanded into one item per occurrence. Rows are read for a period and
 * moved to a new period while keeping held rows. Occurrences are detached from a series or the
 * series is shifted, and saveTermin() keeps MINTIME and MAXTIME in step. The settings are read and
 * written, and reminders are scheduled. Periods compare wall times through wallKey(), and the SQL
 * conditions of periodRows() and reminderRows() match the in-memory checks of touchesPeriod() and
 * due().
 */
#include "calendar/kalender.h"

#include "base/gf.h"
#include "base/session.h"
#include "base/inifile.h"
#include "platform/recurrence.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <limits>
#include <QLocale>

namespace Calendar {

// A negative stored lead is clamped to 0, so -5 fires at the start itself.
int leadOf(const Termine::Termin &t) {
    return t.alarmBefore.isNull() ? kDefaultLead : qMax(0, t.alarmBefore.toInt());
}

namespace {
// Fields shared by both views; an entry without a valid end becomes a zero-length item at its
// start.
PlannerItem baseItem(const Termine::Termin &t) {
    PlannerItem i;
    i.key = t.uid;
    i.start = t.beginn;
    i.end = t.ende.isValid() ? t.ende : t.beginn;
    i.subject = t.betreff;
    i.text = t.notiz;
    i.shape = t.shape;
    i.image = t.alarm ? kImageAlarm : kImagePlain;
    i.inHeader = t.allDay;
    i.reminder = t.alarm;
    i.reminderMinutes = leadOf(t);
    i.url = t.kundennummer;
    i.attachment = t.objektReferenz;
    i.tag = t.terminArt;
    i.recurrency = t.recurrency;
    return i;
}
} // namespace

PlannerItem toItem(const Termine::Termin &t) {
    PlannerItem i = baseItem(t);
    i.color = t.color == 0 ? Termine::kYellow : t.color;
    return i;
}

PlannerItem toMonthItem(const Termine::Termin &t) {
    PlannerItem i = baseItem(t);
    i.color = t.color;
    return i;
}

// Only these fields are written back; uid, MINTIME, MAXTIME and the server link keep the row's
// values.
void fromItem(const PlannerItem &item, Termine::Termin &t) {
    t.beginn = item.start;
    t.ende = item.end;
    t.betreff = item.subject;
    t.notiz = item.text;
    t.color = item.color;
    t.shape = item.shape;
    t.alarm = item.reminder;
    t.alarmBefore = item.reminderMinutes;
    t.allDay = item.inHeader;
    t.kundennummer = item.url;
    t.objektReferenz = item.attachment;
    t.terminArt = item.tag;
    t.recurrency = item.recurrency;
}

// 90 minutes shows as 01:30; 1440 minutes or more shows as 23:59, so leadMinutes() restores only
// leads under a day.
QTime leadTime(int minutes) {
    if (minutes >= 24 * 60)
        return QTime(23, 59);
    return QTime(minutes / 60, minutes % 60);
}

int leadMinutes(const QTime &t) {
    return t.hour() * 60 + t.minute();
}

QString kindCaption(int kind) {
    switch (kind) {
    case Termine::KindTermin:
        return QStringLiteral("Termin / Date");
    case Termine::KindWiedervorlage:
        return QStringLiteral("Wiedervorlage / Re-Submission");
    case Termine::KindGeburtstag:
        return QStringLiteral("Geburtstag / Birthday");
    case Termine::KindAktivitaet:
        return QStringLiteral("Aktivitaet / Activity");
    default:
        return QStringLiteral("...");
    }
}

namespace {
// A wall time as a number for comparisons: no time-zone lookup (a comparison of two local
// QDateTime values makes one for each side).
qint64 wallKey(const QDateTime &dt) {
    // Whole days times 86400 plus the seconds of the day, with milliseconds dropped. Two wall
    // times a day apart always differ by 86400, whatever the time zone does.
    return dt.date().toJulianDay() * 86400 + dt.time().msecsSinceStartOfDay() / 1000;
}

// One order for rows however they were read (whole or in parts): by start, then key.
void sortRows(QList<Termine::Termin> &rows) {
    // Sorts index pairs and then moves the rows once. Rows without a valid start take the lowest
    // key and come first, and equal starts are ordered by uid.
    QList<std::pair<qint64, qsizetype>> order;
    order.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.append({rows.at(i).beginn.isValid() ? wallKey(rows.at(i).beginn) : std::numeric_limits<qint64>::min(), i});
    std::sort(order.begin(), order.end(), [&rows](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : rows.at(a.second).uid < rows.at(b.second).uid;
    });
    QList<Termine::Termin> sorted;
    sorted.reserve(rows.size());
    for (const auto &o : std::as_const(order))
        sorted.append(std::move(rows[o.second]));
    rows = std::move(sorted);
}
} // namespace

QList<PlannerItem> expand(const QList<Termine::Termin> &rows, const QDateTime &from, const QDateTime &to,
                          bool monthView) {
    QList<PlannerItem> items;
    const qint64 fromKey = wallKey(from);
    const qint64 toKey = wallKey(to);
    for (const Termine::Termin &t : rows) {
        if (!t.beginn.isValid())
            continue;
        const qint64 startKey = wallKey(t.beginn);
        const qint64 endKey = t.ende.isValid() ? wallKey(t.ende) : startKey;
        // A row whose end lies before its start is treated as lasting zero seconds.
        const qint64 length = qMax<qint64>(0, endKey - startKey);
        if (t.recurrency.isEmpty() || !Recurrence::recurs(t.recurrency)) {
            // Touches the range: starts before its end and ends after its start.
            if (startKey < toKey && (endKey > fromKey || startKey >= fromKey))
                items.append(monthView ? toMonthItem(t) : toItem(t));
            continue;
        }
        // A series that first starts at or after the range end has no occurrence in it.
        if (startKey >= toKey)
            continue;
        const PlannerItem base = monthView ? toMonthItem(t) : toItem(t);
        for (const QDateTime &occ :
             Recurrence::occurrences(t.recurrency, t.beginn, Recurrence::wallAdd(from, -length), to)) {
            PlannerItem i = base;
            // The item keeps the row's key; seriesStart tells which row the occurrence belongs to.
            i.seriesStart = t.beginn;
            i.start = occ;
            i.end = Recurrence::wallAdd(occ, length);
            if (wallKey(i.end) > fromKey || wallKey(i.start) >= fromKey)
                items.append(i);
        }
    }
    return items;
}

// The start time is capped at 23:59 so that start plus one minute stays on its day. An end at or
// before start plus a minute is set to exactly that: start 10:00 with end 10:00 gives end 10:01.
Times startChanged(Times t) {
    const QTime last(23, 59);
    if (t.start.time() > last)
        t.start.setTime(last);
    if (t.end <= t.start.addSecs(60))
        t.end = t.start.addSecs(60);
    return t;
}

// The end time is at least 00:01, so the start pulled a minute before it stays on that day. For
// example, end 00:00 becomes 00:01 with start 00:00.
Times endChanged(Times t) {
    // The start moved before the end stays on the end's day.
    const QTime first(0, 1);
    if (t.end.time() < first)
        t.end.setTime(first);
    if (t.end <= t.start.addSecs(60))
        t.start = t.end.addSecs(-60);
    return t;
}

bool inPast(const QDateTime &start, const QDateTime &now) {
    // A start equal to now is not in the past; only a later time on the same day, or an earlier
    // date, counts.
    return start.date() < now.date() || (start.date() == now.date() && now.time() > start.time());
}

QString checkTimes(const QDateTime &start, const QDateTime &end) {
    if (!start.isValid() || !end.isValid())
        return QStringLiteral("Bitte Beginn und Ende des Termins angeben.");
    // An end equal to the start passes.
    if (end < start)
        return QStringLiteral("Das Ende des Termins liegt vor seinem Beginn. Bitte die Zeiten korrigieren.");
    return {};
}

QString settingsFile() {
    return QDir(session().programmpfad()).filePath(QStringLiteral("KALENDER.INI"));
}

// Each integer is clamped to its range: a stored Zeitraster2 of 30 reads as 22, and numberofdays 0
// reads as 1. A missing or unparseable sync date becomes today less 30 days.
Settings readSettings(const QString &file, const QDate &today) {
    const IniFile ini(file);
    const QString sec = QStringLiteral("Kalender");
    Settings s;
    s.captionType = qBound(0, ini.readInteger(sec, QStringLiteral("CaptionType"), 0), 1);
    s.numberOfDays = qBound(1, ini.readInteger(sec, QStringLiteral("numberofdays"), 2), 7);
    s.zeitraster1 = qBound(0, ini.readInteger(sec, QStringLiteral("Zeitraster1"), 4), 4);
    s.zeitraster2 = qBound(0, ini.readInteger(sec, QStringLiteral("Zeitraster2"), 0), 22);
    s.zeitraster3 = qBound(1, ini.readInteger(sec, QStringLiteral("Zeitraster3"), 23), 23);
    s.anzeige = ini.readBool(sec, QStringLiteral("Anzeige"), true);
    s.kalFlash = ini.readBool(sec, QStringLiteral("KalFlash"), false);
    s.kalAlarm = ini.readBool(sec, QStringLiteral("KalAlarm"), true);
    const QString sync = ini.readString(sec, QStringLiteral("KalSyncTermine"));
    s.kalSyncTermine = QDate::fromString(sync, QStringLiteral("dd.MM.yyyy"));
    if (!s.kalSyncTermine.isValid())
        s.kalSyncTermine = today.addDays(-30);
    return s;
}

// The section is replaced whole with all nine keys. Flags are written as 1 or 0 and the date in
// the format readSettings() parses.
void writeSettings(const QString &file, const Settings &s) {
    IniFile ini(file);
    const QString sec = QStringLiteral("Kalender");
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    ini.replaceSection(sec, {{QStringLiteral("CaptionType"), QString::number(s.captionType)},
                             {QStringLiteral("numberofdays"), QString::number(s.numberOfDays)},
                             {QStringLiteral("Zeitraster1"), QString::number(s.zeitraster1)},
                             {QStringLiteral("Zeitraster2"), QString::number(s.zeitraster2)},
                             {QStringLiteral("Zeitraster3"), QString::number(s.zeitraster3)},
                             {QStringLiteral("Anzeige"), flag(s.anzeige)},
                             {QStringLiteral("KalFlash"), flag(s.kalFlash)},
                             {QStringLiteral("KalAlarm"), flag(s.kalAlarm)},
                             {QStringLiteral("KalSyncTermine"), s.kalSyncTermine.toString(QStringLiteral("dd.MM.yyyy"))}});
}

int gridMinutes(int zeitraster1) {
    static const int minutes[] = {5, 10, 15, 30, 60};
    // The index is clamped, so -1 gives 5 and 2 gives 15.
    return minutes[qBound(0, zeitraster1, 4)];
}

std::pair<int, int> workingRows(const Settings &s) {
    static const int perHour[] = {12, 6, 4, 2, 1};
    // Rows per hour times the hour. Zeitraster1 2 (four rows an hour) with hours 8 and 17 gives
    // rows 32 to 68. An index out of range gives 0 and 0.
    const int r = s.zeitraster1 >= 0 && s.zeitraster1 <= 4 ? perHour[s.zeitraster1] : 0;
    return {r * s.zeitraster2, r * s.zeitraster3};
}

QList<Termine::Termin> listRows(const QSqlDatabase &db, const QDate &from, const QDate &to) {
    // The bound is the day after `to`, exclusive, so every time on the last day is included.
    return Termine::select(db, QStringLiteral("Beginn >= ? AND Beginn < ?"),
                           {Db::dateValue(from), Db::dateValue(to.addDays(1))});
}

QList<Termine::Termin> windowRows(const QSqlDatabase &db, const QDate &from) {
    const QVariant d = Db::dateValue(from);
    return Termine::select(db, Termine::windowCondition(), {d, d});
}

QList<Termine::Termin> periodRows(const QSqlDatabase &db, const QDate &from, const QDate &to) {
    // The longest single entry, in whole days, at least one.
    const double hours = Db::scalar(db, QStringLiteral("SELECT MAX(DauerStunden) FROM TermineNeu")).toDouble();
    // Longest duration 30 hours: ceil(1.25) is 2, plus 1 gives 3 days back. An empty table or NULL
    // maximum reads as 0 hours and gives 1 day.
    const qint64 back = qMax<qint64>(1, qint64(std::ceil(qMax(0.0, hours) / 24.0)) + 1);
    const QVariant f = Db::dateValue(from);
    const QVariant t = Db::dateValue(to);
    // Two reads, each along its index (one condition with OR walks the whole index).
    QList<Termine::Termin> rows = Termine::select(
        db, QStringLiteral("Beginn >= ? AND Beginn < ? AND (Ende >= ? OR Beginn >= ?)"),
        {Db::dateValue(from.addDays(-back)), t, f, f});
    // Series already read by the first query are skipped in the second, so none appears twice.
    QSet<QString> held;
    for (const Termine::Termin &r : rows)
        if (!r.recurrency.isEmpty())
            held.insert(r.uid);
    const QList<Termine::Termin> series = Termine::select(
        db, QStringLiteral("RECURRENCY IS NOT NULL AND Beginn < ? AND (MAXTIME IS NULL OR MAXTIME >= ?)"), {t, f});
    for (const Termine::Termin &r : series)
        if (!held.contains(r.uid))
            rows.append(r);
    // The merged reads get the order of one whole read.
    sortRows(rows);
    return rows;
}

// The in-memory form of periodRows()'s conditions with `to` as an exclusive midnight. Unlike the
// query it needs no bound on how far back a row began.
bool touchesPeriod(const Termine::Termin &t, const QDate &from, const QDate &to) {
    const QDateTime f(from, QTime(0, 0));
    const QDateTime e(to, QTime(0, 0));
    if (!t.beginn.isValid() || t.beginn >= e)
        return false;
    if (!t.recurrency.isEmpty() && (!t.maxTime.isValid() || t.maxTime >= f))
        return true;
    return t.beginn >= f || (t.ende.isValid() && t.ende >= f);
}

void movePeriod(const QSqlDatabase &db, QList<Termine::Termin> &rows, const QDate &heldFrom, const QDate &heldTo,
                const QDate &from, const QDate &to) {
    // An empty or reversed target period holds no rows.
    if (from >= to) {
        rows.clear();
        return;
    }
    // Without overlap nothing held can be reused, so the period is read whole.
    if (heldFrom >= heldTo || to <= heldFrom || from >= heldTo) {
        rows = periodRows(db, from, to);
        return;
    }
    QList<Termine::Termin> fresh;
    // With held days 1 to 8 and new days 4 to 11, only days 8 to 11 are read; held rows that no
    // longer touch days 4 to 11 are dropped.
    if (from < heldFrom)
        fresh += periodRows(db, from, heldFrom);
    if (to > heldTo)
        fresh += periodRows(db, heldTo, to);
    rows.removeIf([&](const Termine::Termin &t) { return !touchesPeriod(t, from, to); });
    QSet<QString> held;
    held.reserve(rows.size());
    for (const Termine::Termin &t : std::as_const(rows))
        held.insert(t.uid);
    for (Termine::Termin &t : fresh)
        if (!held.contains(t.uid)) {
            held.insert(t.uid);
            rows.append(std::move(t));
        }
    sortRows(rows);
}

bool acceptImportedRule(const Termine::Termin &t) {
    const QString reason = Recurrence::refusal(t.recurrency);
    // An empty refusal text means the rule is accepted.
    if (reason.isEmpty())
        return true;
    TGF::writelogentry(QStringLiteral("Kalenderabgleich: Termin \"%1\" (%2): %3")
                           .arg(t.betreff.trimmed(), t.beginn.toString(QStringLiteral("dd.MM.yyyy HH:mm")), reason));
    return false;
}

Detached detachOccurrence(const Termine::Termin &series, const QDateTime &occurrence, const QDateTime &start,
                          const QDateTime &end) {
    Detached d;
    d.series = series;
    // The series keeps running except on the moved occurrence's date.
    d.series.recurrency = Recurrence::withException(series.recurrency, occurrence.date());
    d.single = series;
    // The cleared uid makes the copy a new row; its change stamp and rule are cleared as well.
    d.single.uid.clear();
    // Linked to the series' item as its changed occurrence, so the calendar server gets it
    // as part of the series ("<item>#<start of the occurrence>").
    d.single.guidOutlook = series.guidOutlook.size() >= 3 && !series.guidOutlook.contains(u'#')
                               ? series.guidOutlook + u'#' + occurrence.toString(QStringLiteral("yyyyMMdd'T'HHmmss"))
                               : QString();
    d.single.lastModified = {};
    d.single.recurrency.clear();
    d.single.beginn = start;
    d.single.ende = end;
    return d;
}

Termine::Termin shiftSeries(const Termine::Termin &series, const QDateTime &occStart, const QDateTime &occEnd,
                            const QDateTime &start, const QDateTime &end) {
    Termine::Termin t = series;
    // The shift of the occurrence's start is added to the series start, and the shift of its end
    // to the series end. An occurrence moved one hour later at the start and two at the end moves
    // the series start by one hour and its end by two.
    const QDateTime newStart = Recurrence::wallAdd(series.beginn, Recurrence::wallSecs(occStart, start));
    const QDateTime oldEnd = series.ende.isValid() ? series.ende : series.beginn;
    t.ende = Recurrence::wallAdd(oldEnd, Recurrence::wallSecs(occEnd, end));
    // The rule is shifted before beginn is overwritten, because it needs the old start.
    t.recurrency = Recurrence::shifted(series.recurrency, series.beginn, newStart);
    t.beginn = newStart;
    return t;
}

void saveDetached(const QSqlDatabase &db, Detached &d) {
    // Both saves come before the single commit, so the commit is not reached when either save
    // throws.
    Db::Transaction tx(db);
    saveTermin(db, d.series, false);
    saveTermin(db, d.single, true);
    tx.commit();
}

void saveTermin(const QSqlDatabase &db, Termine::Termin &t, bool isNew, const Termine::SaveOptions &options) {
    if (Recurrence::recurs(t.recurrency)) {
        t.minTime = t.beginn;
        // A series without a last occurrence gets a NULL MAXTIME, which the period and reminder
        // queries treat as never ending. Otherwise MAXTIME is the last start plus the duration,
        // and a negative duration counts as 0.
        const QDateTime last = Recurrence::lastStart(t.recurrency, t.beginn);
        t.maxTime = last.isValid() ? last.addSecs(qMax<qint64>(0, t.beginn.secsTo(t.ende))) : QDateTime();
    } else {
        t.minTime = t.beginn;
        t.maxTime = t.ende;
    }
    Termine::save(db, t, isNew, options);
}

QString caption(const PlannerItem &item, int captionType) {
    // Type 1 shows only the subject; any other type shows the times first, for example
    // "09:00-10:30 Meeting".
    if (captionType == 1)
        return item.subject;
    return item.start.time().toString(QStringLiteral("HH:mm")) + u'-' + item.end.time().toString(QStringLiteral("HH:mm")) +
           u' ' + item.subject;
}

QStringList alertLines(const PlannerItem &item, int captionType) {
    QStringList lines;
    if (captionType == 1)
        lines << item.start.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
              << item.end.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    // The notes are trimmed; an empty note still adds an empty line.
    lines << caption(item, captionType) << item.text.trimmed();
    return lines;
}

QString alertText(const PlannerItem &item, int captionType) {
    QString s;
    for (const QString &l : alertLines(item, captionType))
        s += l.toHtmlEscaped() + QStringLiteral("<BR>");
    return s;
}

namespace {
// How far ahead a reminder can fire: the lead of a stored row may reach beyond a day
// (imported), never beyond this.
constexpr int kReminderDaysAhead = 15;
} // namespace

QList<PlannerItem> ReminderSchedule::due(const QList<Termine::Termin> &rows, const QDateTime &now) {
    QList<PlannerItem> out;
    // Occurrences that may still be ahead: from a day back to the longest lead ahead.
    const QDateTime from = now.addDays(-1);
    // The window runs from a day back to 15 days ahead, matching what reminderRows() reads.
    for (const PlannerItem &i : expand(rows, from, now.addDays(kReminderDaysAhead))) {
        if (!i.reminder)
            continue;
        const QDateTime at = i.start.addSecs(-60LL * i.reminderMinutes);
        // Start 10:00 with a 15-minute lead fires from 09:45 until the end; at 09:40 it waits, and
        // after the end it never fires.
        if (at > now || i.end < now)
            continue;
        // Key and start together name one occurrence, so every occurrence of a series fires
        // separately, and once each until clear().
        const QString id = i.key.toString() + u'|' + i.start.toString(Qt::ISODate);
        if (m_fired.contains(id))
            continue;
        m_fired.insert(id);
        out.append(i);
    }
    return out;
}

QList<Termine::Termin> reminderRows(const QSqlDatabase &db, const QDateTime &now) {
    const QVariant back = Db::dateTimeValue(now.addDays(-1));
    // Rows with the reminder on: single entries that begin before 15 days ahead and end at or
    // after a day back (or begin after it), and series not finished before a day back.
    return Termine::select(db,
                           QStringLiteral("Alarm = ? AND ((Beginn < ? AND (Ende >= ? OR Beginn >= ?)) OR "
                                          "(RECURRENCY IS NOT NULL AND (MAXTIME IS NULL OR MAXTIME >= ?)))"),
                           {true, Db::dateTimeValue(now.addDays(kReminderDaysAhead)), back, back, back});
}

} // namespace Calendar
