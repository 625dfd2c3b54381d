#pragma once
// The form framework: application object, components, windowed controls, forms
// built from stored descriptions, the message-based timer and the error report.
//
// ---------------------------------------------------------------------------
// API in brief
//
//   Application            the one TApplication. Handle() is the hidden top-level
//                          window (class "TessellonApp") that owns every form.
//   Application.CreateForm(MainForm)
//                          makes a form from the RCDATA resource named like its
//                          class in upper case ("TMAINFORM"); the overload with a
//                          text builds from that text (tests). Inside it: the
//                          description is read, components are made and their
//                          properties applied, fields and handlers bound by name,
//                          the window and its children created, then OnCreate
//                          runs. An error in the description throws out of
//                          CreateForm; an error leaving OnCreate is reported and
//                          the form stays. The first form made is MainForm().
//   Application.Run()      shows the main form unless ShowMainForm is false, then
//                          the message loop until WM_QUIT. Terminate() only posts
//                          WM_QUIT. ProcessMessages() handles what is pending.
//   Application.DestroyForms()
//                          the end of the program: each form's OnDestroy, then
//                          its window, newest first.
//   Error report           every exception leaving a handler stops at the window
//                          procedure (noexcept); HandleException() releases the
//                          capture and shows MessageBoxA(text, Title, MB_ICONERROR
//                          | MB_OK), the text with a full stop added by
//                          ErrorReportText. Call it inside a catch block to report
//                          the same way yourself. An error while a report is up
//                          (a timer ticking behind the box) is not reported again.
//
//   A form:
//     class TMyForm : public TForm {
//      public:
//       TMyForm() : TForm("TMyForm") {}            // window class, resource name
//       TButtonLike* btnOK = nullptr;              // bound by component name
//       void btnOkClick(TObject* Sender);
//      protected:
//       const TPublishedTable& Published() const override {
//         static const TPublishedTable table = {
//             TPublished::Field("btnOK", &TMyForm::btnOK),
//             TPublished::Method("btnOkClick", &TMyForm::btnOkClick)};
//         return table;
//       }
//     };
//   Handler types: TNotifyEvent void(TObject*), TKeyEvent void(TObject*, WORD&,
//   TShiftState), TMouseMoveEvent void(TObject*, TShiftState, int X, int Y),
//   TCloseQueryEvent void(TObject*, bool& CanClose). A property "OnClick =
//   btnOkClick" binds through TFormReader::Event<TNotifyEvent>; a missing handler
//   or one of another type is an EComponentError naming the line.
//
//   A component class (e.g. in Controls.cpp), registered without touching this file:
//     class TPanel : public TWinControl {
//      public:
//       explicit TPanel(TComponent* owner) : TWinControl(owner) {}
//      protected:
//       void CreateParams(TCreateParams& params) override;   // class, styles
//       bool SetProperty(const tessellon::TFormProperty& p, TFormReader& r) override;
//                              // own properties first, else TWinControl::SetProperty
//       bool Notify(UINT msg, WPARAM, LPARAM, LRESULT& result) override;
//                              // WM_COMMAND / WM_CTLCOLOR*
//                              // that the parent received from this control
//     };
//     static const TRegisterComponentClass<TPanel> registerPanel("TPanel");
//   A control with TCreateParams::ClassName null gets the framework's own window
//   class "TessellonControl" (painted with Color by Paint, children reflected);
//   a system class ("BUTTON", "COMBOBOX", "STATIC") is subclassed, so WndProc and
//   DefaultHandler work for both. Controls inside a control are its children.
//   Properties every windowed control knows: Left Top Width Height Caption Color
//   ParentColor Font.Name Font.Height Font.Style Font.Color Font.Charset
//   ParentFont Visible Enabled TabStop TabOrder. A form with a control whose
//   TabStop is true gets dialog keys (IsDialogMessage: Tab, Enter = WM_COMMAND
//   IDOK, Esc = IDCANCEL) in the message loop.
//   TForm knows besides: FormStyle (fsNormal fsStayOnTop) ClientWidth
//   ClientHeight OnCreate OnDestroy OnActivate OnKeyDown OnMouseMove OnCloseQuery
//   OnResize, BorderStyle bsNone (forms have no frame, so the client area is the
//   whole window), Position poDesigned or poMainFormCenter (the one form of a run
//   is the main form: it stays where it was designed), and PixelsPerInch
//   TextHeight Scaled OldCreateOrder (read, no effect). Close(): OnCloseQuery;
//   when it allows, the main form posts the quit request (it is destroyed at the
//   end of the program) and asks no more, another form hides. A Close while
//   OnCloseQuery runs does nothing.
//   TTimer: Enabled Interval OnTimer; SetTimer on its form's window.
// ---------------------------------------------------------------------------
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "FormDescription.h"
#include "Handles.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

// Errors of the framework: a description that names what does not exist, a
// property value of the wrong kind, a failed window creation.
class EComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Events

using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TAnyEvent = std::variant<TNotifyEvent, TKeyEvent, TMouseMoveEvent, TCloseQueryEvent>;

// ---------------------------------------------------------------------------
// Colours and fonts

// An RGB value (0x00BBGGRR), or a system colour: 0x80000000 | COLOR_xxx.
using TColor = std::int32_t;
inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                        clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                        clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                        clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index)); }
inline constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE), clBtnText = SystemColor(COLOR_BTNTEXT),
                        clWindow = SystemColor(COLOR_WINDOW), clWindowText = SystemColor(COLOR_WINDOWTEXT),
                        clHighlight = SystemColor(COLOR_HIGHLIGHT), clHotLight = SystemColor(COLOR_HOTLIGHT),
                        clGrayText = SystemColor(COLOR_GRAYTEXT), clBtnShadow = SystemColor(COLOR_BTNSHADOW),
                        clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
COLORREF ColorToRGB(TColor color);
bool IdentToColor(std::string_view name, TColor& color);  // "clBtnFace" and the like

using TFontStyles = unsigned;
inline constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

class TFont {
 public:
  std::string Name = "Tahoma";
  int Height = -11;  // pixels; negative: character height, as LOGFONT
  TFontStyles Style = 0;
  TColor Color = clWindowText;
  int Charset = DEFAULT_CHARSET;

  // Made on first use and again after a change of the fields.
  HFONT Handle();

 private:
  TGdiObject FHandle;
  std::string FMadeName;
  int FMadeHeight = 0;
  TFontStyles FMadeStyle = 0;
  int FMadeCharset = 0;
};

// ---------------------------------------------------------------------------
// Components and the description reader

class TForm;

// What a component sees of the description while it applies a property.
class TFormReader {
 public:
  explicit TFormReader(TForm& form) : FForm(form) {}

  [[noreturn]] static void Fail(const tessellon::TFormProperty& property, const std::string& message);
  static std::int32_t Integer(const tessellon::TFormProperty& property);
  static bool Boolean(const tessellon::TFormProperty& property);          // True / False
  static std::string String(const tessellon::TFormProperty& property);
  static std::string Identifier(const tessellon::TFormProperty& property);
  static const std::vector<std::string>& Set(const tessellon::TFormProperty& property);
  static const std::vector<std::string>& Strings(const tessellon::TFormProperty& property);
  static TColor Color(const tessellon::TFormProperty& property);          // integer or clXxx
  // The Font.* sub-properties; false when the name is none of them.
  static bool FontProperty(TFont& font, const tessellon::TFormProperty& property);

  // The form's published handler named by the value, as event type E.
  template <class E>
  E Event(const tessellon::TFormProperty& property) const {
    TAnyEvent any = Handler(property);
    if (E* event = std::get_if<E>(&any)) return std::move(*event);
    Fail(property, "handler '" + Identifier(property) + "' has the wrong type for " + property.Name);
  }

 private:
  TAnyEvent Handler(const tessellon::TFormProperty& property) const;
  TForm& FForm;
};

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner) : FOwner(owner) {}
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;
  TComponent* Owner() const { return FOwner; }
  TComponent* FindComponent(std::string_view name) const;
  // Takes ownership; components are destroyed newest first.
  TComponent& InsertComponent(std::unique_ptr<TComponent> component);

  // Applies one stored property; false when the class has no such property.
  virtual bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader);
  // After all properties and children of this component have been read.
  virtual void Loaded() {}

 protected:
  void DestroyComponents();

 private:
  TComponent* FOwner;
  std::vector<std::unique_ptr<TComponent>> FComponents;
};

using TComponentFactory = std::unique_ptr<TComponent> (*)(TComponent* owner);
void RegisterComponentClass(std::string className, TComponentFactory factory);
TComponentFactory FindComponentClass(std::string_view className);  // null when unknown

template <class C>
struct TRegisterComponentClass {
  explicit TRegisterComponentClass(const char* className) {
    RegisterComponentClass(className,
                           [](TComponent* owner) -> std::unique_ptr<TComponent> { return std::make_unique<C>(owner); });
  }
};

// ---------------------------------------------------------------------------
// Timer: WM_TIMER on the window of the form that owns it.

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner) : TComponent(owner) {}
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  UINT Interval() const { return FInterval; }
  void SetInterval(UINT interval);
  void SetOnTimer(TNotifyEvent handler);
  bool Running() const { return FRunning; }  // a system timer is set

  bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader) override;
  void Loaded() override { Update(); }

 private:
  friend class TForm;
  void Update();  // sets or kills the system timer to match the fields
  void Tick();
  TForm* FormOf() const;

  bool FEnabled = true;
  UINT FInterval = 1000;
  TNotifyEvent FOnTimer;
  bool FRunning = false;
  HWND FWindow = nullptr;
};

// ---------------------------------------------------------------------------
// Windowed controls

struct TCreateParams {
  const char* ClassName = nullptr;  // null: the framework's own class "TessellonControl"
  bool OwnClass = false;            // ClassName is registered by the framework, not subclassed
  DWORD Style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND Parent = nullptr;
};

class TWinControl : public TComponent {
 public:
  explicit TWinControl(TComponent* owner) : TComponent(owner) {}
  ~TWinControl() override;

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* parent);
  const std::vector<TWinControl*>& Controls() const { return FControls; }

  HWND Handle();  // makes the window (after its parent's) on first use
  bool HandleAllocated() const { return FHandle != nullptr; }
  static TWinControl* FromHandle(HWND window);

  // A form's bounds are in screen coordinates and its outer size; a child's in
  // its parent's client area.
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int left) { SetBounds(left, FTop, FWidth, FHeight); }
  void SetTop(int top) { SetBounds(FLeft, top, FWidth, FHeight); }
  void SetWidth(int width) { SetBounds(FLeft, FTop, width, FHeight); }
  void SetHeight(int height) { SetBounds(FLeft, FTop, FWidth, height); }
  virtual void SetBounds(int left, int top, int width, int height);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string caption);
  TColor Color() const;  // the parent's when ParentColor
  void SetColor(TColor color);
  bool ParentColor() const { return FParentColor; }
  TFont& Font();         // the parent's when ParentFont
  bool ParentFont() const { return FParentFont; }
  HBRUSH Brush();        // solid brush of Color(), owned by the control
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool tabStop) { FTabStop = tabStop; }
  int TabOrder() const { return FTabOrder; }
  void Invalidate();

  bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader) override;

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  // After the window exists, before its children are made.
  virtual void HandleCreated() {}
  // Every message of the window. The default reflects child notifications,
  // paints the framework's own class, and then calls DefaultHandler.
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandler(UINT message, WPARAM wParam, LPARAM lParam);
  // A notification from this control that its parent received; true when handled.
  virtual bool Notify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // WM_PAINT of the framework's own class: fill with Color().
  virtual void Paint(HDC dc, const RECT& area);
  void DestroyHandle();
  bool OwnClass() const { return FDefWndProc == nullptr; }
  HWND RawHandle() const { return FHandle; }

  bool FVisible = true;
  bool FParentColor = true;
  bool FParentFont = true;

 private:
  friend LRESULT CALLBACK FrameworkWndProc(HWND, UINT, WPARAM, LPARAM) noexcept;
  void ApplyBounds();

  TWinControl* FParent = nullptr;
  std::vector<TWinControl*> FControls;
  HWND FHandle = nullptr;
  WNDPROC FDefWndProc = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  std::string FCaption;
  TColor FColor = clBtnFace;
  TFont FFont;
  TGdiObject FBrush;
  COLORREF FBrushColor = 0;
  bool FEnabled = true;
  bool FTabStop = false;
  int FTabOrder = -1;
};

// ---------------------------------------------------------------------------
// Forms

class TPublished {
 public:
  // A handler: void F::m(args) where std::function<void(args)> is one of TAnyEvent.
  template <class F, class... A>
  static TPublished Method(const char* name, void (F::*method)(A...)) {
    using E = std::function<void(A...)>;
    TPublished entry(name);
    entry.FMake = [method](TForm& form) -> TAnyEvent {
      F* self = static_cast<F*>(&form);
      return E([self, method](A... args) { (self->*method)(std::forward<A>(args)...); });
    };
    return entry;
  }
  // A component field: C* F::field, set to the component of that name.
  template <class F, class C>
  static TPublished Field(const char* name, C* F::*field) {
    TPublished entry(name);
    entry.FBind = [field](TForm& form, TComponent& component) {
      C* typed = dynamic_cast<C*>(&component);
      if (typed) static_cast<F&>(form).*field = typed;
      return typed != nullptr;
    };
    return entry;
  }

  const std::string& Name() const { return FName; }
  bool IsMethod() const { return static_cast<bool>(FMake); }
  TAnyEvent MakeHandler(TForm& form) const { return FMake(form); }
  bool BindField(TForm& form, TComponent& component) const { return FBind(form, component); }

 private:
  explicit TPublished(const char* name) : FName(name) {}
  std::string FName;
  std::function<TAnyEvent(TForm&)> FMake;
  std::function<bool(TForm&, TComponent&)> FBind;
};
using TPublishedTable = std::vector<TPublished>;

enum class TFormStyle { fsNormal, fsStayOnTop };

class TForm : public TWinControl {
 public:
  explicit TForm(std::string className);
  ~TForm() override;

  const std::string& ClassName() const { return FClassName; }

  TFormStyle FormStyle = TFormStyle::fsNormal;

  // Frameless: the client area is the whole window.
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientWidth(int width) { SetWidth(width); }
  void SetClientHeight(int height) { SetHeight(height); }

  TNotifyEvent OnCreate, OnDestroy, OnActivate, OnResize;
  TKeyEvent OnKeyDown;
  TMouseMoveEvent OnMouseMove;
  TCloseQueryEvent OnCloseQuery;

  void Show();
  void Hide();
  bool CloseQuery();  // OnCloseQuery's answer, true without a handler
  void Close();

  // Reads the description, makes and binds the components, makes the window.
  void Build(std::string_view description);
  bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader) override;

 protected:
  virtual const TPublishedTable& Published() const = 0;
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class TApplication;
  friend class TFormReader;
  friend class TTimer;
  void BuildChildren(const tessellon::TFormNode& node, TWinControl* parent, TFormReader& reader,
                     std::vector<std::string>& bound);
  bool WantsDialogKeys() const;
  void DoCreate();   // OnCreate, errors reported
  void DoDestroy();  // OnDestroy, errors reported
  std::vector<TTimer*> FTimers;
  std::string FClassName;
  bool FCreated = false;
  bool FCloseAccepted = false;
  bool FCloseAsking = false;  // OnCloseQuery is running
};

// ---------------------------------------------------------------------------
// Application and screen

// The error report's text: a full stop added when the message is not empty and
// its last character sorts after ".".
std::string ErrorReportText(std::string message);

class TApplication {
 public:
  TApplication();  // Title: the executable's name without its extension
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  HWND Handle();  // made on first use
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string title);
  bool ShowMainForm = true;
  TForm* MainForm() const { return FMainForm; }
  bool Terminated() const { return FTerminated; }

  template <class F>
  void CreateForm(F*& reference) {
    auto form = std::make_unique<F>();
    form->Build(DescriptionResource(form->ClassName()));
    reference = form.get();
    AddForm(std::move(form));
  }
  template <class F>
  void CreateForm(F*& reference, std::string_view description) {
    auto form = std::make_unique<F>();
    form->Build(description);
    reference = form.get();
    AddForm(std::move(form));
  }

  void Run();
  void Terminate();  // PostQuitMessage(0), nothing else
  void ProcessMessages();
  void HandleMessage();  // waits for one message and handles it
  void DestroyForms();

  // Inside a catch block: the framework's error report of the current exception.
  void HandleException() noexcept;
  // Replaces the message box (tests); receives the text and the caption.
  std::function<void(const std::string& text, const std::string& caption)> ErrorSink;

  // The RCDATA resource of the executable named like the class in upper case.
  static std::string DescriptionResource(const std::string& className);

 private:
  void AddForm(std::unique_ptr<TForm> form);
  bool DispatchDialogKey(MSG& msg);

  HWND FHandle = nullptr;
  std::string FTitle;
  std::vector<std::unique_ptr<TForm>> FForms;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FReporting = false;  // an error report is up
};

extern TApplication Application;

// The virtual screen: the rectangle that bounds all monitors.
struct TScreen {
  int DesktopLeft() const;
  int DesktopTop() const;
  int DesktopWidth() const;
  int DesktopHeight() const;
};
extern TScreen Screen;
