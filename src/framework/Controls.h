#pragma once
// The dialog controls of the framework: a coloured panel, a label that sizes
// itself to its text, a drop-down list and a push button. Registered by class
// name ("TPanel", "TLabel", "TComboBox", "TBitBtn") for forms built from
// stored descriptions.
#include <windows.h>

#include <string>
#include <vector>

#include "Forms.h"

enum class TBevelCut { bvNone, bvLowered, bvRaised };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TCursor { crDefault, crArrow, crHandPoint, crIBeam, crCross };

// Cursor that a control shows while the mouse is over it; null for crDefault.
HCURSOR CursorHandle(TCursor cursor);

// A plain surface in its colour, optionally framed by bevels, that holds other
// controls (and passes the keyboard's tab navigation into them).
// Properties: BevelOuter BevelInner (bvNone bvLowered bvRaised), besides those
// of every windowed control.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);

  TBevelCut BevelOuter = TBevelCut::bvRaised;
  TBevelCut BevelInner = TBevelCut::bvNone;

  bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint(HDC dc, const RECT& area) override;
};

// One or more lines of text in the label's font and font colour, on its
// parent's colour when Transparent (or ParentColor), else on its own. With
// AutoSize (the default) the label takes the size of its text when its window
// is made and whenever the text changes; positions are left to whoever lays
// it out.
// Properties: Alignment AutoSize Transparent Cursor OnClick.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* owner) : TWinControl(owner) {}

  TAlignment Alignment = TAlignment::taLeftJustify;
  bool AutoSize = true;
  bool Transparent = false;
  TCursor Cursor = TCursor::crDefault;
  TNotifyEvent OnClick;

  // The caption, re-measured at once when AutoSize.
  void SetCaption(std::string caption);
  // Width and height of the caption in the label's font; the height of one
  // line when the caption is empty.
  SIZE TextExtent();
  // Applies AutoSize: takes the text's width and height, keeping Top and Left
  // (the right edge instead when right-justified).
  void AdjustBounds();

  bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader) override;

 protected:
  void HandleCreated() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC dc, const RECT& area) override;

 private:
  UINT DrawFlags() const;
  bool FPressed = false;  // the left button went down on the label
};

// A system combo box. Style csDropDownList (no edit field) or csDropDown.
// Height is the height of the closed list, as the user sees it; the open list
// shows up to DropDownCount items.
// Properties: Style ItemHeight Items.Strings ItemIndex DropDownCount.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* owner);

  enum class TComboBoxStyle { csDropDown, csDropDownList };
  TComboBoxStyle Style = TComboBoxStyle::csDropDown;
  int DropDownCount = 8;

  // The list's items; Add and Clear work with or without the window.
  class TItems {
   public:
    explicit TItems(TComboBox& owner) : FOwner(owner) {}
    int Count() const { return static_cast<int>(FStrings.size()); }
    const std::string& operator[](int index) const { return FStrings.at(static_cast<std::size_t>(index)); }
    void Add(std::string text);
    void Clear();

   private:
    friend class TComboBox;
    TComboBox& FOwner;
    std::vector<std::string> FStrings;
  };
  TItems Items{*this};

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
  int FItemIndex = -1;     // until the window exists
  int FWantedHeight = 0;   // the closed height asked for when the window was made
};

// A push button with a caption; a click (mouse, Space, or Enter while it has
// the focus) calls OnClick. Default and Cancel are read and must be False: a
// form's Enter and Esc keys press no button.
// Properties: OnClick Default Cancel Kind (bkCustom) ModalResult (mrNone).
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
