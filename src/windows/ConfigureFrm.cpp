#include "ConfigureFrm.h"

#include <shellapi.h>

#include <array>
#include <climits>
#include <cstring>

#include "DialogLayout.h"
#include "Product.h"
#include "Registry.h"
#include "SaverTables.h"
#include "ScreenSaverUtils.h"

TConfigureForm* ConfigureForm = nullptr;
tessellon::TRegistryBackend* TConfigureForm::SettingsRegistry = nullptr;
int TConfigureForm::ScreenDpi = 0;

namespace {

using tessellon::TRegistryBackend;

HWND HostParent() { return GetParent(ParentWindowHandle()); }

// A foreground window that can carry the dialog: one the user works in, not
// the desktop, the shell's desktop window, a tool window such as the taskbar,
// or a minimised window, which would hide the dialog with it.
bool CanOwnDialog(HWND window) {
  if (window == GetDesktopWindow() || window == GetShellWindow() || IsIconic(window)) return false;
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE));
  return (exStyle & WS_EX_TOOLWINDOW) == 0 || (exStyle & WS_EX_APPWINDOW) != 0;
}

// The dialog belongs with the window that launched it: the top-level window
// of the host window (the settings dialog), or without one the window that
// was in the foreground. Owned by it, the dialog stays above it, and
// activating it brings the dialog forward. A handle that names no window, or
// a hidden one, or a window of this process gives no owner: the dialog then
// stands on its own with a taskbar button, where it can be found again once
// another window covers it. (Should the owner go while the dialog is open,
// the dialog goes with it and the program ends.)
HWND DialogOwner() {
  const HWND owner = ParentWindow != 0 ? GetAncestor(ParentWindowHandle(), GA_ROOT) : GetForegroundWindow();
  DWORD process = 0;
  if (!owner || !IsWindowVisible(owner) || !GetWindowThreadProcessId(owner, &process) ||
      process == GetCurrentProcessId())
    return nullptr;
  if (ParentWindow == 0 && !CanOwnDialog(owner)) return nullptr;
  return owner;
}

// A list shows the entry in use: an index that names none is used as Regular,
// so OK stores what the user sees.
void SelectStored(TComboBox& list, std::int32_t index) {
  const std::int32_t shown = tessellon::IndexInUse(index);
  if (shown < list.Items.Count()) list.SetItemIndex(shown);
}

// 512 characters and the terminating zero; an empty text is an empty string.
using TShellText = std::array<wchar_t, 513>;
void CopyShellText(TShellText& buffer, const std::wstring& text) {
  const std::size_t length = text.size() < buffer.size() - 1 ? text.size() : buffer.size() - 1;
  std::wmemcpy(buffer.data(), text.data(), length);
  buffer[length] = L'\0';
}

void ScaleControl(TWinControl& control, int dpi) {
  const auto px = [dpi](int n) { return tessellon::ScaleForDpi(n, dpi); };
  control.SetBounds(px(control.Left()), px(control.Top()), px(control.Width()), px(control.Height()));
  if (!control.ParentFont()) control.Font().Height = px(control.Font().Height);
  for (TWinControl* child : control.Controls()) ScaleControl(*child, dpi);
}

}  // namespace

TConfigureForm::~TConfigureForm() = default;

const TPublishedTable& TConfigureForm::Published() const {
  static const TPublishedTable table = {
      TPublished::Field("Panel1", &TConfigureForm::Panel1),
      TPublished::Field("Panel2", &TConfigureForm::Panel2),
      TPublished::Field("Panel3", &TConfigureForm::Panel3),
      TPublished::Field("btnOK", &TConfigureForm::btnOK),
      TPublished::Field("lblName1", &TConfigureForm::lblName1),
      TPublished::Field("lblSPeed", &TConfigureForm::lblSPeed),
      TPublished::Field("cbSpeed", &TConfigureForm::cbSpeed),
      TPublished::Field("cbSize", &TConfigureForm::cbSize),
      TPublished::Field("lblSize", &TConfigureForm::lblSize),
      TPublished::Field("lblName2", &TConfigureForm::lblName2),
      TPublished::Field("lblUrl", &TConfigureForm::lblUrl),
      TPublished::Field("lblName3", &TConfigureForm::lblName3),
      TPublished::Method("FormCreate", &TConfigureForm::FormCreate),
      TPublished::Method("FormDestroy", &TConfigureForm::FormDestroy),
      TPublished::Method("FormResize", &TConfigureForm::FormResize),
      TPublished::Method("btnOkClick", &TConfigureForm::btnOkClick),
      TPublished::Method("lblUrlClick", &TConfigureForm::lblUrlClick),
  };
  return table;
}

void TConfigureForm::Loaded() {
  TForm::Loaded();
  PopupParent = DialogOwner();
  ShowOnTaskbar = true;
  // The name on its taskbar button and in the task switcher; with no caption
  // bar it shows nowhere else.
  if (!PopupParent) SetCaption(tessellon::ProductNameW);
  lblName1->SetCaption(std::wstring(tessellon::ProductNameW) + L" ");
  lblName2->SetCaption(tessellon::CreditLineW);
  lblUrl->SetCaption(tessellon::LinkTextW);

  // Designed at 96 DPI; on a denser screen every size, position and font grows
  // by the same factor, so the dialog is neither tiny nor stretched.
  if (ScreenDpi > 0) {
    FDpi = ScreenDpi;
  } else {
    TWindowDC screen(nullptr);
    FDpi = screen ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 96;
  }
  if (FDpi <= 0) FDpi = 96;
  const int designLeft = Left();
  const int designTop = Top();
  if (FDpi != 96) {
    const auto px = [this](int n) { return tessellon::ScaleForDpi(n, FDpi); };
    const int clientWidth = ClientWidth();
    const int clientHeight = ClientHeight();
    SetClientWidth(px(clientWidth));
    SetClientHeight(px(clientHeight));
    Font().Height = px(Font().Height);
    for (TWinControl* child : Controls()) ScaleControl(*child, FDpi);
  }

  // The scaled corner, unless the grown window would then leave the work area
  // of the monitor that holds the designed corner.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  const HMONITOR at = MonitorFromPoint(POINT{designLeft, designTop}, MONITOR_DEFAULTTONEAREST);
  tessellon::TRect workArea{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};  // no monitor: no limit
  if (at && GetMonitorInfoA(at, &monitor))
    workArea = {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom};
  const tessellon::TRect place = tessellon::PlaceDialog(designLeft, designTop, Width(), Height(), FDpi, workArea);
  SetBounds(place.Left, place.Top, Width(), Height());
}

LRESULT TConfigureForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE) {
    const HWND self = RawHandle();
    if (LOWORD(wParam) == WA_INACTIVE) {
      const HWND focus = GetFocus();
      FFocus = focus && IsChild(self, focus) ? focus : nullptr;
      return TForm::WndProc(message, wParam, lParam);
    }
    const LRESULT result = TForm::WndProc(message, wParam, lParam);
    HWND target = FFocus && IsWindow(FFocus) && IsChild(self, FFocus) ? FFocus : nullptr;
    if (!target) target = GetNextDlgTabItem(self, nullptr, FALSE);
    if (target && !HIWORD(wParam)) ::SetFocus(target);
    return result;
  }
  return TForm::WndProc(message, wParam, lParam);
}

void TConfigureForm::FormCreate(TObject* Sender) {
  FormResize(Sender);
  if (ParentWindow != 0) EnableWindow(HostParent(), FALSE);
  TRegistryBackend& registry = SettingsRegistry ? *SettingsRegistry : tessellon::SystemRegistry();
  FSettings = LoadSettings(registry);
  SelectStored(*cbSpeed, FSettings->Speed);
  SelectStored(*cbSize, FSettings->Size);
  // A choice that a policy makes is shown, and cannot be changed here.
  cbSpeed->SetEnabled(!FSettings->SpeedByPolicy());
  cbSize->SetEnabled(!FSettings->SizeByPolicy());
}

void TConfigureForm::FormDestroy(TObject*) {
  FSettings.reset();
  if (ParentWindow != 0) {
    EnableWindow(HostParent(), TRUE);
    SetForegroundWindow(HostParent());
  }
}

void TConfigureForm::FormResize(TObject*) {
  // In the order of TDialogControl.
  const std::array<TWinControl*, tessellon::DialogControlCount> controls = {
      Panel1, Panel2, Panel3, btnOK, lblName1, lblSPeed, cbSpeed, cbSize, lblSize, lblName2, lblUrl, lblName3};
  tessellon::TDialogGeometry geometry;
  geometry.ClientWidth = ClientWidth();
  geometry.ClientHeight = ClientHeight();
  for (std::size_t i = 0; i < controls.size(); ++i)
    geometry.Controls[i] = {controls[i]->Left(), controls[i]->Top(), controls[i]->Width(), controls[i]->Height()};
  tessellon::LayOutDialog(geometry, FDpi);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const tessellon::TControlBounds& b = geometry.Controls[i];
    TWinControl& control = *controls[i];
    if (b.Left != control.Left() || b.Top != control.Top() || b.Width != control.Width() ||
        b.Height != control.Height())
      control.SetBounds(b.Left, b.Top, b.Width, b.Height);
  }
}

void TConfigureForm::btnOkClick(TObject*) {
  if (!FSettings) return;
  if (cbSpeed->ItemIndex() >= 0 && !FSettings->SpeedByPolicy()) FSettings->Speed = cbSpeed->ItemIndex();
  if (cbSize->ItemIndex() >= 0 && !FSettings->SizeByPolicy()) FSettings->Size = cbSize->ItemIndex();
  // Writes only what no policy sets; an error stops here, and the dialog stays
  // as the user left it.
  FSettings->Save();
  Close();
}

void TConfigureForm::lblUrlClick(TObject*) { OpenWithShell(tessellon::LinkUrlW, L"", L"", SW_SHOW); }

int TConfigureForm::OpenWithShell(const std::wstring& file, const std::wstring& parameters,
                                  const std::wstring& directory, int showCommand) noexcept {
  try {
    TShellText fileText, parameterText, directoryText;
    CopyShellText(fileText, file);
    CopyShellText(parameterText, parameters);
    CopyShellText(directoryText, directory);
    const HINSTANCE result = ShellExecuteW(Application.Handle(), nullptr, fileText.data(), parameterText.data(),
                                           directoryText.data(), showCommand);
    return static_cast<int>(reinterpret_cast<INT_PTR>(result));
  } catch (...) {
    return 0;
  }
}
