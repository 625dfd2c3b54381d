/*
 * Turns stored indices into working values, with a fallback for an index outside the tables.
 * Full-screen and preview sizes share PickSize and differ only in table and default.
 */
#include "SaverTables.h"

#include <array>

namespace tessellon {

namespace {

constexpr std::array<int, 4> Intervals = {150, 300, 1000, 4000};
constexpr int DefaultInterval = 300;

int PickSize(std::int32_t size, const std::array<int, 3>& sizes, int fallback, TRandomSource& random) {
  if (size >= 0 && size < static_cast<std::int32_t>(sizes.size())) return sizes[static_cast<std::size_t>(size)];
  // Only this index consumes a draw; a fixed size leaves the random sequence as it was.
  if (size == RandomSizeIndex) return sizes[random.Random(static_cast<std::uint32_t>(sizes.size()))];
  return fallback;
}

}  // namespace

// Index 7 gives 1, the entry whose values equal the fallbacks 300, 68 and 14.
std::int32_t IndexInUse(std::int32_t index) {
  return index >= 0 && index < static_cast<std::int32_t>(SpeedLabels.size()) ? index : 1;
}

int SpeedToInterval(std::int32_t speed) {
  if (speed >= 0 && speed < static_cast<std::int32_t>(Intervals.size()))
    return Intervals[static_cast<std::size_t>(speed)];
  return DefaultInterval;
}

int SizeToCubeSize(std::int32_t size, TRandomSource& random) {
  return PickSize(size, CubeSizes, DefaultCubeSize, random);
}

int SizeToPreviewCubeSize(std::int32_t size, TRandomSource& random) {
  return PickSize(size, PreviewCubeSizes, DefaultPreviewCubeSize, random);
}

}  // namespace tessellon
