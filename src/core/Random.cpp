#include "Random.h"

namespace tessellon {

namespace {

// PCG32 (XSH-RR output of a 64-bit LCG): small, fast and statistically sound.
constexpr std::uint64_t Multiplier = 6364136223846793005ULL;
constexpr std::uint64_t Increment = 1442695040888963407ULL;

}  // namespace

TColorRef RandomColor(TRandomSource& random) {
  // The order of the draws is fixed: blue, green, red.
  const auto blue = static_cast<std::uint8_t>(random.Random(255));
  const auto green = static_cast<std::uint8_t>(random.Random(255));
  const auto red = static_cast<std::uint8_t>(random.Random(255));
  return MakeColorRef(red, green, blue);
}

void TProgramRandom::Randomize(std::uint32_t seed) {
  FState = 0;
  Next();
  FState += seed;
  Next();
}

std::uint32_t TProgramRandom::Next() {
  const std::uint64_t old = FState;
  FState = old * Multiplier + Increment;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
  const auto rotation = static_cast<std::uint32_t>(old >> 59);
  return (xorshifted >> rotation) | (xorshifted << ((0u - rotation) & 31u));
}

std::uint32_t TProgramRandom::Random(std::uint32_t range) {
  // A range of 0 breaks the contract; answer 0 rather than divide by it.
  if (range <= 1) return 0;
  // Multiply-and-shift, rejecting the few low products that would favour
  // some results (no modulo bias, rarely a division).
  std::uint64_t product = static_cast<std::uint64_t>(Next()) * range;
  auto low = static_cast<std::uint32_t>(product);
  if (low < range) {
    const std::uint32_t threshold = (0u - range) % range;
    while (low < threshold) {
      product = static_cast<std::uint64_t>(Next()) * range;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint32_t>(product >> 32);
}

TProgramRandom& ProgramRandom() {
  static TProgramRandom random;
  return random;
}

}  // namespace tessellon
