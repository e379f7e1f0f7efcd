// The program's own local time zone, held for the whole run: each local time conversion (the
// program's file dates, and libarchive's for every ZIP header it reads) asks the C library for the
// zone again, and with TZ unset that stats the zone file each time; with TZ set and unchanged it
// takes the rules it holds.
#pragma once

// With TZ unset, sets it in the program's own environment to the zone file the C library reads for
// an unset TZ, so that every conversion keeps the same rules, also across a change of daylight
// saving time, and the file is no longer checked at each one. A TZ the user set, also an empty
// one, stays as it is. Called once at start, before any thread.
void PinLocalZone();

// True for the environment entry PinLocalZone added: the program's own, which the started programs
// never see and the environment's lookups skip, so that the environment everyone else sees is
// exactly the one the program was given.
[[nodiscard]] bool IsPinnedZoneEntry(const char* entry);
