#pragma once
// Where an output's picture comes from when the compositor offers no screen
// copy: a source that takes it at once, before the output shows anything of
// ours.
#include <string>

#include "PixelBuffer.h"

namespace tessellon::wayland {

// The output as the compositor names it.
struct TOutputIdentity {
  std::string Name;         // wl_output.name, e.g. "HEADLESS-1" or "Virtual-0"
  std::string Description;  // wl_output.description
};

class TPictureSource {
 public:
  virtual ~TPictureSource() = default;
  // Fills `picture` (the output's own pixels, upright as its user sees them,
  // black so far) with what the output shows. False leaves it black; the
  // source says why on stderr itself, once.
  virtual bool Fill(const TOutputIdentity& output, TPixelBuffer& picture) = 0;
};

}  // namespace tessellon::wayland
