/*
 * Builds a form from its stored description and then runs it: window creation, showing, closing,
 * events and timers. Build parses the text, applies the form's own properties, creates the
 * components recursively while binding published fields to them, and only then makes the window
 * and starts the timers. From there WndProc turns window messages into the form's events, timer
 * ticks and close requests before most of them go on to TWinControl. Closing ends the program for
 * the main form and merely hides any other.
 */
#include "Forms.h"

#include <windowsx.h>

#include <algorithm>
#include <set>

namespace {

using tessellon::TFormNode;
using tessellon::TFormProperty;
using tessellon::TFormValue;

// GetKeyState is negative while a key is down, and it answers for the moment of the message being
// handled, not for the keyboard as it is now.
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
  // The mouse message's key flags have no bit for Alt, so it is asked for separately. Dragging
  // with Ctrl and the left button gives ssCtrl | ssLeft.
  if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
  if (keys & MK_LBUTTON) shift |= ssLeft;
  if (keys & MK_RBUTTON) shift |= ssRight;
  if (keys & MK_MBUTTON) shift |= ssMiddle;
  return shift;
}

}  // namespace
// ---------------------------------------------------------------------------
// Forms

TForm::TForm(std::string className) : TWinControl(nullptr), FClassName(std::move(className)) {
  // A form starts hidden until Show, and having no parent control it takes neither colour nor font
  // from one.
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
  // The window goes while the components still exist, and after the handlers are emptied, so
  // messages sent during its destruction find no event to call.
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
  // A name that neither TForm nor its base class accepts comes back as false and stops the build
  // with the property's line.
  for (const TFormProperty& property : root.Properties)
    if (!SetProperty(property, reader)) TFormReader::Fail(property, FClassName + " has no property " + property.Name);
  std::vector<std::string> bound;
  BuildChildren(root, this, reader, bound);
  // Each published field must have been bound by some component of the description, so that the
  // form's code never meets an unset one; published methods are not required to be used.
  for (const TPublished& entry : Published())
    if (!entry.IsMethod() && std::find(bound.begin(), bound.end(), entry.Name()) == bound.end())
      throw EComponentError("the description of " + FClassName + " has no component " + entry.Name());
  Loaded();
  Handle();
  // Timers wait until the window exists, because their ticks arrive as WM_TIMER messages in the
  // form's WndProc.
  for (TTimer* timer : FTimers) timer->Update();
}

// Builds the children of one node, then theirs, depth first. The parent is null when the node
// above is not a windowed control, which is an error only if it has children. Names found in the
// description are added to bound for the check in Build.
void TForm::BuildChildren(const TFormNode& node, TWinControl* parent, TFormReader& reader,
                          std::vector<std::string>& bound) {
  for (const TFormNode& child : node.Children) {
    const std::string at = "line " + std::to_string(child.Line) + ": ";
    if (!parent) throw EComponentError(at + node.Name + " cannot hold components");
    const TComponentFactory factory = FindComponentClass(child.ClassName);
    if (!factory) throw EComponentError(at + "class " + child.ClassName + " not found");
    if (FindComponent(child.Name)) throw EComponentError(at + "a component named " + child.Name + " already exists");
    // The form holds the component before its properties are read, and its name, parent and
    // published field are set by then too.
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
    // Nested components are finished first, so Loaded runs from the innermost outwards and the
    // form's own comes last, in Build.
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
    // Both values are accepted but nothing is stored: the form keeps no position mode.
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
    // Checked for its type and then dropped, like the two flags below; the form is not scaled by
    // them.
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
  // For a popup window the parent given here acts as its owner. An explicit PopupParent wins even
  // when ShowOnTaskbar is set; without either, the application's window owns the form, which keeps
  // it off the taskbar.
  if (PopupParent) {
    params.Parent = PopupParent;
  } else if (ShowOnTaskbar) {
    params.Parent = nullptr;
    params.ExStyle |= WS_EX_APPWINDOW;
  } else {
    params.Parent = Application.Handle();
  }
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
    // Without this reset, a handler that throws would leave the form ignoring every later close
    // request.
    FCloseAsking = false;
    throw;
  }
  FCloseAsking = false;
  if (!canClose) return;
  if (Application.MainForm() == this) {
    // Set only for the main form; a hidden form can be shown again and must be asked anew at its
    // next close.
    FCloseAccepted = true;
    Application.Terminate();
  } else {
    Hide();
  }
}

bool TForm::WantsDialogKeys() const {
  // Walks the whole control tree with an explicit stack, so a tab stop nested inside a panel
  // counts as well.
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
        // A handler that sets the key to 0 has used it up, and the message goes no further.
        if (key == 0) return 0;
      }
      break;
    case WM_MOUSEMOVE:
      // The coordinates are signed: they turn negative left of or above the client area while the
      // mouse is captured.
      if (OnMouseMove) OnMouseMove(this, MouseShiftState(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      break;
    case WM_TIMER:
      // The timer's address serves as its id. The loop is left right after the tick, and an id
      // that matches no timer goes on to the base class.
      for (TTimer* timer : FTimers)
        if (reinterpret_cast<UINT_PTR>(timer) == wParam) {
          timer->Tick();
          return 0;
        }
      break;
    case WM_CLOSE:
      Close();
      // The base class does not see the message, as the default handling of WM_CLOSE would destroy
      // the window even when closing was refused.
      return 0;
    case WM_DESTROY:
      // Not by the framework: the window that owns the main form went, and
      // took it along. With nothing left to show, the program ends.
      if (Application.MainForm() == this && !Application.DestroyingForms()) Application.Terminate();
      break;
    case WM_SIZE:
      if (OnResize) OnResize(this);
      break;
    default:
      break;
  }
  return TWinControl::WndProc(message, wParam, lParam);
}

void TForm::DoCreate() {
  // Set before the handler runs, so OnDestroy is still called for a form whose OnCreate is absent
  // or has thrown.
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
  // Cleared first, so that OnDestroy runs once at most, even if it leads back here.
  FCreated = false;
  try {
    OnDestroy(this);
  } catch (...) {
    Application.HandleException();
  }
}
