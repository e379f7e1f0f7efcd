// The permissions that new files and directories get (the umask), of this process and of the
// programs it starts from then on.
#pragma once

enum class FileCreation {
  kAsStarted,  // with the permissions the process started with (its umask then)
  kPrivate,    // for its user alone (umask 077)
  // With every permission bit asked for (umask 0): an archiver that masks the modes it restores
  // then gives each entry the mode its archive holds.
  kUnmasked,
};

// The process creates files and directories as mode says, and so do the programs it starts, until
// the scope ends; then as before.
class ScopedFileCreation {
 public:
  explicit ScopedFileCreation(FileCreation mode);
  ~ScopedFileCreation();
  ScopedFileCreation(const ScopedFileCreation&) = delete;
  ScopedFileCreation& operator=(const ScopedFileCreation&) = delete;

 private:
  FileCreation previous_;
};

// The permission bits that the program's files were created without when it started (its umask
// then), which kAsStarted gives back.
unsigned StartFileCreationMask();
