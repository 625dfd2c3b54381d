#include "WindowImage.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <string>

#include "StopSignals.h"
#include "XErrors.h"

namespace tessellon::x11 {

TPixelLayout LayoutOf(const XImage& image, const Visual& visual) {
  TPixelLayout layout{image.bits_per_pixel, image.byte_order == MSBFirst, static_cast<std::uint32_t>(visual.red_mask),
                      static_cast<std::uint32_t>(visual.green_mask), static_cast<std::uint32_t>(visual.blue_mask)};
  const std::uint32_t depthBits = image.depth >= 32 ? 0xFFFFFFFFu : (1u << image.depth) - 1;
  layout.OpaqueMask = depthBits & ~(layout.RedMask | layout.GreenMask | layout.BlueMask);
  return layout;
}

TWindowImage::TWindowImage(Display* display, Window window, Visual* visual, int depth, int width, int height,
                           bool allowShm)
    : FDisplay(display), FWindow(window), FVisual(visual), FDepth(depth) {
  // A constructor that throws runs no destructor: what is made so far is
  // released here (a shared segment stays attached otherwise).
  try {
    if (allowShm && XShmQueryExtension(display)) CreateShared(width, height);
    if (!FImage) CreatePlain(width, height);

    const TPixelLayout layout = LayoutOf(*FImage, *visual);
    const std::string problem = CheckLayout(layout);
    if (visual->c_class != TrueColor || !problem.empty())
      throw TX11Error("unsupported visual (depth " + std::to_string(depth) + ", " +
                      (visual->c_class != TrueColor ? std::string("not TrueColor") : problem) +
                      "); a TrueColor visual of 16, 24 or 32 bits per pixel is needed");
    FConverting = !IsBufferLayout(layout) || FImage->bytes_per_line != width * 4;
    if (FConverting) {
      FCodec = TPixelCodec(layout);
      FBuffer.Allocate(width, height);
    } else {
      FBuffer.Attach(reinterpret_cast<std::uint32_t*>(FImage->data), width, height);
    }
    FGC.emplace(display, window);
  } catch (...) {
    Finish();
    throw;
  }
}

TWindowImage::~TWindowImage() { Finish(); }

void TWindowImage::Finish() {
  FBuffer.Reset();
  FGC.reset();
  if (FShmAttached) {
    XShmDetach(FDisplay, &FShm);
    XSync(FDisplay, False);  // the server lets go before the memory does
    FShmAttached = false;
  }
  FImage.reset();
  if (FShm.shmaddr) {
    shmdt(FShm.shmaddr);
    FShm.shmaddr = nullptr;
  }
}

void TWindowImage::CreateShared(int width, int height) {
  TImage image(XShmCreateImage(FDisplay, FVisual, static_cast<unsigned>(FDepth), ZPixmap, nullptr, &FShm,
                               static_cast<unsigned>(width), static_cast<unsigned>(height)));
  if (!image) return;
  const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
  void* address = reinterpret_cast<void*>(-1);
  {
    // Marked for removal as soon as it is ours: it goes with the last detach,
    // however the process ends (Linux lets the server attach it still).
    const posix::TStopSignalsBlocked blocked;
    FShm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (FShm.shmid < 0) return;
    address = shmat(FShm.shmid, nullptr, 0);
    shmctl(FShm.shmid, IPC_RMID, nullptr);
  }
  if (address == reinterpret_cast<void*>(-1)) return;
  FShm.shmaddr = image->data = static_cast<char*>(address);
  FShm.readOnly = False;
  bool attached = false;
  {
    // A server that cannot reach our memory (another machine, another user's
    // namespace) refuses the attach; XPutImage serves then.
    TErrorTrap trap(FDisplay);
    attached = XShmAttach(FDisplay, &FShm) && trap.Sync() == 0;
  }
  if (!attached) {
    shmdt(FShm.shmaddr);
    FShm.shmaddr = nullptr;
    return;
  }
  FShmAttached = true;
  FImage = std::move(image);
}

void TWindowImage::CreatePlain(int width, int height) {
  TImage image(XCreateImage(FDisplay, FVisual, static_cast<unsigned>(FDepth), ZPixmap, 0, nullptr,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0));
  if (!image) throw TX11Error("cannot make an image of " + std::to_string(width) + " x " + std::to_string(height));
  // Left unwritten: the desktop picture is the first to touch these pages.
  const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
  FPlainMemory.reset(new std::uint8_t[bytes]);
  image->data = reinterpret_cast<char*>(FPlainMemory.get());
  FImage = std::move(image);
}

bool TWindowImage::ReadDone() const { return !FShmAttached || LastKnownRequestProcessed(FDisplay) >= FLastCopy; }

void TWindowImage::AwaitRead() {
  if (ReadDone()) return;
  XFlush(FDisplay);
  // The copy's completion event (or an error about it) carries its number.
  for (;;) {
    XEventsQueued(FDisplay, QueuedAfterReading);
    if (ReadDone()) return;
    pollfd connection{ConnectionNumber(FDisplay), POLLIN, 0};
    poll(&connection, 1, -1);
  }
}

TPixelBuffer& TWindowImage::BufferToWrite() {
  if (!FConverting) AwaitRead();
  return FBuffer;
}

void TWindowImage::Copy(const TRect& rect) {
  const int width = rect.Right - rect.Left;
  const int height = rect.Bottom - rect.Top;
  if (width <= 0 || height <= 0) return;
  if (FShmAttached) {
    FLastCopy = NextRequest(FDisplay);
    XShmPutImage(FDisplay, FWindow, FGC->Get(), FImage.get(), rect.Left, rect.Top, rect.Left, rect.Top,
                 static_cast<unsigned>(width), static_cast<unsigned>(height), True);
  } else {
    XPutImage(FDisplay, FWindow, FGC->Get(), FImage.get(), rect.Left, rect.Top, rect.Left, rect.Top,
              static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
}

void TWindowImage::Send(std::span<const TRect> rects) {
  if (FConverting) {
    // Every rectangle converted before any is copied: the segment is written
    // while no copy reads it.
    AwaitRead();
    for (const TRect& rect : rects)
      FCodec.Write(FBuffer, rect, reinterpret_cast<std::uint8_t*>(FImage->data), FImage->bytes_per_line);
  }
  for (const TRect& rect : rects) Copy(rect);
  XFlush(FDisplay);
}

void TWindowImage::Present(const TPixelBuffer&, const TChangedArea& changed) { Send(changed.Rects()); }

void TWindowImage::Show(const TRect& rect) {
  const TRect clipped{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, FBuffer.Width()),
                      std::min(rect.Bottom, FBuffer.Height())};
  if (clipped.Right > clipped.Left && clipped.Bottom > clipped.Top) Send({&clipped, 1});
}

bool TWindowImage::ReadShared(Drawable drawable, const Visual& visual, int depth, int x, int y) {
  if (!FShmAttached || depth != FDepth || visual.red_mask != FVisual->red_mask ||
      visual.green_mask != FVisual->green_mask || visual.blue_mask != FVisual->blue_mask)
    return false;
  AwaitRead();  // the segment is written: no copy of it may be pending
  {
    TErrorTrap trap(FDisplay);
    const int height = FBuffer.Height();
    const int band = std::max(1, ReadBandBytes / FImage->bytes_per_line);
    for (int row = 0; row < height; row += band) {
      XImage rows = *FImage;  // a header for these rows of the same segment
      rows.height = std::min(band, height - row);
      rows.data = FImage->data + static_cast<std::ptrdiff_t>(row) * FImage->bytes_per_line;
      if (!XShmGetImage(FDisplay, drawable, &rows, x, y + row, AllPlanes)) return false;
    }
    if (trap.Sync() != 0) return false;
  }
  if (FConverting)
    FCodec.Read(reinterpret_cast<const std::uint8_t*>(FImage->data), FImage->bytes_per_line, FBuffer.Width(),
                FBuffer.Height(), FBuffer);
  return true;
}

}  // namespace tessellon::x11
