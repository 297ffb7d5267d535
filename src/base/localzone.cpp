#include "base/localzone.h"

#include <QFile>
#include <QtGlobal>
#include <ctime>

void LocalZone::settle() {
    if (!qEnvironmentVariableIsEmpty("TZ") || !QFile::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

QDateTime LocalZone::dateTime(const QDate &day, const QTime &typed) {
    if (!day.isValid())
        return {};
    const QTime time = typed.isValid() ? typed : QTime(0, 0);
    const QDateTime dt(day, time);
    if (dt.isValid())
        return dt;
    // Inside a gap: walk the wall clock on by whole minutes (counted without a zone) to the
    // first one that exists. Gaps are at most a few hours long.
    const QDateTime wall = QDateTime(day, QTime(time.hour(), time.minute()), Qt::UTC);
    for (int minutes = 1; minutes <= 24 * 60; ++minutes) {
        const QDateTime next = wall.addSecs(minutes * 60);
        const QDateTime local(next.date(), next.time());
        if (local.isValid())
            return local;
    }
    return {};
}

QDateTime LocalZone::valid(const QDateTime &dt) {
    if (dt.isValid() || dt.timeSpec() != Qt::LocalTime)
        return dt;
    return dateTime(dt.date(), dt.time());
}
