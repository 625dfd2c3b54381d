#pragma once
// The configuration dialog's layout: the rules that place its controls for a
// given client size, on a plain model of the controls' bounds. The shell reads
// the real sizes into the model, runs the rules and writes the result back.
#include <array>
#include <cstddef>

#include "SaverTypes.h"

namespace tessellon {

// The dialog's controls, in the order the model stores them.
enum class TDialogControl : std::size_t {
  Panel1,
  Panel2,
  Panel3,
  btnOK,
  lblName1,
  lblSPeed,
  cbSpeed,
  cbSize,
  lblSize,
  lblName2,
  lblUrl,
  lblName3,
};
inline constexpr std::size_t DialogControlCount = 12;

// Component names as the form description gives them, indexed by TDialogControl.
inline constexpr std::array<const char*, DialogControlCount> DialogControlNames = {
    "Panel1",  "Panel2", "Panel3",  "btnOK",    "lblName1", "lblSPeed",
    "cbSpeed", "cbSize", "lblSize", "lblName2", "lblUrl",   "lblName3"};

// Bounds relative to the control's parent, as Left/Top/Width/Height read them.
struct TControlBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TControlBounds&, const TControlBounds&) = default;
};

struct TDialogGeometry {
  int ClientWidth = 0;
  int ClientHeight = 0;
  std::array<TControlBounds, DialogControlCount> Controls{};

  TControlBounds& operator[](TDialogControl c) { return Controls[static_cast<std::size_t>(c)]; }
  const TControlBounds& operator[](TDialogControl c) const { return Controls[static_cast<std::size_t>(c)]; }
};

// The 33 layout rules, in order, each one write that sees the earlier ones.
// Only positions, the panels' sizes and the headings' widths change; every
// other size is the control's own. The margins and gaps are those of a
// 96-DPI dialog scaled to dpi (MulDiv rounding), so 96 gives them exactly.
void LayOutDialog(TDialogGeometry& geometry, int dpi = 96);

// n * dpi / 96, rounded half away from zero, as MulDiv rounds.
int ScaleForDpi(int n, int dpi);

// The dialog's window on the screen: its designed top-left corner (given at
// 96 DPI) scaled to dpi, moved left and up just as far as a window of width x
// height needs to lie inside workArea, the work area of the monitor that holds
// the designed corner. A window larger than the work area keeps to its left and
// top edges. The frameless dialog cannot be moved by the user, so a part that
// lay off the screen (OK included) would be out of reach.
TRect PlaceDialog(int designLeft, int designTop, int width, int height, int dpi, const TRect& workArea);

}  // namespace tessellon
