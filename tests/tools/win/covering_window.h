#pragma once
// The window of the measuring yardsticks: topmost, borderless, over the whole
// virtual screen, ended by any key. A program that shows something of its own
// in it passes a paint function; without one the class brush shows.
#include <windows.h>

namespace covering {

inline void (*PaintArea)(HDC dc, const RECT& area) = nullptr;

inline LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      if (!PaintArea) break;
      return 1;  // the picture covers every pixel
    case WM_PAINT: {
      if (!PaintArea) break;
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      PaintArea(dc, paint.rcPaint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Shows the window and runs the message loop until it is closed; 0, or 1 when
// no window could be made.
inline int Run(HINSTANCE instance, const char* className, HBRUSH background) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = WindowProc;
  cls.hInstance = instance;
  cls.hbrBackground = background;
  cls.lpszClassName = className;
  if (!RegisterClassA(&cls)) return 1;
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, cls.lpszClassName, className, WS_POPUP | WS_VISIBLE,
                              GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                              GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), nullptr,
                              nullptr, instance, nullptr);
  if (!hwnd) return 1;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

}  // namespace covering
