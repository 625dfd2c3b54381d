#pragma once
// One output and what covers it: a layer surface in the output's own pixels
// (shown at its logical size through a viewport where the compositor has
// one), upright as the user sees the output; its desktop picture (a copy of
// the output, a picture source's, or black), a ring of buffers and a painter
// of its own, stepped at the speed's interval while the compositor takes
// frames.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "CapturedPicture.h"
#include "CubePainter.h"
#include "Options.h"
#include "OutputGeometry.h"
#include "PictureSource.h"
#include "SharedMemory.h"
#include "WaylandHandles.h"

namespace tessellon::wayland {

using TClock = std::chrono::steady_clock;

// How long a copy of an output may take before the picture is black.
inline constexpr std::chrono::milliseconds CaptureTimeout{5000};

// How long after a frame every buffer may stay held before one more is made.
inline constexpr std::chrono::milliseconds GrowAfter{1000};

// What every output uses, owned by the saver.
struct TGlobals {
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  zwlr_layer_shell_v1* LayerShell = nullptr;
  zwlr_screencopy_manager_v1* Screencopy = nullptr;  // null: the picture source's, or black
  wp_viewporter* Viewporter = nullptr;               // null: whole buffer scales only
  wp_fractional_scale_manager_v1* FractionalScale = nullptr;
  TPictureSource* Pictures = nullptr;  // where there is no screen copy; null: black
  const TWaylandOptions* Options = nullptr;
  std::string* Fatal = nullptr;  // the first error met inside an event handler
};

class TOutputSurface final : public TPresenter {
 public:
  // Takes the bound output; the surface comes at the output's first done.
  TOutputSurface(const TGlobals& globals, wl_output* output, std::uint32_t name);
  TOutputSurface(const TOutputSurface&) = delete;
  TOutputSurface& operator=(const TOutputSurface&) = delete;
  ~TOutputSurface() override;

  std::uint32_t Name() const { return FName; }
  const TOutputIdentity& Identity() const { return FIdentity; }
  wl_surface* Surface() const { return FSurface.get(); }
  // Where the output lies in the compositor's space.
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  // The compositor closed the surface, or it could not be had: nothing more here.
  bool GivenUp() const { return FGivenUp; }

  // When the output next wants the loop: its step, or its copy's time-out;
  // time_point::max() while it waits for the compositor.
  TClock::time_point Wake() const;
  // Does what is due by now.
  void Tick(TClock::time_point now);

  void Present(const TPixelBuffer& buffer, const TChangedArea& changed) override;

 private:
  friend struct TOutputSurfaceEvents;
  enum class TCapture : std::uint8_t { None, Listing, Listed, Copying };

  void OutputDone();
  void Configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
  void PreferredScale(std::uint32_t scale120);
  void CaptureBuffer(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t stride);
  void CaptureListed();
  void CaptureReady();
  void CaptureEnded();  // failed, timed out or never possible: black
  void CloseSurface();
  // Buffers for what is now known of the output and its surface, when that
  // asks for others; the surface's scale and destination to match.
  void Refit();
  void CoverInBlack();  // the output is too large for its own pixels
  void TryCopy();
  void TakePicture();  // from the picture source, once configured, where there is no copy
  void ShowPicture();
  void Step(TClock::time_point now);
  void RequestFrame();
  template <typename F>
  void Guarded(F&& action) noexcept;

  TGlobals FGlobals;
  TOutput FOutput;
  std::uint32_t FName;
  TOutputIdentity FIdentity;
  int FLeft = 0, FTop = 0;
  // The output's properties as sent; they hold from its next done.
  TSize FPendingMode;
  std::int32_t FPendingTransform = 0;
  int FPendingScale = 1;
  bool FDone = false;

  TSurface FSurface;
  TViewport FViewport;
  TFractionalScale FFractional;
  TLayerSurface FLayer;
  TOutputScale FScale;  // what the buffers are planned from; Logical once configured
  TBufferPlan FPlan;    // what the surface has now
  TSize FDestination;   // the viewport's destination, once set
  bool FConfigured = false;
  bool FGivenUp = false;
  std::unique_ptr<TSharedMemory> FCoverMemory;  // the black cover of an output too large
  TBuffer FCoverBuffer;

  TCaptureFrame FFrame;
  TCapture FCapture = TCapture::None;
  TCaptureLayout FLayout;
  bool FLayoutKnown = false;
  TClock::time_point FCaptureDeadline{};
  std::unique_ptr<TSharedMemory> FCaptureMemory;  // when the copy cannot go into a buffer
  TBuffer FCaptureBuffer;

  std::unique_ptr<TBufferRing> FRing;
  int FShown = 0;    // the slot the compositor shows
  int FDrawing = 0;  // the slot of the step under way
  bool FStarted = false;
  TCallback FFrameCallback;
  TClock::time_point FDue{};
  TCubePainter FPainter;
};

}  // namespace tessellon::wayland
