#include "batch/shard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The hash is the documented rule by which a user can tell which run takes a name: published
// FNV-1a 64 values, and a name with bytes above 127, which must count as unsigned.
TEST(FnvHash, GivesThePublishedValues) {
  EXPECT_EQ(FnvHash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(FnvHash("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(FnvHash("foobar"), 0x85944171f73967e8ULL);
  EXPECT_EQ(FnvHash("\xe9"), (0xcbf29ce484222325ULL ^ 0xe9) * 1099511628211ULL);
}

// Shard k takes the hashes k - 1 modulo n: "a" (hash 0 modulo 4) is shard 1's, "b" (1) shard 2's.
// Every name is exactly one shard's, and without a shard every name is taken.
TEST(InShard, GivesEachNameToOneShard) {
  EXPECT_TRUE(InShard(Shard{1, 4}, "a"));
  EXPECT_TRUE(InShard(Shard{2, 4}, "b"));
  const std::string names[] = {"a", "b", "DATA.ZIP", "data.zip", "pkg-1.0.tar.zst"};
  for (const std::string& name : names) {
    int takers = 0;
    for (std::uint64_t number = 1; number <= 4; ++number)
      takers += InShard(Shard{number, 4}, name) ? 1 : 0;
    EXPECT_EQ(takers, 1) << name;
    EXPECT_TRUE(InShard(Shard{}, name)) << name;
  }
}

TEST(ParseShard, ReadsKOfN) {
  struct Row {
    const char* Text;
    bool Read;
    std::uint64_t Number;
    std::uint64_t Count;
  };
  const Row rows[] = {
      {.Text = "1/1", .Read = true, .Number = 1, .Count = 1},
      {.Text = "2/4", .Read = true, .Number = 2, .Count = 4},
      {.Text = "4/4", .Read = true, .Number = 4, .Count = 4},
      {.Text = "03/08", .Read = true, .Number = 3, .Count = 8},
      {.Text = "18446744073709551615/18446744073709551615",
       .Read = true,
       .Number = 18446744073709551615ULL,
       .Count = 18446744073709551615ULL},
      {.Text = "0/4", .Read = false, .Number = 0, .Count = 0},
      {.Text = "5/4", .Read = false, .Number = 0, .Count = 0},
      {.Text = "1/0", .Read = false, .Number = 0, .Count = 0},
      {.Text = "x", .Read = false, .Number = 0, .Count = 0},
      {.Text = "4", .Read = false, .Number = 0, .Count = 0},
      {.Text = "1/2/3", .Read = false, .Number = 0, .Count = 0},
      {.Text = " 1/2", .Read = false, .Number = 0, .Count = 0},
      {.Text = "1/2 ", .Read = false, .Number = 0, .Count = 0},
      {.Text = "1 /2", .Read = false, .Number = 0, .Count = 0},
      {.Text = "+1/2", .Read = false, .Number = 0, .Count = 0},
      {.Text = "-1/2", .Read = false, .Number = 0, .Count = 0},
      {.Text = "1/", .Read = false, .Number = 0, .Count = 0},
      {.Text = "/2", .Read = false, .Number = 0, .Count = 0},
      {.Text = "/", .Read = false, .Number = 0, .Count = 0},
      {.Text = "1/2x", .Read = false, .Number = 0, .Count = 0},
      {.Text = "0x1/0x2", .Read = false, .Number = 0, .Count = 0},
      {.Text = "1/18446744073709551616", .Read = false, .Number = 0, .Count = 0},
  };
  for (const Row& row : rows) {
    Shard shard{7, 9};
    EXPECT_EQ(ParseShard(row.Text, shard), row.Read) << row.Text;
    if (row.Read) {
      EXPECT_EQ(shard.Number, row.Number) << row.Text;
      EXPECT_EQ(shard.Count, row.Count) << row.Text;
    } else {
      EXPECT_EQ(shard.Number, 7U) << row.Text;
      EXPECT_EQ(shard.Count, 9U) << row.Text;
    }
  }
}

}  // namespace
