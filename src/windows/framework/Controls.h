#pragma once
// The dialog controls of the framework: a coloured panel, a label that sizes
// itself to its text, a drop-down list and a push button. Registered by class
// name ("TPanel", "TLabel", "TComboBox", "TBitBtn") for forms built from
// stored descriptions.
#include <windows.h>

#include <string>
#include <vector>

#include "Forms.h"

enum class TAlignment { taLeftJustify, taCenter };
enum class TCursor { crDefault, crHandPoint };

// A plain surface in its colour, with no bevel, that holds other controls (and
// passes the keyboard's tab navigation into them).
// Properties: BevelOuter BevelInner (bvNone only), besides those of every
// windowed control.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);

  bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader) override;

 protected:
  void CreateParams(TCreateParams& params) override;
};

// Text in the label's font and font colour, on its parent's colour (or its
// own). The label takes the size of its text when its window is made and
// whenever the text changes; positions are left to whoever lays it out. A
// click is a press and a release on the label; a double-click is one click.
// Properties: Alignment (taLeftJustify taCenter) Cursor (crDefault
// crHandPoint) OnClick.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* owner) : TWinControl(owner) {}

  TAlignment Alignment = TAlignment::taLeftJustify;
  TCursor Cursor = TCursor::crDefault;
  TNotifyEvent OnClick;

  // The caption, re-measured at once.
  void SetCaption(std::wstring caption);

  bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader) override;

 protected:
  void HandleCreated() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC dc, const RECT& area) override;

 private:
  UINT DrawFlags() const;
  // Takes the caption's width and height in the label's font (a line's height
  // when it is empty), keeping Top and Left.
  void AdjustBounds();
  bool FPressed = false;  // the left button went down on the label
};

// A system drop-down list without an edit field, its items fixed by the
// description. Height is the height of the closed list, as the user sees it;
// the open list shows up to eight items.
// Properties: Style (csDropDownList only) ItemHeight Items.Strings ItemIndex.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* owner);

  class TItems {
   public:
    int Count() const { return static_cast<int>(FStrings.size()); }

   private:
    friend class TComboBox;
    std::vector<std::string> FStrings;
  };
  TItems Items;

  // The selected item's index, -1 when none.
  int ItemIndex();
  // Selects that item; an index outside the items selects none.
  void SetItemIndex(int index);

  bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void FitHeights();
  int FItemIndex = -1;    // until the window exists
  int FWantedHeight = 0;  // the closed height asked for when the window was made
};

// A push button with a caption; a click (mouse, Space, or Enter while it has
// the focus) calls OnClick. Default and Cancel are read and must be False: a
// form's Enter and Esc keys press no button.
// Properties: OnClick Default Cancel.
class TBitBtn : public TWinControl {
 public:
  explicit TBitBtn(TComponent* owner);

  TNotifyEvent OnClick;
  void Click();

  bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool Notify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};
