#pragma once
// The renderer's command line: the saver's two choices as the Linux programs
// take them, and what to render into which file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SaverOptions.h"

namespace tessellon::render {

extern const char* const UsageText;

// The largest output side: what an animated WebP can hold.
inline constexpr int MaxSide = 16383;

struct TRenderOptions : posix::TSaverOptions {
  std::string Picture;  // the desktop picture (PNG)
  std::string Output;   // a .webp file, or a folder for PNG frames
  int Width = 0;        // output size; 0: the picture's
  int Height = 0;
  bool Geometry = false;              // -geometry was given
  bool Preview = false;               // -preview: the preview's miniature instead of the full screen
  std::optional<std::uint32_t> Seed;  // nothing: TESSELLON_SEED, else 1
  std::int64_t Steps = -1;            // painter steps; -1: from Duration, else the default
  std::int64_t Duration = -1;         // seconds of the saver's own time
  std::int64_t Every = 1;             // keep every Every-th step as a frame
  int Fps = 0;                        // frames per second of the animation; 0: the saver's pace
};

// Every option is checked here but the picture's existence and the seed in
// the environment, which main looks at.
TRenderOptions ParseRenderOptions(const std::vector<std::string>& args);

// "WxH" with each side 1..MaxSide.
bool ParseSize(const std::string& text, int& width, int& height);

}  // namespace tessellon::render
