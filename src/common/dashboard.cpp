/*
 * Turns database rows and window state into what the main window's dashboard shows, keeping the
 * queries and decisions apart from the widgets. Appointment lists and marked calendar days both
 * come from one private query that expands recurring entries and sorts them by start. Both return
 * nothing without the calendar right. The view helpers turn counts into label text and colours.
 * The remaining helpers decide timer refreshes, the calendar's placement and the outcome of a
 * quick search.
 */
#include "common/dashboard.h"

#include "base/colors.h"
#include "common/security.h"
#include "data/db.h"
#include "platform/recurrence.h"

#include <QSqlRecord>
#include <algorithm>

namespace Dashboard {

QString statusText(const QString &programFolder, bool serverMode, const QString &databaseFile,
                   const QString &server, const QString &database) {
    const QString prg = QStringLiteral("Prg: ") + programFolder;
    if (serverMode)
        return prg + QStringLiteral(" --- PostgreSQL-Database: ") + server + u'/' + database;
    return prg + QStringLiteral(" --- SQLite-Database: ") + databaseFile;
}

QString dateTimeText(const QDateTime &dt) {
    return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString dateText(const QDate &d) {
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString timeText(const QTime &t) {
    return t.toString(QStringLiteral("HH:mm:ss"));
}

namespace {
// Entries of [from, to) with their start, end and subject; a recurring entry once per
// occurrence that starts in the range.
QList<Appointment> entriesStarting(const QSqlDatabase &db, const QDateTime &from, const QDateTime &to) {
    QList<Appointment> rows;
    // Picks rows that start before the range's end, plus recurring rows whose MAXTIME is unset or
    // not before the range's start, so a recurring entry begun long ago can still occur in the
    // range.
    QSqlQuery q = Db::run(db,
                          QStringLiteral("SELECT Beginn, Ende, Betreff, RECURRENCY FROM TermineNeu "
                                         "WHERE Beginn < ? AND (Beginn >= ? OR (RECURRENCY IS NOT NULL "
                                         "AND (MAXTIME IS NULL OR MAXTIME >= ?)))"),
                          {Db::dateTimeValue(to), Db::dateTimeValue(from), Db::dateTimeValue(from)});
    while (q.next()) {
        const QDateTime b = Db::toDateTime(q.value(0));
        const QDateTime e = Db::toDateTime(q.value(1));
        // Each occurrence keeps the stored entry's length. An end before the start gives zero
        // length, and a missing end leaves every occurrence without an end.
        const qint64 length = b.isValid() && e.isValid() ? qMax<qint64>(0, b.secsTo(e)) : 0;
        for (const QDateTime &occ : Recurrence::occurrences(q.value(3).toString(), b, from, to))
            rows.append({occ, e.isValid() ? occ.addSecs(length) : QDateTime(), q.value(2).toString()});
    }
    // Stable, so entries with equal starts keep the query's order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Appointment &a, const Appointment &b) { return a.beginn < b.beginn; });
    return rows;
}
} // namespace

QList<Appointment> todaysAppointments(const QSqlDatabase &db, const QDate &day) {
    if (!Security::holdsCalendarRight())
        return {};
    return entriesStarting(db, QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)));
}

AppointmentView appointmentView(const QList<Appointment> &rows) {
    AppointmentView v;
    v.count = QString::number(rows.size());
    // Grey for an empty day, navy when there is at least one entry.
    v.color = winColorToQColor(rows.isEmpty() ? kGrey : kNavy);
    QStringList hint;
    QStringList list;
    for (const Appointment &a : rows) {
        hint << dateTimeText(a.beginn) + u' ' + dateTimeText(a.ende) + u' ' + a.betreff;
        list << dateTimeText(a.beginn) + u' ' + a.betreff;
    }
    v.hint = hint.join(u'\n');
    v.list = list.join(u'\n');
    return v;
}

std::optional<int> unreadMessages(const QSqlDatabase &db, bool userManagement,
                                  const QString &personalnummer) {
    if (!userManagement)
        return std::nullopt;
    bool ok = false;
    // The number is trimmed first, so " 42 " reads as 42.
    const int nr = personalnummer.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt; // nobody logged in
    return Db::scalar(db,
                      QStringLiteral("SELECT COUNT(ToPersonalnummer) AS Anzahl FROM MSGBoardSub "
                                     "WHERE DatumGelesen IS NULL AND ToPersonalnummer = ?"),
                      {nr})
        .toInt();
}

MessageView messageView(std::optional<int> unread) {
    // No value and zero both show "0" in navy; a count of 3 shows "3" in red.
    if (unread.value_or(0) > 0)
        return {QString::number(*unread), winColorToQColor(kRed)};
    return {QStringLiteral("0"), winColorToQColor(kNavy)};
}

QMap<QDate, QStringList> eventDays(const QSqlDatabase &db, const QDate &from, const QDate &to) {
    // Marked days tell of appointments as much as their lines do.
    if (!Security::holdsCalendarRight())
        return {};
    // Entries that began up to a year before the range may still reach into it.
    QMap<QDate, QStringList> days;
    const QDateTime end(to.addDays(1), QTime(0, 0));
    // An entry from 22:00 on 10 March to 00:00 on 11 March marks only 10 March. An entry with no
    // end, or with an end before its start, marks its start day alone.
    for (const Appointment &a : entriesStarting(db, QDateTime(from.addYears(-1), QTime(0, 0)), end)) {
        const QDateTime b = a.beginn;
        QDateTime e = a.ende;
        if (!e.isValid() || e < b)
            e = b;
        // An entry that ends at midnight does not touch the next day.
        QDate last = e.date();
        if (e.time() == QTime(0, 0) && last > b.date())
            last = last.addDays(-1);
        if (last < from)
            continue;
        const QString line = b.time().toString(QStringLiteral("HH:mm")) + u' ' + a.betreff;
        for (QDate d = qMax(b.date(), from); d <= qMin(last, to); d = d.addDays(1))
            days[d].append(line);
    }
    return days;
}

bool timedRefreshDue(ActiveWindow active, bool mainWasLastActive) {
    switch (active) {
    case ActiveWindow::Main:
        return true;
    case ActiveWindow::Other:
        return false;
    case ActiveWindow::None:
        // In the background, the last active window decides.
        return mainWasLastActive;
    }
    return false;
}

QRect calendarGeometry(const QSize &panel) {
    // For example, a 500×300 panel gives a width of 400 and a height of 255, placed at x 50 and y
    // 25. A panel less than 45 high gives a height of 0.
    const int w = panel.width() * 80 / 100;
    const int h = qMax(0, panel.height() - 45);
    return {(panel.width() - w) / 2, 25, w, h};
}

QuickSearchOutcome quickSearchOutcome(std::optional<int> chosen, bool employeeActionEnabled) {
    QuickSearchOutcome o;
    // No choice leaves both flags false and the number 0.
    if (!chosen)
        return o;
    o.setNumber = true;
    o.number = *chosen;
    o.openEmployee = employeeActionEnabled;
    return o;
}

} // namespace Dashboard
