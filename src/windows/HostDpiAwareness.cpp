#include "HostDpiAwareness.h"

namespace {

TDpiAwarenessFunctions LookUp() {
  TDpiAwarenessFunctions functions;
  HMODULE user32 = GetModuleHandleA("user32.dll");  // linked, so loaded for the process's lifetime
  if (!user32) return functions;
  functions.GetWindowDpiAwarenessContext = reinterpret_cast<TDpiAwarenessFunctions::TGetWindowContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
  functions.SetThreadDpiAwarenessContext = reinterpret_cast<TDpiAwarenessFunctions::TSetThreadContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
  return functions;
}

}  // namespace

const TDpiAwarenessFunctions& SystemDpiAwarenessFunctions() {
  static const TDpiAwarenessFunctions functions = LookUp();
  return functions;
}

THostDpiScope::THostDpiScope(HWND host, const TDpiAwarenessFunctions& functions) {
  // Both calls or neither: a context that cannot be put back is not taken.
  if (!functions.GetWindowDpiAwarenessContext || !functions.SetThreadDpiAwarenessContext) return;
  const DPI_AWARENESS_CONTEXT hosts = functions.GetWindowDpiAwarenessContext(host);
  if (!hosts) return;  // no such window any more
  FPrevious = functions.SetThreadDpiAwarenessContext(hosts);
  if (FPrevious) FSetThreadContext = functions.SetThreadDpiAwarenessContext;
}

THostDpiScope::~THostDpiScope() {
  if (FPrevious) FSetThreadContext(FPrevious);
}
