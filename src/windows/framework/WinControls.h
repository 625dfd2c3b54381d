#pragma once
// Windowed controls: one real window each, made after its parent's, whose
// messages reach the control's WndProc.
//
// ---------------------------------------------------------------------------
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
// ---------------------------------------------------------------------------
#include <windows.h>

#include <string>
#include <vector>

#include "Components.h"
#include "Graphics.h"
#include "Handles.h"

LRESULT CALLBACK FrameworkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// Window classes are registered once per name, with the framework's procedure.
void RegisterWindowClass(const std::string& name, UINT style);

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

  // In UTF-16, as the *W calls take it; a form description's caption is read
  // in the ANSI code page.
  const std::wstring& Caption() const { return FCaption; }
  void SetCaption(std::wstring caption);
  TColor Color() const;  // the parent's when ParentColor
  void SetColor(TColor color);
  bool ParentColor() const { return FParentColor; }
  TFont& Font();  // the parent's when ParentFont
  bool ParentFont() const { return FParentFont; }
  HBRUSH Brush();  // solid brush of Color(), owned by the control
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
  std::wstring FCaption;
  TColor FColor = clBtnFace;
  TFont FFont;
  TGdiObject FBrush;
  COLORREF FBrushColor = 0;
  bool FEnabled = true;
  bool FTabStop = false;
  int FTabOrder = -1;
};
