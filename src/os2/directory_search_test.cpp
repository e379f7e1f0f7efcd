#include "os2/directory_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drive_sandbox.h"
#include "os2/directory.h"
#include "os2/dos_error.h"
#include "os2/file_ref.h"

namespace {

using DirectorySearch = DriveSandbox;

struct Found {
  std::string Name;
  int Attr;
  bool operator==(const Found&) const = default;
};

void PrintTo(const Found& found, std::ostream* out) {
  *out << found.Name << "/0x" << std::hex << found.Attr;
}

// Every entry of one search, and the code that ended it.
std::vector<Found> SearchAll(const ShortString& mask, std::uint8_t attrSet, std::int32_t& end) {
  std::vector<Found> found;
  SearchRecord record;
  for (FindFirst(mask, attrSet, record); DosError == 0; FindNext(record)) {
    found.push_back({record.Name.Str(), record.Attr});
  }
  end = DosError;
  return found;
}

std::vector<Found> SearchAll(const ShortString& mask, std::uint8_t attrSet) {
  std::int32_t end = 0;
  std::vector<Found> found = SearchAll(mask, attrSet, end);
  EXPECT_EQ(end, 18) << mask.Str();
  return found;
}

void SetAttr(const char* name, std::uint8_t attrs) {
  FileRef file;
  AssignFile(file, name);
  SetFileAttr(file, attrs);
  ASSERT_EQ(DosError, 0) << name;
}

TEST_F(DirectorySearch, EndsWith18OrFailsKeepingTheRecord) {
  Write(C("WORK/A.TXT"));
  SearchRecord record;
  record.Name = "OLD";
  record.Attr = 0x07;
  record.Time = 1234;
  FindFirst("*.ZIP", 0x37, record);
  EXPECT_EQ(DosError, 18);
  for (const char* mask : {"C:\\MISSING\\*.*", "A.TXT\\*.*", "Q:\\*.*"}) {
    FindFirst(mask, 0x37, record);
    EXPECT_NE(DosError, 0) << mask;
    EXPECT_NE(DosError, 18) << mask;
    EXPECT_EQ(record.Name.Str(), "OLD");
    EXPECT_EQ(record.Attr, 0x07);
    EXPECT_EQ(record.Time, 1234U);
  }
  FindFirst("C:\\MISSING\\*.*", 0x37, record);
  EXPECT_EQ(DosError, 3);
  FindFirst("Q:\\*.*", 0x37, record);
  EXPECT_EQ(DosError, 15);
}

TEST_F(DirectorySearch, MayHaveRuleSortedByNameIgnoringCase) {
  if (!KeepsExtendedAttributes())
    GTEST_SKIP() << "the temporary directory keeps no user xattrs";
  std::filesystem::create_directories(C("WORK/ARC/Sub"));
  Write(C("WORK/ARC/b.zip"), "12345");
  Write(C("WORK/ARC/A.ZIP"));
  Write(C("WORK/ARC/c.ZIP"));
  Write(C("WORK/ARC/.dot.zip"));
  Write(C("WORK/ARC/HID.ZIP"));
  Write(C("WORK/ARC/SYS.ZIP"));
  Write(C("WORK/ARC/RO.ZIP"));
  Write(C("WORK/ARC/.shown.zip"));
  Write(C("WORK/ARC/bad|name.zip"));
  SetAttr("ARC\\HID.ZIP", 0x22);
  SetAttr("ARC\\SYS.ZIP", 0x24);
  SetAttr("ARC\\RO.ZIP", 0x21);
  SetAttr("ARC\\.shown.zip", 0x20);  // a stored attribute overrides the dot-name rule

  EXPECT_EQ(SearchAll("ARC\\*.ZIP", 0x21), (std::vector<Found>{{".shown.zip", 0x20},
                                                               {"A.ZIP", 0x20},
                                                               {"b.zip", 0x20},
                                                               {"c.ZIP", 0x20},
                                                               {"RO.ZIP", 0x21}}));
  EXPECT_EQ(SearchAll("C:\\WORK\\ARC\\*.*", 0x27), (std::vector<Found>{{".dot.zip", 0x22},
                                                                       {".shown.zip", 0x20},
                                                                       {"A.ZIP", 0x20},
                                                                       {"b.zip", 0x20},
                                                                       {"c.ZIP", 0x20},
                                                                       {"HID.ZIP", 0x22},
                                                                       {"RO.ZIP", 0x21},
                                                                       {"SYS.ZIP", 0x24}}));
  const std::vector<Found> all = SearchAll("arc\\*.*", 0x37);
  ASSERT_EQ(all.size(), 11U);
  EXPECT_EQ(all[0], (Found{".", 0x10}));
  EXPECT_EQ(all[1], (Found{"..", 0x10}));
  EXPECT_EQ(all[9], (Found{"Sub", 0x10}));
  EXPECT_EQ(all[10], (Found{"SYS.ZIP", 0x24}));
  EXPECT_EQ(SearchAll("ARC\\S*", 0x37), (std::vector<Found>{{"Sub", 0x10}, {"SYS.ZIP", 0x24}}));

  SearchRecord record;
  FindFirst("ARC\\B.ZIP", 0x21, record);
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(record.Size, 5U);
}

TEST_F(DirectorySearch, NoDotEntriesAtADriveRoot) {
  std::filesystem::create_directories(D("SUB"));
  EXPECT_EQ(SearchAll("D:\\*.*", 0x37), (std::vector<Found>{{"SUB", 0x10}}));
  EXPECT_EQ(SearchAll("D:*", 0x37), (std::vector<Found>{{"SUB", 0x10}}));
  EXPECT_EQ(SearchAll("D:\\SUB\\*", 0x37), (std::vector<Found>{{".", 0x10}, {"..", 0x10}}));
}

TEST_F(DirectorySearch, SymbolicLinksAreFiles) {
  std::filesystem::create_directories(C("TARGET"));
  Write(C("TARGET/KEEP"));
  ASSERT_EQ(symlink(C("TARGET").c_str(), C("WORK/LINK").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", C("WORK/DANGLING").c_str()), 0);
  EXPECT_EQ(SearchAll("*.*", 0x21), (std::vector<Found>{{"DANGLING", 0x20}, {"LINK", 0x20}}));
  // The attribute services change the link as itself: what a link cannot carry is refused,
  // and nothing reaches the directory it points to.
  FileRef link;
  AssignFile(link, "LINK");
  SetFileAttr(link, 0x20);
  EXPECT_EQ(DosError, 0);
  SetFileAttr(link, 0x00);
  EXPECT_EQ(DosError, 0);
  SetFileAttr(link, 0x01);
  EXPECT_EQ(DosError, 5);
  SetFileAttr(link, 0x22);
  EXPECT_EQ(DosError, 5);
  struct stat info {};
  ASSERT_EQ(stat(C("TARGET").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0U);

  RemoveDir("LINK");
  EXPECT_EQ(TakeIoError(), 3);
  EraseFile(link);
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_FALSE(Exists(C("WORK/LINK")));
  EXPECT_TRUE(Exists(C("TARGET/KEEP")));
}

TEST_F(DirectorySearch, SearchesRunSideBySide) {
  Write(C("WORK/A/1"));
  Write(C("WORK/A/2"));
  Write(C("WORK/B/3"));
  SearchRecord outer;
  SearchRecord inner;
  FindFirst("A\\*", 0x27, outer);
  FindFirst("B\\*", 0x27, inner);
  EXPECT_NE(outer.Handle, inner.Handle);
  EXPECT_EQ(inner.Name.Str(), "3");
  FindNext(inner);
  EXPECT_EQ(DosError, 18);
  FindNext(outer);
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(outer.Name.Str(), "2");
  FindNext(outer);
  EXPECT_EQ(DosError, 18);
  FindNext(outer);  // the finished search's handle is gone
  EXPECT_EQ(DosError, 6);
}

TEST_F(DirectorySearch, ClosedSearchIsGoneAndTheOthersGoOn) {
  Write(C("WORK/A/1"));
  Write(C("WORK/A/2"));
  SearchRecord closed;
  SearchRecord open;
  FindFirst("A\\*", 0x27, closed);
  FindFirst("A\\*", 0x27, open);
  FindClose(closed);
  EXPECT_EQ(DosError, 0);  // closing reports nothing
  FindNext(closed);
  EXPECT_EQ(DosError, 6);
  FindNext(open);
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(open.Name.Str(), "2");
}

// A loop left early, or a search begun again on the same object, must not keep the listing: its
// handle is gone, and searches beside it go on.
TEST_F(DirectorySearch, ScopedSearchClosesWhatItLeavesInProgress) {
  Write(C("WORK/A/1"));
  Write(C("WORK/A/2"));
  Write(C("WORK/A/3"));
  SearchRecord beside;
  FindFirst("A\\*", 0x27, beside);
  SearchRecord left;
  SearchRecord restarted;
  {
    ScopedSearch search;
    search.FindFirst("A\\*", 0x27);
    ASSERT_EQ(DosError, 0);
    restarted = search.Entry();
    search.FindFirst("A\\2", 0x27);
    ASSERT_EQ(DosError, 0);
    EXPECT_EQ(search.Entry().Name.Str(), "2");
    search.FindFirst("A\\*", 0x27);
    search.FindNext();
    ASSERT_EQ(DosError, 0);
    EXPECT_EQ(search.Entry().Name.Str(), "2");
    left = search.Entry();
  }
  for (SearchRecord* gone : {&restarted, &left}) {
    FindNext(*gone);
    EXPECT_EQ(DosError, 6);
  }
  FindNext(beside);
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(beside.Name.Str(), "2");
  FindClose(beside);
}

TEST(MaskMatches, DosMasks) {
  struct Case {
    const char* Mask;
    const char* Name;
    bool Matches;
  };
  const Case cases[] = {
      {"*.*", "README", true},      {"*.*", "a.b.c", true},
      {"*.*", ".profile", true},    {"*", "x.zip", true},
      {"*.ZIP", "data.zip", true},  {"*.ZIP", "data.zip.bak", false},
      {"*.zip", "DATA.ZIP", true},  {"DATA.*", "DATA", true},
      {"D?TA.*", "dXta.arj", true}, {"?", "", false},
      {"?", "ab", false},           {"A*B*C", "AxxBxxC", true},
      {"A*B*C", "AxxBxx", false},   {"\xe4*", "\xc4x", false},
      {"\xe4*", "\xe4x", true},     {"", "", true},
      {"*.", "name", false},        {"a*.*", "bcd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskMatches(c.Mask, c.Name), c.Matches) << c.Mask << " " << c.Name;
  }
}

}  // namespace
