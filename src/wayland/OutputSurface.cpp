/*
 * Covers one output with a layer surface and animates it there. Output properties gather until the
 * output's done event, which makes the surface and asks for a copy of the desktop; the
 * compositor's configure then gives the size from which Refit plans and makes the buffers. Copy
 * and configure may finish in either order, and ShowPicture starts the animation when both are in.
 * From then on Wake tells the loop when to call Tick, and Step draws into a free buffer that
 * Present commits. FCapture, FStarted and FGivenUp tell the handlers which of these stages still
 * apply.
 */
#include "OutputSurface.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "Random.h"
#include "SaverTables.h"

namespace tessellon::wayland {

namespace {

TOutputSurface* Self(void* data) { return static_cast<TOutputSurface*>(data); }

// Anchored to all four edges, the surface may ask for size 0 x 0, which leaves both dimensions to
// the compositor. The layer shell refuses a zero dimension without both opposite anchors.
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
  static const wp_fractional_scale_v1_listener Fractional;
};

template <typename F>
void TOutputSurface::Guarded(F&& action) noexcept {
  // Exceptions never cross the library's C frames: the first one is kept for
  // the loop, which ends the module with it.
  try {
    action();
  } catch (const std::exception& error) {
    // Fatal points at the saver's string, which TSaver::Wait checks after dispatching events and
    // again after the ticks, where throwing is possible.
    if (FGlobals.Fatal->empty()) *FGlobals.Fatal = error.what();
  }
}

// The listener keeps `this` as its data, so the object must stay at one address for as long as it
// lives; the saver holds it through a unique_ptr.
TOutputSurface::TOutputSurface(const TGlobals& globals, wl_output* output, std::uint32_t name)
    : FGlobals(globals), FOutput(output), FName(name) {
  wl_output_add_listener(output, &TOutputSurfaceEvents::Output, this);
}

// What was made from the surface goes before the surface, and the copy's frame before the buffer
// it writes to. The ring and the shared memory follow as members, after this body.
TOutputSurface::~TOutputSurface() {
  FFrameCallback.reset();
  FFrame.reset();
  FCaptureBuffer.reset();
  FCoverBuffer.reset();
  FFractional.reset();
  FViewport.reset();
  FLayer.reset();
  FSurface.reset();
}

// Takes over the pending properties as one set, so the planner never sees a new mode with an old
// transform. The first call builds the surface, later ones only refit it.
void TOutputSurface::OutputDone() {
  const bool first = !FDone;
  FDone = true;
  FScale.Mode = FPendingMode;
  FScale.Transform = FPendingTransform;
  FScale.IntegerScale = FPendingScale;
  if (FGivenUp) return;
  if (!first) {
    Refit();
    return;
  }
  FSurface.reset(wl_compositor_create_surface(FGlobals.Compositor));
  if (FGlobals.Viewporter) {
    FViewport.reset(wp_viewporter_get_viewport(FGlobals.Viewporter, FSurface.get()));
    FScale.Viewporter = true;
  }
  // A fractional scale needs the viewport: a buffer at 1.5 has no whole buffer scale and must be
  // shown at a destination size instead.
  if (FGlobals.Viewporter && FGlobals.FractionalScale) {
    FFractional.reset(wp_fractional_scale_manager_v1_get_fractional_scale(FGlobals.FractionalScale, FSurface.get()));
    wp_fractional_scale_v1_add_listener(FFractional.get(), &TOutputSurfaceEvents::Fractional, this);
  }
  FLayer.reset(zwlr_layer_shell_v1_get_layer_surface(FGlobals.LayerShell, FSurface.get(), FOutput.get(),
                                                     ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tessellon"));
  zwlr_layer_surface_v1_add_listener(FLayer.get(), &TOutputSurfaceEvents::Layer, this);
  zwlr_layer_surface_v1_set_size(FLayer.get(), 0, 0);
  zwlr_layer_surface_v1_set_anchor(FLayer.get(), AllEdges);
  // With -1 the surface ignores the space that panels reserve and reaches the output's real edges.
  zwlr_layer_surface_v1_set_exclusive_zone(FLayer.get(), -1);
  // Key presses must come here, since a press is what ends the saver.
  zwlr_layer_surface_v1_set_keyboard_interactivity(FLayer.get(),
                                                   ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  // This first commit carries no buffer, as the layer shell demands; the compositor answers it
  // with the configure event that leads to Configured.
  wl_surface_commit(FSurface.get());
  // The copy is taken before the surface shows anything, so it is the desktop.
  if (FGlobals.Screencopy) {
    FFrame.reset(zwlr_screencopy_manager_v1_capture_output(FGlobals.Screencopy, 0, FOutput.get()));
    zwlr_screencopy_frame_v1_add_listener(FFrame.get(), &TOutputSurfaceEvents::Frame, this);
    FCapture = TCapture::Listing;
    // The clock starts with the request. Wake reports this deadline until something is shown, and
    // Tick then gives the copy up.
    FCaptureDeadline = TClock::now() + CaptureTimeout;
  }
}

// Acknowledges before anything is committed for the new size. Refit runs at each accepted
// configure, but the picture is started at the first one only, and not if Refit has already
// covered the output in black.
void TOutputSurface::Configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
  zwlr_layer_surface_v1_ack_configure(FLayer.get(), serial);
  if (width == 0 || height == 0 || width > 65535 || height > 65535) {
    CloseSurface();  // a size we never asked to choose
    return;
  }
  FScale.Logical = {static_cast<int>(width), static_cast<int>(height)};
  const bool first = !FConfigured;
  FConfigured = true;
  Refit();
  if (!first || FStarted || FGivenUp) return;
  // None means that no copy was asked for or that it has already failed, so the picture comes from
  // the source or stays black. Otherwise TryCopy acts if the buffer list is complete, and
  // CaptureListed calls it later if not.
  if (FCapture == TCapture::None) TakePicture();
  else TryCopy();
}

// The scale counts in 120ths, so 180 means 1.5. Zero is ignored and leaves the last known scale in
// force.
void TOutputSurface::PreferredScale(std::uint32_t scale120) {
  if (scale120 == 0 || scale120 == FScale.Fractional) return;
  FScale.Fractional = scale120;
  Refit();
}

// Compares the new plan with the one in force and does the least that fits: nothing, a new scale
// or destination, or new buffers. Before the first configure there is no logical size to plan
// from, so it returns.
void TOutputSurface::Refit() {
  if (!FConfigured || FGivenUp) return;
  const TBufferPlan plan = PlanBuffer(FScale);
  const bool newBuffers = !(FRing || FCoverBuffer) || plan.Buffer != FPlan.Buffer || plan.Picture != FPlan.Picture;
  // With a viewport the logical size can change while the buffer stays the same, for example 1920
  // x 1080 to 1536 x 864 over a 3840 x 2160 mode. Then just the destination is set again and the
  // animation goes on undisturbed.
  const bool newLook = plan.BufferScale != FPlan.BufferScale || (plan.Viewport && FDestination != FScale.Logical);
  if (!newBuffers && !newLook) return;
  FPlan = plan;
  wl_surface_set_buffer_scale(FSurface.get(), plan.BufferScale);
  if (FViewport) {
    FDestination = FScale.Logical;
    wp_viewport_set_destination(FViewport.get(), FDestination.Width, FDestination.Height);
  }
  if (!newBuffers) {
    // Before the start there is nothing to commit yet; the new scale and destination wait as
    // pending state for the first Present.
    if (FStarted) wl_surface_commit(FSurface.get());
    return;
  }
  if (!plan.Picture) {
    CoverInBlack();
    return;
  }
  // A copy under way into the old buffer cannot land any more.
  const bool copyLost = FCapture == TCapture::Copying && !FCaptureMemory;
  // No capture memory means that the copy was writing straight into slot 0 of the ring about to
  // go. A copy with memory of its own survives and is read into the new ring when ready.
  if (copyLost) FFrame.reset();  // before its buffer goes
  FFrameCallback.reset();
  FRing.reset();
  FCoverBuffer.reset();
  FCoverMemory.reset();
  FRing = std::make_unique<TBufferRing>(FGlobals.Shm, plan.Buffer.Width, plan.Buffer.Height);
  // FCapture is still Copying here, so CaptureEnded blackens slot 0 of the new ring and shows it.
  if (copyLost) {
    CaptureEnded();
    return;
  }
  // A new size once running: the old picture does not fit, and a copy of the
  // output now would be our own picture. The grid starts again over black.
  if (FStarted) ShowPicture();
}

// Drops the copy, the ring and the frame callback, and shows a single still buffer. Without a
// ring, Wake never asks for a step and Tick draws nothing. A plan with a 0 x 0 buffer has no cover
// either and raises an error, which ends the saver.
void TOutputSurface::CoverInBlack() {
  const TSize wanted = FPlan.Wanted;
  // (Built up, not by operator+ on a literal, which GCC 12 at -O3 warns about wrongly.)
  std::string name = FIdentity.Name;
  // The name is empty if the compositor sent none; the global's number then identifies the output.
  if (name.empty()) name.append("global ").append(std::to_string(FName));
  const std::string size = std::to_string(wanted.Width) + " x " + std::to_string(wanted.Height);
  if (!FPlan.Buffer.Known()) throw TWaylandError("output " + name + " is too large to cover (" + size + " pixels)");
  FFrame.reset();
  FCaptureBuffer.reset();
  FCaptureMemory.reset();
  FCapture = TCapture::None;
  FFrameCallback.reset();
  FRing.reset();
  // The old buffer goes before the next line replaces the memory it lies in.
  FCoverBuffer.reset();
  FCoverMemory = std::make_unique<TSharedMemory>(FGlobals.Shm, static_cast<std::size_t>(BufferBytes(FPlan.Buffer)));
  FCoverBuffer.reset(FCoverMemory->CreateBuffer(0, FPlan.Buffer.Width, FPlan.Buffer.Height, FPlan.Buffer.Width * 4,
                                                WL_SHM_FORMAT_XRGB8888));
  wl_surface_attach(FSurface.get(), FCoverBuffer.get(), 0, 0);
  wl_surface_damage_buffer(FSurface.get(), 0, 0, FPlan.Buffer.Width, FPlan.Buffer.Height);
  wl_surface_commit(FSurface.get());
  // Said at the start only; an output that outgrows its picture while running changes to the cover
  // silently.
  if (!FStarted)
    std::fprintf(stderr, "tessellon-wayland: output %s is too large for a picture (%s pixels): covered in black\n",
                 name.c_str(), size.c_str());
  FStarted = true;
}

void TOutputSurface::CaptureBuffer(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t stride) {
  // A row must take 4 to 16 bytes a pixel: at width 1920 the stride lies between 7680 and 30720.
  // The width limit comes first, so the 32-bit products cannot overflow, and the total is computed
  // in 64 bits. A rejected offer leaves an earlier accepted one in place.
  if (!CanRead(format) || width == 0 || height == 0 || width > 65535 || height > 65535 || stride < width * 4 ||
      stride > width * 16 || static_cast<std::int64_t>(stride) * height > MostPoolBytes)
    return;
  FLayout = {format, static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride), false};
  FLayoutKnown = true;
  // Before version 3 the one buffer event is the whole list.
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(FFrame.get())) < 3) CaptureListed();
}

// Ends the listing once; a repeated event finds another state and does nothing.
void TOutputSurface::CaptureListed() {
  if (FCapture != TCapture::Listing) return;
  if (!FLayoutKnown) {
    CaptureEnded();  // nothing we can read
    return;
  }
  FCapture = TCapture::Listed;
  TryCopy();
}

// Needs both the finished list and the ring. CaptureListed and Configured each call it, and
// whichever comes second starts the copy.
void TOutputSurface::TryCopy() {
  if (FCapture != TCapture::Listed || !FRing) return;
  FLayout.Transform = FScale.Transform;
  TPixelBuffer& target = FRing->Slot(0).Pixels;
  // When the layout fits, the compositor writes into slot 0 itself and FCaptureMemory stays null.
  // Refit and CaptureReady tell the two ways apart by that null.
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

// Turns the finished copy into the upright picture in slot 0. The ring exists in this state,
// because Refit replaces it in one go and CoverInBlack ends the copy when it drops it.
void TOutputSurface::CaptureReady() {
  if (FCapture != TCapture::Copying) return;
  TPixelBuffer& target = FRing->Slot(0).Pixels;
  // In the direct case source and target are the same memory, so ReadCapture works in place.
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
  // Must be read before the state is cleared on the next line.
  const bool intoBuffer = FCapture == TCapture::Copying && FRing;
  FCapture = TCapture::None;
  // Before the first configure there is no buffer to show. The state None is enough: Configured
  // sees it and calls TakePicture.
  if (FStarted || !FConfigured) return;
  // A copy that went wrong half-way may have left part of itself.
  if (intoBuffer) {
    TPixelBuffer& target = FRing->Slot(0).Pixels;
    target.FillRect({0, 0, target.Width(), target.Height()}, 0);
  }
  ShowPicture();
}

void TOutputSurface::TakePicture() {
  // Fill's result needs no check, since a failed source leaves the picture black, which is shown
  // just the same.
  if (FGlobals.Pictures && FRing) FGlobals.Pictures->Fill(FIdentity, FRing->Slot(0).Pixels);
  ShowPicture();
}

// Starts the animation from whatever slot 0 holds, both at first and after a change of size. The
// painter is made anew, and the first step falls due one interval from now.
void TOutputSurface::ShowPicture() {
  if (!FRing) return;
  FStarted = true;
  // The other slots have none of the picture yet. Marked as wholly behind, they are brought up to
  // date by CatchUp before they are drawn on.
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

// Commits the slot named by FDrawing, not the buffer passed in, so FDrawing must be set before the
// painter or ShowPicture calls this.
void TOutputSurface::Present(const TPixelBuffer&, const TChangedArea& changed) {
  TBufferRing::TSlot& slot = FRing->Slot(FDrawing);
  wl_surface* surface = FSurface.get();
  wl_surface_attach(surface, slot.Buffer.get(), 0, 0);
  for (const TRect& r : changed.Rects())
    wl_surface_damage_buffer(surface, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  // The frame request belongs to the next commit, so it has to come before it.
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

// Mirrors the conditions in Tick and Step: a time returned here that they would not act on would
// make the loop spin.
TClock::time_point TOutputSurface::Wake() const {
  if (FGivenUp) return TClock::time_point::max();
  if (!FStarted) return FCapture == TCapture::None ? TClock::time_point::max() : FCaptureDeadline;
  if (FFrameCallback || !FRing) return TClock::time_point::max();
  // Every buffer held: a release wakes the loop, or in time a buffer more is made.
  if (FRing->Free(FShown) < 0)
    return FRing->Count() < TBufferRing::MostCount ? FDue + GrowAfter : TClock::time_point::max();
  return FDue;
}

// Runs guarded although no C frame is involved, so a failing step reaches the saver through the
// same Fatal string as a failing handler.
void TOutputSurface::Tick(TClock::time_point now) {
  Guarded([&] {
    if (FGivenUp) return;
    if (!FStarted) {
      if (FCapture != TCapture::None && now >= FCaptureDeadline) CaptureEnded();
      return;
    }
    if (FRing && now >= FDue && !FFrameCallback) Step(now);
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
  // A step changes part of the picture, so the target must first receive what it missed since it
  // was last shown.
  FRing->CatchUp(target, FShown);
  FDrawing = target;
  FPainter.DrawStep(FRing->Slot(target).Pixels, FGlobals.Options->Size, ProgramRandom(), *this);
  const auto interval = std::chrono::milliseconds(SpeedToInterval(FGlobals.Options->Speed));
  // Adding to the due time, not to now, keeps the pace. With an interval of 50, a step due at 1000
  // and run at 1020 is followed by one at 1050; run at 1200, it is followed by one at 1250.
  FDue += interval;
  if (FDue <= now) FDue = now + interval;  // after a stall, not a burst of steps
}

// Lets go of everything but the output itself and stays in the saver's list as given up. Buffers
// go before their memory, and the surface's role and extras before the surface.
void TOutputSurface::CloseSurface() {
  FGivenUp = true;
  FFrameCallback.reset();
  FFrame.reset();
  FCaptureBuffer.reset();
  FCaptureMemory.reset();
  FCapture = TCapture::None;
  FCoverBuffer.reset();
  FCoverMemory.reset();
  FFractional.reset();
  FViewport.reset();
  FLayer.reset();
  FSurface.reset();
  FRing.reset();
}

const wl_output_listener TOutputSurfaceEvents::Output = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
           const char*, const char*, std::int32_t transform) {
          // The position is used at once, without waiting for done, as it serves the pointer
          // arithmetic and not the buffers.
          Self(data)->FLeft = x;
          Self(data)->FTop = y;
          Self(data)->FPendingTransform = transform >= 0 && transform <= 7 ? transform : 0;
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
          // Other modes may be announced too; the current one alone is kept.
          if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
          Self(data)->FPendingMode = width > 0 && height > 0 ? TSize{width, height} : TSize{};
        },
    .done = [](void* data, wl_output*) { Self(data)->Guarded([&] { Self(data)->OutputDone(); }); },
    .scale = [](void* data, wl_output*, std::int32_t factor) { Self(data)->FPendingScale = std::clamp(factor, 1, 16); },
    .name = [](void* data, wl_output*, const char* name) { Self(data)->FIdentity.Name = name ? name : ""; },
    .description = [](void* data, wl_output*,
                      const char* text) { Self(data)->FIdentity.Description = text ? text : ""; },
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
          // Kept in the layout that CaptureReady later hands to ReadCapture.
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

// Clearing the callback is what lets Wake and Tick go on to the next step, so the drawing keeps to
// the frames the compositor takes.
const wl_callback_listener TOutputSurfaceEvents::Callback = {
    .done = [](void* data, wl_callback*, std::uint32_t) { Self(data)->FFrameCallback.reset(); },
};

const wp_fractional_scale_v1_listener TOutputSurfaceEvents::Fractional = {
    .preferred_scale = [](void* data, wp_fractional_scale_v1*,
                          std::uint32_t scale) { Self(data)->Guarded([&] { Self(data)->PreferredScale(scale); }); },
};

}  // namespace tessellon::wayland
