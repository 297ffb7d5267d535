#pragma once
// Recurring appointments: a rule as the editor shows it, its RFC 5545 text (RRULE and
// EXDATE lines, as kept in TermineNeu.RECURRENCY) and the starts of its occurrences,
// expanded with libical. Text that is not understood stands for a single appointment.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace Recurrence {

enum class Freq { None, Daily, Weekly, MonthlyByDay, MonthlyByWeekday, Yearly };
enum class End { Never, Count, Until };

struct Rule {
    Freq freq = Freq::None;
    int interval = 1;
    QList<int> weekdays; // Qt numbering, 1 = Monday ... 7 = Sunday (weekly)
    int monthDay = 1;    // monthly by day, yearly
    int month = 1;       // yearly
    int position = 1;    // monthly by weekday: 1 ... 4, -1 = last
    int weekday = 1;     // monthly by weekday
    End end = End::Never;
    int count = 1;
    QDate until;
    QList<QDate> exceptions;
    bool operator==(const Rule &) const = default;
};

// The RRULE value and the EXDATE days of a stored text, as they stand, and the zone of a
// series that another calendar keeps in UTC or in a zone of its own: its VTIMEZONE lines,
// or "TZID:<name>" for UTC and a zone known without them. Without a zone the series runs in
// this workstation's wall time.
struct Parsed {
    QString rrule;
    QList<QDate> exdates;
    QString zone;
};
Parsed split(const QString &text);
// The zone lines for a series given by its VTIMEZONE text (may be empty) and its TZID
// ("UTC" for UTC); empty when the zone is this workstation's own or cannot be read.
QString zoneLines(const QByteArray &vtimezone, const QString &tzid);
// `text` with the zone lines of `from` (a rule edited here stays in the series' zone).
QString keepZone(const QString &from, const QString &text);
// The stored text with these exception days in place of its own.
QString withExdates(const QString &text, const QList<QDate> &days);
// The rule and zone of a stored text in one form, for comparing by meaning: the RRULE's
// parts sorted, the zone's lines trimmed, the exception days left out. A text without an
// RRULE stays as it is.
QString ruleKey(const QString &text);
// The exception days of a stored text, sorted, each once.
QList<QDate> exceptionDays(const QString &text);

// The stored text; empty for Freq::None.
QString toText(const Rule &rule);
// The rule of a stored text; nothing when the text is empty or not understood.
std::optional<Rule> fromText(const QString &text);
// Whether the text makes the appointment recur. A rule finer than minutely does not: it
// stands for a single appointment.
bool recurs(const QString &text);
// Why a rule is not taken over from another calendar (finer than minutely), or empty.
QString refusal(const QString &text);

// Starts of the occurrences that begin in [from, to), in order. An empty or unknown text
// gives the start itself when it lies in the range. Exception dates are left out.
// The work is bounded by the range and by a budget of libical steps and time, whatever
// the rule: a rule whose occurrences are sparse or impossible ends early, never hangs.
// Times are wall-clock times; the results are made without a time-zone lookup per step
// (their zone is that of `start`). A series with a zone of its own is walked in that zone
// (the same hour there across a change of daylight saving time) and each start turned
// into this workstation's wall time.
QList<QDateTime> occurrences(const QString &text, const QDateTime &start, const QDateTime &from,
                             const QDateTime &to);
// Start of the last occurrence; invalid for a series without end, and for one whose end
// could not be found within the budget (treated as running on).
QDateTime lastStart(const QString &text, const QDateTime &start);

// Wall-clock seconds from a to b (dates and times of day; no time-zone lookup).
qint64 wallSecs(const QDateTime &a, const QDateTime &b);
// a plus seconds of wall-clock time, in the zone of a.
QDateTime wallAdd(const QDateTime &a, qint64 secs);

// The stored text with one more exception day; the rule and the other lines stay as they
// are.
QString withException(const QString &text, const QDate &day);
// The stored text of a series whose start moves from `from` to `to` (wall times): weekdays
// and days of the month of the rule, its UNTIL and its exception days move along, so the
// series keeps its shape from the new start.
QString shifted(const QString &text, const QDateTime &from, const QDateTime &to);

// A short German description ("wöchentlich am Mo, Mi, 4 mal").
QString describe(const Rule &rule);

} // namespace Recurrence
