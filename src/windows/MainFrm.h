#pragma once
// The saver window: in saver mode a borderless topmost window over the whole
// virtual screen that shows the desktop snapshot and drives the cube painter; in
// preview mode the hidden host of the preview.
#include <memory>
#include <optional>

#include "CubePainter.h"
#include "DisplayState.h"
#include "Forms.h"
#include "Graphics.h"
#include "Settings.h"

// The painter state (FColumn, FCubeSize, FColor, FOffset, FPassCount, FDrawing)
// is the form's own, inherited from TCubePainter.
class TMainForm : public TForm, private tessellon::TCubePainter, private tessellon::TPresenter {
 public:
  TMainForm() : TForm("TMainForm") {}

  TTimer* tmrDraw = nullptr;
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormActivate(TObject* Sender);
  void tmrDrawTimer(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void FormCloseQuery(TObject* Sender, bool& CanClose);

 protected:
  const TPublishedTable& Published() const override;
  // Every repaint the system asks for is the back buffer's, so nothing grey
  // shows where the window is uncovered.
  void Paint(HDC dc, const RECT& area) override;
  // Saver mode: the start when the window is shown, the close when another
  // program takes the activation, the cover of a changed virtual screen, the
  // display's power state (MainFrmPower.cpp).
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void DrawStep();
  // While the display is off no step is drawn; when it shows again (on or
  // dimmed), the whole buffer is copied and the steps go on.
  void DisplayStateChanged(TDisplayState state);
  void Present(const tessellon::TPixelBuffer& buffer, const tessellon::TChangedArea& changed) override;
  void CopyBufferToWindow();
  // The window's device context, taken once and kept while the window lives
  // (cheaper per tick than a GetDC/ReleaseDC pair); null when the system gives
  // none, and then asked again at the next copy.
  HDC WindowDC();
  static bool HostWindowValid();
  // The window and the buffer over the virtual screen as it is now: the old
  // picture where it still lies, black elsewhere, all black when the buffer
  // cannot be made.
  void CoverVirtualScreen();
  // A black buffer of that size; when it cannot be made, a report, no
  // buffer (0 x 0) and a black window, and false.
  bool MakeBuffer(int width, int height);

  // The preview, in MainFrmPreview.cpp. State they may use: FBuffer (made, still
  // 0 x 0), FSettings (made by the time PreviewCreate runs), the painter fields,
  // tmrDraw, SaverMode, ParentWindowHandle(), Application, Screen.
  // FormCreate step 4 for a valid host window: buffer sized to the host's
  // client area, the shrunken desktop stretched into it from the screen DC given.
  void PreviewSnapshot(HDC screen);
  // FormCreate's last step for a valid host window, after ShowMainForm := false:
  // wait until the host window is visible (for a while at most), then RunPreview.
  void PreviewCreate();
  // The preview's own child window of the host, and the timer that paints it
  // from the message loop.
  void RunPreview();
  // One timer tick of the preview: a cell, and the buffer to the preview window.
  void PreviewTick();
  void EndPreview();

  std::unique_ptr<tessellon::TSettings> FSettings;
  std::unique_ptr<TBitmap> FBuffer;
  bool FActivated = false;
  POINT FLastMouse{-1, -1};
  int FInterval = 300;
  std::optional<TWindowDC> FWindowDC;              // released before the window is destroyed
  TWindowHandle FPreviewWindow;                    // destroyed before the buffer it shows
  TDisplayStateNotification FDisplayNotification;  // the running saver's only
  bool FDisplayOff = false;
};

extern TMainForm* MainForm;
