/*
 * Ties TWinControl objects to Win32 windows. Handle() creates a window on first need, and
 * CreateWnd goes on to the children. Messages enter at FrameworkWndProc, which finds the object in
 * the window's user data and calls its WndProc; what that leaves over goes to DefaultHandler.
 * Colour and command messages from a child control are first offered to that child through Notify.
 * Fields hold the state while there is no window, and CreateParams reads them when one is made.
 */
#include "WinControls.h"

#include <algorithm>
#include <set>

#include "Application.h"
#include "FormReader.h"

namespace {

constexpr char ControlClass[] = "TessellonControl";

// A window's object lives in its GWLP_USERDATA, which the system controls that
// are subclassed here leave to the application. Reading it is no round trip to
// a window server (a window property is, under Wine, on every message).
TWinControl* StoredControl(HWND window) {
  return reinterpret_cast<TWinControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void StoreControl(HWND window, TWinControl* control) {
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
}

using tessellon::TFormProperty;

}  // namespace

// Window classes are registered once per name, with the framework's procedure.
void RegisterWindowClass(const std::string& name, UINT style) {
  // The first call for a name settles its style; later calls return before theirs is looked at.
  static std::set<std::string> registered;
  if (registered.count(name)) return;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = FrameworkWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hIcon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  wc.lpszClassName = name.c_str();
  if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw EComponentError("Could not register the window class " + name);
  registered.insert(name);
}
// ---------------------------------------------------------------------------
// Windowed controls

LRESULT CALLBACK FrameworkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  TWinControl* control = StoredControl(window);
  // WM_NCCREATE carries the object that CreateWnd passed as the last argument of CreateWindowExA.
  // FHandle is set here so that handlers running during creation can already use it. Messages that
  // arrive earlier find no object and get the default treatment.
  if (!control && message == WM_NCCREATE) {
    control = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    if (control) {
      StoreControl(window, control);
      control->FHandle = window;
    }
  }
  if (!control) return DefWindowProcA(window, message, wParam, lParam);
  // The last message a window receives. The link is cut in both directions, so the object outlives
  // its window and Handle() can make another. A subclassed control gets its own procedure back,
  // which must still see this message to release its data.
  if (message == WM_NCDESTROY) {
    const WNDPROC previous = control->FDefWndProc;
    StoreControl(window, nullptr);
    control->FHandle = nullptr;
    control->FDefWndProc = nullptr;
    if (previous) {
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }
  // An exception may not travel through the system's calling code, and leaving this noexcept
  // function would end the program.
  try {
    return control->WndProc(message, wParam, lParam);
  } catch (...) {
    Application.HandleException();
    return 0;
  }
}

// The window goes first, while the object can still take its messages; virtual calls from here on
// reach this class's versions, not those of a derived class. Children are not deleted, they only
// lose their parent pointer.
TWinControl::~TWinControl() {
  DestroyHandle();
  if (FParent) std::erase(FParent->FControls, this);
  for (TWinControl* child : FControls) child->FParent = nullptr;
}

TWinControl* TWinControl::FromHandle(HWND window) {
  // Only a window that runs the framework's procedure holds an object; any
  // other window's user data (a message box's, another program's) is not ours.
  if (!window || reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) != FrameworkWndProc) return nullptr;
  return StoredControl(window);
}

void TWinControl::SetParent(TWinControl* parent) {
  if (FParent == parent) return;
  if (FParent) std::erase(FParent->FControls, this);
  FParent = parent;
  if (parent) {
    parent->FControls.push_back(this);
    // With a parent that has no window yet, creation waits for the parent's CreateWnd.
    if (parent->HandleAllocated()) Handle();
  }
}

HWND TWinControl::Handle() {
  if (!FHandle) CreateWnd();
  return FHandle;
}

void TWinControl::CreateParams(TCreateParams& params) {
  params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FVisible) params.Style |= WS_VISIBLE;
  if (!FEnabled) params.Style |= WS_DISABLED;
  if (FTabStop) params.Style |= WS_TABSTOP;
  params.X = FLeft;
  params.Y = FTop;
  params.Width = FWidth;
  params.Height = FHeight;
  params.Parent = FParent ? FParent->Handle() : nullptr;
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // True for windows whose class runs FrameworkWndProc from the start; false for system classes,
  // which are subclassed below.
  const bool own = !params.ClassName || params.OwnClass;
  if (!params.ClassName) RegisterWindowClass(ControlClass, CS_DBLCLKS);
  static UINT_PTR nextId = 100;  // child window ids
  const UINT_PTR id = nextId++;
  // The same argument of CreateWindowExA is an id for a child but a menu handle for any other
  // window, so only children pass the number.
  const bool child = (params.Style & WS_CHILD) != 0;
  HWND window = CreateWindowExA(params.ExStyle, params.ClassName ? params.ClassName : ControlClass, nullptr,
                                params.Style, params.X, params.Y, params.Width, params.Height, params.Parent,
                                child ? reinterpret_cast<HMENU>(id) : nullptr, GetModuleHandleA(nullptr), this);
  if (!window) throw EComponentError("Error creating window of " + (Name.empty() ? std::string("a control") : Name));
  if (!own) {  // a system class: subclassed
    // The system class's procedure handled creation, so no WM_NCCREATE stored the object. It is
    // stored before the procedure is swapped, so that the first message through FrameworkWndProc
    // finds it.
    FHandle = window;
    StoreControl(window, this);
    FDefWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameworkWndProc)));
  }
  if (!FCaption.empty()) SetWindowTextW(window, FCaption.c_str());
  SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), FALSE);
  HandleCreated();
  // Dialog keys walk siblings in the order of their creation, so the children are made in tab
  // order: 2, -1, 0 become 0, 2, -1, with unset orders last and ties in the order they were added.
  // Sorting a copy leaves FControls as it was.
  std::vector<TWinControl*> children = FControls;
  std::stable_sort(children.begin(), children.end(), [](const TWinControl* a, const TWinControl* b) {
    return (a->FTabOrder < 0 ? INT_MAX : a->FTabOrder) < (b->FTabOrder < 0 ? INT_MAX : b->FTabOrder);
  });
  for (TWinControl* control : children) control->Handle();
}

// DestroyWindow takes the child windows along, and the WM_NCDESTROY of each framework child clears
// that child's FHandle too.
void TWinControl::DestroyHandle() {
  if (FHandle) DestroyWindow(FHandle);  // WM_NCDESTROY forgets the handle
  FHandle = nullptr;
}

LRESULT TWinControl::DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam) {
  // The saved procedure has to go through CallWindowProcA, because SetWindowLongPtrA may return a
  // special handle instead of a plain function address.
  if (FDefWndProc) return CallWindowProcA(FDefWndProc, FHandle, message, wParam, lParam);
  return DefWindowProcA(FHandle, message, wParam, lParam);
}

LRESULT TWinControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND sender = nullptr;
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      // The window of the control that sent the message; null for a WM_COMMAND from a menu or an
      // accelerator.
      sender = reinterpret_cast<HWND>(lParam);
      break;
    // Copies the position the system really gave into the fields, without calling SetBounds, which
    // would move the window again. With a NOMOVE or NOSIZE flag the matching numbers mean nothing
    // and are skipped. The message must still reach the default handler, which derives WM_MOVE and
    // WM_SIZE from it.
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!(pos->flags & SWP_NOMOVE)) {
        FLeft = pos->x;
        FTop = pos->y;
      }
      if (!(pos->flags & SWP_NOSIZE)) {
        FWidth = pos->cx;
        FHeight = pos->cy;
      }
      break;
    }
    case WM_PAINT:
      // A system class paints itself. For the framework's own classes, the block ends the painting
      // even if Paint throws.
      if (OwnClass()) {
        TPaintDC dc(FHandle);
        Paint(dc.Get(), dc.Area());
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      if (OwnClass()) return 1;  // Paint covers the area
      break;
    default:
      break;
  }
  // A control answers for itself here: true from Notify ends the message with its result, false
  // lets the default handler have it.
  if (sender && sender != FHandle) {
    if (TWinControl* control = FromHandle(sender)) {
      LRESULT result = 0;
      if (control->Notify(message, wParam, lParam, result)) return result;
    }
  }
  return DefaultHandler(message, wParam, lParam);
}

bool TWinControl::Notify(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void TWinControl::Paint(HDC dc, const RECT& area) { FillRect(dc, &area, Brush()); }

void TWinControl::SetBounds(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  ApplyBounds();
}

void TWinControl::ApplyBounds() {
  // Stacking order and activation stay as they are. Without a window the fields simply wait for
  // CreateParams.
  if (FHandle) SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetCaption(std::wstring caption) {
  FCaption = std::move(caption);
  if (FHandle) SetWindowTextW(FHandle, FCaption.c_str());
}

// Climbs until a control with a colour of its own, or one without a parent, supplies FColor.
TColor TWinControl::Color() const { return FParentColor && FParent ? FParent->Color() : FColor; }

void TWinControl::SetColor(TColor color) {
  FColor = color;
  FParentColor = false;
  Invalidate();
}

// The reference may be to an ancestor's font, so a change made through it shows in every control
// that inherits it.
TFont& TWinControl::Font() { return FParentFont && FParent ? FParent->Font() : FFont; }

// The cache is keyed by the resolved RGB value, so a new parent colour or system colour is picked
// up at the next call. The control owns the brush, and callers must not delete it.
HBRUSH TWinControl::Brush() {
  const COLORREF rgb = ColorToRGB(Color());
  if (!FBrush || FBrushColor != rgb) {
    FBrush.Reset(CreateSolidBrush(rgb));
    FBrushColor = rgb;
  }
  return static_cast<HBRUSH>(FBrush.Get());
}

void TWinControl::SetVisible(bool visible) {
  FVisible = visible;
  if (FHandle) ShowWindow(FHandle, visible ? SW_SHOW : SW_HIDE);
}

void TWinControl::SetEnabled(bool enabled) {
  FEnabled = enabled;
  if (FHandle) EnableWindow(FHandle, enabled);
}

void TWinControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

// Values go into the fields, mostly to be used when the window is made; for an existing window the
// bounds are applied at the end. Properties take effect in the order they come, so a ParentColor
// after Color has the last word.
bool TWinControl::SetProperty(const TFormProperty& property, TFormReader& reader) {
  const std::string& name = property.Name;
  if (name == "Left") FLeft = TFormReader::Integer(property);
  else if (name == "Top") FTop = TFormReader::Integer(property);
  else if (name == "Width") FWidth = TFormReader::Integer(property);
  else if (name == "Height") FHeight = TFormReader::Integer(property);
  else if (name == "Caption") FCaption = WideFromAnsi(TFormReader::String(property));
  else if (name == "Color") {
    FColor = TFormReader::Color(property);
    FParentColor = false;
  } else if (name == "ParentColor") FParentColor = TFormReader::Boolean(property);
  else if (name == "ParentFont") FParentFont = TFormReader::Boolean(property);
  else if (name == "Visible") FVisible = TFormReader::Boolean(property);
  else if (name == "Enabled") FEnabled = TFormReader::Boolean(property);
  else if (name == "TabStop") FTabStop = TFormReader::Boolean(property);
  else if (name == "TabOrder") FTabOrder = TFormReader::Integer(property);
  else if (name.rfind("Font.", 0) == 0) {
    // A font of its own starts as a copy of the parent's.
    if (FParentFont && FParent) {
      const TFont& inherited = FParent->Font();
      FFont.Name = inherited.Name;
      FFont.Height = inherited.Height;
      FFont.Style = inherited.Style;
      FFont.Color = inherited.Color;
      FFont.Charset = inherited.Charset;
    }
    // Cleared after the copy, so it happens once: a Font.Height that follows Font.Name keeps the
    // name already set instead of fetching the parent's again.
    FParentFont = false;
    return TFormReader::FontProperty(FFont, property);
  } else return TComponent::SetProperty(property, reader);
  if (FHandle) ApplyBounds();
  return true;
}
