// The end-to-end tests' view of the configuration dialog, and a stand-in for
// the display settings that start it with /c:<handle>. Commands print one JSON
// object per line.
//
//   host LOGFILE [SECONDS]   a top-level settings window with a child page, the
//                            page's handle being what the dialog is given, and
//                            an unrelated window above it, which the system
//                            activates when the dialog goes unless the dialog
//                            brings the settings window to the front. Logs
//                            "host <page> parent <settings window>" (decimal),
//                            then every change of state: "enabled 0|1" and
//                            "active 0|1" of the settings window, "other 0|1"
//                            of the other one. Ends on WM_CLOSE to the settings
//                            window or after SECONDS (default 120).
//   dialog MS                waits up to MS for the visible dialog (class
//                            TConfigureForm); prints it ("form": screen rect,
//                            client size, styles, the focused and the
//                            foreground window, its owner) and every window
//                            inside it
//                            ("control": class, text, bounds in its parent,
//                            and for a list its item count and selection)
//   watch MS                 for MS, how many dialogs were visible at most and
//                            whether a "Tessellon" message box appeared
//   message-box MS           waits up to MS for a message box titled
//                            "Tessellon"; prints its text and icon, presses OK
//   settings                 Speed and Size under HKCU\Software\Tessellon, each
//                            with its type, or that the key is missing
//   dpi N                    the screen DPI that programs started from now on
//                            see (Wine's per-user LogPixels); 0 removes it
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "json_text.h"

namespace {

constexpr char DialogClass[] = "TConfigureForm";
constexpr char BoxCaption[] = "Tessellon";

std::string Json(const std::string& text) { return json_text::Quoted(text); }

unsigned long Number(HWND window) { return static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)); }

std::string ClassOf(HWND window) {
  char name[128] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string TextOf(HWND window) {
  char text[1024] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// --- host --------------------------------------------------------------------

FILE* Log = nullptr;

void LogLine(const char* format, unsigned long a, unsigned long b = 0) {
  if (!Log) return;
  std::fprintf(Log, format, a, b);
  std::fputc('\n', Log);
  std::fflush(Log);
}

LRESULT CALLBACK OtherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE) LogLine("other %lu", LOWORD(wParam) != WA_INACTIVE ? 1ul : 0ul);
  return DefWindowProcA(window, message, wParam, lParam);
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

int Host(const char* logPath, unsigned seconds) {
  Log = std::fopen(logPath, "w");
  if (!Log) return 2;
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA settingsClass{};
  settingsClass.lpfnWndProc = SettingsProc;
  settingsClass.hInstance = instance;
  settingsClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  settingsClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  settingsClass.lpszClassName = "TessellonTestSettings";
  if (!RegisterClassA(&settingsClass)) return 3;
  // Away from where the dialog appears, so that both can be seen and pointed at.
  const HWND settings = CreateWindowExA(0, settingsClass.lpszClassName, "Test settings",
                                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 20, 20, 360, 300, nullptr,
                                        nullptr, instance, nullptr);
  if (!settings) return 3;
  const HWND page = CreateWindowExA(0, "STATIC", "Screen saver page", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, settings,
                                    nullptr, instance, nullptr);
  if (!page) return 3;
  WNDCLASSA otherClass = settingsClass;
  otherClass.lpfnWndProc = OtherProc;
  otherClass.lpszClassName = "TessellonTestOther";
  if (!RegisterClassA(&otherClass)) return 3;
  if (!CreateWindowExA(0, otherClass.lpszClassName, "Other window", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 20, 340,
                       360, 200, nullptr, nullptr, instance, nullptr))
    return 3;
  LogLine("host %lu parent %lu", Number(page), Number(settings));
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

// --- looking at the dialog -----------------------------------------------------

struct TFound {
  const char* ClassName;
  const char* Title;  // null: any
  std::vector<HWND> Windows;
};

BOOL CALLBACK Collect(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<TFound*>(data);
  if (IsWindowVisible(window) && ClassOf(window) == found->ClassName &&
      (!found->Title || TextOf(window) == found->Title))
    found->Windows.push_back(window);
  return TRUE;
}

std::vector<HWND> Visible(const char* className, const char* title = nullptr) {
  TFound found{className, title, {}};
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&found));
  return found.Windows;
}

HWND WaitVisible(const char* className, const char* title, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    const std::vector<HWND> windows = Visible(className, title);
    if (!windows.empty()) return windows.front();
    if (GetTickCount() - start > ms) return nullptr;
    Sleep(20);
  }
}

// Messages to another process's window may not hang the tool.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result)) return -1;
  return static_cast<LRESULT>(result);
}

// The selection's text: a list without an edit field answers WM_GETTEXT with it
// (CB_GETLBTEXT is not carried between processes by every system).
std::string SelectedText(HWND list) {
  char text[256] = "";
  if (Ask(list, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)) < 0) return "";
  text[sizeof text - 1] = '\0';
  return text;
}

void PrintControl(HWND window) {
  const HWND parent = GetParent(window);
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  const std::string className = ClassOf(window);
  std::printf(
      "{\"kind\":\"control\",\"hwnd\":%lu,\"parent\":%lu,\"class\":%s,\"text\":%s,"
      "\"bounds\":[%ld,%ld,%ld,%ld],\"style\":%lu,\"visible\":%s",
      Number(window), Number(parent), Json(className).c_str(), Json(TextOf(window)).c_str(), r.left, r.top,
      r.right - r.left, r.bottom - r.top, static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)),
      IsWindowVisible(window) ? "true" : "false");
  if (className == "ComboBox") {
    const LRESULT count = Ask(window, CB_GETCOUNT, 0, 0);
    const LRESULT selected = Ask(window, CB_GETCURSEL, 0, 0);
    std::printf(",\"count\":%ld,\"selected\":%ld,\"selected_text\":%s", static_cast<long>(count),
                static_cast<long>(selected), Json(SelectedText(window)).c_str());
  }
  std::printf("}\n");
}

void PrintTree(HWND window) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    PrintControl(child);
    PrintTree(child);
  }
}

int Dialog(DWORD ms) {
  const HWND form = WaitVisible(DialogClass, nullptr, ms);
  if (!form) {
    std::printf("{\"kind\":\"timeout\"}\n");
    return 1;
  }
  RECT r{}, client{};
  GetWindowRect(form, &r);
  GetClientRect(form, &client);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &gui);
  std::printf(
      "{\"kind\":\"form\",\"hwnd\":%lu,\"text\":%s,\"rect\":[%ld,%ld,%ld,%ld],\"client\":[%ld,%ld],"
      "\"style\":%lu,\"exstyle\":%lu,\"enabled\":%s,\"focus\":%lu,\"foreground\":%lu,\"dialogs\":%u,"
      "\"owner\":%lu}\n",
      Number(form), Json(TextOf(form)).c_str(), r.left, r.top, r.right, r.bottom, client.right, client.bottom,
      static_cast<unsigned long>(GetWindowLongA(form, GWL_STYLE)),
      static_cast<unsigned long>(GetWindowLongA(form, GWL_EXSTYLE)), IsWindowEnabled(form) ? "true" : "false",
      Number(gui.hwndFocus), Number(GetForegroundWindow()), static_cast<unsigned>(Visible(DialogClass).size()),
      Number(GetWindow(form, GW_OWNER)));
  PrintTree(form);
  return 0;
}

int Watch(DWORD ms) {
  std::size_t most = 0;
  bool box = false;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    const std::size_t shown = Visible(DialogClass).size();
    if (shown > most) most = shown;
    if (!Visible("#32770", BoxCaption).empty()) box = true;
    Sleep(10);
  }
  std::printf("{\"kind\":\"watch\",\"dialogs\":%u,\"message_box\":%s}\n", static_cast<unsigned>(most),
              box ? "true" : "false");
  return 0;
}

struct TBoxContent {
  std::string Text;
  bool Icon = false;
  HWND Ok = nullptr;
};

BOOL CALLBACK ReadBoxChild(HWND window, LPARAM data) {
  auto* content = reinterpret_cast<TBoxContent*>(data);
  const std::string className = ClassOf(window);
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  if (className == "Static") {
    if ((style & SS_TYPEMASK) == SS_ICON) content->Icon = true;
    else if (!TextOf(window).empty()) content->Text = TextOf(window);
  } else if (className == "Button" && GetDlgCtrlID(window) == IDOK) {
    content->Ok = window;
  }
  return TRUE;
}

int MessageBoxCommand(DWORD ms) {
  const HWND box = WaitVisible("#32770", BoxCaption, ms);
  if (!box) {
    std::printf("{\"kind\":\"timeout\"}\n");
    return 1;
  }
  TBoxContent content;
  EnumChildWindows(box, ReadBoxChild, reinterpret_cast<LPARAM>(&content));
  std::printf("{\"kind\":\"message_box\",\"hwnd\":%lu,\"owner\":%lu,\"text\":%s,\"icon\":%s}\n", Number(box),
              Number(GetWindow(box, GW_OWNER)), Json(content.Text).c_str(), content.Icon ? "true" : "false");
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(content.Ok));
  return 0;
}

int Settings() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessellon", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    std::printf("{\"kind\":\"settings\",\"key\":false}\n");
    return 0;
  }
  std::printf("{\"kind\":\"settings\",\"key\":true");
  for (const char* name : {"Speed", "Size"}) {
    DWORD type = 0;
    BYTE data[64] = {};
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) continue;
    std::printf(",\"%s\":{\"type\":%lu,\"size\":%lu", name, static_cast<unsigned long>(type),
                static_cast<unsigned long>(size));
    if (type == REG_DWORD && size == 4) {
      std::int32_t value = 0;
      std::memcpy(&value, data, 4);
      std::printf(",\"value\":%ld", static_cast<long>(value));
    }
    std::printf("}");
  }
  std::printf("}\n");
  RegCloseKey(key);
  return 0;
}

int Dpi(unsigned long dpi) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 1;
  const DWORD value = dpi;
  const LONG result = dpi ? RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4)
                          : RegDeleteValueA(key, "LogPixels");
  RegCloseKey(key);
  std::printf("{\"kind\":\"dpi\",\"dpi\":%lu,\"ok\":%s}\n", dpi,
              result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? "true" : "false");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const auto number = [&](int i, unsigned long fallback) {
    return argc > i ? std::strtoul(argv[i], nullptr, 10) : fallback;
  };
  int result = 2;
  if (command == "host" && argc > 2) result = Host(argv[2], static_cast<unsigned>(number(3, 120)));
  else if (command == "dialog") result = Dialog(number(2, 10000));
  else if (command == "watch") result = Watch(number(2, 3000));
  else if (command == "message-box") result = MessageBoxCommand(number(2, 10000));
  else if (command == "settings") result = Settings();
  else if (command == "dpi" && argc > 2) result = Dpi(number(2, 0));
  else
    std::fprintf(
        stderr,
        "usage: dialog_host host LOGFILE [SECONDS] | dialog MS | watch MS | message-box MS | settings | dpi N\n");
  std::fflush(stdout);
  return result;
}
