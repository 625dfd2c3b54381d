// A form made with a window of its own owner: owned by it, and when that
// window goes and takes the form's window along, the program ends.
#include <windows.h>

#include <gtest/gtest.h>

#include "Forms.h"

namespace {

HWND OwnerWindow = nullptr;

class TOwnedForm : public TForm {
 public:
  TOwnedForm() : TForm("TOwnedForm") {}
  void Loaded() override {
    TForm::Loaded();
    PopupParent = OwnerWindow;
  }

 protected:
  const TPublishedTable& Published() const override {
    static const TPublishedTable table = {};
    return table;
  }
};

bool QuitPending() {
  MSG msg;
  return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

TEST(FormOwner, OwnedByItsPopupParentAndEndsTheProgramWhenItGoes) {
  QuitPending();
  OwnerWindow = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(OwnerWindow);
  TOwnedForm* form = nullptr;
  Application.CreateForm(form, "object OwnedForm: TOwnedForm\n  BorderStyle = bsNone\nend\n");
  ASSERT_EQ(Application.MainForm(), form);
  EXPECT_EQ(GetWindow(form->Handle(), GW_OWNER), OwnerWindow);
  EXPECT_FALSE(QuitPending());

  DestroyWindow(OwnerWindow);
  EXPECT_FALSE(form->HandleAllocated());
  EXPECT_TRUE(QuitPending()) << "the program goes on without a window";

  // The framework's own destruction of the form asks nothing more.
  Application.DestroyForms();
  EXPECT_FALSE(QuitPending());
  OwnerWindow = nullptr;
}

}  // namespace
