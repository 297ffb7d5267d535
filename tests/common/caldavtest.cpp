/*
 * Gives tests an account on a fresh CalDAV calendar, which is created on the server before the
 * account is returned.
 */
#include "caldavtest.h"

#include <QUuid>

namespace VelmoTest {
std::optional<CalDav::Account> caldavAccount() {
    const QString base = qEnvironmentVariable("VELMO_TEST_CALDAV_URL");
    if (base.isEmpty())
        return std::nullopt;
    CalDav::Account a;
    // The UUID is appended straight to the base URL, so the base needs its own trailing slash.
    a.collection = QUrl(base + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'/');
    a.user = qEnvironmentVariable("VELMO_TEST_CALDAV_USER");
    a.password = qEnvironmentVariable("VELMO_TEST_CALDAV_PASSWORD");
    a.timeoutMs = 10000;
    CalDav::Client(a).makeCalendar(QStringLiteral("Testkalender"));
    return a;
}
} // namespace VelmoTest
