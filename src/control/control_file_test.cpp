#include "control/control_file.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/control_tables.h"
#include "control/control_tables_testing.h"
#include "os2/io_error.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using Entry = std::array<std::string, 5>;  // type, add, extract, test, list

struct Expected {
  std::vector<std::string> Help = {};
  std::vector<Entry> Archivers = {};
  std::string Msg01 = "Napaka : ";
  std::string Msg02 = "OS Napaka: ";
  std::string Msg03 = "Napaka: arhiver $A ni definiran v CTL datoteki!";
  std::string Msg04 = "Ni datotek!";
  std::string TempDir = "C:\\DUV2SWP";
  std::string Verify = "";
};

class ControlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetControlTablesForTest();
    PendingIoError = 0;
  }
  void TearDown() override { ResetControlTablesForTest(); }
  ShortString Path() const { return ShortString((dir_ / "DUV2.CTL").string()); }
  void Write(const std::string& bytes) const {
    std::ofstream(dir_ / "DUV2.CTL", std::ios::binary) << bytes;
  }
  const ScratchDir scratch_{"duv2-ctl"};
  const fs::path dir_ = scratch_.Path();
};

std::vector<std::string> HelpNow() {
  std::vector<std::string> lines;
  for (int i = 0; i < HelpCount(); ++i)
    lines.push_back(HelpLines[static_cast<std::size_t>(i)].Str());
  return lines;
}

std::vector<Entry> ArchiversNow() {
  std::vector<Entry> entries;
  for (int i = 0; i < ArchiverCount(); ++i) {
    const ArchiverEntry& e = ArchiverTable[static_cast<std::size_t>(i)];
    entries.push_back(
        {e.Type.Str(), e.AddCmd.Str(), e.ExtractCmd.Str(), e.TestCmd.Str(), e.ListCmd.Str()});
  }
  return entries;
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines)
    bytes += line + "\r\n";
  return bytes;
}

TEST_F(ControlFileTest, LineSyntax) {
  const std::string x300(300, 'x');
  const std::string x247(247, 'x');
  struct Case {
    const char* Name;
    std::string Bytes;
    Expected Want;
  };
  const Case cases[] = {
      {"empty file loads nothing", "", {}},
      {"missing keys keep the built-in values",
       Lines({"HlpMsg \"only help\""}),
       {.Help = {"only help"}}},
      {"quotes keep a trailing blank, no quotes lose it",
       Lines({"Msg01 \"Napaka : \"", "Msg02 OS Napaka: "}),
       {.Msg01 = "Napaka : ", .Msg02 = "OS Napaka:"}},
      {"unquoted TMPDIR as written", Lines({"TMPDIR D:\\Swap Dir"}), {.TempDir = "D:\\Swap Dir"}},
      {"VERIFY as written", Lines({"verify \"off\""}), {.Verify = "off"}},
      {"empty quotes give an empty help line, a bare key nothing",
       Lines({"HlpMsg \"\"", "HlpMsg", "HlpMsg     "}),
       {.Help = {""}}},
      {"keys in any case",
       Lines({"hlpmsg \"a\"", "HlpMsg \"b\"", "HLPMSG \"c\"", "mSg04 M4"}),
       {.Help = {"a", "b", "c"}, .Msg04 = "M4"}},
      {"the two quotes may stand anywhere, blanks between them stay",
       Lines({"Msg01    a\" b \"c  "}),
       {.Msg01 = "a b c"}},
      {"only the first two quotes go",
       Lines({"Msg03 \"\"x\"\"", "Msg02 \"a\" \"b\""}),
       {.Msg02 = "a \"b\"", .Msg03 = "x\"\""}},
      {"a tab after the key is no separator",
       Lines({"Msg01\t\"tab\"", "Msg02\t\"tab and blank\""}),
       {}},
      {"blanks before % make a comment", Lines({"   % Msg01 \"no\"", "%Msg02 \"no\""}), {}},
      {"unknown keys are ignored", Lines({"MSG05 \"x\"", "ARC_Q \"y\""}), {}},
      {"duplicate types give two entries in file order",
       Lines({"ARC_E \"zip\"", "ARC_X \"one\"", "ARC_E \"ZIP\"", "ARC_X \"two\""}),
       {.Archivers = {{"zip", "", "one", "", ""}, {"ZIP", "", "two", "", ""}}}},
      {"template keys in any order, missing ones empty, the last one wins",
       Lines({"ARC_E \"ARJ\"", "arc_l \"L\"", "ARC_X \"X1\"", "ARC_A \"A\"", "ARC_X \"X2\"",
              "ARC_E \"PUT\"", "ARC_X \"GET\""}),
       {.Archivers = {{"ARJ", "A", "X2", "", "L"}, {"PUT", "", "GET", "", ""}}}},
      {"a template before the first ARC_E goes nowhere",
       Lines({"ARC_X \"lost\"", "ARC_E \"ZIP\"", "ARC_T \"kept\""}),
       {.Archivers = {{"ZIP", "", "", "kept", ""}}}},
      {"the last message wins",
       Lines({"Msg01 \"first\"", "Msg01 \"second\""}),
       {.Msg01 = "second"}},
      {"a line is cut at 255 characters, the rest lost",
       Lines({"HlpMsg \"" + x300 + "\"", "Msg04 \"next\""}),
       {.Help = {x247}, .Msg04 = "next"}},
      {"LF ends, as Linux editors write them",
       "Msg01 \"a\"\nMsg02 \"b\"\n",
       {.Msg01 = "a", .Msg02 = "b"}},
      {"LF file starting with a comment",
       "%\nMsg01 \"a\"\nHlpMsg \"b\"\n",
       {.Help = {"b"}, .Msg01 = "a"}},
      {"LF and CR LF mixed, blanks before the LF trimmed",
       "ARC_E \"ZIP\"  \nARC_X \"x\"\r\nMsg04 \"d\"",
       {.Archivers = {{"ZIP", "", "x", "", ""}}, .Msg04 = "d"}},
      {"CR alone ends a line, the last needs no end",
       "Msg01 \"a\"\rMsg02 \"b\"",
       {.Msg01 = "a", .Msg02 = "b"}},
      {"nothing after Ctrl-Z is read", "Msg01 \"a\x1A\"\r\nMsg02 \"b\"\r\n", {.Msg01 = "a"}},
      {"Ctrl-Z at the start of a line",
       Lines({"Msg01 \"a\""}) + "\x1A" + Lines({"Msg02 \"b\""}),
       {.Msg01 = "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetControlTablesForTest();
    Write(c.Bytes);
    EXPECT_FALSE(ReadControlFile(Path()));
    EXPECT_EQ(HelpNow(), c.Want.Help);
    EXPECT_EQ(ArchiversNow(), c.Want.Archivers);
    EXPECT_EQ(Msg01.Str(), c.Want.Msg01);
    EXPECT_EQ(Msg02.Str(), c.Want.Msg02);
    EXPECT_EQ(Msg03.Str(), c.Want.Msg03);
    EXPECT_EQ(Msg04.Str(), c.Want.Msg04);
    EXPECT_EQ(TempDir.Str(), c.Want.TempDir);
    EXPECT_EQ(Verify.Str(), c.Want.Verify);
    EXPECT_EQ(PendingIoError, 0);
  }
}

// The tables hold 1024 help lines and 65535 definitions; what comes after is dropped, and the
// templates of a dropped definition do not spill into the last kept one.
TEST_F(ControlFileTest, TablesStopAtTheirLimits) {
  std::string bytes;
  for (int i = 1; i <= kMaxHelpLines + 6; ++i)
    bytes += "HlpMsg \"" + std::to_string(i) + "\"\r\n";
  for (int i = 1; i <= kMaxArchivers; ++i)
    bytes += "ARC_E \"T" + std::to_string(i) + "\"\r\n";
  bytes += Lines({"ARC_X \"last kept\"", "ARC_E \"DROPPED\"", "ARC_X \"spilled\""});
  Write(bytes);
  EXPECT_FALSE(ReadControlFile(Path()));
  ASSERT_EQ(HelpCount(), kMaxHelpLines);
  EXPECT_EQ(HelpLines.back().Str(), std::to_string(kMaxHelpLines));
  ASSERT_EQ(ArchiverCount(), kMaxArchivers);
  EXPECT_EQ(ArchiverTable.back().Type.Str(), "T" + std::to_string(kMaxArchivers));
  EXPECT_EQ(ArchiverTable.back().ExtractCmd.Str(), "last kept");
}

// A missing file is written with the defaults and read back: the tables then hold the built-in
// vocabulary, and nothing but the control file is left in the directory.
TEST_F(ControlFileTest, MissingFileIsWrittenAndRead) {
  EXPECT_FALSE(ReadControlFile(Path()));
  EXPECT_EQ(PendingIoError, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"DUV2.CTL"});
  ASSERT_EQ(ArchiverCount(), 18);
  ASSERT_EQ(HelpCount(), 22);
  const std::vector<Entry> archivers = ArchiversNow();
  EXPECT_EQ(archivers.front(), (Entry{"ZIP", "ZIP.EXE -r9o $D$N$E *.*", "UNZIP.EXE $D$N$E",
                                      "UNZIP.EXE -t $D$N$E", "UNZIP.EXE -v $D$N$E"}));
  EXPECT_EQ(archivers.back(), (Entry{"PUT", "", "GET.EXE $D$N$E", "", ""}));
  int withAdd = 0;
  for (const Entry& e : archivers)
    withAdd += e[1].empty() ? 0 : 1;
  EXPECT_EQ(withAdd, 4);
  const std::vector<std::string> help = HelpNow();
  EXPECT_EQ(help[0], "Uporaba: DUV file.ext dir/arc [stikala]");
  for (int i = 10; i < 22; ++i)
    EXPECT_EQ(help[static_cast<std::size_t>(i)].size(), 75U) << i;
  EXPECT_EQ(Msg01.Str(), "Napaka : ");
  EXPECT_EQ(Msg02.Str(), "OS Napaka: ");
  EXPECT_EQ(Msg03.Str(), "Napaka: arhiver $A ni definiran v CTL datoteki!");
  EXPECT_EQ(Msg04.Str(), "Ni datotek!");
  EXPECT_EQ(TempDir.Str(), "C:\\DUV2SWP");
}

}  // namespace
