/*
 * Checks the seeded generator for range, even spread and repeatability, and RandomColor for the
 * order and range of its three draws. The statistical checks use fixed seeds, so the same
 * generator gives the same result on each run.
 */
#include "Random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "PainterTestSupport.h"

namespace tessellon {
namespace {

TEST(ProgramRandom, StaysInRangeAndSpreadsEvenly) {
  for (const std::uint32_t range : {1u, 2u, 3u, 10u, 255u, 1000u}) {
    SCOPED_TRACE(range);
    TProgramRandom random;
    random.Randomize(12345);
    // With 2000 hits expected per value the limits are 1600 and 2400, about nine standard
    // deviations away for the larger ranges. Range 1 must put all 2000 draws on 0.
    constexpr int PerBucket = 2000;
    std::vector<int> counts(range, 0);
    for (std::uint32_t i = 0; i < range * PerBucket; ++i) {
      const std::uint32_t value = random.Random(range);
      ASSERT_LT(value, range);
      ++counts[value];
    }
    for (std::uint32_t value = 0; value < range; ++value) {
      EXPECT_GT(counts[value], PerBucket * 8 / 10) << "value " << value;
      EXPECT_LT(counts[value], PerBucket * 12 / 10) << "value " << value;
    }
  }
}

TEST(ProgramRandom, HasNoModuloBiasForLargeRanges) {
  // With 3 * 2^30 a plain remainder of a 32-bit draw would put half of all
  // results below 2^30, and an unrejected multiply-and-shift half of them on
  // multiples of 3, instead of a third each.
  TProgramRandom random;
  random.Randomize(7);
  constexpr std::uint32_t Range = 0xC0000000u;
  constexpr int Draws = 300000;
  int low = 0;
  int multiplesOfThree = 0;
  for (int i = 0; i < Draws; ++i) {
    const std::uint32_t value = random.Random(Range);
    ASSERT_LT(value, Range);
    if (value < 0x40000000u) ++low;
    if (value % 3 == 0) ++multiplesOfThree;
  }
  // Over 300000 draws chance moves a share by roughly 0.001, so 0.02 leaves ample room yet still
  // rejects a biased share of one half.
  EXPECT_NEAR(static_cast<double>(low) / Draws, 1.0 / 3.0, 0.02);
  EXPECT_NEAR(static_cast<double>(multiplesOfThree) / Draws, 1.0 / 3.0, 0.02);

  // The largest range a 32-bit argument can hold excludes a single 32-bit value, 0xFFFFFFFF
  // itself.
  for (int i = 0; i < 1000; ++i) ASSERT_LT(random.Random(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(ProgramRandom, SeedFixesTheSequence) {
  auto draws = [](std::uint32_t seed) {
    TProgramRandom random;
    random.Randomize(seed);
    std::array<std::uint32_t, 16> values{};
    for (auto& value : values) value = random.Random(1000000);
    return values;
  };
  EXPECT_EQ(draws(42), draws(42));
  EXPECT_NE(draws(42), draws(43));
}

// The program seeds its generator once and every later call draws from it: a
// seed given through one call fixes what the others draw.
TEST(ProgramRandom, EveryCallDrawsFromTheOneSeededGenerator) {
  // A separate generator with the same seed serves as the reference. ProgramRandom() must reach
  // the same state each time, since a fresh generator per call would lose both the seed and the
  // place in the sequence.
  TProgramRandom expected;
  expected.Randomize(77);
  ProgramRandom().Randomize(77);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(ProgramRandom().Random(1000000), expected.Random(1000000)) << i;
}

TEST(RandomColor, DrawsBlueGreenRedFromRange255) {
  test::TScriptedRandom random;
  random.Then({1, 2, 3});
  // The script supplies blue 1, green 2, red 3, while MakeColorRef takes red first.
  EXPECT_EQ(RandomColor(random), MakeColorRef(3, 2, 1));
  EXPECT_EQ(random.Ranges, (std::vector<std::uint32_t>{255, 255, 255}));
}

TEST(RandomColor, RealGeneratorNeverGivesComponent255) {
  TProgramRandom random;
  random.Randomize(2024);
  std::array<std::uint32_t, 3> lowest{255, 255, 255};
  std::array<std::uint32_t, 3> highest{0, 0, 0};
  // Each of the 255 component values is expected about 392 times, so 0 and 254 both turning up is
  // practically certain.
  for (int i = 0; i < 100000; ++i) {
    const TColorRef color = RandomColor(random);
    ASSERT_EQ(color >> 24, 0u);
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t component = (color >> (8 * c)) & 0xFFu;
      lowest[c] = std::min(lowest[c], component);
      highest[c] = std::max(highest[c], component);
    }
  }
  EXPECT_EQ(lowest, (std::array<std::uint32_t, 3>{0, 0, 0}));
  EXPECT_EQ(highest, (std::array<std::uint32_t, 3>{254, 254, 254}));
}

}  // namespace
}  // namespace tessellon
