#pragma once
// Owners of the X resources the module holds; each is released on every path.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <utility>

namespace tessellon::x11 {

struct TDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using TDisplay = std::unique_ptr<Display, TDisplayCloser>;

// An XImage whose pixel memory belongs to someone else (shared memory, a
// vector, or Xlib's own for XGetImage when OwnsData).
struct TImageDestroyer {
  bool OwnsData = false;
  void operator()(XImage* image) const {
    if (!OwnsData) image->data = nullptr;
    XDestroyImage(image);
  }
};
using TImage = std::unique_ptr<XImage, TImageDestroyer>;
inline TImage FetchedImage(XImage* image) { return TImage(image, TImageDestroyer{true}); }

// A server resource freed with a given call on the display that made it.
template <int (*Release)(Display*, XID)>
class TServerResource {
 public:
  TServerResource() = default;
  TServerResource(Display* display, XID id) : FDisplay(display), FId(id) {}
  TServerResource(TServerResource&& other) noexcept : FDisplay(other.FDisplay), FId(std::exchange(other.FId, XID{})) {}
  TServerResource& operator=(TServerResource&& other) noexcept {
    if (this != &other) {
      Reset();
      FDisplay = other.FDisplay;
      FId = std::exchange(other.FId, XID{});
    }
    return *this;
  }
  ~TServerResource() { Reset(); }
  XID Get() const { return FId; }
  explicit operator bool() const { return FId != XID{}; }
  void Reset() {
    if (FId != XID{}) Release(FDisplay, FId);
    FId = XID{};
  }

 private:
  Display* FDisplay = nullptr;
  XID FId{};
};

namespace handles {
inline int FreePixmap(Display* d, XID id) { return XFreePixmap(d, id); }
inline int DestroyWindow(Display* d, XID id) { return XDestroyWindow(d, id); }
inline int FreeCursor(Display* d, XID id) { return XFreeCursor(d, id); }
}  // namespace handles

using TPixmap = TServerResource<handles::FreePixmap>;
using TOwnWindow = TServerResource<handles::DestroyWindow>;
using TCursor = TServerResource<handles::FreeCursor>;

class TGC {
 public:
  TGC(Display* display, Drawable drawable, unsigned long mask = 0, XGCValues* values = nullptr)
      : FDisplay(display), FGC(XCreateGC(display, drawable, mask, values)) {}
  ~TGC() { XFreeGC(FDisplay, FGC); }
  TGC(const TGC&) = delete;
  TGC& operator=(const TGC&) = delete;
  GC Get() const { return FGC; }

 private:
  Display* FDisplay;
  GC FGC;
};

}  // namespace tessellon::x11
