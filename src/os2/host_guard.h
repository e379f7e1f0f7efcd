// Host-level guards for rearchiving, which deletes trees: where a path really lies once links
// are followed, and one lock that keeps two runs from sharing a temporary directory.
#pragma once

#include <cstdint>
#include <string>

#include "support/short_string.h"

// The host path that path names with every symbolic link, "." and ".." resolved, also a link
// whose target is missing; a missing rest is appended as spelt. Returns 0, or the OS/2 code of
// the mapping (15 for an unmapped drive).
[[nodiscard]] std::int32_t CanonicalHostPath(const ShortString& path, std::string& canonical);
// CanonicalHostPath for a host path that the mapping gave already.
std::string CanonicalOfHost(const std::string& host);

// 0 when path does not exist or belongs to the user the program runs as; 5 when it belongs to
// another user. A symbolic link counts as itself: its owner, not its target's. Any other code is
// the OS/2 code of the lookup.
[[nodiscard]] std::int32_t CheckOwner(const ShortString& path);
// CheckOwner for the host path host, as mapped already.
[[nodiscard]] std::int32_t CheckHostOwner(const std::string& host);

enum class LockWait { kNo, kYes };

// Takes the exclusive advisory lock tied to the directory dir and holds it until the process
// ends; a process may hold several. The lock is the file NAME.LCK beside dir (NAME: dir's last
// component with a-z upper-cased, after links are resolved), created when missing and never
// removed, so that clearing or removing dir never touches it and every spelling of dir shares it.
// With LockWait::kNo a lock that another process holds gives 32 at once; with kYes the call waits
// for it. A pending interrupt (interrupt.h, in mode kDeferred) gives 95 instead of the lock or the
// wait, also when it arrives during the wait. Returns 0, 32, 87 for a drive root, 95, or the OS/2
// code of a lock file that cannot be opened or created.
[[nodiscard]] std::int32_t LockTempDir(const ShortString& dir, LockWait wait);
// LockTempDir for the directory whose host path, with every link resolved as CanonicalHostPath
// resolves it, is canonical.
[[nodiscard]] std::int32_t LockCanonicalDir(const std::string& canonical, LockWait wait);
// True when the lock file of the directory whose canonical host path is canonical exists: some run
// has used it as its temporary directory.
bool HasLockFile(const std::string& canonical);
