// Waits for a message box with a given caption, prints its owner, style bits
// and text, and closes it with its OK button.
//
//   message_box_reader <caption> [timeout ms (10000)]
//
// Output: "owner <handle>", "icon <0|1>" (error icon shown), "text <text>".
// Exit code 0 when a box was found, 1 when none appeared in time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct TSearch {
  const char* Caption;
  HWND Found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<TSearch*>(data);
  char name[64], title[256];
  GetClassNameA(window, name, sizeof name);
  GetWindowTextA(window, title, sizeof title);
  if (std::string(name) == "#32770" && std::string(title) == search->Caption && IsWindowVisible(window)) {
    search->Found = window;
    return FALSE;
  }
  return TRUE;
}

struct TContent {
  std::string Text;
  bool Icon = false;
};

BOOL CALLBACK ReadChild(HWND window, LPARAM data) {
  auto* content = reinterpret_cast<TContent*>(data);
  char name[64];
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) != "Static") return TRUE;
  if ((GetWindowLongA(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    content->Icon = true;
    return TRUE;
  }
  char text[1024];
  if (GetWindowTextA(window, text, sizeof text) > 0) content->Text = text;
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: message_box_reader <caption> [timeout ms]\n");
    return 2;
  }
  TSearch search{argv[1]};
  const DWORD timeout = argc > 2 ? static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)) : 10000;
  const ULONGLONG end = GetTickCount64() + timeout;
  while (!search.Found && GetTickCount64() < end) {
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (!search.Found) Sleep(100);
  }
  if (!search.Found) {
    std::printf("no box\n");
    return 1;
  }
  TContent content;
  EnumChildWindows(search.Found, ReadChild, reinterpret_cast<LPARAM>(&content));
  std::printf("owner %lu\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(GetWindow(search.Found, GW_OWNER))));
  std::printf("icon %d\n", content.Icon ? 1 : 0);
  std::printf("text %s\n", content.Text.c_str());
  std::fflush(stdout);
  PostMessageA(search.Found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return 0;
}
