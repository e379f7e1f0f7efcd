#include "archive/archiver_lookup.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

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
      {"a dot in a directory before the defined type", {"ZIP"}, "C:\\MY.DIR\\DATA.ZIP", true, 1},
      {"a dot in a directory, no defined type", {"ZIP"}, "C:\\MY.ZIP\\DATA", false, 0},
      {"two-part type", {"GZ", "TAR.GZ"}, "BACKUP.TAR.GZ", true, 2},
      {"the longest defined type wins whatever the order", {"TAR.GZ", "GZ"}, "B.TAR.GZ", true, 1},
      {"a shorter type where the longer is not defined", {"TAR", "GZ"}, "B.TAR.GZ", true, 2},
      {"dots in the version of a package", {"ZIP"}, "lodash-4.17.21.zip", true, 1},
      {"dots in the name, none defined", {"ZIP"}, "lodash-4.17.21.tgz", false, 0},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TableOf table(c.Types);
    const ArchiverEntry* found = FindArchiver(c.Archive);
    EXPECT_EQ(found != nullptr, c.Found);
    EXPECT_EQ(found == nullptr ? 0 : found - ArchiverTable.data() + 1, c.Index);
  }
}

// The type as the name spells it, and the stem a new name is made of; with no defined type the
// text after the first dot, which the report of an undefined type shows, and the whole name as the
// stem, as a name taken by its content keeps it.
TEST(ArchiveType, LongestDefinedTypeElseTheFirstDot) {
  struct Case {
    std::initializer_list<const char*> Types;
    const char* Archive;
    const char* Type;
    const char* Stem;
  };
  const Case cases[] = {
      {{}, "C:\\MY.DIR\\DATA.ZIP", "DIR\\DATA.ZIP", "C:\\MY.DIR\\DATA.ZIP"},
      {{}, "..\\DATA.ZIP", ".\\DATA.ZIP", "..\\DATA.ZIP"},
      {{}, "data. zip", " zip", "data. zip"},
      {{}, "ARCHIVE", "ARCHIVE", "ARCHIVE"},
      {{}, "DATA.", "", "DATA."},
      {{"ZIP"}, "C:\\MY.DIR\\DATA.ZIP", "ZIP", "C:\\MY.DIR\\DATA"},
      {{"ZIP"}, "data. zip", " zip", "data"},
      {{"ARJ"}, "ARJ", "ARJ", "ARJ"},
      {{"TAR.GZ", "GZ"}, "pkg.tar.gz", "tar.gz", "pkg"},
      {{"GZ"}, "pkg.tar.gz", "gz", "pkg.tar"},
      {{"ZIP"}, "lodash-4.17.21.zip", "zip", "lodash-4.17.21"},
      {{"ZIP"}, "pkg.TAR.GZ", "TAR.GZ", "pkg.TAR.GZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Archive);
    const TableOf table(c.Types);
    EXPECT_EQ(ArchiveType(c.Archive), ShortString(c.Type));
    EXPECT_EQ(ArchiveStem(c.Archive), ShortString(c.Stem));
  }
}

// A target type is defined only as itself: the lookup of a name would let GZ stand in for
// TAR.GZ, and "ZIP" for ".ZIP".
TEST(DefinesType, OnlyTheTypeItself) {
  const TableOf table({"ZIP", "GZ"});
  EXPECT_TRUE(DefinesType("zip"));
  EXPECT_TRUE(DefinesType(" ZIP"));
  EXPECT_FALSE(DefinesType("TAR.GZ"));
  EXPECT_FALSE(DefinesType(".ZIP"));
}

// A value comes from the file system and is put in as it is, never searched again; the filled text
// is what a run hands over, so its length must tell the caller when it does not fit.
TEST(FillTemplate, OnePassWithoutCutting) {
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
      {"a $N inside dir stays", "$D$N$E", "C:\\D$N\\", "A", ".ZIP", "C:\\D$N\\A.ZIP"},
      {"an $E inside the name stays", "T $D$N$E", "C:\\W\\", "x$E", ".zip", "T C:\\W\\x$E.zip"},
      {"an inserted $D is not searched again", "$D$D", "$D", "", "", "$D$D"},
      {"a value that completes a placeholder", "$D$N", "C:\\$", "N", "", "C:\\$N"},
      {"other dollars stay", "$$N $A $", "", "X", "", "$X $A $"},
      {"placeholders in a value stay, past 255", "x$D", dollarN + "$", "", "", "x" + dollarN + "$"},
      {"too long to fit", "$D$D", dir250, "", "", dir250 + dir250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FillTemplate(ShortString(c.Template), ShortString(c.Dir), ShortString(c.Name_),
                           ShortString(c.Ext)),
              c.Want);
  }
}

}  // namespace

TEST(NamesAFileAfterTheArchive, OnlyANameOnItsOwn) {
  const struct {
    const char* Template;
    bool Want;
  } cases[] = {
      {"LZ4.EXE -d -q \"$D$N$E\" \"$N\"", true},
      {"UNZIP.EXE -t \"$d$n$e\"", false},
      {"TOOL $N.OUT", true},
      {"TOOL $D $N", true},
      {"TOOL $$D$N", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Template);
    ArchiverEntry entry;
    entry.ExtractCmd = ShortString(c.Template);
    EXPECT_EQ(NamesAFileAfterTheArchive(entry, TemplateKind::kExtract), c.Want);
    EXPECT_FALSE(NamesAFileAfterTheArchive(entry, TemplateKind::kTest));
  }
}
