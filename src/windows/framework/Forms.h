#pragma once
// Forms built from stored descriptions; with them, the whole framework (the
// application, components, the reader, the timer, windowed controls).
//
// ---------------------------------------------------------------------------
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
//   TForm knows besides: FormStyle (fsNormal fsStayOnTop) ClientWidth
//   ClientHeight OnCreate OnDestroy OnActivate OnKeyDown OnMouseMove OnCloseQuery
//   OnResize, BorderStyle bsNone (forms have no frame, so the client area is the
//   whole window), Position poDesigned or poMainFormCenter (the one form of a run
//   is the main form: it stays where it was designed), and PixelsPerInch
//   TextHeight Scaled OldCreateOrder (read, no effect). Close(): OnCloseQuery;
//   when it allows, the main form posts the quit request (it is destroyed at the
//   end of the program) and asks no more, another form hides. A Close while
//   OnCloseQuery runs does nothing. A main form whose window is destroyed by
//   the system (with the window that owns it) posts the quit request.
// ---------------------------------------------------------------------------
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Application.h"
#include "Components.h"
#include "FormReader.h"
#include "Timer.h"
#include "WinControls.h"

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
  // The window that owns the form's window, when it is made; null is the
  // application window, or no owner at all with ShowOnTaskbar.
  HWND PopupParent = nullptr;
  // Without a PopupParent: a top-level window of its own with its own taskbar
  // button, rather than one owned by the application window (which has none).
  bool ShowOnTaskbar = false;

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
