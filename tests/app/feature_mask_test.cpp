#include "app/feature_mask.h"

#include <gtest/gtest.h>

namespace td {
namespace {

TEST(FeatureMask, DecimalTextSaturatesAndRefusesSigns) {
  const struct {
    const char* text;
    std::uint32_t mask;
  } cases[] = {
      {"5", 5},
      {"4294967295", 0xFFFFFFFFu},
      {"4294967296", 0xFFFFFFFFu},  // one past 32 bits keeps every bit, never wraps to 0
      {"99999999999999999999999", 0xFFFFFFFFu},
      {"2147483648", 0x80000000u},
      {"", 0},
      {"abc", 0},
      {"12abc", 12},
      {"  \t7", 7},
      {"+9", 9},
      {"-1", 0},  // would be all bits after an unsigned wrap
      {"- 1", 0},
      {"++1", 0},
      {"0004", 4},
      {"1 2", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(featureMaskFromText(c.text), c.mask);
  }
}

}  // namespace
}  // namespace td
