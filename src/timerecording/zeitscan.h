#pragma once
// Time-clock scans (ZeitenScan) and their evaluation into day records (Einzelzeit) and
// process-step rows (ProzessZeiten). The terminal's contract is in docs/zeiterfassung.md.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <QVariant>

namespace Zeiterfassung {

enum ScanCode {
    Anmeldung = 1,
    Prozess = 2,
    Mittag = 3,
    Abwesenheit = 4,
    KeinePause = 5,
    Fruehstueck = 6,
    Abmeldung = 8,
};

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
void insertScan(const QSqlDatabase &db, const Scan &s);

// The breaks an employee did not scan on a completed day (latest scan a sign-off): a
// morning break at 09:00 and a lunch (a no-break scan on Saturday and Sunday) at 12:00,
// each with the interrupted process step resumed after it. A scan is proposed only when
// it is not later than the sign-off. `scans` in the order of scanBefore.
QList<Scan> automaticBreaks(const QList<Scan> &scans);
// Adds them to the stored scans of the day; returns how many were added.
int addAutomaticBreaks(const QSqlDatabase &db, int personalnummer, const QDate &day);

struct DayToEvaluate {
    QDate datum;
    int personalnummer = 0;
    QString nachname, vorname;
    QTime uhrzeit; // latest unprocessed scan
};
// Employees and days before today with unprocessed scans.
QList<DayToEvaluate> daysToEvaluate(const QSqlDatabase &db, const QDate &today);

// The lists of the window, as select and bound values: the days to evaluate (columns
// Datum, Uhrzeit, Personalnummer, Nachname, Vorname), the signed-in days (unprocessed
// scans, today included) and the protocol of one day (one row per employee and
// processed state, with the column verarbeitet).
struct ListSql {
    QString sql;
    QVariantList params;
};
ListSql daysToEvaluateSql(const QDate &today);
ListSql signedInSql();
ListSql protocolSql(const QDate &day);

enum class DayResult { Evaluated, NotComplete, NoSignIn, Taken };
// Evaluates one day in one transaction that claims its scans first: the automatic breaks,
// the process-step rows, the day record (replacing the stored one) and the processed
// marks. A day whose latest scan is no sign-off is left alone (NotComplete); a day
// without sign-in is left unprocessed (NoSignIn); Taken when the scans were changed or
// deleted meanwhile (another workstation). Throws Db::Error (nothing of the day is kept).
DayResult evaluateDay(const QSqlDatabase &db, int personalnummer, const QDate &day);

// "Abmeldung nachtragen": a sign-off at `time` for the day. Returns the refusal, else
// an empty text after storing it.
QString addSignOff(const QSqlDatabase &db, int personalnummer, const QDate &day, const QTime &time);

} // namespace Zeiterfassung
