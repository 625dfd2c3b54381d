#pragma once
// What the two stored indices mean, declared once for the saver, the preview,
// the dialog and the tests.
#include <array>
#include <cstdint>

#include "Random.h"

namespace tessellon {

inline constexpr std::array<const char*, 4> SpeedLabels = {"Fast", "Regular", "Slow", "Really Slow"};
inline constexpr std::array<const char*, 4> SizeLabels = {"Large", "Regular", "Small", "All of the Above"};

// The list entry whose interval and cube size an index really gets: itself
// for an entry, Regular for an index that names none.
std::int32_t IndexInUse(std::int32_t index);

// Timer interval in ms: 150, 300, 1000, 4000; any other index 300.
int SpeedToInterval(std::int32_t speed);

// The Size index that draws one of the three sizes anew.
inline constexpr std::int32_t RandomSizeIndex = 3;

// Full-screen cube size: 128, 68, 34; index 3 one draw Random(3); other 68.
inline constexpr std::array<int, 3> CubeSizes = {128, 68, 34};
inline constexpr int DefaultCubeSize = 68;
int SizeToCubeSize(std::int32_t size, TRandomSource& random);

// Preview cube size: 22, 14, 8; index 3 one draw Random(3); other 14.
inline constexpr std::array<int, 3> PreviewCubeSizes = {22, 14, 8};
inline constexpr int DefaultPreviewCubeSize = 14;
int SizeToPreviewCubeSize(std::int32_t size, TRandomSource& random);

}  // namespace tessellon
