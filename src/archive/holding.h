// What some archive types cannot hold, and which of the control file's types can: for the line
// that passes over an archive whose new type could not keep what it holds.
#pragma once

#include <string>

#include "support/short_string.h"

// When the tree at host path tree holds what type is known not to keep (absolute links or links
// to links for 7Z, times before 1980 for ZIP and JAR, more than one file for a single-file
// type): "it holds absolute links, which TAR, TAR.GZ, CPIO can hold", naming the defined types
// with an add template that are known to keep all that the tree holds ("which no defined type is
// known to hold" when there are none). Empty otherwise.
std::string WhatOthersCanHold(const ShortString& type, const std::string& tree);
// What is known before the add run: the whole reason why type cannot take the tree, for a tree
// of several files and a single-file type ("GZ cannot hold it: it holds more than one file,
// which ... can hold"), and times before 1980 for ZIP and JAR ("ZIP cannot hold it: it holds
// times before 1980, which ... can hold"), which zip would change without a word. Empty when the
// type can take it as far as is known.
std::string WhyCannotTake(const ShortString& type, const std::string& tree);
