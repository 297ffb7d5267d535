#pragma once
// Two-way synchronisation of the appointment calendar with a CalDAV calendar collection,
// and the transfer of a single appointment. A row is linked to its item by the item's
// address in the collection (GUIDOutlook; "<address>#<RECURRENCE-ID>" for a changed
// occurrence of a series, shown as a single row beside its series). What changed since the
// last run is known from the item's ETag and a fingerprint of the row kept in
// TermineCalDav, never from two machines' clocks. Edits on both sides are merged field by
// field against the item's text of the last run (TermineCalDav.Daten): only a field changed
// on both sides goes to the later modification time, a time in the future counting as now.
// A send rewrites only the fields changed here in the server's text and keeps everything
// else. The UID is the appointment: an item whose UID a row already has is that row,
// whatever collection the row was linked to.
#include "data/localsettings.h"
#include "data/termine.h"
#include "platform/caldav.h"
#include "platform/icalendar.h"

#include <QDate>
#include <QSqlDatabase>
#include <functional>

namespace Calendar::Sync {

// Quelle of rows that came from the calendar server.
inline constexpr const char *kQuelle = "CalDAV";

// The account kept in the workstation's settings.
CalDav::Account account(const LocalSettings::Row &row);

// Row -> item, and the imported fields of an item over a row.
ICalendar::Event toEvent(const Termine::Termin &t);
void fromEvent(const ICalendar::Event &e, Termine::Termin &t);

// What the window shows while a run goes on.
struct Observer {
    std::function<void(const QString &)> status;  // the status line
    std::function<void(const QString &)> subject; // the current appointment
    std::function<void(int from, int to)> range;  // the progress bar
    // The progress; it runs outside every transaction of the run, so it may let the
    // window repaint.
    std::function<void(int)> step;
};

struct Result {
    int imported = 0;     // new rows
    int updatedRows = 0;  // rows changed from the server
    int exported = 0;     // new items
    int updatedItems = 0; // items changed from the rows
    int gone = 0;         // linked items no longer on the server (their rows stay)
    int failures = 0;     // items or rows that could not be exchanged (see the log)
    int conflicts = 0;    // appointments with a field changed on both sides (see the log)
};

// One run over the items and rows that begin on `from` or later, series while one of their
// occurrences still reaches that day: one REPORT for the period, then only changed items are
// read and written (the import in short batches, each committed before the progress).
// Birthday entries are never sent. Throws CalDav::Error when the server cannot be reached,
// refuses the login, sends too much or memory runs out; failures of single items (unreadable,
// too large, without ETag, outside the collection) are logged, counted and skipped.
Result run(const QSqlDatabase &db, CalDav::Client &client, const QDate &from, const Observer &observer = {});
// The closing status line, naming the failures.
QString doneText(const Result &result);

// Sends one row to the server (a new item, or its linked item updated) and stores the
// link and Quelle in the row. Throws CalDav::Error, Db::Error (Termine::Conflict).
void transfer(const QSqlDatabase &db, CalDav::Client &client, Termine::Termin &t);

} // namespace Calendar::Sync
