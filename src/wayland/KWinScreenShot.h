#pragma once
// An output's picture from KWin, which offers no screen copy on Wayland but
// hands a screen's pixels over the session bus (org.kde.KWin.ScreenShot2) to
// programs its installed .desktop entries allow. The bus is opened at the
// first picture asked for, so the module needs none elsewhere.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "CapturedPicture.h"
#include "PictureSource.h"

struct sd_bus;

namespace tessellon::wayland {

// One screen's pixels as KWin sent them; Layout says how to read Pixels.
struct TScreenShot {
  TCaptureLayout Layout;
  std::vector<std::uint8_t> Pixels;
};

class TKWinScreenShot final : public TPictureSource {
 public:
  TKWinScreenShot() = default;
  TKWinScreenShot(const TKWinScreenShot&) = delete;
  TKWinScreenShot& operator=(const TKWinScreenShot&) = delete;
  ~TKWinScreenShot() override;

  // The output named `output` (as wl_output.name gives it), in its own
  // pixels. On a failure Failure() says why and every later call fails at
  // once: a refusal or a missing bus holds for every output, and the user
  // waits for one time-out at most.
  bool Capture(const std::string& output, std::chrono::milliseconds timeout, TScreenShot& shot);
  const std::string& Failure() const { return FFailure; }

  // The output's picture into `picture` (KWin's is upright already); the
  // first failure says why in one line on stderr.
  bool Fill(const TOutputIdentity& output, TPixelBuffer& picture) override;

 private:
  bool Fail(std::string why);
  // Capture, but straight into `picture` (when not null) where KWin's layout
  // fits it; shot.Pixels then stays empty.
  bool Take(const std::string& output, std::chrono::milliseconds timeout, TScreenShot& shot, TPixelBuffer* picture);

  sd_bus* FBus = nullptr;
  std::string FFailure;
};

}  // namespace tessellon::wayland
