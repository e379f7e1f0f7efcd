#include "archive/archiver_lookup.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "control/control_tables.h"

namespace {

// Installs a table of the given types for one test and restores the empty table afterwards.
class TableOf {
 public:
  TableOf(std::initializer_list<const char*> types) {
    for (const char* type : types)
      ArchiverTable.push_back(ArchiverEntry{type, "", "", "", ""});
  }
  ~TableOf() { ArchiverTable.clear(); }
  TableOf(const TableOf&) = delete;
  TableOf& operator=(const TableOf&) = delete;
};

struct LookupCase {
  const char* Name;
  std::initializer_list<const char*> Types;
  const char* Archive;
  bool Found;
  int Index;
};

TEST(FindArchiver, TableRules) {
  const LookupCase cases[] = {
      {"first of two equal types", {"ARJ", "ZIP", "zip"}, "A.ZIP", true, 2},
      {"entry type compared upper-cased", {"zip"}, "A.ZIP", true, 1},
      {"name type compared upper-cased", {"ZIP"}, "a.zip", true, 1},
      {"entry type with a trailing blank never matches", {"ZIP "}, "A.ZIP", false, 0},
      {"entry type with a leading blank never matches", {" ZIP"}, "A.ZIP", false, 0},
      {"name type is trimmed", {"ZIP"}, "DATA. ZIP ", true, 1},
      {"empty type matches only an empty entry", {"ZIP", ""}, "DATA.", true, 2},
      {"empty type and no empty entry", {"ZIP"}, "DATA.", false, 0},
      {"empty table", {}, "A.ZIP", false, 0},
      {"whole name without a dot", {"ZIP", "ARJ"}, "ARJ", true, 2},
      {"a dot in a directory counts", {"ZIP"}, "C:\\MY.DIR\\DATA.ZIP", false, 0},
      {"two-part type", {"GZ", "TAR.GZ"}, "BACKUP.TAR.GZ", true, 2},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TableOf table(c.Types);
    ArcIndex = 99;
    EXPECT_EQ(FindArchiver(c.Archive), c.Found);
    EXPECT_EQ(ArcIndex, c.Index);
  }
}

TEST(ArchiveType, TextAfterTheFirstDotAsGiven) {
  EXPECT_EQ(ArchiveType("C:\\MY.DIR\\DATA.ZIP"), ShortString("DIR\\DATA.ZIP"));
  EXPECT_EQ(ArchiveType("..\\DATA.ZIP"), ShortString(".\\DATA.ZIP"));
  EXPECT_EQ(ArchiveType("data. zip"), ShortString(" zip"));
  EXPECT_EQ(ArchiveType("ARCHIVE"), ShortString("ARCHIVE"));
  EXPECT_EQ(ArchiveType("DATA."), ShortString(""));
}

// The filled text is what a run hands over, so a text that ShortString would cut midway (a long
// directory whose placeholder-free rest is short again) must still come out whole, and its length
// must tell the caller when it does not fit at all.
TEST(FillTemplate, FillsLikeReplaceAllWithoutCutting) {
  const std::string dir250 = "C:\\" + std::string(247, 'D') + "\\";
  std::string dollarN;
  for (int i = 0; i < 127; ++i)
    dollarN += "$N";
  struct Case {
    const char* Name;
    std::string Template, Dir, Name_, Ext, Want;
  };
  const Case cases[] = {
      {"placeholders in any case", "T $d$N$e", "C:\\W\\", "DATA", ".ARJ", "T C:\\W\\DATA.ARJ"},
      {"a $N inside dir is filled too", "$D", "C:\\$N\\", "X", "", "C:\\X\\"},
      {"an inserted $D is not searched again", "$D$D", "$D", "", "", "$D$D"},
      {"a step past 255 that shrinks again", "x$D", dollarN + "$", "", "", "x$"},
      {"too long to fit", "$D$D", dir250, "", "", dir250 + dir250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int length = FillTemplate(ShortString(c.Template), ShortString(c.Dir),
                                    ShortString(c.Name_), ShortString(c.Ext));
    EXPECT_EQ(length, static_cast<int>(c.Want.size()));
    EXPECT_EQ(CmdLine, ShortString(c.Want.substr(0, 255)));
  }
}

}  // namespace
