#pragma once
// The back buffer: a 32 bpp top-down DIB section selected into a memory DC of
// its own, whose bits a TPixelBuffer attaches, so GDI (BitBlt, StretchBlt) and
// the painter work on the same pixels.
#include <windows.h>

#include "Handles.h"
#include "PixelBuffer.h"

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
