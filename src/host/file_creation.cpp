#include "host/file_creation.h"

#include <sys/stat.h>

#include <optional>

namespace {

// umask can only be read by setting it: the value it had before the first change.
std::optional<mode_t> gStartMask;

// Sets the umask, keeping the one the program started with for SetPrivateFileCreation(false).
void SetFileCreationMask(mode_t mask) {
  const mode_t previous = umask(mask);
  if (!gStartMask)
    gStartMask = previous;
}

}  // namespace

void SetPrivateFileCreation(bool on) {
  if (on)
    SetFileCreationMask(077);
  else if (gStartMask)
    umask(*gStartMask);
}

void SetUnmaskedFileCreation() {
  SetFileCreationMask(0);
}

unsigned StartFileCreationMask() {
  if (!gStartMask) {
    gStartMask = umask(077);
    umask(*gStartMask);
  }
  return *gStartMask;
}
