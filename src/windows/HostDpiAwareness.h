#pragma once
// The preview's host window may belong to a program that the system scales
// (not DPI-aware). This process is per-monitor aware, so it would see the
// host's size in physical pixels while the host's device context is in the
// host's own, logical ones, and the miniature would be cut to its top-left
// part. While a THostDpiScope lives, the thread works in the host window's DPI
// awareness, so size and device context agree. Systems without the calls
// keep the thread as it is.
#include <windows.h>

struct TDpiAwarenessFunctions {
  using TGetWindowContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
  using TSetThreadContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
  TGetWindowContext GetWindowDpiAwarenessContext = nullptr;
  TSetThreadContext SetThreadDpiAwarenessContext = nullptr;
};

// Looked up in user32 at run time; members stay null where the system lacks them.
const TDpiAwarenessFunctions& SystemDpiAwarenessFunctions();

class THostDpiScope {
 public:
  explicit THostDpiScope(HWND host, const TDpiAwarenessFunctions& functions = SystemDpiAwarenessFunctions());
  // The thread's own awareness again, on every way out.
  ~THostDpiScope();
  THostDpiScope(const THostDpiScope&) = delete;
  THostDpiScope& operator=(const THostDpiScope&) = delete;

  // True while the thread works in the host's awareness.
  bool Active() const { return FPrevious != nullptr; }

 private:
  TDpiAwarenessFunctions::TSetThreadContext FSetThreadContext = nullptr;
  DPI_AWARENESS_CONTEXT FPrevious = nullptr;
};
