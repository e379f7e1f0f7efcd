#include "host/file_creation.h"

#include <sys/stat.h>

#include <optional>

namespace {

// umask can only be read by setting it: the value it had before the first change.
std::optional<mode_t> gStartMask;
FileCreation gCurrent = FileCreation::kAsStarted;

void SetFileCreation(FileCreation mode) {
  gCurrent = mode;
  const mode_t mask = mode == FileCreation::kPrivate    ? 077
                      : mode == FileCreation::kUnmasked ? 0
                                                        : StartFileCreationMask();
  const mode_t previous = umask(mask);
  if (!gStartMask)
    gStartMask = previous;
}

}  // namespace

ScopedFileCreation::ScopedFileCreation(FileCreation mode) : previous_(gCurrent) {
  SetFileCreation(mode);
}

ScopedFileCreation::~ScopedFileCreation() {
  SetFileCreation(previous_);
}

unsigned StartFileCreationMask() {
  if (!gStartMask) {
    gStartMask = umask(077);
    umask(*gStartMask);
  }
  return *gStartMask;
}
