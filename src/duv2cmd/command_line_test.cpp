#include "duv2cmd/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SplitCommandLine, WordsQuotesAndOutputFile) {
  struct Case {
    const char* Line;
    std::vector<std::string> Words;
    OutputTarget Output;
    const char* File;
  };
  const Case cases[] = {
      {"", {}, OutputTarget::kInherited, ""},
      {" \t ", {}, OutputTarget::kInherited, ""},
      {"UNZIP.EXE  -v\tC:\\WORK\\DATA.ZIP ",
       {"UNZIP.EXE", "-v", "C:\\WORK\\DATA.ZIP"},
       OutputTarget::kInherited,
       ""},
      {"a \"b  c\" d", {"a", "b  c", "d"}, OutputTarget::kInherited, ""},
      {"a\"b c\"d", {"ab cd"}, OutputTarget::kInherited, ""},
      {"a \"\" b", {"a", "", "b"}, OutputTarget::kInherited, ""},
      {"a \"unclosed  end", {"a", "unclosed  end"}, OutputTarget::kInherited, ""},
      {"x > NUL", {"x"}, OutputTarget::kReplaceFile, "NUL"},
      {"x >out y", {"x", "y"}, OutputTarget::kReplaceFile, "out"},
      {"x>out", {"x"}, OutputTarget::kReplaceFile, "out"},
      {"x >> log", {"x"}, OutputTarget::kAppendToFile, "log"},
      {"x \">\" y", {"x", ">", "y"}, OutputTarget::kInherited, ""},
      {"x > \"my file\"", {"x"}, OutputTarget::kReplaceFile, "my file"},
      {"x > a > b", {"x"}, OutputTarget::kReplaceFile, "b"},
      {"a;b & $(c) `d` | e", {"a;b", "&", "$(c)", "`d`", "|", "e"}, OutputTarget::kInherited, ""},
  };
  for (const Case& c : cases) {
    const CommandWords split = SplitCommandLine(c.Line);
    EXPECT_EQ(split.Words, c.Words) << c.Line;
    EXPECT_EQ(split.Output, c.Output) << c.Line;
    EXPECT_EQ(split.OutputFile, c.File) << c.Line;
    EXPECT_FALSE(split.MissingOutputFile) << c.Line;
  }
  EXPECT_TRUE(SplitCommandLine("x >").MissingOutputFile);
  EXPECT_TRUE(SplitCommandLine("x > ").MissingOutputFile);
}

}  // namespace
