#pragma once
// The CalDAV server of the test command (VELMO_TEST_CALDAV_*): each call makes a fresh,
// empty calendar collection. Tests skip when no server is configured.
#include "platform/caldav.h"

#include <optional>

namespace VelmoTest {
// An account on a new collection; nothing when the test command started no server.
std::optional<CalDav::Account> caldavAccount();
// The reason to skip, for QSKIP.
inline constexpr const char *kNoCalDav = "no CalDAV server (VELMO_TEST_CALDAV_URL) configured";
} // namespace VelmoTest
