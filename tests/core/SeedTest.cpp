/*
 * Checks that ParseSeed accepts only plain decimal digits whose value fits in 32 bits, leading
 * zeros included, and gives an empty optional for overflow, signs, spaces, hexadecimal, fractions,
 * trailing letters and empty text.
 */
#include "Seed.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace tessellon {
namespace {

TEST(ParseSeed, TakesDecimalNumbersOfThirtyTwoBitsOnly) {
  struct TCase {
    std::string_view Text;
    std::optional<std::uint32_t> Seed;
  };
  const TCase cases[] = {
      {"0", 0u},          {"42", 42u},
      {"007", 7u},        {"4294967295", 4294967295u},
      {"4294967296", {}}, {"99999999999999999999", {}},
      {"", {}},           {"-1", {}},
      {"+1", {}},         {" 1", {}},
      {"1 ", {}},         {"0x10", {}},
      {"12a", {}},        {"1.5", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseSeed(c.Text), c.Seed);
  }
}

}  // namespace
}  // namespace tessellon
