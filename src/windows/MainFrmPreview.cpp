// The preview path of the saver window: a shrunken desktop in the back buffer,
// the wait for the host window to be shown, and a child window of the host
// that a timer paints from the message loop, so that the preview answers
// every message and ends when the host closes that window.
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
// A host that has not shown its window by then never will (hidden, or
// message-only): the preview ends, and gives up the single-instance name that
// would otherwise refuse every saver meanwhile. The display settings show
// theirs within a moment.
constexpr ULONGLONG HostWaitLimitMilliseconds = 30000;
constexpr UINT PreviewTickMilliseconds = 100;
constexpr wchar_t PreviewWindowClass[] = L"TessellonPreview";

// The size of the host window's client area, or false when the query fails.
bool HostSize(HWND host, int& width, int& height) {
  RECT rect{};
  if (!GetClientRect(host, &rect)) return false;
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

// Waits until the host window is visible (true), or names no window any more,
// or the time is up (false), handling this process's messages as they come.
// No spinning.
bool WaitForVisibleHost(HWND host) {
  const ULONGLONG deadline = GetTickCount64() + HostWaitLimitMilliseconds;
  while (IsWindow(host)) {
    if (IsWindowVisible(host)) return true;
    if (GetTickCount64() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, HostPollMilliseconds, QS_ALLINPUT);
    Application.ProcessMessages();
  }
  return false;
}

// The preview window shows the back buffer, whose TBitmap its user data names.
// Every repaint comes from there, so a host that repaints itself never leaves
// its background over the miniature. Its destruction (the display settings
// close it to stop a preview) ends the program.
LRESULT CALLBACK PreviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the buffer covers the whole window
    case WM_PAINT: {
      TPaintDC paint(window);
      const auto* buffer = reinterpret_cast<const TBitmap*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      const RECT& area = paint.Area();
      if (buffer && paint.Get())
        BitBlt(paint.Get(), area.left, area.top, area.right - area.left, area.bottom - area.top, buffer->Handle(),
               area.left, area.top, SRCCOPY);
      return 0;
    }
    case WM_DESTROY:
      Application.Terminate();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A borderless child of the host over its whole client area; null when the
// host is gone.
HWND CreatePreviewWindow(HWND host, int width, int height, const TBitmap& buffer) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = PreviewWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.lpszClassName = PreviewWindowClass;
  RegisterClassExW(&windowClass);  // fails harmlessly when it exists
  const HWND window = CreateWindowExW(0, PreviewWindowClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, host,
                                      nullptr, instance, nullptr);
  if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&buffer));
  return window;
}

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
  // A preview runs beside another instance as it would alone; it paints from
  // the message loop, so the guard's quit request must not end that loop.
  if (AnotherInstanceFound) {
    MSG quit{};
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  if (WaitForVisibleHost(ParentWindowHandle())) {
    RunPreview();
  } else {
    // Destroyed before it was ever shown, or never shown: nothing to paint into.
    Application.Terminate();
  }
}

void TMainForm::RunPreview() {
  // A full-screen run may start from here on.
  ReleaseInstanceMutex();
  try {
    const HWND host = ParentWindowHandle();
    int width = 0, height = 0;
    {
      // Size and window in the host's own pixels: the window keeps the
      // awareness it was made in.
      THostDpiScope hostDpi(host);
      if (!FBuffer || !HostSize(host, width, height)) {
        EndPreview();
        return;
      }
      ResizeKeeping(*FBuffer, width, height);
      FPreviewWindow.Reset(CreatePreviewWindow(host, width, height, *FBuffer));
    }
    if (!FPreviewWindow) {
      EndPreview();
      return;
    }
    // FormCreate always makes the settings before the preview starts.
    FCubeSize = tessellon::SizeToPreviewCubeSize(FSettings->Size, tessellon::ProgramRandom());
    tmrDraw->SetInterval(PreviewTickMilliseconds);
    tmrDraw->SetEnabled(true);
  } catch (...) {
    // Not shown: the host's little monitor is no place for a message box, and
    // the program ends all the same.
    EndPreview();
  }
}

void TMainForm::PreviewTick() {
  // The preview window as the painter sees it: visible while the host is
  // visible and the window is still there (the host may have closed it).
  // The buffer is small (152 x 112 pixels, about 68 KB): the whole copy costs
  // next to nothing. The timer is the pause.
  class TPreviewWindowHost final : public tessellon::TPreviewHost {
   public:
    TPreviewWindowHost(HWND host, HWND window, const TBitmap& buffer) : FHost(host), FWindow(window), FBuffer(buffer) {}
    bool IsVisible() override { return IsWindow(FWindow) && IsWindowVisible(FHost); }
    void Copy(const tessellon::TPixelBuffer& pixels) override {
      TWindowDC window(FWindow);
      if (window) BitBlt(window.Get(), 0, 0, pixels.Width(), pixels.Height(), FBuffer.Handle(), 0, 0, SRCCOPY);
    }
    void Pause() override {}

   private:
    HWND FHost;
    HWND FWindow;
    const TBitmap& FBuffer;
  };
  try {
    TPreviewWindowHost host(ParentWindowHandle(), FPreviewWindow.Get(), *FBuffer);
    if (!tessellon::PreviewTick(*this, FBuffer->Pixels(), host, tessellon::ProgramRandom())) EndPreview();
  } catch (...) {
    EndPreview();
  }
}

void TMainForm::EndPreview() {
  tmrDraw->SetEnabled(false);
  Application.Terminate();
}
