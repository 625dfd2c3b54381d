#pragma once
// The timer component.
//   TTimer: Enabled Interval OnTimer; SetTimer on its form's window.
#include <windows.h>

#include "Components.h"

class TForm;

// ---------------------------------------------------------------------------
// Timer: WM_TIMER on the window of the form that owns it.

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner) : TComponent(owner) {}
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  UINT Interval() const { return FInterval; }
  void SetInterval(UINT interval);
  void SetOnTimer(TNotifyEvent handler);
  bool Running() const { return FRunning; }  // a system timer is set

  bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader) override;
  void Loaded() override { Update(); }

 private:
  friend class TForm;
  void Update();  // sets or kills the system timer to match the fields
  void Tick();
  TForm* FormOf() const;

  bool FEnabled = true;
  UINT FInterval = 1000;
  TNotifyEvent FOnTimer;
  bool FRunning = false;
  HWND FWindow = nullptr;
};
