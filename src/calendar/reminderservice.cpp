#include "calendar/reminderservice.h"

#include "base/clock.h"
#include "base/gf.h"
#include "common/security.h"

namespace Calendar {

ReminderService::ReminderService(const QString &connectionName, QObject *parent)
    : QObject(parent), m_connection(connectionName) {
    setObjectName(QStringLiteral("Kalenderalarme"));
    m_timer.setInterval(30 * 1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(Clock::now()); });
}

void ReminderService::start() {
    m_timer.start();
    check(Clock::now());
}

void ReminderService::stop() {
    m_timer.stop();
}

void ReminderService::check(const QDateTime &now) {
    // While the shared connection is closed (backup, repair) there is nothing to check.
    const QSqlDatabase db = m_connection.db();
    if (!db.isOpen())
        return;
    // Appointments are shown only to who may open the calendar; his reminders wait.
    if (!Security::holdsCalendarRight())
        return;
    QList<PlannerItem> due;
    try {
        due = m_schedule.due(reminderRows(db, now), now);
    } catch (const Db::Error &e) {
        TGF::writelogentry(QStringLiteral("Fehler beim Lesen der Terminerinnerungen: ") + e.message());
        return;
    }
    for (const PlannerItem &i : due)
        emit alarm(i);
}

} // namespace Calendar
