#include "support/short_string.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

ShortString Repeat(char c, int count) {
  return ShortString(std::string(static_cast<std::size_t>(count), c));
}

struct Case {
  const char* Name;
  std::function<ShortString()> Run;
  ShortString Expected;
};

ShortString Deleted(ShortString text, int index, int count) {
  DeleteStr(text, index, count);
  return text;
}

ShortString Inserted(const ShortString& source, ShortString text, int index) {
  InsertStr(source, text, index);
  return text;
}

ShortString Trimmed(ShortString text) {
  Trim(text);
  return text;
}

ShortString Replaced(ShortString text, const ShortString& find, const ShortString& with) {
  ReplaceAll(text, find, with);
  return text;
}

ShortString CharDeleted(ShortString text, int times) {
  for (int i = 0; i < times; ++i)
    DelChar('"', text);
  return text;
}

TEST(ShortString, EdgeRules) {
  const Case cases[] = {
      {"CopyStr beyond the end", [] { return CopyStr("ABC", 4, 255); }, ""},
      {"CopyStr index 0", [] { return CopyStr("ABC", 0, 2); }, "AB"},
      {"CopyStr negative count", [] { return CopyStr("ABC", 2, -1); }, ""},
      {"CopyStr count past the end", [] { return CopyStr("ABC", 2, 255); }, "BC"},
      {"DeleteStr index 0", [] { return Deleted("ABC", 0, 1); }, "ABC"},
      {"DeleteStr past the end", [] { return Deleted("ABC", 3, 10); }, "AB"},
      {"DeleteStr index beyond", [] { return Deleted("ABC", 5, 1); }, "ABC"},
      {"DeleteStr huge count", [] { return Deleted("ABC", 2, 0x7FFFFFFF); }, "A"},
      {"InsertStr beyond", [] { return Inserted("XY", "ABC", 9); }, "ABCXY"},
      {"InsertStr at 0", [] { return Inserted("XY", "ABC", 0); }, "XYABC"},
      {"InsertStr cut loses the old tail first",
       [] { return Inserted(Repeat('X', 10), Repeat('a', 245) + ShortString("bbbbb"), 246); },
       Repeat('a', 245) + Repeat('X', 10)},
      {"InsertStr cut loses the source tail next",
       [] { return Inserted(Repeat('X', 10), Repeat('a', 250), 250); },
       Repeat('a', 249) + Repeat('X', 6)},
      {"concatenation cuts at 255",
       [] { return Repeat('a', 200) + Repeat('b', 100) + ShortString("c"); },
       Repeat('a', 200) + Repeat('b', 55)},
      {"UpperStr folds a to z only", [] { return UpperStr("arj.exe x_$\x81\xe4"); },
       "ARJ.EXE X_$\x81\xe4"},
      {"Trim blanks only", [] { return Trimmed("   "); }, ""},
      {"Trim keeps inner blanks", [] { return Trimmed(" a  b "); }, "a  b"},
      {"Trim keeps a tab", [] { return Trimmed("\ta "); }, "\ta"},
      {"Trim a full text", [] { return Trimmed(Repeat(' ', 3) + Repeat('x', 252)); },
       Repeat('x', 252)},
      {"DelChar twice", [] { return CharDeleted("\"C:\\DUV2SWP\"", 2); }, "C:\\DUV2SWP"},
      {"DelChar once present", [] { return CharDeleted("a\"b", 2); }, "ab"},
      {"DelChar four quotes keep two", [] { return CharDeleted("\"\"x\"\"", 2); }, "x\"\""},
      {"DelChar without quotes", [] { return CharDeleted("abc", 2); }, "abc"},
      {"ReplaceAll underscores", [] { return Replaced("A_B_C", "_", " "); }, "A B C"},
      {"ReplaceAll ignores case", [] { return Replaced("x $d$N", "$D", "C:\\"); }, "x C:\\$N"},
      {"ReplaceAll never searches what it inserted",
       [] { return Replaced("$D$D", "$D", "C:\\$D\\"); }, "C:\\$D\\C:\\$D\\"},
      {"ReplaceAll empty find", [] { return Replaced("abc", "", "x"); }, "abc"},
      {"ReplaceAll cuts at 255", [] { return Replaced(Repeat('$', 200), "$", "ab"); },
       [] {
         std::string pairs;
         while (pairs.size() < 255)
           pairs += "ab";
         return ShortString(pairs);
       }()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Run().Str(), c.Expected.Str()) << c.Name;
}

TEST(ShortString, PositionsAndWords) {
  EXPECT_EQ(PosStr("", "ABC"), 0);
  EXPECT_EQ(PosStr("ABCD", "ABC"), 0);
  EXPECT_EQ(PosStr("b", "ABC"), 0);
  EXPECT_EQ(PosStr(".", "A.B.C"), 2);

  struct WordCase {
    ShortString Line, Key, Rest;
  };
  const WordCase words[] = {
      {"ARC_E   ZIP", "ARC_E", "ZIP"},
      {"TMPDIR", "", "TMPDIR"},
      {"", "", ""},
      {"Msg01 \"Napaka : \" ", "Msg01", "\"Napaka : \""},
  };
  for (const WordCase& w : words) {
    ShortString text = w.Line;
    EXPECT_EQ(CutWord(" ", text).Str(), w.Key.Str()) << w.Line.Str();
    EXPECT_EQ(text.Str(), w.Rest.Str()) << w.Line.Str();
  }
}

TEST(ShortString, ZeroBytesAreCharacters) {
  const ShortString text(std::string_view("a\0b", 3));
  EXPECT_EQ(text.Length(), 3);
  EXPECT_EQ(PosStr("b", text), 3);
}

}  // namespace
