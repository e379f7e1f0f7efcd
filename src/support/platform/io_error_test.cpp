#include "support/platform/io_error.h"

#include <gtest/gtest.h>

namespace {

TEST(PendingIoError, OsCodesBecomePendingCodes) {
  const struct {
    std::int32_t Os2Code;
    std::int32_t Pending;
  } cases[] = {
      {1, 1}, {2, 2}, {15, 15}, {88, 88}, {89, -89}, {110, 2}, {112, -112}, {206, -206},
  };
  for (const auto& c : cases) {
    SetIoErrorFromOs2(c.Os2Code);
    EXPECT_EQ(TakeIoError(), c.Pending) << c.Os2Code;
    EXPECT_EQ(PendingIoError, 0);
  }
}

}  // namespace
