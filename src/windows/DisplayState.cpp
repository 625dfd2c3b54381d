/*
 * Registers a window for the console display's power changes and reads the resulting
 * WM_POWERBROADCAST messages as off or on. The registration object owns one handle and moves pass
 * it on, so it is unregistered once. DisplayStateOf needs only the message's parameters.
 */
#include "DisplayState.h"

#include <cstring>
#include <utility>

namespace {

using TRegister = HPOWERNOTIFY(WINAPI*)(HANDLE, LPCGUID, DWORD);

// GUID_CONSOLE_DISPLAY_STATE, here so that no GUID library is linked.
constexpr GUID ConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

template <class F>
F UserEntry(const char* name) {
  HMODULE user32 = GetModuleHandleA("user32.dll");  // linked, so loaded for the process's lifetime
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

TDisplayStateNotification::TDisplayStateNotification(HWND window) {
  const auto registerFor = UserEntry<TRegister>("RegisterPowerSettingNotification");
  const auto unregister = UserEntry<TUnregister>("UnregisterPowerSettingNotification");
  // Both or neither: a registration that could not be undone is not made.
  if (!registerFor || !unregister) return;
  FHandle = registerFor(window, &ConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
  // Set only along with a handle, so testing FHandle is enough before FUnregister is called.
  if (FHandle) FUnregister = unregister;
}

TDisplayStateNotification::~TDisplayStateNotification() {
  if (FHandle) FUnregister(FHandle);
}

TDisplayStateNotification::TDisplayStateNotification(TDisplayStateNotification&& other) noexcept
    : FHandle(std::exchange(other.FHandle, nullptr)), FUnregister(std::exchange(other.FUnregister, nullptr)) {}

TDisplayStateNotification& TDisplayStateNotification::operator=(TDisplayStateNotification&& other) noexcept {
  // A self-move would unregister the handle yet keep it, to be unregistered again later.
  if (this != &other) {
    if (FHandle) FUnregister(FHandle);
    FHandle = std::exchange(other.FHandle, nullptr);
    FUnregister = std::exchange(other.FUnregister, nullptr);
  }
  return *this;
}

std::optional<TDisplayState> DisplayStateOf(WPARAM wParam, LPARAM lParam) {
  // The event is tested first, as lParam points to a setting only for this one.
  if (wParam != PBT_POWERSETTINGCHANGE || lParam == 0) return std::nullopt;
  const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
  if (!IsEqualGUID(setting->PowerSetting, ConsoleDisplayState) || setting->DataLength < sizeof(DWORD))
    return std::nullopt;
  DWORD state = 0;
  // Data is a byte array, so the DWORD is copied out rather than read through a cast.
  std::memcpy(&state, setting->Data, sizeof state);
  return state == 0 ? TDisplayState::Off : TDisplayState::On;
}
