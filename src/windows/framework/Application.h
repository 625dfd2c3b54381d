#pragma once
// The application object, its message loop and its error report; the screen.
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
//                          capture and shows MessageBoxW(text, Title, MB_ICONERROR
//                          | MB_OK), the text with a full stop added by
//                          ErrorReportText. Call it inside a catch block to report
//                          the same way yourself. An error while a report is up
//                          (a timer ticking behind the box) is not reported again.
// ---------------------------------------------------------------------------
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TForm;

// ---------------------------------------------------------------------------
// Application and screen

// The error report's text: a full stop added when the message is not empty and
// its last character sorts after ".".
std::string ErrorReportText(std::string message);

// Text of the ANSI code page (the framework's and the system's messages, form
// descriptions) in UTF-16, as the *A calls would have read it.
std::wstring WideFromAnsi(std::string_view text);

class TApplication {
 public:
  TApplication();  // Title: the executable's name without its extension
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  HWND Handle();  // made on first use
  const std::wstring& Title() const { return FTitle; }
  void SetTitle(std::wstring title);
  void SetTitle(std::string_view title) { SetTitle(WideFromAnsi(title)); }  // ANSI code page
  bool ShowMainForm = true;
  TForm* MainForm() const { return FMainForm; }
  bool Terminated() const { return FTerminated; }
  bool DestroyingForms() const { return FDestroyingForms; }  // inside DestroyForms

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
  // Replaces the message box (tests); receives the text and the caption (in
  // the ANSI code page).
  std::function<void(const std::string& text, const std::string& caption)> ErrorSink;

  // The RCDATA resource of the executable named like the class in upper case.
  static std::string DescriptionResource(const std::string& className);

 private:
  void AddForm(std::unique_ptr<TForm> form);
  bool DispatchDialogKey(MSG& msg);
  void Dispatch(MSG& msg);  // a dialog key to its form, anything else translated and dispatched

  HWND FHandle = nullptr;
  std::wstring FTitle;
  std::vector<std::unique_ptr<TForm>> FForms;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FDestroyingForms = false;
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
