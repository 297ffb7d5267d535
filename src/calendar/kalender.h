#pragma once
// The appointment calendar's rules without its windows: the mapping of TermineNeu rows to
// planner items and back, the editor's time rules, the calendar settings file, the
// periods of the list and of the shared window, and the reminder schedule.
#include "data/termine.h"
#include "platform/planneritem.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace Calendar {

// Lead time of a reminder when none is stored.
inline constexpr int kDefaultLead = 15;
// Images of the item: 3 reminder on, 4 otherwise.
inline constexpr int kImageAlarm = 3;
inline constexpr int kImagePlain = 4;

// The reminder lead of a row in minutes: none stored is 15 minutes, 0 is at the start.
int leadOf(const Termine::Termin &t);
// Row -> day-planner item. A colour of 0 or NULL shows yellow; the lead as leadOf; a lead
// of a day or more is kept as stored.
PlannerItem toItem(const Termine::Termin &t);
// Row -> month-view item: its own colour, no yellow fallback.
PlannerItem toMonthItem(const Termine::Termin &t);
// Item -> row: the item's values over the row it came from (other columns stay).
void fromItem(const PlannerItem &item, Termine::Termin &t);
// The reminder lead as the editor shows it (hours and minutes; a day or more caps at 23:59).
QTime leadTime(int minutes);
int leadMinutes(const QTime &t);

// Kind captions of the editor ("..." for a kind without one).
QString kindCaption(int kind);

// The items of the rows for [from, to): a recurring row gives one item per occurrence
// (its key stays the row's key), others one item when they touch the range.
QList<PlannerItem> expand(const QList<Termine::Termin> &rows, const QDateTime &from, const QDateTime &to,
                          bool monthView = false);

// Start and end of the editor after the user changed one of them. Whole date-times are
// compared, so an appointment over midnight keeps its dates. A start is at most 23:59, an
// end at least 00:01, so the time moved along stays on the same day.
struct Times {
    QDateTime start;
    QDateTime end;
};
Times startChanged(Times t);
Times endChanged(Times t);
// "Achtung! Termin liegt in Vergangenheit"
bool inPast(const QDateTime &start, const QDateTime &now);
// A refusal text for OK, or empty.
QString checkTimes(const QDateTime &start, const QDateTime &end);

// KALENDER.INI, section Kalender.
struct Settings {
    int captionType = 0;
    int numberOfDays = 2;
    int zeitraster1 = 4;
    int zeitraster2 = 0;
    int zeitraster3 = 23;
    bool anzeige = true;
    bool kalFlash = false;
    bool kalAlarm = true;
    QDate kalSyncTermine;
    bool operator==(const Settings &) const = default;
};
QString settingsFile(); // in the program folder
Settings readSettings(const QString &file, const QDate &today);
void writeSettings(const QString &file, const Settings &s);
// Minutes per row of the time grid 0 ... 4.
int gridMinutes(int zeitraster1);
// Rows of the highlighted working period [first, last) for the settings.
std::pair<int, int> workingRows(const Settings &s);

// The list page: entries that begin on a day of [from, to], the last day included.
QList<Termine::Termin> listRows(const QSqlDatabase &db, const QDate &from, const QDate &to);
// The shared window: entries from this day on and recurring series still running.
QList<Termine::Termin> windowRows(const QSqlDatabase &db, const QDate &from);
// The entries that touch the days [from, to): those that begin in it, those that began
// earlier and reach into it, and the series that run in it. Read through the indexes on
// the start (the longest entry bounds how far back one can begin), not the whole table.
// Ordered by start, then key.
QList<Termine::Termin> periodRows(const QSqlDatabase &db, const QDate &from, const QDate &to);
// Whether a row read for [from, to) still touches it (what periodRows would read).
bool touchesPeriod(const Termine::Termin &t, const QDate &from, const QDate &to);
// Rows read for the days [heldFrom, heldTo) made the rows of [from, to): only the days
// that are new are read; held rows that still touch the period stay as they are (a row
// read again keeps its held form), the others go. Without overlap the period is read whole.
// In the order of periodRows.
void movePeriod(const QSqlDatabase &db, QList<Termine::Termin> &rows, const QDate &heldFrom, const QDate &heldTo,
                const QDate &from, const QDate &to);

// Moving one occurrence of a series.
struct Detached {
    Termine::Termin series; // with the occurrence's day as an exception
    Termine::Termin single; // a new appointment at the new times
};
// "Nur diesen Termin": the occurrence starting at `occurrence` leaves the series and
// becomes a single appointment from `start` to `end`; of a series linked to the calendar
// server it is linked to the series' item as its changed occurrence.
Detached detachOccurrence(const Termine::Termin &series, const QDateTime &occurrence, const QDateTime &start,
                          const QDateTime &end);
// "die ganze Serie": the series moves as its occurrence moved from [occStart, occEnd) to
// [start, end): its start and end, the days of its rule, its end date and exceptions.
Termine::Termin shiftSeries(const Termine::Termin &series, const QDateTime &occStart, const QDateTime &occEnd,
                            const QDateTime &start, const QDateTime &end);
// Stores a detached occurrence: the series and the new single appointment in one
// transaction (the series' change check applies). Throws.
void saveDetached(const QSqlDatabase &db, Detached &d);

// The check of an imported appointment's rule: a rule finer than minutely is refused
// (the entry then stands for its first occurrence; the text is kept) and the reason goes
// to the daily log with the entry's subject. False when refused.
bool acceptImportedRule(const Termine::Termin &t);

// Stores an edited row, keeping MINTIME and MAXTIME in step with its recurrence.
void saveTermin(const QSqlDatabase &db, Termine::Termin &t, bool isNew, const Termine::SaveOptions &options = {});

// Parts of a reminder's alert: for caption type 1 start and end first; then the caption
// and the notes.
QStringList alertLines(const PlannerItem &item, int captionType);
// The same as markup: each part escaped and followed by "<BR>".
QString alertText(const PlannerItem &item, int captionType);
// The caption as the planner shows it.
QString caption(const PlannerItem &item, int captionType);

// Which reminders are due: each occurrence with its reminder on fires once, when its
// start less the lead is reached and it has not ended yet.
class ReminderSchedule {
public:
    // The due items among these rows at `now`; each is remembered and not returned again.
    QList<PlannerItem> due(const QList<Termine::Termin> &rows, const QDateTime &now);
    void clear() { m_fired.clear(); }

private:
    QSet<QString> m_fired;
};
// The rows a reminder check reads: reminder on, ending after now less a day, or recurring.
QList<Termine::Termin> reminderRows(const QSqlDatabase &db, const QDateTime &now);

} // namespace Calendar
