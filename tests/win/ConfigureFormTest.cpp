// The configuration dialog and its controls on the real system, with the
// settings in a store of the test's own: what OK does when the store refuses,
// and how a list keeps its heights at 96, 120 and 144 DPI.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ConfigureFrm.h"
#include "DialogLayout.h"
#include "FormSource.h"
#include "Product.h"
#include "Registry.h"
#include "ScreenSaverUtils.h"
#include "TestHives.h"

namespace {

using tessellon::TMemoryRegistry;

bool QuitPending() {
  MSG msg;
  return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

std::uint32_t StoredDword(const TMemoryRegistry& registry, const char* name) {
  const auto* values = registry.Values(tessellon::SettingsKey);
  if (!values || !values->count(name)) return 0xDEADBEEF;
  const TMemoryRegistry::Value& value = values->at(name);
  EXPECT_EQ(value.Type, tessellon::REG_DWORD_);
  std::uint32_t number = 0;
  std::memcpy(&number, value.Data.data(), std::min<std::size_t>(4, value.Data.size()));
  return number;
}

class ConfigureFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Description = FormSource("ConfigureForm.form");
    ASSERT_NE(Description.find("TConfigureForm"), std::string::npos) << "resources/ConfigureForm.form not found";
    Application.SetTitle("Tessellon");
    Application.ErrorSink = [this](const std::string& text, const std::string&) { Reports.push_back(text); };
    TConfigureForm::SettingsRegistry = &Store;
    ParentWindow = 0;
    QuitPending();
  }
  void TearDown() override {
    Application.DestroyForms();
    Application.ErrorSink = nullptr;
    TConfigureForm::SettingsRegistry = nullptr;
    TConfigureForm::ScreenDpi = 0;
    ParentWindow = 0;
    QuitPending();
  }
  TConfigureForm* Open() {
    TConfigureForm* form = nullptr;
    Application.CreateForm(form, Description);
    return form;
  }
  static void ClickOk(TConfigureForm& form) { SendMessageA(form.btnOK->Handle(), BM_CLICK, 0, 0); }

  std::string Description;
  TMemoryRegistry Store;
  std::vector<std::string> Reports;
};

TEST_F(ConfigureFormTest, AFailedSaveIsReportedAndTheDialogStaysWithTheUsersChoices) {
  Store.PutDword(tessellon::SettingsKey, "Speed", 2);
  Store.PutDword(tessellon::SettingsKey, "Size", 3);
  TConfigureForm& form = *Open();
  EXPECT_EQ(form.cbSpeed->ItemIndex(), 2);
  EXPECT_EQ(form.cbSize->ItemIndex(), 3);

  form.cbSpeed->SetItemIndex(0);
  Store.DenyWrite = true;
  ClickOk(form);
  EXPECT_EQ(Reports, std::vector<std::string>{"Failed to set data for 'Speed'"});
  EXPECT_FALSE(QuitPending()) << "the dialog must stay open";
  EXPECT_EQ(form.cbSpeed->ItemIndex(), 0);
  EXPECT_EQ(form.cbSize->ItemIndex(), 3);
  EXPECT_EQ(StoredDword(Store, "Speed"), 2u);

  // The user presses OK again once the store takes writes.
  Store.DenyWrite = false;
  ClickOk(form);
  EXPECT_TRUE(QuitPending());
  EXPECT_EQ(StoredDword(Store, "Speed"), 0u);
  EXPECT_EQ(StoredDword(Store, "Size"), 3u);
  EXPECT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Store.OpenKeyCount(), 0);
}

// A bad stored value costs only itself: reported, shown and stored as the
// entry in use (Regular), while a good value beside it is shown and kept.
TEST_F(ConfigureFormTest, TheListsShowTheValuesInUseAndOkKeepsEveryGoodOne) {
  using Bytes = std::vector<std::uint8_t>;
  const Bytes dword2 = {2, 0, 0, 0};
  struct Case {
    const char* what;
    std::uint32_t speedType;
    Bytes speed;
    std::uint32_t sizeType;
    Bytes size;
    const char* report;  // "" for none
    int speedShown, sizeShown;
  };
  // clang-format off
  const Case cases[] = {
      {"Speed as text", tessellon::REG_SZ_, {'a', 'b', 'c', 0}, tessellon::REG_DWORD_, dword2,
       "Invalid data type for 'Speed'", 1, 2},
      {"Size as long binary", tessellon::REG_DWORD_, {3, 0, 0, 0}, tessellon::REG_BINARY_, Bytes(8, 0),
       "Failed to get data for 'Size'", 3, 1},
      {"both of the wrong type", tessellon::REG_BINARY_, dword2, tessellon::REG_SZ_, {'2', 0},
       "Invalid data type for 'Speed'", 1, 1},
      {"Speed out of range", tessellon::REG_DWORD_, {99, 0, 0, 0}, tessellon::REG_DWORD_, dword2, "", 1, 2},
      {"Size negative", tessellon::REG_DWORD_, {0, 0, 0, 0}, tessellon::REG_DWORD_, {0xFF, 0xFF, 0xFF, 0xFF}, "", 0,
       1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store = TMemoryRegistry();
    Reports.clear();
    Store.PutValue(tessellon::SettingsKey, "Speed", c.speedType, c.speed);
    Store.PutValue(tessellon::SettingsKey, "Size", c.sizeType, c.size);
    TConfigureForm& form = *Open();
    EXPECT_EQ(Reports, *c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
    EXPECT_EQ(form.cbSpeed->ItemIndex(), c.speedShown);
    EXPECT_EQ(form.cbSize->ItemIndex(), c.sizeShown);
    ClickOk(form);
    EXPECT_TRUE(QuitPending());
    EXPECT_EQ(StoredDword(Store, "Speed"), static_cast<std::uint32_t>(c.speedShown));
    EXPECT_EQ(StoredDword(Store, "Size"), static_cast<std::uint32_t>(c.sizeShown));
    Application.DestroyForms();
  }
}

TEST_F(ConfigureFormTest, AKeyThatCanBeNeitherOpenedNorCreatedStoresNothingAndTheDialogCloses) {
  Store.DenyOpen = true;
  ParentWindow = 0x7FFF0;  // names no window: the enable calls act on none
  TConfigureForm& form = *Open();
  EXPECT_EQ(form.cbSpeed->ItemIndex(), 1);
  EXPECT_EQ(form.cbSize->ItemIndex(), 1);
  ClickOk(form);
  EXPECT_TRUE(QuitPending());
  EXPECT_TRUE(Reports.empty()) << Reports.front();
  EXPECT_FALSE(Store.KeyExists(tessellon::SettingsKey));
}

// What the message loop would do with what is queued, up to the quit request.
bool DispatchUntilQuit() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return true;
    DispatchMessageA(&msg);
  }
  return false;
}

// Alt+F4 is a close request from outside, whichever control has the focus.
TEST_F(ConfigureFormTest, AltF4OnAListClosesTheDialogAndStoresNothing) {
  Store.PutDword(tessellon::SettingsKey, "Speed", 2);
  TConfigureForm& form = *Open();
  form.cbSize->SetItemIndex(0);
  constexpr LPARAM altF4 = 0x20000001 | (0x3E << 16);  // repeat 1, scan code of F4, Alt held
  SendMessageA(form.cbSize->Handle(), WM_SYSKEYDOWN, VK_F4, altF4);
  EXPECT_TRUE(DispatchUntilQuit());
  EXPECT_TRUE(IsWindow(form.cbSize->Handle()));
  EXPECT_EQ(StoredDword(Store, "Speed"), 2u);
  EXPECT_EQ(StoredDword(Store, "Size"), 0xDEADBEEFu);
}

// The open list's extent: systems differ on whether it includes the closed part,
// so only the room for the items is asked of it.
void ExpectHeights(TComboBox& list, int closedHeight) {
  HWND window = list.Handle();
  RECT closed{}, dropped{};
  GetWindowRect(window, &closed);
  SendMessageA(window, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  const auto item = static_cast<int>(SendMessageA(window, CB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(closed.bottom - closed.top, closedHeight);
  EXPECT_EQ(list.Height(), closedHeight);
  EXPECT_GE(dropped.bottom - dropped.top, 4 * item) << "all four items fit in the open list";
}

// Writing a list's bounds sets its window's height, which for a drop-down list
// is also the height of its open part: the layout must keep both. A wider window
// moves the centred lists, so the layout rewrites their bounds; at 120 and 144 DPI the
// lists were scaled first and their heights are the scaled ones.
TEST_F(ConfigureFormTest, AListKeepsItsClosedHeightThroughTheLayoutAndStillOpensToShowItsItems) {
  // The designed 21-pixel lists and 8-pixel margin, scaled and rounded by hand.
  const struct { int dpi, height, margin; } cases[] = {{96, 21, 8}, {120, 26, 10}, {144, 32, 12}};
  for (const auto& [dpi, height, margin] : cases) {
    SCOPED_TRACE(dpi);
    TConfigureForm::ScreenDpi = dpi;
    TConfigureForm& form = *Open();
    ExpectHeights(*form.cbSpeed, height);
    ExpectHeights(*form.cbSize, height);
    const int speedLeft = form.cbSpeed->Left();
    const int sizeLeft = form.cbSize->Left();

    form.SetClientWidth(form.ClientWidth() + 40);
    EXPECT_EQ(form.btnOK->Left(), form.Panel3->Width() - form.btnOK->Width() - margin);
    EXPECT_EQ(form.cbSpeed->Left(), speedLeft + 20);
    EXPECT_EQ(form.cbSize->Left(), sizeLeft + 20);
    ExpectHeights(*form.cbSpeed, height);
    ExpectHeights(*form.cbSize, height);
    Application.DestroyForms();
    QuitPending();
  }
}

// A list that a policy sets shows the policy's entry, disabled, and OK never
// writes it, even when the list was changed behind the user's back; the other
// list works as always. With both set by policy OK stores nothing and closes.
// Against the real registry, both hives rooted at keys of the test's own.
TEST_F(ConfigureFormTest, AListSetByPolicyIsShownDisabledAndOkNeverWritesIt) {
  constexpr auto machine = tessellon::TRegistryRoot::LocalMachine;
  constexpr auto user = tessellon::TRegistryRoot::CurrentUser;
  const char* const policy = tessellon::PolicyKey;
  const char* const settings = tessellon::SettingsKey;
  TTestHives hives;
  ASSERT_TRUE(hives.Ready());
  TConfigureForm::SettingsRegistry = &hives.Backend();
  constexpr DWORD none = 0xDEADBEEF;
  struct Case {
    const char* what;
    std::function<void()> fill;  // over the user's own Speed 2 and Size 3, unless it removes them
    int speedShown, sizeShown;
    bool speedEnabled, sizeEnabled;
    bool report;
    DWORD speedStored, sizeStored;  // after every list is moved on by one and OK is pressed
  };
  // clang-format off
  const Case cases[] = {
      {"none", [] {}, 2, 3, true, true, false, 3, 0},
      {"machine policy", [&] { hives.PutDword(machine, policy, "Speed", 0); }, 0, 3, false, true, false, 2, 0},
      {"user policy", [&] { hives.PutDword(user, policy, "Size", 1); }, 2, 1, true, false, false, 3, 3},
      {"both policies, and no key of the user's: none is made",
       [&] {
         hives.Clear();
         hives.PutDword(machine, policy, "Size", 2);
         hives.PutDword(user, policy, "Size", 0);
         hives.PutDword(user, policy, "Speed", 1);
       },
       1, 2, false, false, false, none, none},
      {"machine policy of the wrong type", [&] { hives.Put(machine, policy, "Speed", REG_BINARY, {0, 0, 0, 0}); },
       2, 3, true, true, true, 3, 0},
      {"user policy out of range, over a good machine Speed",
       [&] {
         hives.PutDword(user, policy, "Size", 4);
         hives.PutDword(machine, policy, "Speed", 3);
       },
       3, 3, false, true, true, 2, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hives.Clear();
    hives.PutDword(user, settings, "Speed", 2);
    hives.PutDword(user, settings, "Size", 3);
    c.fill();
    Reports.clear();
    TConfigureForm& form = *Open();
    EXPECT_EQ(Reports.size(), c.report ? 1u : 0u);
    EXPECT_EQ(form.cbSpeed->ItemIndex(), c.speedShown);
    EXPECT_EQ(form.cbSize->ItemIndex(), c.sizeShown);
    EXPECT_EQ(IsWindowEnabled(form.cbSpeed->Handle()) != FALSE, c.speedEnabled);
    EXPECT_EQ(IsWindowEnabled(form.cbSize->Handle()) != FALSE, c.sizeEnabled);
    form.cbSpeed->SetItemIndex((c.speedShown + 1) % 4);
    form.cbSize->SetItemIndex((c.sizeShown + 1) % 4);
    ClickOk(form);
    EXPECT_TRUE(QuitPending());
    EXPECT_EQ(hives.UserDword(settings, "Speed"), c.speedStored);
    EXPECT_EQ(hives.UserDword(settings, "Size"), c.sizeStored);
    if (c.speedStored == none && c.sizeStored == none) {
      EXPECT_FALSE(hives.UserKeyExists(settings));
    }
    Application.DestroyForms();
  }
}

// With no window of another process to own it, the dialog stands on its own:
// no owner, a taskbar button, and the product's name for that button.
TEST_F(ConfigureFormTest, WithNoWindowToOwnItTheDialogHasATaskbarButtonOfItsOwn) {
  TWindowHandle own(CreateWindowExA(0, "STATIC", "this process", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr));
  ASSERT_TRUE(own);
  const struct {
    const char* what;
    tessellon::THandleValue parent;
  } cases[] = {
      {"a handle that names no window", 0x7FFF0},
      {"a window of this process", ValueFromWindow(own.Get())},
      {"no handle, this process in the foreground", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ParentWindow = c.parent;
    if (c.parent == 0) SetForegroundWindow(own.Get());
    TConfigureForm& form = *Open();
    const HWND window = form.Handle();
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_NE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    EXPECT_EQ(std::wstring(text), tessellon::ProductNameW);
    Application.DestroyForms();
    QuitPending();
  }
}

}  // namespace
