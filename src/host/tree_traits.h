// What a host tree holds that some archive types cannot keep: links whose target is absolute or
// another link, times before 1980, FIFOs and devices, and more than one file. Read from the
// temporary directory that an old archive was unpacked into, to say which types could take it.
#pragma once

#include <cstddef>
#include <string>

struct TreeTraits {
  bool AbsoluteLink = false;  // a symbolic link whose target begins with "/"
  bool ChainedLink = false;   // a symbolic link whose target, read in its directory, is a link
  bool Before1980 = false;    // an entry last modified before 1980-01-01 00:00 UTC
  bool FifoOrDevice = false;  // a FIFO, or a character or block device
  std::size_t Entries = 0;    // every entry below the top, directories included
  bool OnlyOneFile = false;   // the one entry below the top is a regular file
};

// The traits of the tree below the directory top (links below it never followed). What cannot
// be read counts as holding nothing.
TreeTraits ReadTreeTraits(const std::string& top);
