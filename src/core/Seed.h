#pragma once
// A fixed seed for the program's generator, from the environment, so that
// tests (and the offline renderer) can replay one run's steps exactly.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessellon {

// The variable every shell reads; a decimal number from 0 to 4294967295.
inline constexpr const char* SeedVariable = "TESSELLON_SEED";

// The seed that text names: decimal digits only (no sign, no spaces), at most
// 4294967295. Nothing for empty or malformed text or a number out of range.
std::optional<std::uint32_t> ParseSeed(std::string_view text);

}  // namespace tessellon
