/*
 * Builds the number digit by digit in 64 bits, so the range test sees its true value: 4294967296
 * is refused, not wrapped to 0.
 */
#include "Seed.h"

namespace tessellon {

std::optional<std::uint32_t> ParseSeed(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;  // also stops the sum from growing
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace tessellon
