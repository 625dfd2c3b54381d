#pragma once
// Graphics: colours (RGB or system colours by name), fonts made on first use,
// and the back buffer: a 32 bpp top-down DIB section selected into a memory DC
// of its own, whose bits a TPixelBuffer attaches, so GDI (BitBlt, StretchBlt)
// and the painter work on the same pixels.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "Handles.h"
#include "PixelBuffer.h"

// ---------------------------------------------------------------------------
// Colours and fonts

// An RGB value (0x00BBGGRR), or a system colour: 0x80000000 | COLOR_xxx.
using TColor = std::int32_t;
inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                        clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                        clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                        clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index)); }
inline constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE), clBtnText = SystemColor(COLOR_BTNTEXT),
                        clWindow = SystemColor(COLOR_WINDOW), clWindowText = SystemColor(COLOR_WINDOWTEXT),
                        clHighlight = SystemColor(COLOR_HIGHLIGHT), clHotLight = SystemColor(COLOR_HOTLIGHT),
                        clGrayText = SystemColor(COLOR_GRAYTEXT), clBtnShadow = SystemColor(COLOR_BTNSHADOW),
                        clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
COLORREF ColorToRGB(TColor color);
bool IdentToColor(std::string_view name, TColor& color);  // "clBtnFace" and the like

using TFontStyles = unsigned;
inline constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

class TFont {
 public:
  std::string Name = "Tahoma";
  int Height = -11;  // pixels; negative: character height, as LOGFONT
  TFontStyles Style = 0;
  TColor Color = clWindowText;
  int Charset = DEFAULT_CHARSET;

  // Made on first use and again after a change of the fields.
  HFONT Handle();

 private:
  TGdiObject FHandle;
  std::string FMadeName;
  int FMadeHeight = 0;
  TFontStyles FMadeStyle = 0;
  int FMadeCharset = 0;
};

// ---------------------------------------------------------------------------
// Bitmaps

class TBitmap {
 public:
  TBitmap();  // 0 x 0; the memory DC exists from here on
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // A fresh zero-filled DIB section of that size (0 x 0 frees it); throws
  // EComponentError when the system refuses the memory.
  void SetSize(int width, int height);
  int Width() const { return FPixels.Width(); }
  int Height() const { return FPixels.Height(); }

  HDC Handle() const { return FDC.Get(); }  // the memory DC, bitmap selected
  HBITMAP Bitmap() const { return static_cast<HBITMAP>(FBitmap.Get()); }
  // The same memory as the DIB section; GDI's pending drawing is flushed first.
  tessellon::TPixelBuffer& Pixels();

 private:
  void Deselect();
  TMemoryDC FDC;
  TGdiObject FBitmap;
  HGDIOBJ FOldBitmap = nullptr;
  tessellon::TPixelBuffer FPixels;
};
