#pragma once
// The machine's local zone named once for the C library.

namespace LocalZone {
// Sets TZ=":/etc/localtime" when TZ is not set: otherwise the C library checks the zone
// file on every conversion of a local time, one file system call for each date read from
// the database. Call it first thing in main().
void settle();
} // namespace LocalZone
