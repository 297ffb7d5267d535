/*
 * Both line builders share one timestamp format, dd.MM.yyyy HH:mm:ss, and end each line with CR LF
 * so the lines can be appended to the memo directly.
 */
#include "common/protokoll.h"

namespace {
QString stamp(const QDateTime &now) {
    return now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}
} // namespace

QString Protokoll::neu(const QDateTime &now, const QString &user, const QString &marker) {
    return stamp(now) + marker + user + QStringLiteral("\r\n");
}

QString Protokoll::zeile(const QDateTime &now, const QString &user) {
    return stamp(now) + u' ' + user + QStringLiteral("\r\n");
}
