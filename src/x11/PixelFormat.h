#pragma once
// Pixels as an X image stores them (any TrueColor layout of 16, 24 or 32 bits
// per pixel, either byte order) to and from the back buffer's 0x00RRGGBB.
#include <cstdint>
#include <string>

#include "PixelBuffer.h"
#include "SaverTypes.h"

namespace tessellon::x11 {

struct TPixelLayout {
  int BitsPerPixel = 32;
  bool MsbFirst = false;  // the image's byte order
  std::uint32_t RedMask = 0xFF0000;
  std::uint32_t GreenMask = 0xFF00;
  std::uint32_t BlueMask = 0xFF;
  // Bits of the pixel's depth outside the colours (the alpha of a depth-32
  // visual): written as ones, so a compositing desktop shows them opaque.
  std::uint32_t OpaqueMask = 0;
};

// Empty when the layout can be read and written, else why not.
std::string CheckLayout(const TPixelLayout& layout);

// True when image memory of this layout is the back buffer's own format on
// this machine, so the buffer can live in the image itself.
bool IsBufferLayout(const TPixelLayout& layout);

// Converts between one layout and the buffer. The image memory has the given
// stride; the layout must pass CheckLayout.
class TPixelCodec {
 public:
  explicit TPixelCodec(const TPixelLayout& layout);

  // A width x height image into the buffer with its corner at (left, top),
  // clipped to the buffer.
  void Read(const std::uint8_t* image, int bytesPerLine, int width, int height, TPixelBuffer& buffer, int left = 0,
            int top = 0) const;
  // The buffer's pixels inside rect (clipped to the buffer) into the image.
  void Write(const TPixelBuffer& buffer, const TRect& rect, std::uint8_t* image, int bytesPerLine) const;

 private:
  struct TChannel {
    int Shift = 0;
    int Bits = 8;
    std::uint32_t Mask = 0;
  };
  std::uint32_t Load(const std::uint8_t* p) const;
  void Store(std::uint8_t* p, std::uint32_t value) const;
  static std::uint32_t ToEight(const TChannel& c, std::uint32_t pixel);
  static std::uint32_t FromEight(const TChannel& c, std::uint32_t value);

  int FBytes;
  bool FMsbFirst;
  bool FBufferLayout;  // the buffer's own: rows are copied, not converted
  std::uint32_t FOpaque;
  TChannel FRed, FGreen, FBlue;
};

}  // namespace tessellon::x11
