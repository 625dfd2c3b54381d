#include "OutputSurface.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "Random.h"
#include "SaverTables.h"

namespace tessellon::wayland {

namespace {

TOutputSurface* Self(void* data) { return static_cast<TOutputSurface*>(data); }

constexpr std::uint32_t AllEdges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

}  // namespace

// The listeners, a friend of the class: each forwards to the object it was
// registered with.
struct TOutputSurfaceEvents {
  static const wl_output_listener Output;
  static const zwlr_layer_surface_v1_listener Layer;
  static const zwlr_screencopy_frame_v1_listener Frame;
  static const wl_callback_listener Callback;
};

template <typename F>
void TOutputSurface::Guarded(F&& action) noexcept {
  // Exceptions never cross the library's C frames: the first one is kept for
  // the loop, which ends the module with it.
  try {
    action();
  } catch (const std::exception& error) {
    if (FGlobals.Fatal->empty()) *FGlobals.Fatal = error.what();
  }
}

TOutputSurface::TOutputSurface(const TGlobals& globals, wl_output* output, std::uint32_t name)
    : FGlobals(globals), FOutput(output), FName(name) {
  wl_output_add_listener(output, &TOutputSurfaceEvents::Output, this);
}

TOutputSurface::~TOutputSurface() {
  FFrameCallback.reset();
  FFrame.reset();
  FCaptureBuffer.reset();
  FLayer.reset();
  FSurface.reset();
}

void TOutputSurface::OutputDone() {
  const bool first = !FDone;
  FDone = true;
  if (FGivenUp) return;
  if (first) {
    if (!FGlobals.Screencopy && FGlobals.ScreenShot) TakeScreenShot();
    FScale = FPendingScale;
    FSurface.reset(wl_compositor_create_surface(FGlobals.Compositor));
    wl_surface_set_buffer_scale(FSurface.get(), FScale);
    FLayer.reset(zwlr_layer_shell_v1_get_layer_surface(FGlobals.LayerShell, FSurface.get(), FOutput.get(),
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tessellon"));
    zwlr_layer_surface_v1_add_listener(FLayer.get(), &TOutputSurfaceEvents::Layer, this);
    zwlr_layer_surface_v1_set_size(FLayer.get(), 0, 0);
    zwlr_layer_surface_v1_set_anchor(FLayer.get(), AllEdges);
    zwlr_layer_surface_v1_set_exclusive_zone(FLayer.get(), -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(FLayer.get(),
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    wl_surface_commit(FSurface.get());
    // The copy is taken before the surface shows anything, so it is the desktop.
    if (FGlobals.Screencopy) {
      FFrame.reset(zwlr_screencopy_manager_v1_capture_output(FGlobals.Screencopy, 0, FOutput.get()));
      zwlr_screencopy_frame_v1_add_listener(FFrame.get(), &TOutputSurfaceEvents::Frame, this);
      FCapture = TCapture::Listing;
      FCaptureDeadline = TClock::now() + CaptureTimeout;
    }
    return;
  }
  if (FPendingScale != FScale) {
    FScale = FPendingScale;
    wl_surface_set_buffer_scale(FSurface.get(), FScale);
    FitBuffers();
  }
}

void TOutputSurface::Configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
  zwlr_layer_surface_v1_ack_configure(FLayer.get(), serial);
  if (width == 0 || height == 0 || width > 65535 || height > 65535) {
    CloseSurface();  // a size we never asked to choose
    return;
  }
  FWidth = static_cast<int>(width);
  FHeight = static_cast<int>(height);
  FConfigured = true;
  if (FStarted) {
    FitBuffers();
    wl_surface_commit(FSurface.get());
    return;
  }
  FitBuffers();
  if (FCapture == TCapture::None) {
    PasteScreenShot();
    ShowPicture();
  } else {
    TryCopy();
  }
}

void TOutputSurface::FitBuffers() {
  if (!FConfigured) return;
  const int width = FWidth * FScale, height = FHeight * FScale;
  if (FRing && FRing->Width() == width && FRing->Height() == height) return;
  FRing.reset();
  FRing = std::make_unique<TBufferRing>(FGlobals.Shm, width, height);
  // A new size once running: the old picture does not fit, and a copy of the
  // output now would be our own picture. The grid starts again over black.
  if (FStarted) ShowPicture();
}

void TOutputSurface::CaptureBuffer(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t stride) {
  if (!CanRead(format) || width == 0 || height == 0 || width > 65535 || height > 65535 || stride < width * 4 ||
      stride > width * 16)
    return;
  FLayout = {format, static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride), false};
  FLayoutKnown = true;
  // Before version 3 the one buffer event is the whole list.
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(FFrame.get())) < 3) CaptureListed();
}

void TOutputSurface::CaptureListed() {
  if (FCapture != TCapture::Listing) return;
  if (!FLayoutKnown) {
    CaptureEnded();  // nothing we can read
    return;
  }
  FCapture = TCapture::Listed;
  TryCopy();
}

void TOutputSurface::TryCopy() {
  if (FCapture != TCapture::Listed || !FRing) return;
  TPixelBuffer& target = FRing->Slot(0).Pixels;
  if (FitsInPlace(FLayout, target)) {
    zwlr_screencopy_frame_v1_copy(FFrame.get(), FRing->Slot(0).Buffer.get());
  } else {
    const std::size_t bytes = static_cast<std::size_t>(FLayout.Stride) * static_cast<std::size_t>(FLayout.Height);
    FCaptureMemory = std::make_unique<TSharedMemory>(FGlobals.Shm, bytes);
    FCaptureBuffer.reset(
        FCaptureMemory->CreateBuffer(0, FLayout.Width, FLayout.Height, FLayout.Stride, FLayout.Format));
    zwlr_screencopy_frame_v1_copy(FFrame.get(), FCaptureBuffer.get());
  }
  FCapture = TCapture::Copying;
}

void TOutputSurface::CaptureReady() {
  if (FCapture != TCapture::Copying) return;
  TPixelBuffer& target = FRing->Slot(0).Pixels;
  const std::uint8_t* image =
      FCaptureMemory ? FCaptureMemory->Data() : reinterpret_cast<const std::uint8_t*>(target.Pixels());
  ReadCapture(image, FLayout, target);
  FFrame.reset();
  FCaptureBuffer.reset();
  FCaptureMemory.reset();
  FCapture = TCapture::None;
  ShowPicture();
}

void TOutputSurface::CaptureEnded() {
  FFrame.reset();
  FCaptureBuffer.reset();
  FCaptureMemory.reset();
  const bool intoBuffer = FCapture == TCapture::Copying && FRing;
  FCapture = TCapture::None;
  if (FStarted || !FConfigured) return;
  // A copy that went wrong half-way may have left part of itself.
  if (intoBuffer) {
    TPixelBuffer& target = FRing->Slot(0).Pixels;
    target.FillRect({0, 0, target.Width(), target.Height()}, 0);
  }
  ShowPicture();
}

void TOutputSurface::TakeScreenShot() {
  TKWinScreenShot& source = *FGlobals.ScreenShot;
  const bool failedBefore = !source.Failure().empty();
  auto shot = std::make_unique<TScreenShot>();
  if (source.Capture(FOutputName, CaptureTimeout, *shot))
    FScreenShot = std::move(shot);
  else if (!failedBefore)
    std::fprintf(stderr, "tessellon-wayland: the desktop picture is black: %s\n", source.Failure().c_str());
}

void TOutputSurface::PasteScreenShot() {
  if (!FScreenShot) return;
  ReadCapture(FScreenShot->Pixels.data(), FScreenShot->Layout, FRing->Slot(0).Pixels);
  FScreenShot.reset();
}

void TOutputSurface::ShowPicture() {
  FStarted = true;
  for (int i = 1; i < FRing->Count(); ++i) FRing->Slot(i).Behind.AddWhole();
  FPainter = TCubePainter{};
  FPainter.FCubeSize = SizeToCubeSize(FGlobals.Options->Size, ProgramRandom());
  TChangedArea whole;
  whole.Reset(FRing->Width(), FRing->Height());
  whole.AddWhole();
  FDrawing = 0;
  Present(FRing->Slot(0).Pixels, whole);
  FDue = TClock::now() + std::chrono::milliseconds(SpeedToInterval(FGlobals.Options->Speed));
}

void TOutputSurface::Present(const TPixelBuffer&, const TChangedArea& changed) {
  TBufferRing::TSlot& slot = FRing->Slot(FDrawing);
  wl_surface* surface = FSurface.get();
  wl_surface_attach(surface, slot.Buffer.get(), 0, 0);
  for (const TRect& r : changed.Rects())
    wl_surface_damage_buffer(surface, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  RequestFrame();
  wl_surface_commit(surface);
  slot.Held = true;
  FRing->Presented(FDrawing, changed);
  FShown = FDrawing;
}

void TOutputSurface::RequestFrame() {
  FFrameCallback.reset(wl_surface_frame(FSurface.get()));
  wl_callback_add_listener(FFrameCallback.get(), &TOutputSurfaceEvents::Callback, this);
}

TClock::time_point TOutputSurface::Wake() const {
  if (FGivenUp) return TClock::time_point::max();
  if (!FStarted) return FCapture == TCapture::None ? TClock::time_point::max() : FCaptureDeadline;
  if (FFrameCallback) return TClock::time_point::max();
  // Every buffer held: a release wakes the loop, or in time a buffer more is made.
  if (FRing->Free(FShown) < 0)
    return FRing->Count() < TBufferRing::MostCount ? FDue + GrowAfter : TClock::time_point::max();
  return FDue;
}

void TOutputSurface::Tick(TClock::time_point now) {
  Guarded([&] {
    if (FGivenUp) return;
    if (!FStarted) {
      if (FCapture != TCapture::None && now >= FCaptureDeadline) CaptureEnded();
      return;
    }
    if (now >= FDue && !FFrameCallback) Step(now);
  });
}

void TOutputSurface::Step(TClock::time_point now) {
  int target = FRing->Free(FShown);
  if (target < 0) {
    // The compositor holds every buffer. It releases one soon after a frame,
    // unless it keeps one for good.
    if (now < FDue + GrowAfter || !FRing->Grow()) return;
    target = FRing->Free(FShown);
  }
  FRing->CatchUp(target, FShown);
  FDrawing = target;
  FPainter.DrawStep(FRing->Slot(target).Pixels, FGlobals.Options->Size, ProgramRandom(), *this);
  const auto interval = std::chrono::milliseconds(SpeedToInterval(FGlobals.Options->Speed));
  FDue += interval;
  if (FDue <= now) FDue = now + interval;  // after a stall, not a burst of steps
}

void TOutputSurface::CloseSurface() {
  FGivenUp = true;
  FFrameCallback.reset();
  FFrame.reset();
  FCaptureBuffer.reset();
  FCaptureMemory.reset();
  FCapture = TCapture::None;
  FScreenShot.reset();
  FLayer.reset();
  FSurface.reset();
  FRing.reset();
}

const wl_output_listener TOutputSurfaceEvents::Output = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
           const char*, const char*, std::int32_t) {
          Self(data)->FLeft = x;
          Self(data)->FTop = y;
        },
    .mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    .done = [](void* data, wl_output*) { Self(data)->Guarded([&] { Self(data)->OutputDone(); }); },
    .scale = [](void* data, wl_output*, std::int32_t factor) { Self(data)->FPendingScale = std::clamp(factor, 1, 16); },
    .name = [](void* data, wl_output*, const char* name) { Self(data)->FOutputName = name ? name : ""; },
    .description = [](void*, wl_output*, const char*) {},
};

const zwlr_layer_surface_v1_listener TOutputSurfaceEvents::Layer = {
    .configure =
        [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
          Self(data)->Guarded([&] { Self(data)->Configured(serial, width, height); });
        },
    .closed = [](void* data, zwlr_layer_surface_v1*) { Self(data)->CloseSurface(); },
};

const zwlr_screencopy_frame_v1_listener TOutputSurfaceEvents::Frame = {
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
           std::uint32_t stride) {
          Self(data)->Guarded([&] { Self(data)->CaptureBuffer(format, width, height, stride); });
        },
    .flags =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
          Self(data)->FLayout.YInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
        },
    .ready = [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                std::uint32_t) { Self(data)->Guarded([&] { Self(data)->CaptureReady(); }); },
    .failed = [](void* data, zwlr_screencopy_frame_v1*) { Self(data)->Guarded([&] { Self(data)->CaptureEnded(); }); },
    .damage = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .buffer_done = [](void* data,
                      zwlr_screencopy_frame_v1*) { Self(data)->Guarded([&] { Self(data)->CaptureListed(); }); },
};

const wl_callback_listener TOutputSurfaceEvents::Callback = {
    .done = [](void* data, wl_callback*, std::uint32_t) { Self(data)->FFrameCallback.reset(); },
};

}  // namespace tessellon::wayland
