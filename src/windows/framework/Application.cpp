/*
 * Runs the program's windows: it owns the forms, pumps their messages and turns exceptions into an
 * error box. A form enters through AddForm, which makes the first one the main form; Run shows
 * that form and then handles messages until FTerminated is set, which happens when a loop meets
 * WM_QUIT, not in Terminate. DestroyForms empties the list from its end. The desktop's bounds are
 * read from the system on each call, so nothing there goes stale.
 */
#include "Application.h"

#include "Forms.h"

TApplication Application;
TScreen Screen;

namespace {

constexpr wchar_t ApplicationClass[] = L"TessellonApp";

std::string AnsiFromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr, nullptr);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Application

std::string ErrorReportText(std::string message) {
  // Compared by character code, not by kind: "Failed" and "Why?" gain a stop, "Done." and "Stop!"
  // do not, since '!' (33) sorts before '.' (46). The casts to unsigned make ANSI letters above
  // 127 count as after it.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) message += '.';
  return message;
}

std::wstring WideFromAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

TApplication::TApplication() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A return of MAX_PATH means the path was cut, and the title is then left empty.
  std::wstring name(path, length < MAX_PATH ? length : 0);
  // Without a separator, npos + 1 wraps to 0 and the whole name stays.
  name = name.substr(name.find_last_of(L"\\/") + 1);
  FTitle = name.substr(0, name.rfind(L'.'));
}

TApplication::~TApplication() {
  DestroyForms();
  // Comes after the forms, because destroying an owner window takes the windows it owns with it.
  if (FHandle) DestroyWindow(FHandle);
}

HWND TApplication::Handle() {
  if (!FHandle) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    wc.lpszClassName = ApplicationClass;
    RegisterClassExW(&wc);
    // Never shown, so no frame: a framed window would get WS_EX_WINDOWEDGE
    // added by the system to whatever extended style the program sets.
    FHandle = CreateWindowExW(0, ApplicationClass, FTitle.c_str(), WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  return FHandle;
}

void TApplication::SetTitle(std::wstring title) {
  FTitle = std::move(title);
  if (FHandle) SetWindowTextW(FHandle, FTitle.c_str());
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
  TForm* created = form.get();
  FForms.push_back(std::move(form));
  // Set before DoCreate, so code run from there already finds the form through MainForm().
  if (!FMainForm) FMainForm = created;
  created->DoCreate();
}

void TApplication::Run() {
  if (ShowMainForm && FMainForm && !FTerminated) {
    try {
      FMainForm->Show();
    } catch (...) {
      HandleException();
    }
  }
  while (!FTerminated) HandleMessage();
}

void TApplication::Terminate() { PostQuitMessage(0); }

bool TApplication::DispatchDialogKey(MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  // The key message names the focused window, often a child, while dialog keys are handled by the
  // top-level form. A true result means the key is used up and must not be dispatched again.
  HWND top = GetAncestor(msg.hwnd, GA_ROOT);
  auto* form = dynamic_cast<TForm*>(TWinControl::FromHandle(top));
  return form && form->WantsDialogKeys() && IsDialogMessageA(top, &msg);
}

void TApplication::HandleMessage() {
  MSG msg{};
  const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  // GetMessageA answers 0 for WM_QUIT and -1 for an error; -1 would pass a plain truth test and
  // dispatch a message that was never filled in.
  if (got == 0 || got == -1) {
    FTerminated = true;
    return;
  }
  Dispatch(msg);
}

void TApplication::ProcessMessages() {
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // PeekMessageA has just removed the quit message, so the flag must carry it; otherwise Run
      // would go back to waiting in GetMessageA.
      FTerminated = true;
      return;
    }
    Dispatch(msg);
  }
}

void TApplication::Dispatch(MSG& msg) {
  if (DispatchDialogKey(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

void TApplication::DestroyForms() {
  FDestroyingForms = true;
  while (!FForms.empty()) {
    // Taken off the list before its handlers run, so a nested DestroyForms cannot reach the same
    // form again. FMainForm still points to a live object until the window is gone.
    std::unique_ptr<TForm> form = std::move(FForms.back());
    FForms.pop_back();
    form->DoDestroy();
    form->DestroyHandle();  // while the derived form still answers its messages
    if (FMainForm == form.get()) FMainForm = nullptr;
    form.reset();
  }
  FDestroyingForms = false;
}

void TApplication::HandleException() noexcept {
  // One report at a time: the box's message loop goes on dispatching, and a
  // handler that fails on every timer tick would otherwise stack box on box.
  if (GetCapture()) ReleaseCapture();
  if (FReporting) return;
  FReporting = true;
  try {
    std::string message;
    try {
      // Rethrows the exception being handled to learn its type; with none being handled this would
      // call std::terminate.
      throw;
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
      message = "Unknown error";
    }
    const std::string text = ErrorReportText(std::move(message));
    if (ErrorSink) {
      ErrorSink(text, AnsiFromWide(FTitle));
    } else {
      HWND owner = GetActiveWindow();
      MessageBoxW(owner ? owner : Handle(), WideFromAnsi(text).c_str(), FTitle.c_str(), MB_ICONERROR | MB_OK);
    }
  } catch (...) {
    // Nothing may leave the report; the program goes on.
  }
  FReporting = false;
}

std::string TApplication::DescriptionResource(const std::string& className) {
  std::string name = className;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC info = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!info) throw EComponentError("Resource " + name + " not found");
  HGLOBAL data = LoadResource(module, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) throw EComponentError("Resource " + name + " not found");
  // The length comes from the resource itself, as its data need not end in a zero.
  return std::string(static_cast<const char*>(bytes), SizeofResource(module, info));
}

// ---------------------------------------------------------------------------
// Screen

int TScreen::DesktopLeft() const { return GetSystemMetrics(SM_XVIRTUALSCREEN); }
int TScreen::DesktopTop() const { return GetSystemMetrics(SM_YVIRTUALSCREEN); }
int TScreen::DesktopWidth() const {
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  return width > 0 ? width : GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::DesktopHeight() const {
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  return height > 0 ? height : GetSystemMetrics(SM_CYSCREEN);
}
