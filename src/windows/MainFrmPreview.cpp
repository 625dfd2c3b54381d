// The preview path of the saver window: a shrunken desktop in the back buffer,
// the wait for the host window to be shown, and the painting loop into it.
#include <algorithm>
#include <cstdint>

#include "HostDpiAwareness.h"
#include "MainFrm.h"
#include "PreviewPainter.h"
#include "Random.h"
#include "SaverTables.h"
#include "ScreenSaverUtils.h"
#include "SingleInstance.h"

namespace {

// How long the wait sleeps between two looks at the host window when no
// message comes: short enough to start at once, long enough to cost nothing.
constexpr DWORD HostPollMilliseconds = 50;
constexpr DWORD PreviewPauseMilliseconds = 100;

// The host window's size, or false when the query fails.
bool HostSize(HWND host, int& width, int& height) {
  RECT rect{};
  if (!GetWindowRect(host, &rect)) return false;
  width = std::max(0, static_cast<int>(rect.right - rect.left));
  height = std::max(0, static_cast<int>(rect.bottom - rect.top));
  return true;
}

// A new size keeps what the buffer showed, as far as it reaches.
void ResizeKeeping(TBitmap& buffer, int width, int height) {
  if (buffer.Width() == width && buffer.Height() == height) return;
  if (buffer.Width() == 0 || buffer.Height() == 0) {
    buffer.SetSize(width, height);
    return;
  }
  TBitmap old;
  old.SetSize(buffer.Width(), buffer.Height());
  BitBlt(old.Handle(), 0, 0, old.Width(), old.Height(), buffer.Handle(), 0, 0, SRCCOPY);
  buffer.SetSize(width, height);
  BitBlt(buffer.Handle(), 0, 0, std::min(width, old.Width()), std::min(height, old.Height()), old.Handle(), 0, 0,
         SRCCOPY);
}

// Waits until the host window is visible (true) or names no window any more
// (false), handling this process's messages as they come. No spinning: a
// hidden host can keep the preview waiting for as long as it likes.
bool WaitForVisibleHost(HWND host) {
  while (IsWindow(host)) {
    if (IsWindowVisible(host)) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, HostPollMilliseconds, QS_ALLINPUT);
    Application.ProcessMessages();
  }
  return false;
}

// The host window as the preview loop sees it: its visibility, a copy of the
// whole buffer into its client area, and the pause between two cells.
// The copy stays whole, unlike the saver window's: the host window is not ours
// and repaints itself (its background) whenever it likes, with no way for us to
// answer from the buffer, so only the next whole copy, one tick later, puts
// the picture back. And the buffer is small (152 x 112 pixels, about 68 KB), so
// the whole copy costs next to nothing.
class TWin32PreviewHost final : public tessellon::TPreviewHost {
 public:
  TWin32PreviewHost(HWND host, HDC target, HDC source) : FHost(host), FTarget(target), FSource(source) {}
  bool IsVisible() override { return IsWindowVisible(FHost) != FALSE; }
  // GDI may batch the copy; it must read the buffer before the pause, and
  // before the painter writes the next cell into the same memory.
  void Copy(const tessellon::TPixelBuffer& buffer) override {
    BitBlt(FTarget, 0, 0, buffer.Width(), buffer.Height(), FSource, 0, 0, SRCCOPY);
    GdiFlush();
  }
  void Pause() override { Sleep(PreviewPauseMilliseconds); }

 private:
  HWND FHost;
  HDC FTarget;
  HDC FSource;
};

}  // namespace

void TMainForm::PreviewSnapshot(HDC screen) {
  int width = 0, height = 0;
  {
    // The buffer has the host's own pixels, as its device context will have.
    THostDpiScope hostDpi(ParentWindowHandle());
    if (!HostSize(ParentWindowHandle(), width, height)) return;
  }
  FBuffer->SetSize(width, height);
  if (width == 0 || height == 0) return;
  SetStretchBltMode(FBuffer->Handle(), HALFTONE);
  SetBrushOrgEx(FBuffer->Handle(), 0, 0, nullptr);
  // The whole virtual screen from its own origin, as the full-screen saver shows it.
  StretchBlt(FBuffer->Handle(), 0, 0, width, height, screen, Screen.DesktopLeft(), Screen.DesktopTop(),
             Screen.DesktopWidth(), Screen.DesktopHeight(), SRCCOPY);
}

void TMainForm::PreviewCreate() {
  if (WaitForVisibleHost(ParentWindowHandle())) {
    RunPreview();
  } else {
    // Destroyed before it was ever shown: nothing to paint into.
    Application.Terminate();
  }
}

void TMainForm::RunPreview() {
  // A full-screen run may start from here on.
  ReleaseInstanceMutex();
  try {
    const HWND host = ParentWindowHandle();
    // Size and device context in the host's own pixels, for the whole loop;
    // the thread's awareness comes back last, after the DC is released.
    THostDpiScope hostDpi(host);
    TWindowDC canvas(host);
    int width = 0, height = 0;
    if (FBuffer && HostSize(host, width, height)) {
      ResizeKeeping(*FBuffer, width, height);
      tessellon::TPixelBuffer& pixels = FBuffer->Pixels();  // GDI's stretch finished first
      // FormCreate always makes the settings before the preview starts.
      FCubeSize = tessellon::SizeToPreviewCubeSize(FSettings->Size, tessellon::ProgramRandom());
      TWin32PreviewHost previewHost(host, canvas.Get(), FBuffer->Handle());
      tessellon::RunPreviewLoop(*this, pixels, previewHost, tessellon::ProgramRandom());
    }
  } catch (...) {
    // Not shown: the host's little monitor is no place for a message box, and
    // the program ends all the same.
  }
  Application.Terminate();
}
