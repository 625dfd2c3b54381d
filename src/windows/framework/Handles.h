#pragma once
// One owner type per release function; each closes its handle on every path.
#include <windows.h>

#include <utility>

template <class H, void (*Release)(H)>
class TUniqueHandle {
 public:
  TUniqueHandle() = default;
  explicit TUniqueHandle(H handle) : FHandle(handle) {}
  TUniqueHandle(TUniqueHandle&& other) noexcept : FHandle(std::exchange(other.FHandle, H{})) {}
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.FHandle, H{}));
    return *this;
  }
  ~TUniqueHandle() { Reset(); }

  H Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != H{}; }
  void Reset(H handle = H{}) {
    if (FHandle != H{}) Release(FHandle);
    FHandle = handle;
  }

 private:
  H FHandle{};
};

namespace handles {
inline void DeleteGdiObject(HGDIOBJ h) { DeleteObject(h); }
inline void DeleteMemoryDC(HDC h) { DeleteDC(h); }
inline void CloseKey(HKEY h) { RegCloseKey(h); }
inline void CloseKernelHandle(HANDLE h) { CloseHandle(h); }
inline void DestroyOwnWindow(HWND h) { DestroyWindow(h); }
}  // namespace handles

using TGdiObject = TUniqueHandle<HGDIOBJ, handles::DeleteGdiObject>;      // pens, brushes, fonts, bitmaps
using TMemoryDC = TUniqueHandle<HDC, handles::DeleteMemoryDC>;            // CreateCompatibleDC
using TRegKey = TUniqueHandle<HKEY, handles::CloseKey>;                   // RegOpenKeyExA, RegCreateKeyExA
using TKernelHandle = TUniqueHandle<HANDLE, handles::CloseKernelHandle>;  // mutexes, events
using TWindowHandle = TUniqueHandle<HWND, handles::DestroyOwnWindow>;     // windows outside the framework

// GetDC / GetWindowDC: released with the window it came from (0 is the screen).
class TWindowDC {
 public:
  explicit TWindowDC(HWND window, bool wholeWindow = false)
      : FWindow(window), FDC(wholeWindow ? GetWindowDC(window) : GetDC(window)) {}
  ~TWindowDC() {
    if (FDC) ReleaseDC(FWindow, FDC);
  }
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  HDC Get() const { return FDC; }
  explicit operator bool() const { return FDC != nullptr; }

 private:
  HWND FWindow;
  HDC FDC;
};

// BeginPaint / EndPaint.
class TPaintDC {
 public:
  explicit TPaintDC(HWND window) : FWindow(window), FDC(BeginPaint(window, &FPaint)) {}
  ~TPaintDC() { EndPaint(FWindow, &FPaint); }
  TPaintDC(const TPaintDC&) = delete;
  TPaintDC& operator=(const TPaintDC&) = delete;
  HDC Get() const { return FDC; }
  const RECT& Area() const { return FPaint.rcPaint; }

 private:
  HWND FWindow;
  PAINTSTRUCT FPaint{};
  HDC FDC;
};

// SelectObject, with the old object put back on the way out.
class TSelectObject {
 public:
  TSelectObject(HDC dc, HGDIOBJ object) : FDC(dc), FOld(SelectObject(dc, object)) {}
  ~TSelectObject() {
    if (FOld && FOld != HGDI_ERROR) SelectObject(FDC, FOld);
  }
  TSelectObject(const TSelectObject&) = delete;
  TSelectObject& operator=(const TSelectObject&) = delete;

 private:
  HDC FDC;
  HGDIOBJ FOld;
};
