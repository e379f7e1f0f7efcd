#include "host/turns.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>

#include "host/interrupt.h"
#include "host/os2_codes.h"
#include "host/os2_error.h"

namespace {

// A record lock belongs to the process, not to the descriptor that every worker shares.
int LockTurn(int turns, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  return fcntl(turns, command, &lock);
}

}  // namespace

int MakeTurns(int& code) {
  const int turns = memfd_create("duv2 turns", MFD_CLOEXEC);
  code = turns < 0 ? Os2CodeFromErrno(errno) : 0;
  return turns;
}

int TakeTurn(int turns) {
  // Checked before every try: an interrupt just before the wait began would not end it, but the
  // worker holding the turn ends at the same interrupt, and then the wait does.
  while (PendingInterrupt() == 0) {
    if (LockTurn(turns, F_WRLCK, F_SETLKW) == 0)
      return 0;
    if (errno != EINTR)
      return Os2CodeFromErrno(errno);
  }
  return kInterrupted;
}

void GiveTurn(int turns) {
  LockTurn(turns, F_UNLCK, F_SETLK);
}
