// snapshot_window.exe: the start-up floor for tools/measure.sh. What any saver
// must do before anything else, and nothing more: the whole virtual screen
// copied into a 32-bit DIB section, then one topmost borderless window over
// the virtual screen that shows that copy, until a key is pressed.
#include <windows.h>

namespace {

HDC Snapshot = nullptr;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the copy covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      const RECT& r = paint.rcPaint;
      BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, Snapshot, r.left, r.top, SRCCOPY);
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
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  Snapshot = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(Snapshot, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!Snapshot || !bitmap) return 1;
  HGDIOBJ old = SelectObject(Snapshot, bitmap);
  HDC screen = GetWindowDC(nullptr);
  BitBlt(Snapshot, 0, 0, width, height, screen, left, top, SRCCOPY);
  ReleaseDC(nullptr, screen);

  WNDCLASSA cls{};
  cls.lpfnWndProc = WindowProc;
  cls.hInstance = instance;
  cls.lpszClassName = "SnapshotWindow";
  if (!RegisterClassA(&cls)) return 1;
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, cls.lpszClassName, "Snapshot", WS_POPUP | WS_VISIBLE, left, top,
                              width, height, nullptr, nullptr, instance, nullptr);
  int status = hwnd ? 0 : 1;
  MSG msg;
  while (hwnd && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  SelectObject(Snapshot, old);
  DeleteObject(bitmap);
  DeleteDC(Snapshot);
  return status;
}
