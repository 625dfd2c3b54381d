/*
 * Computes pixel positions for the dialog from plain integers, without touching a window. Each
 * design distance is scaled on its own by ScaleForDpi; LayOutDialog works inwards from the client
 * size through the nested panels to the controls on the innermost face, and PlaceDialog finds the
 * window's rectangle. The sizes of the button, labels and lists are input and must be filled in
 * before LayOutDialog runs.
 */
#include "DialogLayout.h"

#include <algorithm>
#include <cstdint>

namespace tessellon {

int ScaleForDpi(int n, int dpi) {
  // 64 bits keep the product from overflowing. Half the divisor is added away from zero because
  // the division truncates: 2 at 120 DPI is 240, then 288 / 96 = 3, and -2 gives -3.
  const std::int64_t product = static_cast<std::int64_t>(n) * dpi;
  const std::int64_t half = 48;
  return static_cast<int>(product >= 0 ? (product + half) / 96 : (product - half) / 96);
}

TRect PlaceDialog(int designLeft, int designTop, int width, int height, int dpi, const TRect& workArea) {
  const auto fit = [](int start, int size, int low, int high) {
    const std::int64_t room = static_cast<std::int64_t>(high) - size;  // the last start that still fits
    // The low edge is applied last, so it wins when nothing fits: in 0..1920 a start of 1600 with
    // size 500 becomes 1420, while size 2000 has room -80 and starts at 0.
    return static_cast<int>(std::max<std::int64_t>(low, std::min<std::int64_t>(start, room)));
  };
  const int left = fit(ScaleForDpi(designLeft, dpi), width, workArea.Left, workArea.Right);
  const int top = fit(ScaleForDpi(designTop, dpi), height, workArea.Top, workArea.Bottom);
  return {left, top, left + width, top + height};
}

void LayOutDialog(TDialogGeometry& g, int dpi) {
  using enum TDialogControl;
  const auto px = [dpi](int n) { return ScaleForDpi(n, dpi); };
  TControlBounds& panel1 = g[Panel1];
  TControlBounds& panel2 = g[Panel2];
  TControlBounds& panel3 = g[Panel3];
  TControlBounds& ok = g[btnOK];
  TControlBounds& url = g[lblUrl];
  TControlBounds& name1 = g[lblName1];
  TControlBounds& name2 = g[lblName2];
  TControlBounds& name3 = g[lblName3];
  TControlBounds& speedLabel = g[lblSPeed];
  TControlBounds& speedList = g[cbSpeed];
  TControlBounds& sizeLabel = g[lblSize];
  TControlBounds& sizeList = g[cbSize];

  // The frame: a 1-pixel edge of the window's colour, a 5-pixel band, a 1-pixel line.
  panel1.Top = px(1);
  panel1.Left = px(1);
  // The margin is scaled first and then doubled, so opposite edges stay equally thick: at 144 DPI
  // px(1) is 2, and a client 400 wide leaves 396.
  panel1.Width = g.ClientWidth - 2 * px(1);
  panel1.Height = g.ClientHeight - 2 * px(1);
  panel2.Top = px(5);
  panel2.Left = px(5);
  panel2.Width = panel1.Width - 2 * px(5);
  panel2.Height = panel1.Height - 2 * px(5);
  panel3.Top = px(1);
  panel3.Left = px(1);
  panel3.Width = panel2.Width - 2 * px(1);
  panel3.Height = panel2.Height - 2 * px(1);
  const int faceWidth = panel3.Width;
  const int faceHeight = panel3.Height;

  // The bottom corners.
  ok.Left = faceWidth - ok.Width - px(8);
  ok.Top = faceHeight - ok.Height - px(8);
  url.Left = px(8);
  url.Top = faceHeight - url.Height - px(8);

  // Three heading lines across the whole face, text centred by the labels.
  name1.Top = px(4);
  name1.Left = 0;
  name1.Width = faceWidth;
  name2.Top = name1.Top + name1.Height + px(4);
  name2.Left = 0;
  name2.Width = faceWidth;
  name3.Top = name2.Top + name2.Height + px(4);
  name3.Left = 0;
  name3.Width = faceWidth;

  // The two sections, centred; an odd remainder is dropped.
  speedLabel.Top = name3.Top + name3.Height + px(18);
  speedLabel.Left = (faceWidth - speedLabel.Width) / 2;
  // Each Top builds on the row above it, so these writes must stay in this order.
  speedList.Top = speedLabel.Top + speedLabel.Height + px(8);
  speedList.Left = (faceWidth - speedList.Width) / 2;
  sizeLabel.Top = speedList.Top + speedList.Height + px(18);
  sizeLabel.Left = (faceWidth - sizeLabel.Width) / 2;
  sizeList.Top = sizeLabel.Top + sizeLabel.Height + px(8);
  sizeList.Left = (faceWidth - sizeList.Width) / 2;
}

}  // namespace tessellon
