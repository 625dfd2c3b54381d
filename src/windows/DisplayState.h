#pragma once
// The console display's power state, as the system tells a window about it.
#include <windows.h>

#include <optional>

// The saver's window registered for GUID_CONSOLE_DISPLAY_STATE; unregistered
// when this is destroyed. The two entry points are looked up at run time:
// systems older than they are have neither, and then nothing is registered.
class TDisplayStateNotification {
 public:
  TDisplayStateNotification() = default;
  explicit TDisplayStateNotification(HWND window);
  ~TDisplayStateNotification();
  TDisplayStateNotification(TDisplayStateNotification&& other) noexcept;
  TDisplayStateNotification& operator=(TDisplayStateNotification&& other) noexcept;
  TDisplayStateNotification(const TDisplayStateNotification&) = delete;
  TDisplayStateNotification& operator=(const TDisplayStateNotification&) = delete;

  explicit operator bool() const { return FHandle != nullptr; }

 private:
  using TUnregister = BOOL(WINAPI*)(HPOWERNOTIFY);
  HPOWERNOTIFY FHandle = nullptr;
  TUnregister FUnregister = nullptr;
};

// What a WM_POWERBROADCAST message says about the display: nothing for another
// event, another setting or a payload too short for the state; off for 0; on
// for every other state (1 on, 2 dimmed, and states not known today).
enum class TDisplayState { Off, On };
std::optional<TDisplayState> DisplayStateOf(WPARAM wParam, LPARAM lParam);
