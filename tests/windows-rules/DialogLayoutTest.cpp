/*
 * Checks the arithmetic that lays out the configuration dialog and places it on a monitor, with
 * plain numbers and no window. StoredDialog supplies control sizes with meaningless positions,
 * LayOutDialog rewrites the bounds in place, and ExpectLayout compares them with a table. The
 * sizes are chosen to bring out rounding, odd remainders and negative results. PlaceDialog is
 * tested separately, as a function from a stored corner, a size, a DPI and a work area to a
 * rectangle.
 */
#include "DialogLayout.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

using enum TDialogControl;

// The stored sizes, at positions that the rules must not depend on.
TDialogGeometry StoredDialog(int clientWidth, int clientHeight) {
  // Width and height of the button, the link and the lists are inputs that the layout keeps. For
  // the three name lines only the height is one, as their width becomes that of Panel3.
  TDialogGeometry g;
  g.ClientWidth = clientWidth;
  g.ClientHeight = clientHeight;
  for (auto& c : g.Controls) c = {-77, 999, 3, 3};  // panels and headings get their sizes from the rules
  g[btnOK] = {-5, -5, 75, 25};
  g[lblUrl] = {300, 300, 136, 16};
  g[lblName1].Height = 16;
  g[lblName2].Height = 16;
  g[lblName3].Height = 13;
  g[lblSPeed] = {1, 2, 37, 13};
  g[lblSize] = {3, 4, 58, 13};
  g[cbSpeed] = {5, 6, 337, 21};
  g[cbSize] = {7, 8, 337, 21};
  return g;
}

struct Expected {
  TDialogControl Control;
  TControlBounds Bounds;
};

// Compares just the controls listed in the table, and goes on after a mismatch so that one run
// shows every wrong control with its actual bounds.
void ExpectLayout(const TDialogGeometry& g, std::initializer_list<Expected> table) {
  for (const auto& [control, bounds] : table)
    EXPECT_EQ(g[control], bounds) << DialogControlNames[static_cast<std::size_t>(control)] << ": " << g[control].Left
                                  << ", " << g[control].Top << ", " << g[control].Width << " x " << g[control].Height;
}

TEST(DialogLayout, StoredSizeGivesTheDialogAsDesigned) {
  // The bounds are relative to the parent, so the insets add up: 432 - 2 = 430, 430 - 10 = 420 and
  // 420 - 2 = 418 wide. The button then ends 8 short of the right and bottom edges: 418 - 75 - 8 =
  // 335 and 292 - 25 - 8 = 259. Downwards each control follows the one above it: the first list
  // starts at 75 + 13 + 8 = 96.
  TDialogGeometry g = StoredDialog(432, 306);
  LayOutDialog(g);
  ExpectLayout(g, {
                      {Panel1, {1, 1, 430, 304}},
                      {Panel2, {5, 5, 420, 294}},
                      {Panel3, {1, 1, 418, 292}},
                      {btnOK, {335, 259, 75, 25}},
                      {lblUrl, {8, 268, 136, 16}},
                      {lblName1, {0, 4, 418, 16}},
                      {lblName2, {0, 24, 418, 16}},
                      {lblName3, {0, 44, 418, 13}},
                      {lblSPeed, {190, 75, 37, 13}},
                      {cbSpeed, {40, 96, 337, 21}},
                      {lblSize, {180, 135, 58, 13}},
                      {cbSize, {40, 156, 337, 21}},
                  });
  // Running the rules again changes nothing: each reads only what earlier rules wrote.
  TDialogGeometry again = g;
  LayOutDialog(again);
  EXPECT_EQ(again.Controls, g.Controls);
}

TEST(DialogLayout, EnlargedWindowGrowsThePanelsAndKeepsMarginsAndCentring) {
  // 433 x 401 makes the face 419 x 387: every centring has an odd remainder.
  TDialogGeometry g = StoredDialog(433, 401);
  // The face is 14 smaller than the client area each way, twice the insets 1 + 5 + 1. Extra height
  // moves only the button and the link; the tops of the other controls stay as in the stored size.
  LayOutDialog(g);
  ExpectLayout(g, {
                      {Panel1, {1, 1, 431, 399}},
                      {Panel2, {5, 5, 421, 389}},
                      {Panel3, {1, 1, 419, 387}},
                      {btnOK, {419 - 75 - 8, 387 - 25 - 8, 75, 25}},
                      {lblUrl, {8, 387 - 16 - 8, 136, 16}},
                      {lblName1, {0, 4, 419, 16}},
                      {lblName2, {0, 24, 419, 16}},
                      {lblName3, {0, 44, 419, 13}},
                      {lblSPeed, {191, 75, 37, 13}},  // (419 - 37) / 2 = 191
                      {cbSpeed, {41, 96, 337, 21}},   // (419 - 337) / 2 = 41
                      {lblSize, {180, 135, 58, 13}},  // (419 - 58) / 2 = 180.5
                      {cbSize, {41, 156, 337, 21}},
                  });
}

TEST(DialogLayout, WindowNarrowerThanTheListsTruncatesTowardZero) {
  // Face width 28: (28 - 337) / 2 = -154.5 -> -154, not -155.
  TDialogGeometry g = StoredDialog(42, 306);
  // Integer division in C++ drops the fraction towards zero, whereas a right shift would round
  // down and move the lists by one pixel. Negative positions are kept and not raised to 0.
  LayOutDialog(g);
  EXPECT_EQ(g[Panel3].Width, 28);
  EXPECT_EQ(g[cbSpeed].Left, -154);
  EXPECT_EQ(g[lblSize].Left, -15);  // (28 - 58) / 2
  EXPECT_EQ(g[btnOK].Left, 28 - 75 - 8);
}

TEST(DialogLayout, HigherDpiScalesMarginsAndGapsWithTheControls) {
  // At 144 DPI the stored sizes are half as large again, and so is every rule's constant.
  TDialogGeometry g;
  g.ClientWidth = 648;
  g.ClientHeight = 459;
  g[btnOK] = {0, 0, 113, 38};
  g[lblUrl] = {0, 0, 204, 24};
  g[lblName1].Height = 24;
  g[lblName2].Height = 24;
  g[lblName3].Height = 20;
  g[lblSPeed] = {0, 0, 56, 20};
  g[lblSize] = {0, 0, 87, 20};
  g[cbSpeed] = {0, 0, 506, 32};
  g[cbSize] = {0, 0, 506, 32};
  // The DPI scales the rules' constants and not the control sizes, which must arrive already
  // scaled. Each constant is rounded before it is used, so the insets take 2 * (2 + 8 + 2) = 24
  // from the width and leave 624; scaling their sum of 14 would take 21.
  LayOutDialog(g, 144);
  ExpectLayout(g, {
                      {Panel1, {2, 2, 644, 455}},  // 1 px -> 2 (1.5 rounds up)
                      {Panel2, {8, 8, 628, 439}},  // 5 px -> 8 (7.5 rounds up)
                      {Panel3, {2, 2, 624, 435}},
                      {btnOK, {624 - 113 - 12, 435 - 38 - 12, 113, 38}},
                      {lblUrl, {12, 435 - 24 - 12, 204, 24}},
                      {lblName1, {0, 6, 624, 24}},
                      {lblName2, {0, 36, 624, 24}},
                      {lblName3, {0, 66, 624, 20}},
                      {lblSPeed, {284, 113, 56, 20}},
                      {cbSpeed, {59, 145, 506, 32}},
                      {lblSize, {268, 204, 87, 20}},
                      {cbSize, {59, 236, 506, 32}},
                  });
}

// The dialog is designed at (407, 131), 432 x 306 at 96 DPI; each case gives
// the window's size at its DPI (the shell scales it) and a monitor's work area.
TEST(DialogPlacement, KeepsTheScaledCornerWhenItFitsAndOtherwiseMovesJustInside) {
  struct Case {
    const char* What;
    int Dpi, Width, Height;
    TRect WorkArea, Expected;
  };
  const TRect small{0, 0, 1024, 768};
  // The corner is scaled and rounded, the size is not: at 120 DPI, 407 gives 508.75, so 509, and
  // 509 + 540 passes 1024, which moves the left edge to 1024 - 540 = 484. The left and top limits
  // win over the right and bottom ones: a width of 1080 on 1024 would give -56 and becomes 0. The
  // corner is in screen coordinates and not relative to the work area, as the monitor with
  // negative coordinates shows.
  const Case cases[] = {
      {"96 DPI: exactly as designed", 96, 432, 306, small, {407, 131, 839, 437}},
      {"96 DPI on a large screen", 96, 432, 306, {0, 0, 3840, 2160}, {407, 131, 839, 437}},
      {"120 DPI: moved left until the right edge meets the screen's", 120, 540, 383, small, {484, 164, 1024, 547}},
      {"144 DPI: likewise", 144, 648, 459, small, {376, 197, 1024, 656}},
      {"144 DPI on a large screen: the scaled corner", 144, 648, 459, {0, 0, 1920, 1080}, {611, 197, 1259, 656}},
      {"exactly fitting keeps the corner", 96, 617, 637, small, {407, 131, 1024, 768}},
      {"a short work area moves it up", 192, 864, 612, {0, 0, 1280, 720}, {416, 108, 1280, 720}},
      {"a taskbar at the bottom is not covered", 144, 648, 459, {0, 0, 1024, 600}, {376, 141, 1024, 600}},
      {"larger than the work area: its left and top edges", 240, 1080, 800, small, {0, 0, 1080, 800}},
      {"a monitor left of and above the primary one", 144, 648, 459, {-1280, -200, 0, 824}, {-648, 197, 0, 656}},
      {"a work area that starts right of the corner", 96, 432, 306, {500, 40, 1524, 808}, {500, 131, 932, 437}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceDialog(407, 131, c.Width, c.Height, c.Dpi, c.WorkArea), c.Expected)
        << c.What << ": " << PlaceDialog(407, 131, c.Width, c.Height, c.Dpi, c.WorkArea).Left << ", "
        << PlaceDialog(407, 131, c.Width, c.Height, c.Dpi, c.WorkArea).Top;
}

}  // namespace
}  // namespace tessellon
