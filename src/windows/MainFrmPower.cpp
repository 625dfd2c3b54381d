// The saver window and the display's power state: no work that nobody sees.
#include "MainFrm.h"

#include "ScreenSaverUtils.h"

void TMainForm::DisplayStateChanged(TDisplayState state) {
  if (state == TDisplayState::Off) {
    FDisplayOff = true;
    tmrDraw->SetEnabled(false);
    return;
  }
  if (!FDisplayOff) return;  // the state at registration, or dimmed after on
  FDisplayOff = false;
  // Before the first activation there is nothing on the screen yet, and the
  // activation starts the steps itself.
  if (!FActivated || !FBuffer || !FSettings) return;
  // What the system drew meanwhile may have replaced the picture.
  CopyBufferToWindow();
  tmrDraw->SetEnabled(true);
}
