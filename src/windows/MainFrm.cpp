#include "MainFrm.h"

#include "InputRules.h"
#include "Random.h"
#include "SaverTables.h"
#include "ScreenSaverUtils.h"
#include "SingleInstance.h"
#include "framework/Registry.h"

TMainForm* MainForm = nullptr;

namespace {

// Posted to itself, so that neither runs inside the system's notification.
constexpr UINT WM_START_SAVER = WM_APP + 1;
constexpr UINT WM_CLOSE_DEACTIVATED = WM_APP + 2;

}  // namespace

const TPublishedTable& TMainForm::Published() const {
  static const TPublishedTable table = {
      TPublished::Field("tmrDraw", &TMainForm::tmrDraw),
      TPublished::Method("FormCreate", &TMainForm::FormCreate),
      TPublished::Method("FormDestroy", &TMainForm::FormDestroy),
      TPublished::Method("FormActivate", &TMainForm::FormActivate),
      TPublished::Method("tmrDrawTimer", &TMainForm::tmrDrawTimer),
      TPublished::Method("FormKeyDown", &TMainForm::FormKeyDown),
      TPublished::Method("FormMouseMove", &TMainForm::FormMouseMove),
      TPublished::Method("FormCloseQuery", &TMainForm::FormCloseQuery),
  };
  return table;
}

bool TMainForm::HostWindowValid() { return ParentWindow != 0 && IsWindow(ParentWindowHandle()); }

void TMainForm::FormCreate(TObject*) {
  FColumn = FOffset = FPassCount = 0;
  FActivated = FDrawing = false;
  FLastMouse = POINT{-1, -1};
  FBuffer = std::make_unique<TBitmap>();
  {
    TWindowDC screen(nullptr, true);
    if (SaverMode == smSaver) {
      // The whole virtual screen from its own origin, so a monitor left of or
      // above the primary one is covered as well.
      if (MakeBuffer(Screen.DesktopWidth(), Screen.DesktopHeight()))
        BitBlt(FBuffer->Handle(), 0, 0, FBuffer->Width(), FBuffer->Height(), screen.Get(), Screen.DesktopLeft(),
               Screen.DesktopTop(), SRCCOPY);
    } else if (HostWindowValid()) {
      PreviewSnapshot(screen.Get());
    }
  }
  if (SaverMode == smSaver) {
    SetBounds(Screen.DesktopLeft(), Screen.DesktopTop(), Width(), Height());
  } else {
    SetBounds(0, 0, Width(), Height());
  }
  FSettings = LoadSettings(tessellon::SystemRegistry());
  if (SaverMode == smSaver) {
    SetBounds(Left(), Top(), Screen.DesktopWidth(), Screen.DesktopHeight());
    // The flag, the capture and the cursor belong to the saver that runs: a
    // second instance, which is never shown, leaves them alone, or that saver
    // would be reported as gone, or get a mouse move from nowhere when the
    // capture changes hands.
    if (AnotherInstanceFound) return;
    FDisplayNotification = TDisplayStateNotification(Handle());
    BOOL previous = FALSE;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 1, &previous, 0);
    SetCapture(Handle());
    ShowCursor(FALSE);
    // The reference is where the pointer really is, so no mouse message that
    // the system makes up can set it.
    POINT cursor{};
    if (GetCursorPos(&cursor) && ScreenToClient(Handle(), &cursor)) FLastMouse = cursor;
    return;
  }
  SetBounds(Left(), Top(), FBuffer->Width(), FBuffer->Height());
  const bool valid = HostWindowValid();
  if (!valid) Application.Terminate();
  Application.ShowMainForm = false;
  if (valid) PreviewCreate();
}

bool TMainForm::MakeBuffer(int width, int height) {
  try {
    FBuffer->SetSize(width, height);  // zero-filled: black
    return true;
  } catch (...) {
    // A screen too large for the buffer: reported, and the saver still
    // covers the desktop, in black, with no picture and no cubes, and
    // closes by the usual rules.
    Application.HandleException();
    FBuffer->SetSize(0, 0);
    SetColor(clBlack);
    return false;
  }
}

void TMainForm::CoverVirtualScreen() {
  const int left = Screen.DesktopLeft(), top = Screen.DesktopTop();
  const int width = Screen.DesktopWidth(), height = Screen.DesktopHeight();
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  // The old picture, at the screen place where it was shown.
  auto old = std::move(FBuffer);
  FBuffer = std::make_unique<TBitmap>();
  if (MakeBuffer(width, height) && old->Width() > 0)
    BitBlt(FBuffer->Handle(), Left() - left, Top() - top, old->Width(), old->Height(), old->Handle(), 0, 0, SRCCOPY);
  old.reset();
  // The pointer has not moved: only the client coordinates of its reference have.
  const POINT reference{FLastMouse.x + Left() - left, FLastMouse.y + Top() - top};
  if (FLastMouse.x != -1 || FLastMouse.y != -1) FLastMouse = reference;
  SetBounds(left, top, width, height);
  InvalidateRect(Handle(), nullptr, FALSE);
}

LRESULT TMainForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (SaverMode == smSaver) {
    switch (message) {
      case WM_SHOWWINDOW:
        // The animation starts when the window is shown, activated or not: a
        // system that refuses the saver the foreground must not leave a
        // frozen snapshot.
        if (wParam) PostMessageW(Handle(), WM_START_SAVER, 0, 0);
        break;
      case WM_START_SAVER:
        FormActivate(this);
        return 0;
      case WM_ACTIVATEAPP:
        // Another program took the activation, and with it the keys that
        // should end the saver: it ends as for a key, the password asked.
        if (!wParam && FActivated) PostMessageW(Handle(), WM_CLOSE_DEACTIVATED, 0, 0);
        break;
      case WM_CLOSE_DEACTIVATED:
        Close();
        return 0;
      case WM_DISPLAYCHANGE:
        // A monitor plugged in or woken is covered too.
        if (FBuffer) CoverVirtualScreen();
        break;
      case WM_POWERBROADCAST:
        // No steps while the display is off (MainFrmPower.cpp).
        if (const std::optional<TDisplayState> state = DisplayStateOf(wParam, lParam)) {
          DisplayStateChanged(*state);
          return TRUE;
        }
        break;
      default:
        break;
    }
  }
  return TForm::WndProc(message, wParam, lParam);
}

void TMainForm::FormDestroy(TObject*) {
  if (SaverMode == smSaver && !AnotherInstanceFound) {
    BOOL previous = FALSE;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, 0, &previous, 0);
    ReleaseCapture();
    ShowCursor(TRUE);
  }
  FDisplayNotification = TDisplayStateNotification();
  FWindowDC.reset();
  FPreviewWindow.Reset();
  FBuffer.reset();
  FSettings.reset();
}

void TMainForm::FormActivate(TObject*) {
  if (FActivated) return;
  FActivated = true;
  // A creation that failed before the buffer and the settings were made has
  // been reported; without them there is nothing to show, so the saver ends.
  if (!FBuffer || !FSettings) {
    Close();
    return;
  }
  Application.ProcessMessages();
  CopyBufferToWindow();
  FInterval = tessellon::SpeedToInterval(FSettings->Speed);
  FCubeSize = tessellon::SizeToCubeSize(FSettings->Size, tessellon::ProgramRandom());
  tmrDraw->SetInterval(static_cast<UINT>(FInterval));
  tmrDraw->SetEnabled(!FDisplayOff);
}

void TMainForm::tmrDrawTimer(TObject*) {
  if (SaverMode == smPreview) {
    PreviewTick();
    return;
  }
  // Without a buffer (the screen was too large for one) there is nothing to paint.
  if (SaverMode == smSaver && FBuffer && FBuffer->Width() > 0 && FSettings) DrawStep();
}

// The key is consumed by the close request, so Alt+F4 does not ask a second
// time through the system's close command.
void TMainForm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  Close();
  Key = 0;
}

void TMainForm::FormMouseMove(TObject*, TShiftState, int X, int Y) {
  if (FLastMouse.x == -1 && FLastMouse.y == -1) {
    FLastMouse = POINT{X, Y};
    return;
  }
  // The reference does not follow small moves, so they add up.
  if (tessellon::PointerMoveEnds(FLastMouse.x, FLastMouse.y, X, Y)) {
    FLastMouse = POINT{X, Y};
    Close();
  }
}

void TMainForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (SaverMode != smSaver) return;
  tmrDraw->SetEnabled(false);
  ShowCursor(TRUE);
  CanClose = VerifySaverPassword(Handle());
  if (!CanClose) {
    ShowCursor(FALSE);
    tmrDraw->SetEnabled(!FDisplayOff);
  }
}

void TMainForm::DrawStep() {
  tessellon::TCubePainter::DrawStep(FBuffer->Pixels(), FSettings->Size, tessellon::ProgramRandom(), *this);
}

// Only what the step changed goes to the window: a cell is at most 124 x 124
// pixels of a screen that may hold millions. The rectangles are clipped to the
// buffer, which is as large as the window. A copy that fails (no device
// context, or a lost one) is not reported on every tick: the device context is
// asked for again at the next copy, and the next repaint the system asks for,
// or the clear's whole copy, puts the buffer on the screen again.
void TMainForm::Present(const tessellon::TPixelBuffer&, const tessellon::TChangedArea& changed) {
#ifdef TESSELLON_PRESENT_WHOLE_BUFFER
  // The measuring build's yardstick: the whole buffer at every tick.
  static_cast<void>(changed);
  CopyBufferToWindow();
#else
  const HDC window = WindowDC();
  if (!window) return;
  for (const tessellon::TRect& r : changed.Rects())
    if (!BitBlt(window, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, FBuffer->Handle(), r.Left, r.Top, SRCCOPY)) {
      FWindowDC.reset();
      return;
    }
#endif
}

void TMainForm::CopyBufferToWindow() {
  const HDC window = WindowDC();
  if (window && !BitBlt(window, 0, 0, FBuffer->Width(), FBuffer->Height(), FBuffer->Handle(), 0, 0, SRCCOPY))
    FWindowDC.reset();
}

HDC TMainForm::WindowDC() {
  if (!FWindowDC || !*FWindowDC) FWindowDC.emplace(Handle());
  return FWindowDC->Get();
}

void TMainForm::Paint(HDC dc, const RECT& area) {
  if (!FBuffer || FBuffer->Width() == 0) {
    TForm::Paint(dc, area);
    return;
  }
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, FBuffer->Handle(), area.left,
         area.top, SRCCOPY);
}
