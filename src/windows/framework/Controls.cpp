#include "Controls.h"

#include <windowsx.h>

#include <algorithm>

using tessellon::TFormProperty;

namespace {

// The identifier's index among the names the property may take.
template <std::size_t N>
std::size_t OneOf(const TFormProperty& property, const char* const (&names)[N]) {
  const std::string value = TFormReader::Identifier(property);
  for (std::size_t i = 0; i < N; ++i)
    if (value == names[i]) return i;
  TFormReader::Fail(property, "unknown " + std::string(property.Name) + " " + value);
}

void RequireFalse(const TFormProperty& property, const char* why) {
  if (TFormReader::Boolean(property)) TFormReader::Fail(property, std::string(property.Name) + " = True: " + why);
}

static const TRegisterComponentClass<TPanel> registerPanel("TPanel");
static const TRegisterComponentClass<TLabel> registerLabel("TLabel");
static const TRegisterComponentClass<TComboBox> registerComboBox("TComboBox");
static const TRegisterComponentClass<TBitBtn> registerBitBtn("TBitBtn");

}  // namespace

// ---------------------------------------------------------------------------
// TPanel

TPanel::TPanel(TComponent* owner) : TWinControl(owner) { SetColor(clBtnFace); }

bool TPanel::SetProperty(const TFormProperty& property, TFormReader& reader) {
  if (property.Name != "BevelOuter" && property.Name != "BevelInner") return TWinControl::SetProperty(property, reader);
  OneOf(property, {"bvNone"});
  return true;
}

void TPanel::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Style |= WS_CLIPCHILDREN;
  params.ExStyle |= WS_EX_CONTROLPARENT;  // tab navigation goes on into the children
}

// ---------------------------------------------------------------------------
// TLabel

bool TLabel::SetProperty(const TFormProperty& property, TFormReader& reader) {
  const std::string& name = property.Name;
  if (name == "Alignment") {
    Alignment = static_cast<TAlignment>(OneOf(property, {"taLeftJustify", "taCenter"}));
  } else if (name == "Cursor") {
    Cursor = static_cast<TCursor>(OneOf(property, {"crDefault", "crHandPoint"}));
  } else if (name == "OnClick") {
    OnClick = reader.Event<TNotifyEvent>(property);
  } else {
    return TWinControl::SetProperty(property, reader);
  }
  return true;
}

// The text as it stands, tabs expanded, "&" shown as it is: the captions are
// fixed texts (some set at build time), not menu labels.
UINT TLabel::DrawFlags() const {
  UINT flags = DT_EXPANDTABS | DT_NOPREFIX;
  if (Alignment == TAlignment::taCenter) flags |= DT_CENTER;
  return flags;
}

void TLabel::AdjustBounds() {
  TWindowDC screen(nullptr);
  if (!screen) return;
  TSelectObject font(screen.Get(), Font().Handle());
  RECT r{0, 0, 0, 0};
  // An empty caption still has the height of a line.
  const std::wstring& text = Caption().empty() ? std::wstring(L" ") : Caption();
  DrawTextW(screen.Get(), text.c_str(), static_cast<int>(text.size()), &r, DrawFlags() | DT_CALCRECT);
  SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
}

void TLabel::SetCaption(std::wstring caption) {
  TWinControl::SetCaption(std::move(caption));
  AdjustBounds();
  Invalidate();
}

void TLabel::HandleCreated() { AdjustBounds(); }

LRESULT TLabel::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && Cursor == TCursor::crHandPoint) {
        SetCursor(LoadCursorA(nullptr, IDC_HAND));  // a shared system cursor: never destroyed
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
      FPressed = true;
      SetCapture(RawHandle());
      return 0;
    case WM_LBUTTONDBLCLK:
      // The second press of a double-click: the first press already made the
      // click, and a link must not open its address a second time for it.
      return 0;
    case WM_LBUTTONUP: {
      // A click is a press and a release both on the label.
      const bool pressed = FPressed;
      FPressed = false;
      if (GetCapture() == RawHandle()) ReleaseCapture();
      RECT client{};
      GetClientRect(RawHandle(), &client);
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (pressed && PtInRect(&client, at) && OnClick) OnClick(this);
      return 0;
    }
    case WM_CAPTURECHANGED:
      FPressed = false;
      break;
    default:
      break;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

void TLabel::Paint(HDC dc, const RECT& area) {
  FillRect(dc, &area, Brush());
  RECT client{};
  GetClientRect(RawHandle(), &client);
  TSelectObject font(dc, Font().Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Enabled() ? Font().Color : clGrayText));
  DrawTextW(dc, Caption().c_str(), static_cast<int>(Caption().size()), &client, DrawFlags());
}

// ---------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

int TComboBox::ItemIndex() {
  if (!HandleAllocated()) return FItemIndex;
  const LRESULT index = SendMessageA(Handle(), CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

void TComboBox::SetItemIndex(int index) {
  if (index < 0 || index >= Items.Count()) index = -1;
  FItemIndex = index;
  if (HandleAllocated()) SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool TComboBox::SetProperty(const TFormProperty& property, TFormReader& reader) {
  const std::string& name = property.Name;
  if (name == "Style") {
    OneOf(property, {"csDropDownList"});
  } else if (name == "Items.Strings") {
    // Read before the window exists; ItemIndex may stand before the items.
    Items.FStrings = TFormReader::Strings(property);
  } else if (name == "ItemIndex") {
    FItemIndex = TFormReader::Integer(property);  // checked against the items when the window is made
  } else if (name == "ItemHeight") {
    TFormReader::Integer(property);  // the font decides
  } else {
    return TWinControl::SetProperty(property, reader);
  }
  return true;
}

void TComboBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  FWantedHeight = Height();  // the font's own height replaces it once the font is set
  params.ClassName = "COMBOBOX";
  params.Style |= WS_VSCROLL | CBS_DROPDOWNLIST;
}

void TComboBox::HandleCreated() {
  for (const std::string& item : Items.FStrings)
    SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SetItemIndex(FItemIndex);
  FitHeights();
}

// The system's list hands its keys to its drop-down part, a window of its own,
// where Alt+F4 would close nothing; taken here, it closes the form as it does
// from any other control.
LRESULT TComboBox::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSKEYDOWN && wParam == VK_F4) return DefWindowProcA(RawHandle(), message, wParam, lParam);
  return TWinControl::WndProc(message, wParam, lParam);
}

// The closed list gets the height asked for (the system derives one from the
// font, and applies it when the font is set); a taller height given to the
// window sets how far the list opens, and the window keeps the closed height.
void TComboBox::FitHeights() {
  HWND window = Handle();
  const auto closedHeight = [window] {
    RECT r{};
    GetWindowRect(window, &r);
    return static_cast<int>(r.bottom - r.top);
  };
  // The selection field's height, as set, is not what every system reads back:
  // correct the value set by what it gave, a few times at most.
  LRESULT field = SendMessageA(window, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  for (int attempt = 0; attempt < 3 && FWantedHeight > 0 && field != CB_ERR; ++attempt) {
    const int error = FWantedHeight - closedHeight();
    if (error == 0 || field + error <= 0) break;
    field += error;
    SendMessageA(window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
  const int closed = closedHeight();
  LRESULT item = SendMessageA(window, CB_GETITEMHEIGHT, 0, 0);
  if (item == CB_ERR || item <= 0) item = closed;
  const int shown = std::clamp(Items.Count(), 1, 8);
  RECT r{};
  GetWindowRect(window, &r);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, closed + shown * static_cast<int>(item) + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(window, &r);
  SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
}

// ---------------------------------------------------------------------------
// TBitBtn

TBitBtn::TBitBtn(TComponent* owner) : TWinControl(owner) {
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
}

void TBitBtn::Click() {
  if (OnClick) OnClick(this);
}

bool TBitBtn::SetProperty(const TFormProperty& property, TFormReader& reader) {
  const std::string& name = property.Name;
  if (name == "OnClick") {
    OnClick = reader.Event<TNotifyEvent>(property);
  } else if (name == "Default" || name == "Cancel") {
    RequireFalse(property, "the form's Enter and Esc keys press no button");
  } else {
    return TWinControl::SetProperty(property, reader);
  }
  return true;
}

void TBitBtn::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ClassName = "BUTTON";
  params.Style |= BS_PUSHBUTTON;
}

LRESULT TBitBtn::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE: {
      // Enter while the button has the focus is the button's, not the form's.
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      LRESULT code = TWinControl::WndProc(message, wParam, lParam);
      if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        Click();
        return 0;
      }
      break;
    default:
      break;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

bool TBitBtn::Notify(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    Click();
    result = 0;
    return true;
  }
  if (message == WM_CTLCOLORBTN && Parent()) {
    result = reinterpret_cast<LRESULT>(Parent()->Brush());  // the corners around the face
    return true;
  }
  return false;
}
