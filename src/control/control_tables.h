// What the control file holds once it has been read: the archiver definitions, the help lines,
// the four messages and the temporary directory. Filled once at start-up, read-only afterwards
// (except that the report of an undefined type fills "$A" in Msg03 in place).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/short_string.h"

struct ArchiverEntry {
  ShortString Type;  // the text after the first dot of an archive's name, as written
  ShortString AddCmd;
  ShortString ExtractCmd;
  ShortString TestCmd;
  ShortString ListCmd;
};

constexpr int kMaxArchivers = 65535;
constexpr int kMaxHelpLines = 1024;

// 1-based in the program's terms: entry i is ArchiverTable[i - 1].
extern std::vector<ArchiverEntry> ArchiverTable;
extern std::vector<ShortString> HelpLines;  // the HLPMSG values in order
// How many entries each table holds.
inline int ArchiverCount() {
  return static_cast<int>(ArchiverTable.size());
}
inline int HelpCount() {
  return static_cast<int>(HelpLines.size());
}

// What the messages and TempDir hold before a control file sets them; the built-in control file
// writes the same.
constexpr std::string_view kBuiltInMsg01 = "Napaka : ";
constexpr std::string_view kBuiltInMsg02 = "OS Napaka: ";
constexpr std::string_view kBuiltInMsg03 = "Napaka: arhiver $A ni definiran v CTL datoteki!";
constexpr std::string_view kBuiltInMsg04 = "Ni datotek!";
constexpr std::string_view kBuiltInTempDir = "C:\\DUV2SWP";

extern ShortString Msg01;    // before the code of a run that could not be made
extern ShortString Msg02;    // before the non-zero exit status of an archiver
extern ShortString Msg03;    // an undefined archive type; "$A" stands for the type
extern ShortString Msg04;    // rearchiving found nothing to convert
extern ShortString TempDir;  // where rearchiving extracts and packs
// The TMPDIR line filled all 255 characters that a line holds, so its value may have lost its end:
// another directory than the one meant, which rearchiving must never clear.
extern bool TempDirMayBeCut;
// The VERIFY key as written, empty without one: "OFF" (any case) makes rearchiving trust its add
// run; anything else has every new archive unpacked again and compared before the old one goes.
extern ShortString Verify;

extern ShortString ControlFileName;  // the control file the tables were read from
