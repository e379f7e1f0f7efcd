#include "host/local_zone.h"

#include <cstdlib>
#include <cstring>

namespace {

// The file glibc reads when TZ is unset; the same text in TZ names the same file, and where that
// file is missing both give UTC.
constexpr const char* kDefaultZoneFile = "/etc/localtime";

bool gPinned = false;

}  // namespace

void PinLocalZone() {
  if (gPinned || std::getenv("TZ") != nullptr)
    return;
  gPinned = setenv("TZ", kDefaultZoneFile, 1) == 0;
}

bool IsPinnedZoneEntry(const char* entry) {
  // The user gave no TZ, so the only entry of that exact name is the program's own.
  return gPinned && std::strncmp(entry, "TZ=", 3) == 0;
}
