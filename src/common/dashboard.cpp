#include "common/dashboard.h"

#include "base/colors.h"
#include "data/db.h"

#include <QSqlRecord>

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

QList<Appointment> todaysAppointments(const QSqlDatabase &db, const QDate &day) {
    // Bound day limits: the same window on both engines, whatever the time of the call.
    QSqlQuery q = Db::run(db,
                          QStringLiteral("SELECT Beginn, Ende, Betreff FROM TermineNeu "
                                         "WHERE Beginn >= ? AND Beginn < ? ORDER BY Beginn"),
                          {Db::dateValue(day), Db::dateValue(day.addDays(1))});
    QList<Appointment> rows;
    while (q.next())
        rows.append({Db::toDateTime(q.value(0)), Db::toDateTime(q.value(1)), q.value(2).toString()});
    return rows;
}

AppointmentView appointmentView(const QList<Appointment> &rows) {
    AppointmentView v;
    v.count = QString::number(rows.size());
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
    if (unread.value_or(0) > 0)
        return {QString::number(*unread), winColorToQColor(kRed)};
    return {QStringLiteral("0"), winColorToQColor(kNavy)};
}

QMap<QDate, QStringList> eventDays(const QSqlDatabase &db, const QDate &from, const QDate &to) {
    // Entries that start before the end of the range and end (or, without an end, start)
    // in it; the days outside the range are cut off below.
    QSqlQuery q = Db::run(db,
                          QStringLiteral("SELECT Beginn, Ende, Betreff FROM TermineNeu "
                                         "WHERE Beginn < ? AND (Ende >= ? OR Beginn >= ?) ORDER BY Beginn"),
                          {Db::dateValue(to.addDays(1)), Db::dateValue(from), Db::dateValue(from)});
    QMap<QDate, QStringList> days;
    while (q.next()) {
        const QDateTime b = Db::toDateTime(q.value(0));
        if (!b.isValid())
            continue;
        QDateTime e = Db::toDateTime(q.value(1));
        if (!e.isValid() || e < b)
            e = b;
        // An entry that ends at midnight does not touch the next day.
        QDate last = e.date();
        if (e.time() == QTime(0, 0) && last > b.date())
            last = last.addDays(-1);
        const QString line = b.time().toString(QStringLiteral("HH:mm")) + u' ' + q.value(2).toString();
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
        return mainWasLastActive;
    }
    return false;
}

QRect calendarGeometry(const QSize &panel) {
    const int w = panel.width() * 80 / 100;
    const int h = qMax(0, panel.height() - 45);
    return {(panel.width() - w) / 2, 25, w, h};
}

QuickSearchOutcome quickSearchOutcome(std::optional<int> chosen, bool employeeActionEnabled) {
    QuickSearchOutcome o;
    if (!chosen)
        return o;
    o.setNumber = true;
    o.number = *chosen;
    o.openEmployee = employeeActionEnabled;
    return o;
}

} // namespace Dashboard
