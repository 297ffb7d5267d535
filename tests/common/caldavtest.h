#pragma once
// The CalDAV server of the test command (VELMO_TEST_CALDAV_*): each call makes a fresh,
// empty calendar collection. Tests skip when no server is configured.
#include "platform/caldav.h"

#include <optional>

namespace VelmoTest {
// An account on a new collection; nothing when the test command started no server.
std::optional<CalDav::Account> caldavAccount();
// An item as another client (khal, Thunderbird) writes it: a zone of its own, properties
// this program does not know, and a weekly series of six Thursdays from 03.12.2026 at
// 10:00 whose 24.12 meeting was moved to 15:00.
inline QByteArray foreignSeriesIcs() {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Andere//khal//DE\r\n"
           "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
           "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
           "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nEND:STANDARD\r\n"
           "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
           "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
           "BEGIN:VEVENT\r\nUID:serie-1@andere\r\nDTSTAMP:20261101T080000Z\r\nLAST-MODIFIED:20261101T080000Z\r\n"
           "DTSTART;TZID=Europe/Berlin:20261203T100000\r\nDTEND;TZID=Europe/Berlin:20261203T110000\r\n"
           "RRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Teamrunde\r\nLOCATION:Raum 4.12\r\n"
           "CATEGORIES:Arbeit,Team\r\nATTENDEE;CN=Eva Muster;PARTSTAT=ACCEPTED:mailto:eva@example.org\r\n"
           "X-ANDERE-FARBE:gruen\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:serie-1@andere\r\nDTSTAMP:20261101T080000Z\r\n"
           "RECURRENCE-ID;TZID=Europe/Berlin:20261224T100000\r\n"
           "DTSTART;TZID=Europe/Berlin:20261224T150000\r\nDTEND;TZID=Europe/Berlin:20261224T160000\r\n"
           "SUMMARY:Teamrunde (verschoben)\r\nLOCATION:Kantine\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}
// The reason to skip, for QSKIP.
inline constexpr const char *kNoCalDav = "no CalDAV server (VELMO_TEST_CALDAV_URL) configured";
} // namespace VelmoTest
