// probe.exe: tells the end-to-end tests what X cannot, and does for them what
// only a Windows program can. Commands run in the order given; each prints one
// JSON object per line.
//
//   windows                     every top-level window: handle, process, image,
//                               class, title, rectangle, styles, visibility
//   wait-window IMAGE MS [TITLE] waits until a visible top-level window of a
//                               process whose image path ends in IMAGE (and with
//                               that title) exists; prints "watching" when it
//                               starts to look, then the window, or a time-out
//   state                       screen-saver-running flag, cursor, screen size
//   clear-running               clears the screen-saver-running flag (a saver that
//                               was killed leaves it set)
//   foreground-window           the foreground window's handle
//   monitors                    every monitor: rectangle, work area, primary
//   reg-dword NAME VALUE        HKCU\Software\Tessellon value as REG_DWORD
//   reg-sz NAME TEXT            ... as REG_SZ (the wrong type)
//   reg-delete                  removes the whole key
//   policy-dword HIVE NAME VALUE  HIVE (machine or user) \Software\Policies\Tessellon
//                               value as REG_DWORD, in the machine's native view
//   policy-sz HIVE NAME TEXT    ... as REG_SZ (the wrong type)
//   policy-delete               removes both policy keys
//   post-close HWND             posts WM_CLOSE to a window (hex handle)
//   post HWND MESSAGE           posts a message (hex) with no parameters to a window
//   display-mode W H            sets the primary display's mode (the system then
//                               tells every window of the new screen)
//   foreground MS               shows a small window of its own, brings it to the
//                               foreground (another program loses the activation),
//                               keeps it there for MS milliseconds answering messages
//   foreground-tool MS          the same with a tool window (as the taskbar is)
//   memory PID                  peak and current working set of a process
//   invalidate HWND [L T R B]   marks the window's client area (or the rectangle)
//                               to be repainted with its background erased, as
//                               uncovering it would, and waits until the window
//                               has answered (its update region is empty again)
//                               and its process waits for input once more (Wine
//                               hands a window's drawing to X at that wait)
//   launch-time PATH [ARGS...]  starts a program over a window that flickers in
//                               the top left corner; prints the times until its
//                               covering window is visible and until the screen
//                               there stopped changing (the program's own
//                               picture is shown); leaves the program running
//   pattern L T R B             shows a window with a colour pattern and runs
//                               until it is killed (a desktop to photograph)
//   wallpaper FILE L T R B      the same window showing a .bmp file instead
//   controls HWND               every window inside the window: handle, parent,
//                               control id, class, text (asked of the window, so
//                               that edit and rich-edit boxes give theirs), style,
//                               visibility, a button's check state
//   click HWND ID               presses the button with that control id inside
//                               the window, as a click tells its parent
//   check HWND ID STATE         sets the check box with that id to 0 or 1
//   tree-states HWND ID         the state-image number of each top item of the
//                               tree view with that id inside the window, in order
//   watch-page HWND MS LAST     prints each page that the wizard window shows
//                               (its visible header title, id 1037, or on a
//                               full page the title id 1201), looking every few
//                               milliseconds, until the page titled LAST, the
//                               window's end or MS milliseconds
//   exit-code PATH [ARGS...]    starts a program, waits for its end and prints its
//                               whole exit code (Wine hands on only its low byte)
//   display-state HWND STATE    sends the window the system's message that the
//                               console display is now off (0), on (1) or dimmed
//                               (2), its POWERBROADCAST_SETTING written into the
//                               window's own process, as the system delivers it
#define PSAPI_VERSION 2
#include <windows.h>
#include <psapi.h>
#include <commctrl.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "json_text.h"

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct KeyCloser {
  void operator()(HKEY k) const { RegCloseKey(k); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

constexpr char SettingsKey[] = "Software\\Tessellon";
constexpr char PolicyKey[] = "Software\\Policies\\Tessellon";

std::string Json(const std::string& text) { return json_text::Quoted(text); }
std::string Json(const std::wstring& text) { return json_text::Quoted(text); }

std::string ImagePath(DWORD pid) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return "";
  char path[MAX_PATH * 2];
  DWORD size = sizeof path;
  if (!QueryFullProcessImageNameA(process.get(), 0, path, &size)) return "";
  return std::string(path, size);
}

struct WindowInfo {
  HWND hwnd;
  DWORD pid;
  std::string image, className, title;
  RECT rect;
  LONG style, exStyle;
  bool visible;
  HWND owner;
};

WindowInfo Describe(HWND hwnd) {
  WindowInfo w{};
  w.hwnd = hwnd;
  GetWindowThreadProcessId(hwnd, &w.pid);
  w.image = ImagePath(w.pid);
  char buf[512];
  buf[GetClassNameA(hwnd, buf, sizeof buf) > 0 ? sizeof buf - 1 : 0] = 0;
  w.className = buf;
  buf[0] = 0;
  GetWindowTextA(hwnd, buf, sizeof buf);
  w.title = buf;
  GetWindowRect(hwnd, &w.rect);
  w.style = GetWindowLongA(hwnd, GWL_STYLE);
  w.exStyle = GetWindowLongA(hwnd, GWL_EXSTYLE);
  w.visible = IsWindowVisible(hwnd) != FALSE;
  w.owner = GetWindow(hwnd, GW_OWNER);
  return w;
}

void Print(const WindowInfo& w) {
  std::printf(
      "{\"kind\":\"window\",\"hwnd\":\"%lx\",\"pid\":%lu,\"image\":%s,\"class\":%s,\"title\":%s,"
      "\"rect\":[%ld,%ld,%ld,%ld],\"style\":%lu,\"exstyle\":%lu,\"visible\":%s,\"owner\":\"%lx\"}\n",
      static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(w.hwnd)), static_cast<unsigned long>(w.pid),
      Json(w.image).c_str(), Json(w.className).c_str(), Json(w.title).c_str(), w.rect.left, w.rect.top, w.rect.right,
      w.rect.bottom, static_cast<unsigned long>(w.style), static_cast<unsigned long>(w.exStyle),
      w.visible ? "true" : "false", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(w.owner)));
}

BOOL CALLBACK AddWindow(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

std::vector<WindowInfo> TopLevelWindows() {
  std::vector<HWND> handles;
  EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&handles));
  std::vector<WindowInfo> windows;
  for (HWND h : handles) windows.push_back(Describe(h));
  return windows;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  return tail.size() <= text.size() && _stricmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

int WaitWindow(const std::string& image, DWORD timeoutMs, const char* title) {
  const DWORD start = GetTickCount();
  std::printf("{\"kind\":\"watching\"}\n");
  std::fflush(stdout);
  for (;;) {
    for (const auto& w : TopLevelWindows())
      if (w.visible && EndsWithNoCase(w.image, image) && (!title || w.title == title)) {
        Print(w);
        return 0;
      }
    if (GetTickCount() - start >= timeoutMs) {
      std::printf("{\"kind\":\"timeout\"}\n");
      return 1;
    }
    Sleep(5);
  }
}

BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(monitor, &info)) return TRUE;
  const RECT &r = info.rcMonitor, &w = info.rcWork;
  std::printf("{\"kind\":\"monitor\",\"rect\":[%ld,%ld,%ld,%ld],\"work\":[%ld,%ld,%ld,%ld],\"primary\":%s}\n", r.left,
              r.top, r.right, r.bottom, w.left, w.top, w.right, w.bottom,
              info.dwFlags & MONITORINFOF_PRIMARY ? "true" : "false");
  return TRUE;
}

void PrintState() {
  BOOL running = FALSE;
  SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
  CURSORINFO cursor{};
  cursor.cbSize = sizeof cursor;
  const BOOL haveCursor = GetCursorInfo(&cursor);
  std::printf(
      "{\"kind\":\"state\",\"screensaver_running\":%d,\"cursor_showing\":%s,\"cursor\":[%ld,%ld],"
      "\"virtual_screen\":[%d,%d,%d,%d]}\n",
      running ? 1 : 0,
      !haveCursor                       ? "null"
      : (cursor.flags & CURSOR_SHOWING) ? "true"
                                        : "false",
      cursor.ptScreenPos.x, cursor.ptScreenPos.y, GetSystemMetrics(SM_XVIRTUALSCREEN),
      GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

int SetValue(const char* name, DWORD type, const void* data, DWORD size, HKEY hive = HKEY_CURRENT_USER,
             const char* path = SettingsKey) {
  HKEY raw = nullptr;
  if (RegCreateKeyExA(hive, path, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &raw, nullptr) !=
      ERROR_SUCCESS)
    return 1;
  UniqueKey key(raw);
  const LONG result = RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), size);
  std::printf("{\"kind\":\"reg\",\"name\":%s,\"ok\":%s}\n", Json(name).c_str(),
              result == ERROR_SUCCESS ? "true" : "false");
  return result == ERROR_SUCCESS ? 0 : 1;
}

int PrintMemory(DWORD pid) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!process || !GetProcessMemoryInfo(process.get(), &counters, sizeof counters)) {
    std::printf("{\"kind\":\"memory\",\"pid\":%lu,\"error\":%lu}\n", static_cast<unsigned long>(pid),
                static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  std::printf(
      "{\"kind\":\"memory\",\"pid\":%lu,\"peak_working_set\":%lu,\"working_set\":%lu,"
      "\"peak_pagefile\":%lu}\n",
      static_cast<unsigned long>(pid), static_cast<unsigned long>(counters.PeakWorkingSetSize),
      static_cast<unsigned long>(counters.WorkingSetSize), static_cast<unsigned long>(counters.PeakPagefileUsage));
  return 0;
}

int Invalidate(HWND hwnd, const RECT* rect) {
  const BOOL ok = RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | RDW_ERASE);
  bool repainted = false;
  for (const DWORD start = GetTickCount(); ok && GetTickCount() - start < 10000; Sleep(10))
    if (!GetUpdateRect(hwnd, nullptr, FALSE)) {
      repainted = true;
      break;
    }
  bool idle = false;
  if (repainted) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid));
    idle = process && WaitForInputIdle(process.get(), 10000) == 0;
  }
  std::printf("{\"kind\":\"invalidate\",\"ok\":%s,\"repainted\":%s,\"idle\":%s}\n", ok ? "true" : "false",
              repainted ? "true" : "false", idle ? "true" : "false");
  return ok && repainted ? 0 : 1;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A small window in the top left corner that changes colour every 10 ms: the
// screen there stops changing once another program's window covers it.
constexpr int FlickerSize = 64;
int FlickerCount = 0;

LRESULT CALLBACK FlickerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    ++FlickerCount;
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    const int c = FlickerCount * 37 % 200;
    HBRUSH brush = CreateSolidBrush(RGB(40 + c, 240 - c, (c * 3) % 200));
    RECT r{0, 0, FlickerSize, FlickerSize};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &paint);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

COLORREF ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return colour;
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

int LaunchTime(int argc, char** argv, int first) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = FlickerProc;
  cls.hInstance = GetModuleHandleA(nullptr);
  cls.lpszClassName = "TessellonProbeFlicker";
  RegisterClassA(&cls);
  HWND flicker = CreateWindowExA(0, cls.lpszClassName, "probe flicker", WS_POPUP | WS_VISIBLE, 0, 0, FlickerSize,
                                 FlickerSize, nullptr, nullptr, cls.hInstance, nullptr);
  SetTimer(flicker, 1, 10, nullptr);
  const int sampleX = FlickerSize / 2, sampleY = FlickerSize / 2;
  // Wait until the flicker is seen on the screen.
  for (int changes = 0, i = 0; changes < 5; ++i) {
    const COLORREF before = ScreenPixel(sampleX, sampleY);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    Pump();
    if (ScreenPixel(sampleX, sampleY) != before) ++changes;
    if (i > 2000) {
      std::printf("{\"kind\":\"launch\",\"error\":\"the flicker window does not reach the screen\"}\n");
      return 1;
    }
  }

  std::string command = std::string("\"") + argv[first] + "\"";
  for (int i = first + 1; i < argc; ++i) command += std::string(" ") + argv[i];
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  LARGE_INTEGER start, now, visible{}, lastChange;
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    std::printf("{\"kind\":\"launch\",\"error\":%lu}\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  UniqueHandle process(info.hProcess), thread(info.hThread);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  COLORREF last = ScreenPixel(sampleX, sampleY);
  lastChange = start;
  // Shown: the covering window is visible and the screen under the flicker
  // has stopped changing for a second. The time is that of the last change,
  // when the window's own picture appeared.
  for (int i = 0;; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    Pump();
    QueryPerformanceCounter(&now);
    const COLORREF colour = ScreenPixel(sampleX, sampleY);
    if (colour != last) last = colour, lastChange = now;
    if (!visible.QuadPart && i % 5 == 0)
      for (const auto& w : TopLevelWindows())
        if (w.pid == info.dwProcessId && w.visible && w.rect.left <= 0 && w.rect.top <= 0 && w.rect.right >= width &&
            w.rect.bottom >= height)
          visible = now;
    if (visible.QuadPart && (Milliseconds(lastChange, now) >= 1000 || Milliseconds(visible, now) >= 5000)) break;
    if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0 || Milliseconds(start, now) > 60000) {
      std::printf("{\"kind\":\"launch\",\"error\":\"no covering window\"}\n");
      return 1;
    }
  }
  DestroyWindow(flicker);
  std::printf("{\"kind\":\"launch\",\"pid\":%lu,\"visible_ms\":%.1f,\"shown_ms\":%.1f,\"screen\":\"%06lx\"}\n",
              static_cast<unsigned long>(info.dwProcessId), Milliseconds(start, visible),
              Milliseconds(start, lastChange), static_cast<unsigned long>(last));
  return 0;
}

HWND HandleArgument(const char* text) {
  return static_cast<HWND>(LongToHandle(static_cast<LONG>(std::strtoul(text, nullptr, 16))));
}

unsigned long HandleValue(HWND hwnd) { return static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(hwnd)); }

BOOL CALLBACK AddChild(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> Descendants(HWND hwnd) {
  std::vector<HWND> handles;
  EnumChildWindows(hwnd, AddChild, reinterpret_cast<LPARAM>(&handles));
  return handles;
}

// The window's text as the window itself gives it (another process's edit
// box keeps its text to itself otherwise).
std::wstring AskedText(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                           &copied))
    return L"";
  text.resize(copied < text.size() ? copied : text.size() - 1);
  return text;
}

int PrintControls(HWND window) {
  if (!IsWindow(window)) {
    std::printf("{\"kind\":\"controls\",\"error\":\"no such window\"}\n");
    return 1;
  }
  for (HWND hwnd : Descendants(window)) {
    char cls[128];
    cls[GetClassNameA(hwnd, cls, sizeof cls) > 0 ? sizeof cls - 1 : 0] = 0;
    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    std::string checked = "null";
    if (_stricmp(cls, "Button") == 0) {
      DWORD_PTR state = 0;
      if (SendMessageTimeoutW(hwnd, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state))
        checked = state == BST_CHECKED ? "true" : "false";
    }
    std::printf(
        "{\"kind\":\"control\",\"hwnd\":\"%lx\",\"parent\":\"%lx\",\"id\":%d,\"class\":%s,\"text\":%s,"
        "\"rect\":[%ld,%ld,%ld,%ld],\"style\":%lu,\"visible\":%s,\"checked\":%s}\n",
        HandleValue(hwnd), HandleValue(GetParent(hwnd)), GetDlgCtrlID(hwnd), Json(std::string(cls)).c_str(),
        Json(AskedText(hwnd)).c_str(), rect.left, rect.top, rect.right, rect.bottom, static_cast<unsigned long>(style),
        IsWindowVisible(hwnd) ? "true" : "false", checked.c_str());
  }
  return 0;
}

HWND Control(HWND window, int id) {
  for (HWND hwnd : Descendants(window))
    if (GetDlgCtrlID(hwnd) == id && IsWindowVisible(hwnd)) return hwnd;
  return nullptr;
}

int Click(HWND window, int id) {
  HWND button = Control(window, id);
  const BOOL ok = button && PostMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                         reinterpret_cast<LPARAM>(button));
  std::printf("{\"kind\":\"click\",\"ok\":%s}\n", ok ? "true" : "false");
  return ok ? 0 : 1;
}

int Check(HWND window, int id, bool state) {
  HWND box = Control(window, id);
  DWORD_PTR answer = 0;
  const BOOL ok = box && SendMessageTimeoutW(box, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_ABORTIFHUNG,
                                             5000, &answer);
  std::printf("{\"kind\":\"check\",\"ok\":%s}\n", ok ? "true" : "false");
  return ok ? 0 : 1;
}

int TreeStates(HWND window, int id) {
  HWND tree = Control(window, id);
  if (!tree) return 1;
  std::printf("{\"kind\":\"tree-states\",\"states\":[");
  // Item handles travel as plain numbers: no memory of the other process is read.
  DWORD_PTR item = 0;
  SendMessageTimeoutW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0, SMTO_ABORTIFHUNG, 5000, &item);
  for (const char* comma = ""; item; comma = ",") {
    DWORD_PTR state = 0;
    SendMessageTimeoutW(tree, TVM_GETITEMSTATE, item, TVIS_STATEIMAGEMASK, SMTO_ABORTIFHUNG, 5000, &state);
    std::printf("%s%lu", comma, static_cast<unsigned long>((state & TVIS_STATEIMAGEMASK) >> 12));
    DWORD_PTR next = 0;
    SendMessageTimeoutW(tree, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(item), SMTO_ABORTIFHUNG, 5000, &next);
    item = next;
  }
  std::printf("]}\n");
  return 0;
}

std::wstring PageTitle(HWND window) {
  for (int id : {1037, 1201})
    if (HWND title = Control(window, id)) return AskedText(title);
  return L"";
}

int WatchPage(HWND window, DWORD timeoutMs, const std::string& last) {
  const std::wstring wanted(last.begin(), last.end());
  std::wstring shown = L"\1";
  for (const DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(5)) {
    if (!IsWindow(window)) {
      std::printf("{\"kind\":\"page\",\"gone\":true}\n");
      return 1;
    }
    const std::wstring title = PageTitle(window);
    if (title == shown || title.empty()) continue;
    shown = title;
    std::printf("{\"kind\":\"page\",\"title\":%s}\n", Json(title).c_str());
    std::fflush(stdout);
    if (title == wanted) return 0;
  }
  std::printf("{\"kind\":\"timeout\"}\n");
  return 1;
}

int ExitCode(int argc, char** argv, int first) {
  std::string command = std::string("\"") + argv[first] + "\"";
  for (int i = first + 1; i < argc; ++i)
    command += std::strchr(argv[i], ' ') ? std::string(" \"") + argv[i] + "\"" : std::string(" ") + argv[i];
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    std::printf("{\"kind\":\"exit\",\"error\":%lu}\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  UniqueHandle process(info.hProcess), thread(info.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  std::printf("{\"kind\":\"exit\",\"code\":%lu}\n", static_cast<unsigned long>(code));
  return 0;
}

HBITMAP Wallpaper = nullptr;

LRESULT CALLBACK PatternProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && Wallpaper) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, Wallpaper);
    BITMAP info{};
    GetObjectA(Wallpaper, sizeof info, &info);
    BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT client;
    GetClientRect(hwnd, &client);
    // Vertical bars of eight colours, with a checkerboard in the lower half:
    // no two neighbouring pixels of a shifted copy would agree.
    static const COLORREF bars[] = {RGB(250, 20, 20),  RGB(20, 200, 40),  RGB(30, 40, 220),   RGB(240, 220, 30),
                                    RGB(200, 30, 200), RGB(20, 210, 210), RGB(250, 250, 250), RGB(90, 60, 30)};
    const int barWidth = (client.right + 7) / 8;
    for (int i = 0; i < 8; ++i) {
      HBRUSH brush = CreateSolidBrush(bars[i]);
      RECT r{i * barWidth, 0, (i + 1) * barWidth, client.bottom / 2};
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    }
    HBRUSH dark = CreateSolidBrush(RGB(10, 10, 60)), light = CreateSolidBrush(RGB(220, 180, 120));
    for (int y = client.bottom / 2, row = 0; y < client.bottom; y += 7, ++row)
      for (int x = 0, column = 0; x < client.right; x += 11, ++column) {
        RECT r{x, y, x + 11, y + 7};
        FillRect(dc, &r, (row + column) % 2 ? dark : light);
      }
    DeleteObject(dark);
    DeleteObject(light);
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

int Foreground(DWORD milliseconds, DWORD exStyle) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = DefWindowProcA;
  cls.hInstance = GetModuleHandleA(nullptr);
  cls.lpszClassName = "TessellonProbeForeground";
  cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassA(&cls);
  HWND hwnd = CreateWindowExA(exStyle, cls.lpszClassName, "probe foreground", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100,
                              nullptr, nullptr, cls.hInstance, nullptr);
  if (!hwnd) return 1;
  const BOOL brought = SetForegroundWindow(hwnd);
  std::printf("{\"kind\":\"foreground\",\"hwnd\":\"%lx\",\"ok\":%s,\"foreground\":%s}\n",
              static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(hwnd)), brought ? "true" : "false",
              GetForegroundWindow() == hwnd ? "true" : "false");
  std::fflush(stdout);
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (ULONGLONG now; (now = GetTickCount64()) < end;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  DestroyWindow(hwnd);
  return 0;
}

int SendDisplayState(HWND hwnd, DWORD state) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  UniqueHandle process(pid ? OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid) : nullptr);
  bool ok = false;
  if (process) {
    // GUID_CONSOLE_DISPLAY_STATE
    const GUID console = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
    BYTE bytes[sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD)] = {};
    auto* setting = reinterpret_cast<POWERBROADCAST_SETTING*>(bytes);
    setting->PowerSetting = console;
    setting->DataLength = sizeof state;
    std::memcpy(setting->Data, &state, sizeof state);
    void* remote = VirtualAllocEx(process.get(), nullptr, sizeof bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD_PTR answer = 0;
    if (remote && WriteProcessMemory(process.get(), remote, bytes, sizeof bytes, nullptr))
      ok = SendMessageTimeoutA(hwnd, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(remote),
                               SMTO_ABORTIFHUNG, 5000, &answer) != 0;
    if (remote) VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
  }
  std::printf("{\"kind\":\"display-state\",\"ok\":%s}\n", ok ? "true" : "false");
  return ok ? 0 : 1;
}

int Pattern(int left, int top, int right, int bottom) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = PatternProc;
  cls.hInstance = GetModuleHandleA(nullptr);
  cls.lpszClassName = "TessellonProbePattern";
  cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  RegisterClassA(&cls);
  HWND hwnd = CreateWindowExA(0, cls.lpszClassName, "probe pattern", WS_POPUP | WS_VISIBLE, left, top, right - left,
                              bottom - top, nullptr, nullptr, cls.hInstance, nullptr);
  if (!hwnd) return 1;
  Print(Describe(hwnd));
  std::fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc && status == 0; ++i) {
    const std::string command = argv[i];
    auto need = [&](int n) {
      if (i + n >= argc) {
        std::fprintf(stderr, "probe: %s needs %d argument(s)\n", command.c_str(), n);
        std::exit(2);
      }
    };
    if (command == "windows") {
      for (const auto& w : TopLevelWindows()) Print(w);
    } else if (command == "wait-window") {
      need(2);
      const char* title = i + 3 < argc && argv[i + 3][0] != '-' ? argv[i + 3] : nullptr;
      status = WaitWindow(argv[i + 1], std::strtoul(argv[i + 2], nullptr, 10), title);
      i += title ? 3 : 2;
    } else if (command == "state") {
      PrintState();
    } else if (command == "clear-running") {
      BOOL previous = FALSE;
      const BOOL ok = SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, &previous, 0);
      std::printf("{\"kind\":\"clear-running\",\"ok\":%s}\n", ok ? "true" : "false");
      status = ok ? 0 : 1;
    } else if (command == "foreground-window") {
      std::printf("{\"kind\":\"foreground-window\",\"hwnd\":\"%lx\"}\n",
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(GetForegroundWindow())));
    } else if (command == "monitors") {
      EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0);
    } else if (command == "reg-dword") {
      need(2);
      const DWORD value = static_cast<DWORD>(std::strtol(argv[i + 2], nullptr, 0));
      status = SetValue(argv[i + 1], REG_DWORD, &value, sizeof value);
      i += 2;
    } else if (command == "reg-sz") {
      need(2);
      status = SetValue(argv[i + 1], REG_SZ, argv[i + 2], static_cast<DWORD>(std::strlen(argv[i + 2]) + 1));
      i += 2;
    } else if (command == "reg-delete") {
      const LONG result = RegDeleteKeyA(HKEY_CURRENT_USER, SettingsKey);
      std::printf("{\"kind\":\"reg-delete\",\"ok\":%s}\n",
                  result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? "true" : "false");
    } else if (command == "policy-dword" || command == "policy-sz") {
      need(3);
      const HKEY hive = std::strcmp(argv[i + 1], "machine") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
      const DWORD value = static_cast<DWORD>(std::strtol(argv[i + 3], nullptr, 0));
      status = command == "policy-dword" ? SetValue(argv[i + 2], REG_DWORD, &value, sizeof value, hive, PolicyKey)
                                         : SetValue(argv[i + 2], REG_SZ, argv[i + 3],
                                                    static_cast<DWORD>(std::strlen(argv[i + 3]) + 1), hive, PolicyKey);
      i += 3;
    } else if (command == "policy-delete") {
      bool ok = true;
      for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const LONG result = RegDeleteKeyExA(hive, PolicyKey, KEY_WOW64_64KEY, 0);
        ok = ok && (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND);
      }
      std::printf("{\"kind\":\"policy-delete\",\"ok\":%s}\n", ok ? "true" : "false");
    } else if (command == "post-close") {
      need(1);
      // A window's 32-bit value, widened as the system widens handles.
      HWND hwnd = static_cast<HWND>(LongToHandle(static_cast<LONG>(std::strtoul(argv[i + 1], nullptr, 16))));
      const BOOL ok = PostMessageA(hwnd, WM_CLOSE, 0, 0);
      std::printf("{\"kind\":\"post-close\",\"ok\":%s}\n", ok ? "true" : "false");
      status = ok ? 0 : 1;
      ++i;
    } else if (command == "post") {
      need(2);
      HWND hwnd = static_cast<HWND>(LongToHandle(static_cast<LONG>(std::strtoul(argv[i + 1], nullptr, 16))));
      const BOOL ok = PostMessageA(hwnd, static_cast<UINT>(std::strtoul(argv[i + 2], nullptr, 16)), 0, 0);
      std::printf("{\"kind\":\"post\",\"ok\":%s}\n", ok ? "true" : "false");
      status = ok ? 0 : 1;
      i += 2;
    } else if (command == "display-mode") {
      need(2);
      DEVMODEA mode{};
      mode.dmSize = sizeof mode;
      mode.dmPelsWidth = std::strtoul(argv[i + 1], nullptr, 10);
      mode.dmPelsHeight = std::strtoul(argv[i + 2], nullptr, 10);
      mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
      const LONG result = ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr);
      std::printf("{\"kind\":\"display-mode\",\"ok\":%s,\"result\":%ld}\n",
                  result == DISP_CHANGE_SUCCESSFUL ? "true" : "false", result);
      status = result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
      i += 2;
    } else if (command == "foreground" || command == "foreground-tool") {
      need(1);
      status = Foreground(std::strtoul(argv[i + 1], nullptr, 10), command == "foreground" ? 0 : WS_EX_TOOLWINDOW);
      ++i;
    } else if (command == "memory") {
      need(1);
      status = PrintMemory(std::strtoul(argv[i + 1], nullptr, 10));
      ++i;
    } else if (command == "invalidate") {
      need(1);
      HWND hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(argv[i + 1], nullptr, 16)));
      const bool withRect = i + 5 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 2][0]));
      RECT rect{};
      if (withRect)
        rect = RECT{std::atoi(argv[i + 2]), std::atoi(argv[i + 3]), std::atoi(argv[i + 4]), std::atoi(argv[i + 5])};
      status = Invalidate(hwnd, withRect ? &rect : nullptr);
      i += withRect ? 5 : 1;
    } else if (command == "controls") {
      need(1);
      status = PrintControls(HandleArgument(argv[i + 1]));
      ++i;
    } else if (command == "click") {
      need(2);
      status = Click(HandleArgument(argv[i + 1]), std::atoi(argv[i + 2]));
      i += 2;
    } else if (command == "check") {
      need(3);
      status = Check(HandleArgument(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]) != 0);
      i += 3;
    } else if (command == "tree-states") {
      need(2);
      status = TreeStates(HandleArgument(argv[i + 1]), std::atoi(argv[i + 2]));
      i += 2;
    } else if (command == "watch-page") {
      need(3);
      status = WatchPage(HandleArgument(argv[i + 1]), std::strtoul(argv[i + 2], nullptr, 10), argv[i + 3]);
      i += 3;
    } else if (command == "display-state") {
      need(2);
      HWND hwnd = static_cast<HWND>(LongToHandle(static_cast<LONG>(std::strtoul(argv[i + 1], nullptr, 16))));
      status = SendDisplayState(hwnd, static_cast<DWORD>(std::strtoul(argv[i + 2], nullptr, 10)));
      i += 2;
    } else if (command == "exit-code") {
      need(1);
      return ExitCode(argc, argv, i + 1);
    } else if (command == "launch-time") {
      need(1);
      return LaunchTime(argc, argv, i + 1);
    } else if (command == "pattern") {
      need(4);
      return Pattern(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]), std::atoi(argv[i + 4]));
    } else if (command == "wallpaper") {
      need(5);
      Wallpaper = static_cast<HBITMAP>(LoadImageA(nullptr, argv[i + 1], IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
      if (!Wallpaper) {
        std::fprintf(stderr, "probe: cannot load %s\n", argv[i + 1]);
        return 1;
      }
      const int result =
          Pattern(std::atoi(argv[i + 2]), std::atoi(argv[i + 3]), std::atoi(argv[i + 4]), std::atoi(argv[i + 5]));
      DeleteObject(Wallpaper);
      return result;
    } else {
      std::fprintf(stderr, "probe: unknown command %s\n", command.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return status;
}
