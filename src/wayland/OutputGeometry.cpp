#include "OutputGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace tessellon::wayland {

namespace {

// The largest side a buffer may have: what wl_shm strides and compositors'
// textures can take (and what the layer shell's configure can name).
constexpr int MostSide = 65535;

std::int32_t Known(std::int32_t transform) { return transform >= 0 && transform <= 7 ? transform : 0; }

// The mode's shape is the surface's when its width is the height's share of
// the surface's width, to a pixel.
bool SameShape(TSize pixels, TSize logical) {
  const std::int64_t cross = static_cast<std::int64_t>(pixels.Width) * logical.Height -
                             static_cast<std::int64_t>(pixels.Height) * logical.Width;
  return std::llabs(cross) <= logical.Height;
}

int Scaled(int logical, std::uint32_t scale120) {
  // The fractional-scale rule: rounded half away from zero.
  return static_cast<int>((static_cast<std::int64_t>(logical) * scale120 + 60) / 120);
}

bool Fits(TSize size) {
  return size.Known() && size.Width <= MostSide && size.Height <= MostSide && BufferBytes(size) <= MostPoolBytes;
}

}  // namespace

bool TurnsSideways(std::int32_t transform) { return Known(transform) % 2 == 1; }

TSize ViewSize(TSize mode, std::int32_t transform) {
  return TurnsSideways(transform) ? TSize{mode.Height, mode.Width} : mode;
}

void OwnPixel(std::int32_t transform, TSize own, int x, int y, int& ownX, int& ownY) {
  const int w = own.Width, h = own.Height;
  // clang-format off
  switch (Known(transform)) {
    case 1:  ownX = y; ownY = h - 1 - x; break;
    case 2:  ownX = w - 1 - x; ownY = h - 1 - y; break;
    case 3:  ownX = w - 1 - y; ownY = x; break;
    case 4:  ownX = w - 1 - x; ownY = y; break;
    case 5:  ownX = y; ownY = x; break;
    case 6:  ownX = x; ownY = h - 1 - y; break;
    case 7:  ownX = w - 1 - y; ownY = h - 1 - x; break;
    default: ownX = x; ownY = y; break;
  }
  // clang-format on
}

std::int64_t BufferBytes(TSize size) {
  return static_cast<std::int64_t>(size.Width) * static_cast<std::int64_t>(size.Height) * 4;
}

TBufferPlan PlanBuffer(const TOutputScale& output) {
  const TSize logical = output.Logical;
  const int scale = std::clamp(output.IntegerScale, 1, 16);
  TBufferPlan plan;
  if (!output.Viewporter) {
    plan.Buffer = {logical.Width * scale, logical.Height * scale};
    plan.BufferScale = scale;
  } else {
    plan.Viewport = true;
    const TSize view = ViewSize(output.Mode, output.Transform);
    if (view.Known() && SameShape(view, logical)) plan.Buffer = view;
    else if (output.Fractional > 0)
      plan.Buffer = {Scaled(logical.Width, output.Fractional), Scaled(logical.Height, output.Fractional)};
    else plan.Buffer = {logical.Width * scale, logical.Height * scale};
  }
  plan.Wanted = plan.Buffer;
  if (Fits(plan.Buffer)) return plan;

  // Too large for the output's own pixels: black over the whole surface.
  plan.Picture = false;
  plan.BufferScale = 1;
  if (plan.Viewport) plan.Buffer = {1, 1};
  else plan.Buffer = Fits(logical) ? logical : TSize{};
  return plan;
}

}  // namespace tessellon::wayland
