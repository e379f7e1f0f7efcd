// What some archive types cannot hold, and which of the control file's types can: for the line
// that passes over an archive whose new type could not keep what it holds.
#pragma once

#include <string>

#include "host/tree_traits.h"
#include "proof/archive_inventory.h"
#include "support/short_string.h"

// When the tree at host path tree holds what type is known not to keep (absolute links or links
// to links for 7Z, times before 1980 for ZIP and JAR, FIFOs or devices for ZIP, JAR and 7Z, more
// than one file for a single-file type): "it holds absolute links, which TAR, TAR.GZ, CPIO can
// hold", naming the defined types with an add template that are known to keep all that the tree
// holds ("which no defined type is known to hold" when there are none). Empty otherwise.
std::string WhatOthersCanHold(const ShortString& type, const std::string& tree);
// What is known before the add run: the whole reason why type cannot take the tree, for a tree
// of several files and a single-file type ("GZ cannot hold it: it holds more than one file,
// which ... can hold"), times before 1980 for ZIP and JAR ("ZIP cannot hold it: it holds times
// before 1980, which ... can hold"), which zip would change without a word, and FIFOs or devices
// for ZIP, JAR and 7Z ("7Z cannot hold it: it holds FIFOs or devices, which ... can hold"), which
// their packers leave out or store as files, and which a packer that opens them would wait on for
// ever or read the data of. Empty when the type can take it as far as is known.
std::string WhyCannotTake(const ShortString& type, const std::string& tree);
// What a dry run knows before anything is unpacked: "7Z cannot hold it: it holds absolute links,
// which ... can hold" for anything in traits that type is known not to keep; empty otherwise.
std::string WhyCannotHold(const ShortString& type, const TreeTraits& traits);
// True for a single-file type (GZ, BZ2, XZ, ZST, LZ4): its archive holds one file, which the old
// archive's list of members shows before any run.
bool TakesOneFile(const ShortString& type);
// The traits that an archive's list of members shows: its links (a target read in the link's own
// directory that names another link member is a link to a link), its FIFOs and devices, and
// whether it holds one file. Times are not in the list and count as later than 1980.
TreeTraits TraitsOf(const ArchiveInventory& inventory);
