#pragma once
// Day records of the working-time recording (table Einzelzeit) and the employees' break
// settings (EinzelzeitPausen). Every writer of a day record goes through dayRecordRule:
// the day page's dataset (beforePostDayPage) and the scan evaluation (zeitscan.h).
#include "data/dataset.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <optional>

namespace TimeRecording {

// A time of day in the stored form (a date-time on 30.12.1899).
QDateTime timeOfDay(const QTime &t);

// German weekday name of a day ("Montag" ... "Sonntag").
QString weekdayName(const QDate &day);
// Target minutes of a weekday name; nullopt for a text that is no weekday.
std::optional<double> targetMinutes(const QString &wochentag);

// Counted begin: up to the next full or half hour (06:58 -> 07:00, 07:01 -> 07:30);
// seconds are dropped. A begin after 23:30 stays within the day (23:59).
QTime roundBegin(const QTime &t);
// Counted end by weekday: down to the full or half hour; Friday to Sunday before 15:00
// minutes 16 to 44 become 15 and the rest stay.
QTime roundEnd(const QTime &t, const QString &wochentag);

// The break setting of an employee that holds on a day: the minutes of the setting with
// the latest GiltAb not after the day, for Monday to Friday; nullopt otherwise.
struct BreakSetting {
    QDate giltAb;
    double minutes[5] = {60, 60, 60, 60, 60}; // Montag ... Freitag
};
std::optional<double> breakMinutes(const QList<BreakSetting> &settingsOfEmployee, const QDate &day,
                                   const QString &wochentag);
QList<BreakSetting> loadBreakSettings(const QSqlDatabase &db, int personalnummer);

// The computed columns of a day record from Wochentag, ABR, AER, Mittagspause and
// UnterbrechungDauer: PauseDauer (the setting's minutes on a lunch day it covers, else 60
// with lunch and 15 without), ADBrutto, ADNetto (never below 0), ADN2, Zuschlag25, Zuschlag50.
void dayRecordRule(DatasetRow &row, std::optional<double> settingMinutes);

// Message when a day record cannot be stored, else empty.
QString checkDayRecord(const DatasetRow &row);

// The whole rule of the day page: weekday name from Datum, the check, the employee's
// break setting, the computation, and no second record of the employee on that day.
// Throws DatasetRefused with the message.
void beforePostDayPage(const QSqlDatabase &db, DatasetRow &row);
// Values of a new day on the day page.
void newDayDefaults(DatasetRow &row, int personalnummer, const QDate &today);
// Values of a new break setting.
void newBreakSettingDefaults(DatasetRow &row, const QDate &today);

// "Datenüberprüfung": every stored day record brought up to the rule (with the break
// settings), in one transaction, writing only the rows that change. Returns the number
// of rows written; throws Db::Error (nothing is written then).
// Abweichende: the database finds the records that differ from the rule and only those
// are read (the same result, without reading every record); Alle reads every record.
enum class Umfang { Abweichende, Alle };
// The IDs of the records the database finds differing from the rule, ascending (a record
// in a form the statement cannot read counts as differing).
QList<int> differingDayRecords(const QSqlDatabase &db);
int datenueberpruefung(const QSqlDatabase &db, Umfang umfang = Umfang::Abweichende);

} // namespace TimeRecording
