#pragma once
// The calendar's reminders while the program runs, whether or not the calendar window is
// open: every half minute the due reminders are read and announced once each.
#include "calendar/kalender.h"
#include "data/connectionuser.h"

#include <QObject>
#include <QTimer>

namespace Calendar {

class ReminderService : public QObject {
    Q_OBJECT
public:
    // `connectionName` names the shared connection.
    explicit ReminderService(const QString &connectionName, QObject *parent = nullptr);
    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    void setCaptionType(int type) { m_captionType = type; }
    int captionType() const { return m_captionType; }
    // One check at `now`; what a tick does. Database errors are left to the next tick.
    // Nothing is announced to a user without the calendar right.
    void check(const QDateTime &now);

signals:
    void alarm(const PlannerItem &item);

private:
    ConnectionRef m_connection;
    QTimer m_timer;
    ReminderSchedule m_schedule;
    int m_captionType = 0;
};

} // namespace Calendar
