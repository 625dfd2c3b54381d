#include "Graphics.h"

#include <cstdint>

#include "Forms.h"

TBitmap::TBitmap() : FDC(CreateCompatibleDC(nullptr)) {
  if (!FDC) throw EComponentError("Could not create a memory device context");
}

TBitmap::~TBitmap() { Deselect(); }

void TBitmap::Deselect() {
  if (FOldBitmap) SelectObject(FDC.Get(), FOldBitmap);
  FOldBitmap = nullptr;
  FPixels.Reset();
  FBitmap.Reset();
}

void TBitmap::SetSize(int width, int height) {
  Deselect();
  if (width <= 0 || height <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row 0 first, as TPixelBuffer
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  TGdiObject bitmap(CreateDIBSection(FDC.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) throw EComponentError("Out of system resources");
  FOldBitmap = SelectObject(FDC.Get(), bitmap.Get());
  FBitmap = std::move(bitmap);
  FPixels.Attach(static_cast<std::uint32_t*>(bits), width, height);
}

tessellon::TPixelBuffer& TBitmap::Pixels() {
  GdiFlush();
  return FPixels;
}
