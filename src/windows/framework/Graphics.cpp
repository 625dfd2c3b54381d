/*
 * Holds the drawing side of the framework: the back buffer and the translation of colour values,
 * colour names and font settings into what GDI takes. SetSize undoes the previous selection, makes
 * a new DIB section, selects it into the memory DC and attaches its bits to FPixels. Deselect
 * reverses those steps and also serves the destructor. The font handle is cached and remade when a
 * field that shapes it has changed.
 */
#include "Graphics.h"

#include <cstdint>

#include "Components.h"

TBitmap::TBitmap() : FDC(CreateCompatibleDC(nullptr)) {
  if (!FDC) throw EComponentError("Could not create a memory device context");
}

// Needed although the members free themselves: FBitmap would be deleted before FDC, while still
// selected, and GDI does not delete a selected bitmap.
TBitmap::~TBitmap() { Deselect(); }

// The DC gets its original bitmap back first, and FPixels lets go before the memory it points at
// is freed. A null FOldBitmap means nothing is selected, so a repeated call does no harm.
void TBitmap::Deselect() {
  if (FOldBitmap) SelectObject(FDC.Get(), FOldBitmap);
  FOldBitmap = nullptr;
  FPixels.Reset();
  FBitmap.Reset();
}

// The old bitmap goes before the new one is made, so a throw leaves the object empty rather than
// at its former size.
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
  // GDI may batch drawing calls, so call Pixels() again after GDI drawing instead of keeping the
  // reference.
  GdiFlush();
  return FPixels;
}

// ---------------------------------------------------------------------------
// Colours and fonts

COLORREF ColorToRGB(TColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  // clBtnFace is 0x8000000F: the top bit is set, so the low byte, 15, goes to GetSysColor.
  // clMaroon, 0x000080, passes through as it is.
  if (bits & 0x80000000u) return GetSysColor(static_cast<int>(bits & 0xFFu));
  return bits & 0x00FFFFFFu;
}

// Case matters, and an unknown name leaves color untouched.
bool IdentToColor(std::string_view name, TColor& color) {
  // clang-format off
  static const std::pair<std::string_view, TColor> names[] = {
      {"clBlack", clBlack},         {"clMaroon", clMaroon},       {"clGreen", clGreen},
      {"clOlive", clOlive},         {"clNavy", clNavy},           {"clPurple", clPurple},
      {"clTeal", clTeal},           {"clGray", clGray},           {"clSilver", clSilver},
      {"clRed", clRed},             {"clLime", clLime},           {"clYellow", clYellow},
      {"clBlue", clBlue},           {"clFuchsia", clFuchsia},     {"clAqua", clAqua},
      {"clWhite", clWhite},         {"clBtnFace", clBtnFace},     {"clBtnText", clBtnText},
      {"clWindow", clWindow},       {"clWindowText", clWindowText}, {"clHighlight", clHighlight},
      {"clHotLight", clHotLight},   {"clGrayText", clGrayText},   {"clBtnShadow", clBtnShadow},
      {"clBtnHighlight", clBtnHighlight}};
  // clang-format on
  for (const auto& [n, c] : names)
    if (n == name) {
      color = c;
      return true;
    }
  return false;
}

HFONT TFont::Handle() {
  // Color is not compared, since a GDI font carries none. A remake deletes the previous handle, so
  // callers should ask again rather than keep it.
  if (!FHandle || FMadeName != Name || FMadeHeight != Height || FMadeStyle != Style || FMadeCharset != Charset) {
    LOGFONTA font{};
    font.lfHeight = Height;
    font.lfWeight = (Style & fsBold) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (Style & fsItalic) ? 1 : 0;
    font.lfUnderline = (Style & fsUnderline) ? 1 : 0;
    font.lfStrikeOut = (Style & fsStrikeOut) ? 1 : 0;
    font.lfCharSet = static_cast<BYTE>(Charset);
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynA(font.lfFaceName, Name.c_str(), LF_FACESIZE);
    FHandle.Reset(CreateFontIndirectA(&font));
    FMadeName = Name;
    FMadeHeight = Height;
    FMadeStyle = Style;
    FMadeCharset = Charset;
  }
  return static_cast<HFONT>(FHandle.Get());
}
