// Test host that behaves like the display settings towards a preview: a
// top-level window with a 152 x 112 preview child, the saver started with
// /p <child>, the child shown after a while and hidden again; the saver must
// then end with exit code 0, and not before. The limit for that end (the
// painter checks the window every 100 ms, then the process ends) is one that
// a loaded two-core machine running both Wine suites meets.
//
//   preview_host <saver> [case] [options]
//   cases: run (default)   show, keep shown, hide; exit within the limit after hiding
//          null            /p 0: the saver ends at once
//          stale           /p <a destroyed window>: the saver ends at once
//          destroy         the child is destroyed before it is ever shown: the saver ends
//          hidden          the child is never shown: the saver gives up waiting, ends
//                          with 0 and releases the mutex (after half a minute)
//          close, quit     WM_CLOSE or WM_QUIT posted to the saver's preview window
//                          while it paints: the saver ends within the limit
//   options: --show-after MS (1500)  --shown-for MS (2000)  --exit-within MS (5000)
//            --size W H (152 112)    --no-mutex-check
//
// While shown, the saver's own preview window must be there: made by the
// saver's process, a child of the preview window, over its whole client area,
// WS_CHILD | WS_VISIBLE, answering messages while it paints.
//
// Prints what it sees, one line per step, and "PASS" or "FAIL: ..." last; the
// exit code is 0 for a pass, 1 for a failure, 2 for bad arguments.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct TOptions {
  std::string Saver;
  std::string Case = "run";
  DWORD ShowAfter = 1500;
  DWORD ShownFor = 2000;
  DWORD ExitWithin = 5000;
  int Width = 152;
  int Height = 112;
  bool MutexCheck = true;
};

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

int Fail(const char* why) {
  Say("FAIL: %s", why);
  return 1;
}

bool ParseOptions(int argc, char** argv, TOptions& options) {
  if (argc < 2) return false;
  options.Saver = argv[1];
  int i = 2;
  if (i < argc && argv[i][0] != '-') options.Case = argv[i++];
  for (; i < argc; ++i) {
    const std::string name = argv[i];
    auto number = [&](DWORD& value) {
      if (i + 1 >= argc) return false;
      value = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
      return true;
    };
    DWORD w = 0, h = 0;
    if (name == "--show-after") {
      if (!number(options.ShowAfter)) return false;
    } else if (name == "--shown-for") {
      if (!number(options.ShownFor)) return false;
    } else if (name == "--exit-within") {
      if (!number(options.ExitWithin)) return false;
    } else if (name == "--size") {
      if (!number(w) || !number(h)) return false;
      options.Width = static_cast<int>(w);
      options.Height = static_cast<int>(h);
    } else if (name == "--no-mutex-check") {
      options.MutexCheck = false;

    } else {
      return false;
    }
  }
  for (const char* known : {"run", "null", "stale", "destroy", "hidden", "close", "quit"})
    if (options.Case == known) return true;
  return false;
}

// Handles this process's messages until the saver ends or the time is up.
// True when the saver ended.
bool PumpUntilExit(HANDLE process, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
    const DWORD result = MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0) return true;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (result == WAIT_TIMEOUT || result == WAIT_FAILED) return false;
  }
}

bool MutexExists() {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Tessellon");
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
}

// Waits, handling messages, until the mutex is as wanted or the time is up.
bool WaitForMutex(bool exists, HANDLE process, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  while (MutexExists() != exists) {
    if (GetTickCount64() >= end || PumpUntilExit(process, 50)) return MutexExists() == exists;
  }
  return true;
}

// The saver's process; one that still runs when the case ends (a failure on
// any path) is ended, so that it holds no mutex into the next case.
struct TSaver {
  PROCESS_INFORMATION Info{};
  ~TSaver() {
    if (Info.hProcess && WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(Info.hProcess, 1);
    if (Info.hProcess) CloseHandle(Info.hProcess);
    if (Info.hThread) CloseHandle(Info.hThread);
  }
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(Info.hProcess, &code);
    return code;
  }
};

bool StartSaver(const std::string& saver, HWND host, TSaver& process) {
  char arguments[MAX_PATH + 64];
  std::snprintf(arguments, sizeof arguments, "\"%s\" /p %lu", saver.c_str(),
                static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(host)));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessA(saver.c_str(), arguments, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process.Info))
    return false;
  Say("saver started: %s", arguments);
  return true;
}

// The saver's preview window in the shown preview window, checked as the
// header says; null (after a FAIL line) when it is missing or wrong.
HWND FindPreviewWindow(HWND host, const TSaver& saver) {
  HWND found = nullptr;
  const ULONGLONG end = GetTickCount64() + 5000;
  // A window made visible at its creation shows the style only once the
  // creation is done: until then it is not yet the window to check.
  const auto made = [&] {
    found = GetWindow(host, GW_CHILD);
    return found && (GetWindowLongA(found, GWL_STYLE) & WS_VISIBLE);
  };
  while (!made() && GetTickCount64() < end)
    if (PumpUntilExit(saver.Info.hProcess, 50)) break;
  if (!found) {
    Say("FAIL: the saver made no preview window");
    return nullptr;
  }
  DWORD process = 0;
  GetWindowThreadProcessId(found, &process);
  RECT hostClient{}, client{}, screen{};
  GetClientRect(host, &hostClient);
  GetClientRect(found, &client);
  GetWindowRect(found, &screen);
  const LONG style = GetWindowLongA(found, GWL_STYLE);
  Say("preview window %lu: process %s, parent %s, %ld x %ld, style %08lx",
      static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(found)),
      process == saver.Info.dwProcessId ? "the saver's" : "another", GetParent(found) == host ? "the host" : "another",
      client.right, client.bottom, static_cast<unsigned long>(style));
  // A window whose thread takes no messages is what the system calls hung.
  DWORD_PTR answer = 0;
  const bool answers = SendMessageTimeoutA(found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer) != 0;
  Say("preview window %s", answers ? "answers" : "does not answer");
  const bool ok = process == saver.Info.dwProcessId && GetParent(found) == host && client.right == hostClient.right &&
                  client.bottom == hostClient.bottom &&
                  (style & (WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME)) == (WS_CHILD | WS_VISIBLE) &&
                  screen.right - screen.left == hostClient.right && screen.bottom - screen.top == hostClient.bottom;
  if (!ok || !answers) {
    Say("FAIL: the preview window is not an answering borderless visible child of the saver over the host's client "
        "area");
    return nullptr;
  }
  return found;
}

// Cases where the saver must end without a host to paint into.
int ExpectPromptEnd(TSaver& saver, DWORD within) {
  const ULONGLONG start = GetTickCount64();
  if (!PumpUntilExit(saver.Info.hProcess, within)) return Fail("the saver did not end");
  Say("saver ended: code %lu after %llu ms", saver.ExitCode(), GetTickCount64() - start);
  return saver.ExitCode() == 0 ? (Say("PASS"), 0) : Fail("exit code not 0");
}

int Run(const TOptions& options) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));  // a colour no preview pixel has
  windowClass.lpszClassName = "TessellonPreviewHost";
  RegisterClassA(&windowClass);

  HWND top = CreateWindowExA(0, windowClass.lpszClassName, "Preview host", WS_OVERLAPPEDWINDOW, 40, 40, 320, 260,
                             nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!top) return Fail("no host window");
  // Not activated: a saver running meanwhile would take that as the user's return.
  ShowWindow(top, SW_SHOWNA);
  HWND child = CreateWindowExA(0, windowClass.lpszClassName, "", WS_CHILD, 20, 20, options.Width, options.Height, top,
                               nullptr, windowClass.hInstance, nullptr);
  if (!child) return Fail("no preview window");
  Say("host %lu, preview window %lu (%d x %d)", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(top)),
      static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(child)), options.Width, options.Height);

  TSaver saver;
  if (options.Case == "null") {
    if (!StartSaver(options.Saver, nullptr, saver)) return Fail("cannot start the saver");
    return ExpectPromptEnd(saver, 15000);
  }
  if (options.Case == "stale") {
    HWND gone = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    DestroyWindow(gone);
    if (!StartSaver(options.Saver, gone, saver)) return Fail("cannot start the saver");
    return ExpectPromptEnd(saver, 15000);
  }

  if (!StartSaver(options.Saver, child, saver)) return Fail("cannot start the saver");
  // While the preview window is hidden the saver waits and keeps the guard's mutex.
  if (options.MutexCheck) {
    if (!WaitForMutex(true, saver.Info.hProcess, 15000)) return Fail("the waiting saver holds no mutex");
    Say("waiting: mutex held");
  }
  if (PumpUntilExit(saver.Info.hProcess, options.ShowAfter)) return Fail("the saver ended before the window was shown");
  Say("still waiting after %lu ms", options.ShowAfter);

  if (options.Case == "hidden") {
    // The bound is half a minute; a saver that gave up much earlier would
    // refuse no saver while the display settings bring their window up.
    const ULONGLONG start = GetTickCount64() - options.ShowAfter;
    if (!PumpUntilExit(saver.Info.hProcess, 45000))
      return Fail("the saver still waits for a window that is never shown");
    const ULONGLONG waited = GetTickCount64() - start;
    Say("saver ended: code %lu after %llu ms", saver.ExitCode(), waited);
    if (waited < 20000) return Fail("the saver gave up waiting too soon");
    if (options.MutexCheck && MutexExists()) return Fail("the mutex is still there");
    return saver.ExitCode() == 0 ? (Say("PASS"), 0) : Fail("exit code not 0");
  }

  if (options.Case == "destroy") {
    DestroyWindow(child);
    Say("preview window destroyed");
    return ExpectPromptEnd(saver, 5000);
  }

  ShowWindow(child, SW_SHOWNA);
  Say("shown");
  // Painting begins by giving up the mutex.
  if (options.MutexCheck) {
    if (!WaitForMutex(false, saver.Info.hProcess, 5000)) return Fail("the painting saver still holds the mutex");
    Say("painting: mutex released");
  }
  const HWND preview = FindPreviewWindow(child, saver);
  if (!preview) return 1;
  if (PumpUntilExit(saver.Info.hProcess, options.ShownFor)) return Fail("the saver ended while its window was shown");
  Say("still painting after %lu ms", options.ShownFor);

  if (options.Case == "close" || options.Case == "quit") {
    PostMessageA(preview, options.Case == "close" ? WM_CLOSE : WM_QUIT, 0, 0);
    const ULONGLONG posted = GetTickCount64();
    Say("%s posted", options.Case == "close" ? "WM_CLOSE" : "WM_QUIT");
    if (!PumpUntilExit(saver.Info.hProcess, options.ExitWithin))
      return Fail("the saver did not end in time after the message");
    Say("saver ended: code %lu after %llu ms", saver.ExitCode(), GetTickCount64() - posted);
    if (saver.ExitCode() != 0) return Fail("exit code not 0");
    Say("PASS");
    return 0;
  }

  ShowWindow(child, SW_HIDE);
  const ULONGLONG hidden = GetTickCount64();
  Say("hidden");
  if (!PumpUntilExit(saver.Info.hProcess, options.ExitWithin)) {
    const bool ended = PumpUntilExit(saver.Info.hProcess, 10000);
    Say("saver %s after %llu ms", ended ? "ended" : "still runs", GetTickCount64() - hidden);
    return Fail("the saver did not end in time after the hiding");
  }
  Say("saver ended: code %lu after %llu ms", saver.ExitCode(), GetTickCount64() - hidden);
  if (saver.ExitCode() != 0) return Fail("exit code not 0");
  DestroyWindow(top);
  Say("PASS");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: preview_host <saver> [run|null|stale|destroy|hidden|close|quit] [--show-after MS] "
                 "[--shown-for MS] [--exit-within MS] [--size W H] [--no-mutex-check]\n");
    return 2;
  }
  return Run(options);
}
