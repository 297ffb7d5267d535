#pragma once
// Time-clock scans (ZeitenScan) and their evaluation into day records (Einzelzeit) and
// process-step rows (ProzessZeiten). The terminal's contract is in docs/zeiterfassung.md.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <QVariant>
#include <functional>

namespace TimeRecording {

enum ScanCode {
    Anmeldung = 1,
    Prozess = 2,
    Mittag = 3,
    Abwesenheit = 4,
    KeinePause = 5,
    Fruehstueck = 6,
    Abmeldung = 8,
};
// A sign-off at 24:00:00: the end of its day. No stored time carries milliseconds.
inline const QTime kTagesende{23, 59, 59, 999};
// The time of day of a stored Uhrzeit, seconds only; 24:00:00 (PostgreSQL keeps it as
// midnight of 31.12.1899) is kTagesende; invalid for an empty or unreadable value.
QTime scanTime(const QVariant &v);

// The codes the evaluation knows; a scan with any other code is not evaluable.
bool knownCode(int funktion);

struct Scan {
    QVariant id; // invalid for a scan not yet stored
    int personalnummer = 0;
    int prozessId = 0;
    int funktion = 0;
    QDate datum;
    QTime uhrzeit;
    bool verarbeitet = false; // NULL counts as false
};

// The order of a day's scans: latest first, of two at the same time the higher code first.
bool scanBefore(const Scan &a, const Scan &b);
// All scans of an employee on a day in that order.
QList<Scan> loadDayScans(const QSqlDatabase &db, int personalnummer, const QDate &day);
struct ListSql {
    QString sql;
    QVariantList params;
};
// The condition on ZeitenScan (with its bound values) that selects an employee's scans
// of a day; an invalid day selects the scans without date.
ListSql dayScansWhere(int personalnummer, const QDate &day);
void insertScan(const QSqlDatabase &db, const Scan &s);

// The breaks an employee did not scan on a completed day (latest scan a sign-off): a
// morning break at 09:00 and a lunch (a no-break scan on Saturday and Sunday) at 12:00,
// each with the interrupted process step resumed after it. A scan is proposed only when
// it is not later than the sign-off. `scans` in the order of scanBefore; scans with an
// unknown code do not count, and a day with a scan without time gets none.
QList<Scan> automaticBreaks(const QList<Scan> &scans);
// Adds them to the stored scans of the day; returns how many were added.
int addAutomaticBreaks(const QSqlDatabase &db, int personalnummer, const QDate &day);

struct DayToEvaluate {
    QDate datum; // invalid for the scans without date
    int personalnummer = 0;
    QString nachname, vorname;
    QTime uhrzeit; // latest unprocessed scan
};
// Employees and days before today with unprocessed scans, and the unprocessed scans
// without date.
QList<DayToEvaluate> daysToEvaluate(const QSqlDatabase &db, const QDate &today);

// The lists of the window, as select and bound values: the days to evaluate (columns
// Datum, Uhrzeit, Personalnummer, Nachname, Vorname, Hinweis: "Scan ohne Datum" or
// "Scan ohne Uhrzeit" for a day the clerk has to complete), the signed-in days (unprocessed
// scans, today included) and the protocol of one day (one row per employee and
// processed state, with the column verarbeitet).
ListSql daysToEvaluateSql(const QDate &today, bool postgres);
ListSql signedInSql();
ListSql protocolSql(const QDate &day);

inline constexpr const char *kScanOhneDatum = "Scan ohne Datum";
inline constexpr const char *kScanOhneUhrzeit = "Scan ohne Uhrzeit";

// Evaluated: the day record is written. NotComplete: the latest scan is no sign-off (or
// the day's scans cannot be read by their Datum).
// NoSignIn: no sign-in, nothing written; the day stays listed for the clerk to complete.
// OnlySignOff: nothing but sign-offs and break marks, nothing to count: no day record, the
// scans are marked processed, so the day is reported once. MissingTime / MissingDate: a
// scan without time or date, nothing written until the clerk completes it. Taken: the
// employee is gone.
enum class DayResult { Evaluated, NotComplete, NoSignIn, OnlySignOff, Taken, MissingTime, MissingDate };

struct DayOutcome {
    DayToEvaluate day;
    DayResult result = DayResult::NotComplete;
    bool nettoBegrenzt = false;  // presence shorter than break and interruption: net 0
    QList<int> unbekannteCodes;  // codes of the scans marked not evaluable
    int gelesen = 0;             // scans of the day found
    int letzterCode = 0;         // the latest scan with a known code (0: none) and its time
    QTime letzteZeit;
};

// Evaluates the days, employee by employee: one transaction per employee that claims the
// employee first, reads the scans of all their listed days with one statement and then,
// day by day, adds the automatic breaks, the process-step rows, the day record (replacing
// the stored one) and the processed marks. Unprocessed scans with an unknown code are
// marked processed as not evaluable and written to the daily log; the evaluation
// ignores them. `afterEmployee` runs after each employee's commit. One outcome per
// distinct day, in the order of `days`. Throws Db::Error (the employee in progress keeps
// nothing; those before stay evaluated).
QList<DayOutcome> evaluateDays(const QSqlDatabase &db, const QList<DayToEvaluate> &days,
                               const std::function<void()> &afterEmployee = {});
// One day of an employee.
DayResult evaluateDay(const QSqlDatabase &db, int personalnummer, const QDate &day);
// The message for the clerk after an evaluation: the days not evaluated for want of a
// sign-in, a time or a date, the days whose net time was set to 0 and the scans marked
// not evaluable; empty when there is nothing to say.
QString evaluationMessage(const QList<DayOutcome> &outcomes);

// "Abmeldung nachtragen": a sign-off at `time` for the day. Returns the refusal, else
// an empty text after storing it.
QString addSignOff(const QSqlDatabase &db, int personalnummer, const QDate &day, const QTime &time);

} // namespace TimeRecording
