// The directory beside an old archive where its new archive is written until it is proven. It
// lies in the archive's own directory, where others may be able to write: it is made by one mkdir
// that must succeed, held open without following a link, checked to be this user's, and marked
// with a file that names the user and the archive, so that a leftover of a run that was killed is
// told from anything else of the same name. Everything the program itself does in it is done by
// descriptor. Paths are absolute host paths; codes are OS/2 return codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/background_call.h"

enum class UnprovenMade {
  kMade,
  // Something that is not this user's leftover has the name: never emptied, entered or removed.
  kForeign,
  // This user's leftover for the same archive, holding an entry (Found) that the program did not
  // write there: named, never deleted.
  kHoldsOthers,
  // The directory could not be made (Error).
  kFailed,
};

// How a move of the new archive out of the directory ended, for the line that says so.
enum class UnprovenMove {
  kMoved,
  // Nothing was moved (Error; 5 when a file has the name already).
  kRefused,
  // The file in the directory is not the one that was noted after the add run and checked.
  kNotNoted,
  // Linked where the host has no move that refuses to replace, but the name inside could not be
  // unlinked (Error): the new name was removed again, and the proven archive is inside alone.
  kTakenBack,
  // As kTakenBack, but the new name could not be removed again either: the proven archive is at
  // both names.
  kAtBothNames,
};

// What NoteWritten found.
enum class WrittenNote { kNoted, kMissing, kNotIt };

class UnprovenDir {
 public:
  UnprovenDir() = default;
  UnprovenDir(const UnprovenDir&) = delete;
  UnprovenDir& operator=(const UnprovenDir&) = delete;
  // Lets the directory go as it is, once a flush begun is done.
  ~UnprovenDir() { Close(); }

  // Makes the directory path for the new archive named file of the old archive whose device and
  // inode are given. A leftover there that is provably this user's own for the same archive is
  // removed first when it holds nothing but what the program writes there. With inner, the
  // archivers work in a private directory of a random name inside it: in a directory where another
  // user may rename what this user made, the name path could be taken from under a running
  // archiver and given to a link, but a name that nobody knows beforehand leads nowhere.
  [[nodiscard]] UnprovenMade Make(const std::string& path, const std::string& file,
                                  std::uint64_t device, std::uint64_t inode, bool inner);
  // For a look that changes nothing (a dry run): what Make would find at path, given the same
  // file, device and inode. kMade when nothing is there or when Make would remove what is there,
  // else kForeign, kHoldsOthers (Found) or kFailed (Error). Nothing is made, removed or kept open.
  [[nodiscard]] UnprovenMade Inspect(const std::string& path, const std::string& file,
                                     std::uint64_t device, std::uint64_t inode);
  std::int32_t Error() const { return error_; }
  // After kHoldsOthers: the first entry not written by the program, relative to path.
  const std::string& Found() const { return found_; }
  // The name of the private directory inside, empty without one.
  const std::string& InnerName() const { return innerName_; }
  // The names that the directory the archivers work in holds once it is made, before any of them
  // ran: the marker, or none in the private directory inside.
  std::vector<std::string> MadeNames() const;
  bool Made() const { return top_ >= 0; }

  // After the add run: notes the file in the working directory as the one written. kMissing when
  // nothing has its name there; kNotIt when it is no regular file, or the path the archivers use
  // gives another file.
  [[nodiscard]] WrittenNote NoteWritten();
  // True when the file noted is still the file in the working directory, and the one the path the
  // archivers use gives.
  [[nodiscard]] bool StillWritten() const;
  // Begins the flush of the file noted to the disk on a thread of its own (every signal held
  // there), so that the check runs while the disk catches up. Nothing may change the file after
  // this; SyncWritten waits for the flush and gives its result, and letting the directory go, or
  // removing it, waits for it too.
  void BeginSyncWritten();
  // Flushes the file noted to the disk, or waits for the flush that BeginSyncWritten began.
  // Returns 0 or the code.
  [[nodiscard]] std::int32_t SyncWritten();
  // Gives the file noted the name to, replacing what is there only with replace; the file in the
  // directory must still be the one noted. Error tells the code of a refusal.
  [[nodiscard]] UnprovenMove MoveWritten(const std::string& to, bool replace);
  // Removes everything in the directory and then the directory itself, when its name still names
  // it. Reports nothing.
  void Remove();
  // After a move that left the proven archive at both names: the directory stays as it is.
  void Keep();

 private:
  // Lets go of what the object held and takes the directory at path for file of the archive.
  void Reset(const std::string& path, const std::string& file, std::uint64_t device,
             std::uint64_t inode);
  UnprovenMade Fail(int error);
  std::string MarkerText() const;
  // For an entry at path_ found by a failed mkdir: removes it, with remove, when it is this user's
  // leftover for the archive and holds nothing else, else says what it is. kMade when nothing is
  // there.
  UnprovenMade TakeBackLeftover(bool remove);
  int WorkFd() const { return inner_ >= 0 ? inner_ : top_; }
  // True when the path the archivers use gives the file noted.
  bool PathGivesWritten() const;
  void Close();

  std::string path_;
  std::string file_;
  std::string innerName_;
  std::uint64_t archiveDevice_ = 0;
  std::uint64_t archiveInode_ = 0;
  int top_ = -1;
  // The directory open as top_, as Make found it.
  std::uint64_t topDevice_ = 0;
  std::uint64_t topInode_ = 0;
  int inner_ = -1;
  std::uint64_t writtenDevice_ = 0;
  std::uint64_t writtenInode_ = 0;
  bool noted_ = false;
  std::int32_t error_ = 0;
  std::string found_;
  // The flush that BeginSyncWritten began, until SyncWritten or Close takes its result, or the
  // code for which it could not begin.
  bool flushBegun_ = false;
  BackgroundCall flush_;
  std::int32_t flushError_ = 0;
};
