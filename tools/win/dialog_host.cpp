// A stand-in for the display settings that start the dialog with /c:<handle>:
// a top-level settings window with a child page. The page's handle is what the
// dialog gets; the settings window is what it must disable and later bring to
// the front. Every change of the settings window's enabled state and
// activation is logged, so that a test can read what happened and in what order.
//
//   dialog_host.exe LOGFILE [SECONDS]
//
// Writes "host <page handle, decimal> parent <settings window, decimal>" first,
// then one line per event: "enabled 0", "enabled 1", "active 1", "active 0".
// Ends on WM_CLOSE to the settings window or after SECONDS (default 120).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

FILE* Log = nullptr;

void LogLine(const char* format, unsigned long a, unsigned long b = 0) {
  if (!Log) return;
  std::fprintf(Log, format, a, b);
  std::fputc('\n', Log);
  std::fflush(Log);
}

LRESULT CALLBACK SettingsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ENABLE:
      LogLine("enabled %lu", wParam ? 1ul : 0ul);
      return 0;
    case WM_ACTIVATE:
      LogLine("active %lu", LOWORD(wParam) != WA_INACTIVE ? 1ul : 0ul);
      break;
    case WM_TIMER:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialog_host LOGFILE [SECONDS]\n");
    return 2;
  }
  Log = std::fopen(argv[1], "w");
  if (!Log) return 2;
  const unsigned seconds = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 120u;

  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA settingsClass{};
  settingsClass.lpfnWndProc = SettingsProc;
  settingsClass.hInstance = instance;
  settingsClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  settingsClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  settingsClass.lpszClassName = "TessellonTestSettings";
  if (!RegisterClassA(&settingsClass)) return 3;

  // Placed away from where the dialog appears, so that both can be seen and pointed at.
  const HWND settings = CreateWindowExA(0, settingsClass.lpszClassName, "Test settings",
                                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 20, 20, 360, 300,
                                        nullptr, nullptr, instance, nullptr);
  if (!settings) return 3;
  const HWND page = CreateWindowExA(0, "STATIC", "Screen saver page", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200,
                                    settings, nullptr, instance, nullptr);
  if (!page) return 3;
  LogLine("host %lu parent %lu", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(page)),
          static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(settings)));
  SetTimer(settings, 1, seconds * 1000u, nullptr);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  LogLine("end %lu", 0);
  std::fclose(Log);
  return 0;
}
