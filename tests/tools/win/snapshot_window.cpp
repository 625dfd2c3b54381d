// snapshot_window.exe: the start-up floor for tools/measure.sh. What any saver
// must do before anything else, and nothing more: the whole virtual screen
// copied into a 32-bit DIB section, then one topmost borderless window over
// the virtual screen that shows that copy, until a key is pressed.
#include "covering_window.h"

namespace {

HDC Snapshot = nullptr;

void PaintSnapshot(HDC dc, const RECT& r) {
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, Snapshot, r.left, r.top, SRCCOPY);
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
  HBITMAP bitmap = Snapshot ? CreateDIBSection(Snapshot, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (!bitmap) return 1;
  HGDIOBJ old = SelectObject(Snapshot, bitmap);
  HDC screen = GetWindowDC(nullptr);
  BitBlt(Snapshot, 0, 0, width, height, screen, left, top, SRCCOPY);
  ReleaseDC(nullptr, screen);

  covering::PaintArea = PaintSnapshot;
  const int status = covering::Run(instance, "SnapshotWindow", nullptr);
  SelectObject(Snapshot, old);
  DeleteObject(bitmap);
  DeleteDC(Snapshot);
  return status;
}
