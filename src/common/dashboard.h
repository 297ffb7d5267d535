#pragma once
// The main window's dashboard: what it shows and the queries behind it, without the
// window, so that every decision can be checked on its own.
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QRect>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace Dashboard {

// Colours of the dashboard labels (0x00BBGGRR).
inline constexpr qint64 kGrey = 0xA4A0A0;
inline constexpr qint64 kNavy = 0x800000;
inline constexpr qint64 kRed = 0xFF;

// Status panel 5: "Prg: <folder> --- SQLite-Database: <file>" or
// "Prg: <folder> --- PostgreSQL-Database: <server>/<database>".
QString statusText(const QString &programFolder, bool serverMode, const QString &databaseFile,
                   const QString &server, const QString &database);

// The system's date-time text ("dd.MM.yyyy hh:mm:ss").
QString dateTimeText(const QDateTime &dt);
// Status bar panels: the date and the time.
QString dateText(const QDate &d);
QString timeText(const QTime &t);

struct Appointment {
    QDateTime beginn;
    QDateTime ende;
    QString betreff;
};
// The entries of TermineNeu that begin on `day` (from 00:00 to 00:00 of the next day),
// ordered by their start; none for a user without the calendar right. Throws Db::Error.
QList<Appointment> todaysAppointments(const QSqlDatabase &db, const QDate &day);

// "Termine Heute": the count, the hint of the link label (start, end, subject), the
// list below it (start, subject), one line each, and the colour of both labels.
struct AppointmentView {
    QString count;
    QString hint;
    QString list;
    QColor color;
};
AppointmentView appointmentView(const QList<Appointment> &rows);

// Unread internal messages of the logged-in user. No query is run (no value) when user
// management is off or no user is logged in. Throws Db::Error.
std::optional<int> unreadMessages(const QSqlDatabase &db, bool userManagement, const QString &personalnummer);

struct MessageView {
    QString count;
    QColor color;
};
MessageView messageView(std::optional<int> unread);

// Days of [from, to] that have entries, each with its hint lines ("hh:mm Betreff") in the
// order of the entries' start. An entry that spans several days marks each of them.
// None for a user without the calendar right. Throws Db::Error.
QMap<QDate, QStringList> eventDays(const QSqlDatabase &db, const QDate &from, const QDate &to);

// Whether a tick of the refresh timer refreshes the dashboard: when the main window is
// the active one, or when the program is in the background and the main window was the
// last of its windows to be active.
enum class ActiveWindow { Main, Other, None };
bool timedRefreshDue(ActiveWindow active, bool mainWasLastActive);

// The month calendar inside its panel: 80 % of the panel's width, the panel's height
// less 45, from the top 25; centred.
QRect calendarGeometry(const QSize &panel);

// What Enter in the employee search field leads to.
struct QuickSearchOutcome {
    bool setNumber = false; // suchpersonalnummer := number
    int number = 0;
    bool openEmployee = false; // run the employee record's action and locate the number
};
QuickSearchOutcome quickSearchOutcome(std::optional<int> chosen, bool employeeActionEnabled);

} // namespace Dashboard
