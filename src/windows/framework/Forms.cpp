#include "Forms.h"

#include <windowsx.h>

#include <algorithm>
#include <map>
#include <set>

LRESULT CALLBACK FrameworkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

TApplication Application;
TScreen Screen;

namespace {

constexpr char ObjectProperty[] = "TessellonObject";
constexpr char ApplicationClass[] = "TessellonApp";
constexpr char ControlClass[] = "TessellonControl";

using tessellon::TFormNode;
using tessellon::TFormProperty;
using tessellon::TFormValue;

std::string At(const TFormProperty& property) { return "line " + std::to_string(property.Line) + ": "; }

const char* KindName(TFormValue::TKind kind) {
  switch (kind) {
    case TFormValue::TKind::Integer: return "a number";
    case TFormValue::TKind::Identifier: return "a name";
    case TFormValue::TKind::String: return "a quoted string";
    case TFormValue::TKind::Set: return "a set";
    case TFormValue::TKind::Strings: return "a list of strings";
  }
  return "a value";
}

const TFormValue& Expect(const TFormProperty& property, TFormValue::TKind kind) {
  if (property.Value.Kind != kind)
    TFormReader::Fail(property, property.Name + " needs " + KindName(kind) + ", not " + KindName(property.Value.Kind));
  return property.Value;
}

std::map<std::string, TComponentFactory, std::less<>>& ComponentClasses() {
  static std::map<std::string, TComponentFactory, std::less<>> classes;
  return classes;
}

// Window classes are registered once per name, with the framework's procedure.
void RegisterWindowClass(const std::string& name, UINT style) {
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

TShiftState KeyShiftState() {
  TShiftState shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

TShiftState MouseShiftState(WPARAM keys) {
  TShiftState shift = 0;
  if (keys & MK_SHIFT) shift |= ssShift;
  if (keys & MK_CONTROL) shift |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  if (keys & MK_LBUTTON) shift |= ssLeft;
  if (keys & MK_RBUTTON) shift |= ssRight;
  if (keys & MK_MBUTTON) shift |= ssMiddle;
  return shift;
}

}  // namespace

// ---------------------------------------------------------------------------
// Colours and fonts

COLORREF ColorToRGB(TColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  if (bits & 0x80000000u) return GetSysColor(static_cast<int>(bits & 0xFFu));
  return bits & 0x00FFFFFFu;
}

bool IdentToColor(std::string_view name, TColor& color) {
  static const std::pair<std::string_view, TColor> names[] = {
      {"clBlack", clBlack},         {"clMaroon", clMaroon},       {"clGreen", clGreen},
      {"clOlive", clOlive},         {"clNavy", clNavy},           {"clPurple", clPurple},
      {"clTeal", clTeal},           {"clGray", clGray},           {"clSilver", clSilver},
      {"clRed", clRed},             {"clLime", clLime},           {"clYellow", clYellow},
      {"clBlue", clBlue},           {"clFuchsia", clFuchsia},     {"clAqua", clAqua},
      {"clWhite", clWhite},         {"clBtnFace", clBtnFace},     {"clBtnText", clBtnText},
      {"clWindow", clWindow},       {"clWindowText", clWindowText}, {"clHighlight", clHighlight},
      {"clHotLight", clHotLight},   {"clGrayText", clGrayText},   {"clBtnShadow", clBtnShadow},
      {"clBtnHighlight", clBtnHighlight}};
  for (const auto& [n, c] : names)
    if (n == name) {
      color = c;
      return true;
    }
  return false;
}

HFONT TFont::Handle() {
  if (!FHandle || FMadeName != Name || FMadeHeight != Height || FMadeStyle != Style || FMadeCharset != Charset) {
    LOGFONTA font{};
    font.lfHeight = Height;
    font.lfWeight = (Style & fsBold) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (Style & fsItalic) ? 1 : 0;
    font.lfUnderline = (Style & fsUnderline) ? 1 : 0;
    font.lfStrikeOut = (Style & fsStrikeOut) ? 1 : 0;
    font.lfCharSet = static_cast<BYTE>(Charset);
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynA(font.lfFaceName, Name.c_str(), LF_FACESIZE);
    FHandle.Reset(CreateFontIndirectA(&font));
    FMadeName = Name;
    FMadeHeight = Height;
    FMadeStyle = Style;
    FMadeCharset = Charset;
  }
  return static_cast<HFONT>(FHandle.Get());
}

// ---------------------------------------------------------------------------
// The description reader

void TFormReader::Fail(const TFormProperty& property, const std::string& message) {
  throw EComponentError(At(property) + message);
}

std::int32_t TFormReader::Integer(const TFormProperty& property) {
  return Expect(property, TFormValue::TKind::Integer).Integer;
}

bool TFormReader::Boolean(const TFormProperty& property) {
  const std::string& name = Expect(property, TFormValue::TKind::Identifier).Text;
  if (name == "True") return true;
  if (name == "False") return false;
  Fail(property, property.Name + " needs True or False, not " + name);
}

std::string TFormReader::String(const TFormProperty& property) {
  return Expect(property, TFormValue::TKind::String).Text;
}

std::string TFormReader::Identifier(const TFormProperty& property) {
  return Expect(property, TFormValue::TKind::Identifier).Text;
}

const std::vector<std::string>& TFormReader::Set(const TFormProperty& property) {
  return Expect(property, TFormValue::TKind::Set).Items;
}

const std::vector<std::string>& TFormReader::Strings(const TFormProperty& property) {
  return Expect(property, TFormValue::TKind::Strings).Items;
}

TColor TFormReader::Color(const TFormProperty& property) {
  if (property.Value.Kind == TFormValue::TKind::Integer) return property.Value.Integer;
  TColor color = 0;
  if (!IdentToColor(Identifier(property), color)) Fail(property, "unknown colour " + property.Value.Text);
  return color;
}

bool TFormReader::FontProperty(TFont& font, const TFormProperty& property) {
  const std::string& name = property.Name;
  if (name == "Font.Name") {
    font.Name = String(property);
  } else if (name == "Font.Height") {
    font.Height = Integer(property);
  } else if (name == "Font.Color") {
    font.Color = Color(property);
  } else if (name == "Font.Charset") {
    if (property.Value.Kind == TFormValue::TKind::Integer) {
      font.Charset = Integer(property);
    } else {
      const std::string charset = Identifier(property);
      if (charset == "DEFAULT_CHARSET") font.Charset = DEFAULT_CHARSET;
      else if (charset == "ANSI_CHARSET") font.Charset = ANSI_CHARSET;
      else Fail(property, "unknown character set " + charset);
    }
  } else if (name == "Font.Style") {
    TFontStyles style = 0;
    for (const std::string& item : Set(property)) {
      if (item == "fsBold") style |= fsBold;
      else if (item == "fsItalic") style |= fsItalic;
      else if (item == "fsUnderline") style |= fsUnderline;
      else if (item == "fsStrikeOut") style |= fsStrikeOut;
      else Fail(property, "unknown font style " + item);
    }
    font.Style = style;
  } else {
    return false;
  }
  return true;
}

TAnyEvent TFormReader::Handler(const TFormProperty& property) const {
  const std::string name = Identifier(property);
  for (const TPublished& entry : FForm.Published())
    if (entry.IsMethod() && entry.Name() == name) return entry.MakeHandler(FForm);
  Fail(property, FForm.ClassName() + " has no handler '" + name + "' for " + property.Name);
}

// ---------------------------------------------------------------------------
// Components

TComponent::~TComponent() { DestroyComponents(); }

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) FComponents.pop_back();
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  for (const auto& component : FComponents)
    if (component->Name == name) return component.get();
  return nullptr;
}

TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  FComponents.push_back(std::move(component));
  return *FComponents.back();
}

bool TComponent::SetProperty(const TFormProperty& property, TFormReader&) { return property.Name == "Tag"; }

void RegisterComponentClass(std::string className, TComponentFactory factory) {
  ComponentClasses()[std::move(className)] = factory;
}

TComponentFactory FindComponentClass(std::string_view className) {
  const auto& classes = ComponentClasses();
  const auto found = classes.find(className);
  return found == classes.end() ? nullptr : found->second;
}

static const TRegisterComponentClass<TTimer> registerTimer("TTimer");

// ---------------------------------------------------------------------------
// Timer

TTimer::~TTimer() {
  if (FRunning) KillTimer(FWindow, reinterpret_cast<UINT_PTR>(this));
  if (TForm* form = FormOf()) std::erase(form->FTimers, this);
}

TForm* TTimer::FormOf() const { return dynamic_cast<TForm*>(Owner()); }

void TTimer::SetEnabled(bool enabled) {
  FEnabled = enabled;
  Update();
}

void TTimer::SetInterval(UINT interval) {
  FInterval = interval;
  Update();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  FOnTimer = std::move(handler);
  Update();
}

void TTimer::Update() {
  const auto id = reinterpret_cast<UINT_PTR>(this);
  if (FRunning) KillTimer(FWindow, id);
  FRunning = false;
  TForm* form = FormOf();
  if (!form || !form->HandleAllocated() || !FEnabled || FInterval == 0 || !FOnTimer) return;
  FWindow = form->Handle();
  if (!SetTimer(FWindow, id, FInterval, nullptr)) throw EComponentError("Not enough timers available");
  FRunning = true;
}

void TTimer::Tick() {
  if (FOnTimer) FOnTimer(this);
}

bool TTimer::SetProperty(const TFormProperty& property, TFormReader& reader) {
  if (property.Name == "Enabled") {
    FEnabled = TFormReader::Boolean(property);
  } else if (property.Name == "Interval") {
    const std::int32_t interval = TFormReader::Integer(property);
    if (interval < 0) TFormReader::Fail(property, "Interval may not be negative");
    FInterval = static_cast<UINT>(interval);
  } else if (property.Name == "OnTimer") {
    FOnTimer = reader.Event<TNotifyEvent>(property);
  } else {
    return TComponent::SetProperty(property, reader);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Windowed controls

LRESULT CALLBACK FrameworkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  auto* control = static_cast<TWinControl*>(GetPropA(window, ObjectProperty));
  if (!control && message == WM_NCCREATE) {
    control = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    if (control) {
      SetPropA(window, ObjectProperty, control);
      control->FHandle = window;
    }
  }
  if (!control) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    const WNDPROC previous = control->FDefWndProc;
    RemovePropA(window, ObjectProperty);
    control->FHandle = nullptr;
    control->FDefWndProc = nullptr;
    if (previous) {
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }
  try {
    return control->WndProc(message, wParam, lParam);
  } catch (...) {
    Application.HandleException();
    return 0;
  }
}

TWinControl::~TWinControl() {
  DestroyHandle();
  if (FParent) std::erase(FParent->FControls, this);
  for (TWinControl* child : FControls) child->FParent = nullptr;
}

TWinControl* TWinControl::FromHandle(HWND window) {
  return window ? static_cast<TWinControl*>(GetPropA(window, ObjectProperty)) : nullptr;
}

void TWinControl::SetParent(TWinControl* parent) {
  if (FParent == parent) return;
  if (FParent) std::erase(FParent->FControls, this);
  FParent = parent;
  if (parent) {
    parent->FControls.push_back(this);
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
  const bool own = !params.ClassName || params.OwnClass;
  if (!params.ClassName) RegisterWindowClass(ControlClass, CS_DBLCLKS);
  static UINT_PTR nextId = 100;  // child window ids
  const UINT_PTR id = nextId++;
  const bool child = (params.Style & WS_CHILD) != 0;
  HWND window = CreateWindowExA(params.ExStyle, params.ClassName ? params.ClassName : ControlClass,
                                FCaption.c_str(), params.Style, params.X, params.Y, params.Width, params.Height,
                                params.Parent, child ? reinterpret_cast<HMENU>(id) : nullptr,
                                GetModuleHandleA(nullptr), this);
  if (!window) throw EComponentError("Error creating window of " + (Name.empty() ? std::string("a control") : Name));
  if (!own) {  // a system class: subclassed
    FHandle = window;
    SetPropA(window, ObjectProperty, this);
    FDefWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameworkWndProc)));
  }
  SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), FALSE);
  HandleCreated();
  std::vector<TWinControl*> children = FControls;
  std::stable_sort(children.begin(), children.end(), [](const TWinControl* a, const TWinControl* b) {
    return (a->FTabOrder < 0 ? INT_MAX : a->FTabOrder) < (b->FTabOrder < 0 ? INT_MAX : b->FTabOrder);
  });
  for (TWinControl* control : children) control->Handle();
}

void TWinControl::DestroyHandle() {
  if (FHandle) DestroyWindow(FHandle);  // WM_NCDESTROY forgets the handle
  FHandle = nullptr;
}

LRESULT TWinControl::DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam) {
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
      sender = reinterpret_cast<HWND>(lParam);
      break;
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
  if (FHandle) SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetCaption(std::string caption) {
  FCaption = std::move(caption);
  if (FHandle) SetWindowTextA(FHandle, FCaption.c_str());
}

TColor TWinControl::Color() const { return FParentColor && FParent ? FParent->Color() : FColor; }

void TWinControl::SetColor(TColor color) {
  FColor = color;
  FParentColor = false;
  Invalidate();
}

TFont& TWinControl::Font() { return FParentFont && FParent ? FParent->Font() : FFont; }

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

bool TWinControl::SetProperty(const TFormProperty& property, TFormReader& reader) {
  const std::string& name = property.Name;
  if (name == "Left") FLeft = TFormReader::Integer(property);
  else if (name == "Top") FTop = TFormReader::Integer(property);
  else if (name == "Width") FWidth = TFormReader::Integer(property);
  else if (name == "Height") FHeight = TFormReader::Integer(property);
  else if (name == "Caption") FCaption = TFormReader::String(property);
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
    FParentFont = false;
    return TFormReader::FontProperty(FFont, property);
  } else return TComponent::SetProperty(property, reader);
  if (FHandle) ApplyBounds();
  return true;
}

// ---------------------------------------------------------------------------
// Forms

TForm::TForm(std::string className) : TWinControl(nullptr), FClassName(std::move(className)) {
  FVisible = false;
  FParentColor = false;
  FParentFont = false;
}

TForm::~TForm() {
  // The handlers are bound to the derived form, which is gone by now.
  OnCreate = OnDestroy = OnActivate = OnResize = nullptr;
  OnKeyDown = nullptr;
  OnMouseMove = nullptr;
  OnCloseQuery = nullptr;
  DestroyHandle();
  DestroyComponents();
}

void TForm::Build(std::string_view description) {
  const TFormNode root = tessellon::ParseFormDescription(description);
  if (root.ClassName != FClassName)
    throw EComponentError("line " + std::to_string(root.Line) + ": the description is of " + root.ClassName +
                          ", not of " + FClassName);
  Name = root.Name;
  TFormReader reader(*this);
  for (const TFormProperty& property : root.Properties)
    if (!SetProperty(property, reader)) TFormReader::Fail(property, FClassName + " has no property " + property.Name);
  std::vector<std::string> bound;
  BuildChildren(root, this, reader, bound);
  for (const TPublished& entry : Published())
    if (!entry.IsMethod() && std::find(bound.begin(), bound.end(), entry.Name()) == bound.end())
      throw EComponentError("the description of " + FClassName + " has no component " + entry.Name());
  Loaded();
  Handle();
  for (TTimer* timer : FTimers) timer->Update();
}

void TForm::BuildChildren(const TFormNode& node, TWinControl* parent, TFormReader& reader,
                          std::vector<std::string>& bound) {
  for (const TFormNode& child : node.Children) {
    const std::string at = "line " + std::to_string(child.Line) + ": ";
    if (!parent) throw EComponentError(at + node.Name + " cannot hold components");
    const TComponentFactory factory = FindComponentClass(child.ClassName);
    if (!factory) throw EComponentError(at + "class " + child.ClassName + " not found");
    if (FindComponent(child.Name)) throw EComponentError(at + "a component named " + child.Name + " already exists");
    TComponent& component = InsertComponent(factory(this));
    component.Name = child.Name;
    auto* control = dynamic_cast<TWinControl*>(&component);
    if (control) control->SetParent(parent);
    if (auto* timer = dynamic_cast<TTimer*>(&component)) FTimers.push_back(timer);
    for (const TPublished& entry : Published()) {
      if (entry.IsMethod() || entry.Name() != child.Name) continue;
      if (!entry.BindField(*this, component))
        throw EComponentError(at + "field " + child.Name + " of " + FClassName + " is not a " + child.ClassName);
      bound.push_back(child.Name);
    }
    for (const TFormProperty& property : child.Properties)
      if (!component.SetProperty(property, reader))
        TFormReader::Fail(property, child.ClassName + " has no property " + property.Name);
    BuildChildren(child, control, reader, bound);
    component.Loaded();
  }
}

bool TForm::SetProperty(const TFormProperty& property, TFormReader& reader) {
  const std::string& name = property.Name;
  if (name == "BorderStyle") {
    const std::string value = TFormReader::Identifier(property);
    if (value != "bsNone") TFormReader::Fail(property, "unknown border style " + value + " (forms have no frame)");
  } else if (name == "FormStyle") {
    const std::string value = TFormReader::Identifier(property);
    if (value == "fsNormal") FormStyle = TFormStyle::fsNormal;
    else if (value == "fsStayOnTop") FormStyle = TFormStyle::fsStayOnTop;
    else TFormReader::Fail(property, "unknown form style " + value);
  } else if (name == "Position") {
    const std::string value = TFormReader::Identifier(property);
    if (value != "poDesigned" && value != "poMainFormCenter") TFormReader::Fail(property, "unknown position " + value);
  } else if (name == "ClientWidth") {
    SetClientWidth(TFormReader::Integer(property));
  } else if (name == "ClientHeight") {
    SetClientHeight(TFormReader::Integer(property));
  } else if (name == "OnCreate") {
    OnCreate = reader.Event<TNotifyEvent>(property);
  } else if (name == "OnDestroy") {
    OnDestroy = reader.Event<TNotifyEvent>(property);
  } else if (name == "OnActivate") {
    OnActivate = reader.Event<TNotifyEvent>(property);
  } else if (name == "OnResize") {
    OnResize = reader.Event<TNotifyEvent>(property);
  } else if (name == "OnKeyDown") {
    OnKeyDown = reader.Event<TKeyEvent>(property);
  } else if (name == "OnMouseMove") {
    OnMouseMove = reader.Event<TMouseMoveEvent>(property);
  } else if (name == "OnCloseQuery") {
    OnCloseQuery = reader.Event<TCloseQueryEvent>(property);
  } else if (name == "PixelsPerInch" || name == "TextHeight") {
    TFormReader::Integer(property);
  } else if (name == "Scaled" || name == "OldCreateOrder") {
    TFormReader::Boolean(property);
  } else {
    return TWinControl::SetProperty(property, reader);
  }
  return true;
}

void TForm::CreateParams(TCreateParams& params) {
  RegisterWindowClass(FClassName, CS_DBLCLKS);
  params.ClassName = FClassName.c_str();
  params.OwnClass = true;
  params.Style = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (!Enabled()) params.Style |= WS_DISABLED;
  params.ExStyle = FormStyle == TFormStyle::fsStayOnTop ? WS_EX_TOPMOST : 0;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  params.Parent = Application.Handle();
}

void TForm::Show() {
  HWND window = Handle();
  FVisible = true;
  ShowWindow(window, SW_SHOWNORMAL);
  if (FormStyle == TFormStyle::fsStayOnTop)
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::Hide() { SetVisible(false); }

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Close() {
  // A main form allowed to close is on its way out: input still queued behind
  // the quit request asks nothing again. Nor does input that the question's own
  // message loop (a password dialog) delivers to this form while it is asked.
  if (FCloseAccepted || FCloseAsking) return;
  FCloseAsking = true;
  bool canClose = false;
  try {
    canClose = CloseQuery();
  } catch (...) {
    FCloseAsking = false;
    throw;
  }
  FCloseAsking = false;
  if (!canClose) return;
  if (Application.MainForm() == this) {
    FCloseAccepted = true;
    Application.Terminate();
  } else {
    Hide();
  }
}

bool TForm::WantsDialogKeys() const {
  std::vector<const TWinControl*> pending(Controls().begin(), Controls().end());
  while (!pending.empty()) {
    const TWinControl* control = pending.back();
    pending.pop_back();
    if (control->TabStop()) return true;
    pending.insert(pending.end(), control->Controls().begin(), control->Controls().end());
  }
  return false;
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && OnActivate) OnActivate(this);
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (OnKeyDown) {
        WORD key = static_cast<WORD>(wParam);
        OnKeyDown(this, key, KeyShiftState());
        if (key == 0) return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(this, MouseShiftState(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      break;
    case WM_TIMER:
      for (TTimer* timer : FTimers)
        if (reinterpret_cast<UINT_PTR>(timer) == wParam) {
          timer->Tick();
          return 0;
        }
      break;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_SIZE:
      if (OnResize) OnResize(this);
      break;
    default:
      break;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

void TForm::DoCreate() {
  FCreated = true;
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    Application.HandleException();
  }
}

void TForm::DoDestroy() {
  if (!FCreated || !OnDestroy) return;
  FCreated = false;
  try {
    OnDestroy(this);
  } catch (...) {
    Application.HandleException();
  }
}

// ---------------------------------------------------------------------------
// Application

std::string ErrorReportText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
    message += '.';
  return message;
}

TApplication::TApplication() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name(path, length < MAX_PATH ? length : 0);
  name = name.substr(name.find_last_of("\\/") + 1);
  FTitle = name.substr(0, name.rfind('.'));
}

TApplication::~TApplication() {
  DestroyForms();
  if (FHandle) DestroyWindow(FHandle);
}

HWND TApplication::Handle() {
  if (!FHandle) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
    wc.lpszClassName = ApplicationClass;
    RegisterClassExA(&wc);
    // Never shown, so no frame: a framed window would get WS_EX_WINDOWEDGE
    // added by the system to whatever extended style the program sets.
    FHandle = CreateWindowExA(0, ApplicationClass, FTitle.c_str(), WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  return FHandle;
}

void TApplication::SetTitle(std::string title) {
  FTitle = std::move(title);
  if (FHandle) SetWindowTextA(FHandle, FTitle.c_str());
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
  TForm* created = form.get();
  FForms.push_back(std::move(form));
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
  HWND top = GetAncestor(msg.hwnd, GA_ROOT);
  auto* form = dynamic_cast<TForm*>(TWinControl::FromHandle(top));
  return form && form->WantsDialogKeys() && IsDialogMessageA(top, &msg);
}

void TApplication::HandleMessage() {
  MSG msg{};
  const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    FTerminated = true;
    return;
  }
  if (DispatchDialogKey(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

void TApplication::ProcessMessages() {
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      FTerminated = true;
      return;
    }
    if (DispatchDialogKey(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void TApplication::DestroyForms() {
  while (!FForms.empty()) {
    std::unique_ptr<TForm> form = std::move(FForms.back());
    FForms.pop_back();
    form->DoDestroy();
    form->DestroyHandle();  // while the derived form still answers its messages
    if (FMainForm == form.get()) FMainForm = nullptr;
    form.reset();
  }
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
      throw;
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
      message = "Unknown error";
    }
    const std::string text = ErrorReportText(std::move(message));
    if (ErrorSink) {
      ErrorSink(text, FTitle);
    } else {
      HWND owner = GetActiveWindow();
      MessageBoxA(owner ? owner : Handle(), text.c_str(), FTitle.c_str(), MB_ICONERROR | MB_OK);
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
