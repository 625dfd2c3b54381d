#pragma once
// The back buffer and the image that carries it to one window: MIT-SHM when
// the server offers it (the buffer is then the shared segment itself when the
// visual stores 0x00RRGGBB), XPutImage otherwise. Only the rectangles a step
// changed are converted and sent. A shared copy asks for the server's
// completion event, which the event loop reads in passing; whoever writes the
// segment again waits only if the server has not got that far yet.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "CubePainter.h"
#include "PixelFormat.h"
#include "XHandles.h"

namespace tessellon::x11 {

// A picture is read a band of rows of about this size at a time: the server
// serves its other clients between bands, and a read without MIT-SHM never
// holds a large screen twice in memory.
inline constexpr int ReadBandBytes = 4 << 20;

// The layout of an image of this visual (masks from the visual, as images
// read from pixmaps carry none).
TPixelLayout LayoutOf(const XImage& image, const Visual& visual);

class TWindowImage final : public TPresenter {
 public:
  // Throws TX11Error for a visual whose pixels cannot be written.
  TWindowImage(Display* display, Window window, Visual* visual, int depth, int width, int height, bool allowShm);
  ~TWindowImage() override;
  TWindowImage(const TWindowImage&) = delete;
  TWindowImage& operator=(const TWindowImage&) = delete;

  TPixelBuffer& Buffer() { return FBuffer; }
  // The buffer, once no copy of the server still reads it.
  TPixelBuffer& BufferToWrite();
  bool SharedMemory() const { return FShmAttached; }
  bool Converting() const { return FConverting; }

  void Present(const TPixelBuffer& buffer, const TChangedArea& changed) override;
  // The buffer's pixels in rect to the window, e.g. for an Expose.
  void Show(const TRect& rect);
  // The whole buffer from drawable's area at (x, y), straight into the
  // shared segment, converted only when the layouts differ. False
  // when that cannot be done (no segment, a drawable of another depth or
  // visual, or one the server refuses); the caller then reads another way.
  bool ReadShared(Drawable drawable, const Visual& visual, int depth, int x, int y);

 private:
  void CreateShared(int width, int height);
  void CreatePlain(int width, int height);
  // The server has read every shared copy asked for so far.
  bool ReadDone() const;
  void AwaitRead();
  void Copy(const TRect& rect);
  void Send(std::span<const TRect> rects);
  void Finish();

  Display* FDisplay;
  Window FWindow;
  Visual* FVisual;
  int FDepth;
  std::optional<TGC> FGC;
  TImage FImage;
  XShmSegmentInfo FShm{};
  bool FShmAttached = false;
  unsigned long FLastCopy = 0;                   // the request number of the last shared copy
  std::unique_ptr<std::uint8_t[]> FPlainMemory;  // the image's memory without MIT-SHM (the picture fills it)
  bool FConverting = false;
  TPixelCodec FCodec{TPixelLayout{}};
  TPixelBuffer FBuffer;
};

}  // namespace tessellon::x11
