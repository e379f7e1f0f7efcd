#include "proof/archive_inventory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes a ZIP whose names are CP437 bytes without the UTF-8 flag, as DOS and Windows packers
// wrote them; Python's zipfile would flag them UTF-8, so its encoder is replaced.
constexpr const char* kCp437Zip = R"(python3 - <<'EOF'
import zipfile
class Dos(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode('cp437'), self.flag_bits
with zipfile.ZipFile('t.zip', 'w') as z:
    for name in ['M\u00fcller.txt', '\u00c4rger.txt', 'Stra\u00dfe/', 'Stra\u00dfe/Ma\u00df.txt',
                 'plain.txt']:
        z.writestr(Dos(name), b'' if name.endswith('/') else name.encode())
EOF
)";

// A ZIP holding a.txt twice; zipfile warns and writes both.
constexpr const char* kTwiceZip = R"(python3 -W ignore - <<'EOF'
import zipfile
with zipfile.ZipFile('t.zip', 'w') as z:
    z.writestr('a.txt', 'one')
    z.writestr('a.txt', 'two two')
EOF
)";

bool Have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A fresh directory holding src/: a.txt, big.bin (300 KiB that does not compress), hard (a hard
// link to a.txt), link (a symbolic link to a.txt) and the empty directory d/empty/.
class ArchiveInventoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/duv2-inventory-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(
        Run("mkdir -p src/d/empty && echo one > src/a.txt && ln src/a.txt src/hard && "
            "ln -s a.txt src/link && head -c 307200 /dev/urandom > src/big.bin"));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Runs script with sh in the directory, its output discarded; true when it succeeds.
  bool Run(const std::string& script) const {
    const std::string command = "cd '" + dir_ + "' && { " + script + "\n} >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }

  // Unpacks the archive into tree/ with extract (a command given the archive's path), then
  // compares it with the archive's inventory.
  std::vector<std::string> Compare(const std::string& archive, const std::string& extract) {
    EXPECT_TRUE(Run("rm -rf tree && mkdir tree && cd tree && " + extract + " ../" + archive))
        << extract;
    const ArchiveInventory inventory = ReadArchiveInventory(Path(archive));
    EXPECT_EQ(inventory.Status, InventoryStatus::kComplete) << inventory.Problem;
    std::size_t total = 0;
    std::vector<std::string> texts = CompareInventoryWithTree(inventory, Path("tree"), 5, total);
    EXPECT_EQ(total, texts.size());
    return texts;
  }

  std::string dir_;
};

struct RealCase {
  const char* Name;
  std::vector<std::string> Tools;
  const char* Make;  // leaves t.* in the directory
  const char* Archive;
  const char* Extract;  // the extract command of the Linux control file
  std::vector<std::string> Differences;
};

// Archives made with the real tools and unpacked with the control file's own extract commands:
// what the inventory finds that the tree alone cannot show.
TEST_F(ArchiveInventoryTest, RealArchivesAgainstTheirExtractedTrees) {
  const RealCase cases[] = {
      {.Name = "tar appended to with tar -rf",
       .Tools = {"tar"},
       .Make =
           "tar -cf t.tar -C src a.txt && echo longer > src/a.txt && tar -rf t.tar -C src a.txt",
       .Archive = "t.tar",
       .Extract = "tar --skip-old-files -pxf",
       .Differences = {"holds a.txt twice"}},
      {.Name = "ZIP holding one name twice",
       .Tools = {"python3", "unzip"},
       .Make = kTwiceZip,
       .Archive = "t.zip",
       .Extract = "unzip -n -K -^",
       .Differences = {"holds a.txt twice"}},
      {.Name = "tar with a hard link, a symbolic link and an empty directory",
       .Tools = {"tar"},
       .Make = "tar -cf t.tar -C src a.txt hard link big.bin d",
       .Archive = "t.tar",
       .Extract = "tar --skip-old-files -pxf",
       .Differences = {}},
      {.Name = "tar unpacked by unar, which makes a hard link a symbolic one",
       .Tools = {"tar", "unar"},
       .Make = "tar -cf t.tar -C src a.txt hard link big.bin d",
       .Archive = "t.tar",
       .Extract = "unar -s -D",
       .Differences = {"a hard link became a link: hard"}},
      {.Name = "ZIP from the control file's add template",
       .Tools = {"zip", "unzip"},
       .Make = "cd src && zip -r9oy ../t.zip .",
       .Archive = "t.zip",
       .Extract = "unzip -n -K -^",
       .Differences = {}},
      {.Name = "7z from the control file's add template",
       .Tools = {"7z"},
       .Make = "cd src && 7z a -y -snl ../t.7z .",
       .Archive = "t.7z",
       .Extract = "7z x -aos -snld -y",
       .Differences = {}},
      {.Name = "7z unpacked by unar",
       .Tools = {"7z", "unar"},
       .Make = "cd src && 7z a -y -snl ../t.7z .",
       .Archive = "t.7z",
       .Extract = "unar -s -D",
       .Differences = {}},
      {.Name = "CP437 names unpacked by unzip, which keeps their bytes",
       .Tools = {"python3", "unzip"},
       .Make = kCp437Zip,
       .Archive = "t.zip",
       .Extract = "unzip -n -K -^",
       .Differences = {}},
      {.Name = "CP437 names unpacked by 7z, which keeps their bytes",
       .Tools = {"python3", "7z"},
       .Make = kCp437Zip,
       .Archive = "t.zip",
       .Extract = "7z x -aos -snld -y",
       .Differences = {}},
      {.Name = "CP437 names unpacked by unar, which guesses another code page",
       .Tools = {"python3", "unar"},
       .Make = kCp437Zip,
       .Archive = "t.zip",
       .Extract = "unar -s -D",
       .Differences = {}},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool present = true;
    for (const std::string& tool : c.Tools)
      present = present && Have(tool);
    if (!present) {
      std::cout << "skipped, a tool is missing: " << c.Name << "\n";
      continue;
    }
    ASSERT_TRUE(Run(std::string("rm -f t.* && ") + c.Make));
    EXPECT_EQ(Compare(c.Archive, c.Extract), c.Differences);
  }
}

// Extended attributes and access control lists, which a new archive packed from the tree would
// lack: the conversion is passed over naming them.
TEST_F(ArchiveInventoryTest, MembersWithAttributesAreNamed) {
  if (!Have("tar") || !Have("setfattr") || !Have("setfacl"))
    GTEST_SKIP() << "needs tar, setfattr and setfacl";
  if (setxattr(Path("src/a.txt").c_str(), "user.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "the temporary directory keeps no user xattrs";
  ASSERT_TRUE(
      Run("setfattr -n user.note -v kept src/a.txt && tar --xattrs -cf x.tar -C src a.txt && "
          "setfacl -m u:65534:r src/big.bin && tar --acls -cf a.tar -C src big.bin"));
  EXPECT_EQ(Compare("x.tar", "tar --skip-old-files -pxf"),
            std::vector<std::string>{"holds extended attributes: a.txt"});
  EXPECT_EQ(Compare("a.tar", "tar --skip-old-files -pxf"),
            std::vector<std::string>{"holds an access control list: big.bin"});
}

struct StopCase {
  const char* Name;
  std::vector<std::string> Tools;
  const char* Make;
  const char* Archive;
  InventoryStatus Status;
  const char* ProblemStart;
};

// Archives whose headers cannot all be read: the inventory says where the reader stopped, in
// libarchive's words, and never that it is complete.
TEST_F(ArchiveInventoryTest, IncompleteArchivesAreNeverComplete) {
  const StopCase cases[] = {
      {.Name = "cut-off tar",
       .Tools = {"tar"},
       .Make = "tar -cf full.tar -C src a.txt big.bin && head -c 200000 full.tar > t.tar",
       .Archive = "t.tar",
       .Status = InventoryStatus::kReaderStopped,
       .ProblemStart = "the archive reader stops at big.bin: Truncated input file"},
      {.Name = "cut-off ZIP, its central directory gone",
       .Tools = {"zip"},
       .Make =
           "cd src && zip -q ../full.zip a.txt big.bin && head -c 150000 ../full.zip > ../t.zip",
       .Archive = "t.zip",
       .Status = InventoryStatus::kReaderStopped,
       .ProblemStart = "the archive reader stops at big.bin: Truncated input file"},
      {.Name = "first volume of a 7z set",
       .Tools = {"7z"},
       .Make = "cd src && 7z a -v100k ../t.7z a.txt big.bin",
       .Archive = "t.7z.001",
       .Status = InventoryStatus::kReaderStopped,
       .ProblemStart = "the archive reader stops: "},
      {.Name = "encrypted ZIP",
       .Tools = {"zip"},
       .Make = "cd src && zip -q -P secret ../t.zip a.txt",
       .Archive = "t.zip",
       .Status = InventoryStatus::kReaderStopped,
       .ProblemStart = "the archive reader stops at a.txt: "},
      {.Name = "7z with encrypted data",
       .Tools = {"7z"},
       .Make = "cd src && 7z a -psecret ../t.7z a.txt",
       .Archive = "t.7z",
       .Status = InventoryStatus::kReaderStopped,
       .ProblemStart = "the archive reader stops at a.txt: "},
      {.Name = "7z with encrypted headers",
       .Tools = {"7z"},
       .Make = "cd src && 7z a -psecret -mhe=on ../t.7z a.txt",
       .Archive = "t.7z",
       .Status = InventoryStatus::kReaderStopped,
       .ProblemStart = "the archive reader stops: The archive header is encrypted"},
      {.Name = "ARJ, which libarchive cannot read",
       .Tools = {"arj"},
       .Make = "cd src && arj a ../t.arj a.txt",
       .Archive = "t.arj",
       .Status = InventoryStatus::kNotRecognised,
       .ProblemStart = "the archive reader does not recognise the archive"},
      {.Name = "a lone compressed file",
       .Tools = {"gzip"},
       .Make = "gzip -c src/big.bin > t.gz",
       .Archive = "t.gz",
       .Status = InventoryStatus::kNotRecognised,
       .ProblemStart = "the archive reader does not recognise the archive"},
      {.Name = "missing archive",
       .Tools = {},
       .Make = "true",
       .Archive = "none.zip",
       .Status = InventoryStatus::kReaderStopped,
       .ProblemStart = "the archive reader stops: Failed to open"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool present = true;
    for (const std::string& tool : c.Tools)
      present = present && Have(tool);
    if (!present) {
      std::cout << "skipped, a tool is missing: " << c.Name << "\n";
      continue;
    }
    ASSERT_TRUE(Run(std::string("rm -f t.* && ") + c.Make));
    const ArchiveInventory inventory = ReadArchiveInventory(Path(c.Archive));
    EXPECT_EQ(inventory.Status, c.Status);
    EXPECT_EQ(inventory.Problem.rfind(c.ProblemStart, 0), 0U) << inventory.Problem;
  }
}

struct Change {
  const char* Name;
  const char* Script;  // run in the directory, on tree/
  std::vector<std::string> Differences;
};

// A tree that lacks, adds or changes what the archive holds.
TEST_F(ArchiveInventoryTest, TreeChangesAreFound) {
  if (!Have("tar"))
    GTEST_SKIP() << "needs tar";
  ASSERT_TRUE(
      Run("mkdir src/sub && echo x > src/sub/f && "
          "tar -cf t.tar -C src a.txt hard link big.bin d sub"));
  const Change changes[] = {
      {"an empty directory lost", "rmdir tree/d/empty", {"missing: d/empty/"}},
      {"a directory lost with what it holds", "rm -r tree/sub", {"missing: sub/"}},
      {"an entry added",
       "echo x > tree/extra && mkdir tree/more",
       {"added: extra", "added: more/"}},
      {"a file cut", "truncate -s 1 tree/big.bin", {"size differs: big.bin"}},
      {"a hard link made a symbolic link",
       "rm tree/hard && ln -s a.txt tree/hard",
       {"a hard link became a link: hard"}},
      {"a link retargeted",
       "rm tree/link && ln -s big.bin tree/link",
       {"link target differs: link"}},
      {"a link made a file", "rm tree/link && echo x > tree/link", {"a link became a file: link"}},
      {"a directory made a file",
       "rm -r tree/sub && echo x > tree/sub",
       {"a directory became a file: sub"}},
      {"a name with a control byte added",
       "echo x > \"tree/$(printf 'a\\nb')\"",
       {"added: a\\x0Ab"}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.Name);
    ASSERT_TRUE(Run("rm -rf tree && mkdir tree && cd tree && tar -xf ../t.tar && cd .. && " +
                    std::string(change.Script)));
    const ArchiveInventory inventory = ReadArchiveInventory(Path("t.tar"));
    std::size_t total = 0;
    EXPECT_EQ(CompareInventoryWithTree(inventory, Path("tree"), 5, total), change.Differences);
    EXPECT_EQ(total, change.Differences.size());
  }
}

// Names that are matched by kind and size when their bytes differ must still show a loss.
TEST_F(ArchiveInventoryTest, NamesMatchedLooselyStillShowWhatIsLost) {
  if (!Have("python3") || !Have("unzip"))
    GTEST_SKIP() << "needs python3 and unzip";
  ASSERT_TRUE(Run(kCp437Zip));
  ASSERT_TRUE(
      Run("mkdir tree && cd tree && unzip -n -K -^ ../t.zip && rm 'M'$(printf '\\201')'ller.txt'"));
  const ArchiveInventory inventory = ReadArchiveInventory(Path("t.zip"));
  std::size_t total = 0;
  EXPECT_EQ(CompareInventoryWithTree(inventory, Path("tree"), 5, total),
            std::vector<std::string>{"missing: M\x81ller.txt"});
}

TEST_F(ArchiveInventoryTest, TheFirstDifferencesInByteOrderAndTheTotal) {
  if (!Have("tar"))
    GTEST_SKIP() << "needs tar";
  ASSERT_TRUE(
      Run("tar -cf t.tar -C src a.txt && mkdir tree && "
          "for n in e d c b a.txt; do echo x > tree/$n; done && rm tree/a.txt"));
  const ArchiveInventory inventory = ReadArchiveInventory(Path("t.tar"));
  std::size_t total = 0;
  EXPECT_EQ(CompareInventoryWithTree(inventory, Path("tree"), 2, total),
            (std::vector<std::string>{"missing: a.txt", "added: b"}));
  EXPECT_EQ(total, 5U);
  EXPECT_EQ(CompareInventoryWithTree(inventory, Path("absent"), 2, total),
            std::vector<std::string>{"cannot read: " + Path("absent")});
}

// Archives that nobody here wrote: the tar and ZIP test archives of Python's test suite (devices,
// sparse files, GNU and pax long names, Latin-1 and bad pax names, CP437), when installed.
TEST_F(ArchiveInventoryTest, PythonTestArchivesMatchTheirTrees) {
  const std::string suite = "/usr/lib/python3.11/test/";
  struct Found {
    const char* Name;
    const char* Extract;
    bool NeedsRoot;  // for its devices
  };
  const Found archives[] = {{"zip_cp437_header.zip", "unzip -n -K -^", false},
                            {"zipdir.zip", "unzip -n -K -^", false},
                            {"testtar.tar", "tar --skip-old-files -pxf", true}};
  int compared = 0;
  for (const Found& found : archives) {
    SCOPED_TRACE(found.Name);
    if (!std::filesystem::exists(suite + found.Name) || (found.NeedsRoot && geteuid() != 0))
      continue;
    ASSERT_TRUE(Run("cp " + suite + found.Name + " ."));
    EXPECT_EQ(Compare(found.Name, found.Extract), std::vector<std::string>{});
    ++compared;
  }
  if (compared == 0)
    GTEST_SKIP() << "Python's test archives are not in " << suite;
}

struct TypeCase {
  const char* Type;
  std::vector<std::string> Tools;
  const char* Make;  // makes t from src/
};

// Every type the inventory claims is one that Debian's libarchive reads, as the real tools make
// it; the others are refused.
TEST_F(ArchiveInventoryTest, TheTypesItClaimsAreRead) {
  const TypeCase cases[] = {
      {"ZIP", {"zip"}, "cd src && zip -qry ../t.zip . && mv ../t.zip ../t"},
      {"jar", {"zip"}, "cd src && zip -qry ../t.zip . && mv ../t.zip ../t"},
      {"7Z", {"7z"}, "cd src && 7z a ../t.7z . && mv ../t.7z ../t"},
      {"TAR", {"tar"}, "tar -cf t -C src ."},
      {"TAR.GZ", {"tar", "gzip"}, "tar -czf t -C src ."},
      {"TBZ2", {"tar", "bzip2"}, "tar -cjf t -C src ."},
      {"TXZ", {"tar", "xz"}, "tar -cJf t -C src ."},
      {"TAR.ZST", {"tar", "zstd"}, "tar --zstd -cf t -C src ."},
      {"TAR.LZ4", {"tar", "lz4"}, "tar -I lz4 -cf t -C src ."},
      {"TAR.LZMA", {"tar", "xz"}, "tar --lzma -cf t -C src ."},
      {"TAR.LZ", {"tar", "lzip"}, "tar --lzip -cf t -C src ."},
      // compress refuses to make big.bin larger.
      {"TAZ", {"tar", "compress"}, "tar -Z -cf t -C src a.txt d"},
      {"CPIO", {"cpio"}, "cd src && find . | cpio -o -H newc > ../t"},
      {"ISO", {"genisoimage"}, "genisoimage -quiet -R -J -o t src"},
      {"CAB", {"gcab"}, "cd src && gcab -c ../t a.txt big.bin"},
      {"DEB",
       {"dpkg-deb"},
       "mkdir -p p/DEBIAN && printf 'Package: t\\nVersion: 1\\nArchitecture: all\\n"
       "Maintainer: t <t@t>\\nDescription: t\\n' > p/DEBIAN/control && dpkg-deb -b p t"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.Type);
    EXPECT_TRUE(ArchiveTypeHasInventory(c.Type));
    bool present = true;
    for (const std::string& tool : c.Tools)
      present = present && Have(tool);
    if (!present) {
      std::cout << "skipped, a tool is missing: " << c.Type << "\n";
      continue;
    }
    ASSERT_TRUE(Run(std::string("rm -rf t p && ") + c.Make));
    const ArchiveInventory inventory = ReadArchiveInventory(Path("t"));
    EXPECT_EQ(inventory.Status, InventoryStatus::kComplete) << inventory.Problem;
    EXPECT_FALSE(inventory.Members.empty());
  }
  for (const char* type : {"ARJ", "ZOO", "ARC", "XAR", "GZ", "BZ2", "XZ", "ZST", "", "TAR.GZ."})
    EXPECT_FALSE(ArchiveTypeHasInventory(type)) << type;
  for (const char* type :
       {"RAR", "lzh", "LHA", "RPM", "tar.gz", "Tgz", "TBZ", "TZST", "TLZ", "TAR.Z"})
    EXPECT_TRUE(ArchiveTypeHasInventory(type)) << type;
}

// The first bytes a format's signature, the name's type is taken as proven without libarchive;
// any other name, or bytes of another format, are read by libarchive as before.
TEST_F(ArchiveInventoryTest, ASignatureOfTheNamedTypeIsProofEnough) {
  if (!Have("tar") || !Have("gzip"))
    GTEST_SKIP() << "needs tar and gzip";
  using namespace std::string_literals;
  const std::string junk(60, '\0');
  struct Case {
    const char* Name;
    std::string Bytes;  // empty: the gzip'd tar made below
    const char* Named;
    std::vector<std::string> Want;
  };
  const Case cases[] = {
      {"a ZIP's local header, named ZIP", "PK\x03\x04"s + junk, "ZIP", {"ZIP", "JAR"}},
      {"an empty ZIP's end record, named JAR", "PK\x05\x06"s + junk, "JAR", {"ZIP", "JAR"}},
      {"7z's signature, named 7Z", "7z\xBC\xAF\x27\x1C"s + junk, "7Z", {"7Z"}},
      {"RAR 5's signature, named RAR", "Rar!\x1A\x07\x01\x00"s + junk, "RAR", {"RAR"}},
      {"7z's signature before junk, named ZIP: libarchive reads no 7z in it",
       "7z\xBC\xAF\x27\x1C"s + junk,
       "ZIP",
       {}},
      {"a gzip'd tar, named ZIP", "", "ZIP", {"TAR.GZ", "TGZ"}},
  };
  ASSERT_TRUE(Run("tar -czf tgz -C src a.txt"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = c.Bytes.empty() ? Path("tgz") : Path("t");
    if (!c.Bytes.empty())
      std::ofstream(file, std::ios::binary) << c.Bytes;
    EXPECT_EQ(ArchiveContentTypesFor(file, c.Named), c.Want);
  }
}

TEST_F(ArchiveInventoryTest, MembersAreNormalisedAsTheExtractorsWriteThem) {
  if (!Have("tar"))
    GTEST_SKIP() << "needs tar";
  ASSERT_TRUE(Run("tar -cf t.tar -C src ./a.txt ./d/ link hard"));
  const ArchiveInventory inventory = ReadArchiveInventory(Path("t.tar"));
  ASSERT_EQ(inventory.Status, InventoryStatus::kComplete) << inventory.Problem;
  std::vector<std::string> described;
  for (const ArchiveMember& member : inventory.Members) {
    described.push_back(member.Path + " " + std::to_string(static_cast<int>(member.Kind)) + " " +
                        member.LinkTarget);
  }
  EXPECT_EQ(described, (std::vector<std::string>{"a.txt 0 ", "d 1 ", "d/empty 1 ", "link 2 a.txt",
                                                 "hard 3 a.txt"}));
}

}  // namespace

// Read on its own thread, the inventory is the one read in place; one left unread stops and is
// waited for, and an empty path reads nothing.
TEST_F(ArchiveInventoryTest, ReadInTheBackgroundAsInPlace) {
  ASSERT_TRUE(
      Run("tar -cf t.tar -C src a.txt hard link big.bin d && "
          "head -c 200000 t.tar > cut.tar"));
  for (const char* archive : {"t.tar", "cut.tar", "missing.tar"}) {
    const ArchiveInventory inPlace = ReadArchiveInventory(Path(archive));
    BackgroundInventory reading(Path(archive));
    const ArchiveInventory taken = reading.Take();
    EXPECT_EQ(taken.Status, inPlace.Status) << archive;
    EXPECT_EQ(taken.Problem, inPlace.Problem) << archive;
    ASSERT_EQ(taken.Members.size(), inPlace.Members.size()) << archive;
    for (std::size_t i = 0; i < taken.Members.size(); ++i)
      EXPECT_EQ(taken.Members[i].Path, inPlace.Members[i].Path) << archive;
  }
  { const BackgroundInventory unread(Path("t.tar")); }
  BackgroundInventory none{std::string()};
  const ArchiveInventory nothing = none.Take();
  EXPECT_EQ(nothing.Status, InventoryStatus::kComplete);
  EXPECT_TRUE(nothing.Members.empty());
}
