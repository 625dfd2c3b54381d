// The full-screen saver in this process and the display's power state, told
// by the system's own message (WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, a
// POWERBROADCAST_SETTING): while the display is off no step reaches the
// window; when it shows again the whole picture does and the steps go on;
// messages about anything else change nothing.
#include <windows.h>
#include <initguid.h>  // the system's own GUID_CONSOLE_DISPLAY_STATE, defined here

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FormSource.h"
#include "Graphics.h"
#include "MainFrm.h"
#include "Product.h"
#include "ScreenSaverUtils.h"

namespace {

// The stored settings for the test (Speed 0: a step every 150 ms), and back
// to what was there afterwards.
class TStoredSpeed {
 public:
  explicit TStoredSpeed(DWORD speed) {
    RegCreateKeyExA(HKEY_CURRENT_USER, tessellon::SettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                    nullptr, &FKey, nullptr);
    DWORD size = sizeof FOld;
    FHadOld = RegQueryValueExA(FKey, "Speed", nullptr, &FOldType, FOld, &size) == ERROR_SUCCESS;
    FOldSize = size;
    RegSetValueExA(FKey, "Speed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&speed), sizeof speed);
  }
  ~TStoredSpeed() {
    if (FHadOld) {
      RegSetValueExA(FKey, "Speed", 0, FOldType, FOld, FOldSize);
    } else {
      RegDeleteValueA(FKey, "Speed");
    }
    RegCloseKey(FKey);
  }

 private:
  HKEY FKey = nullptr;
  bool FHadOld = false;
  DWORD FOldType = 0, FOldSize = 0;
  BYTE FOld[64] = {};
};

// A POWERBROADCAST_SETTING as the system lays it out: the GUID, the length,
// then that many bytes.
class TSettingMessage {
 public:
  TSettingMessage(const GUID& setting, DWORD length, DWORD state) : FBytes(sizeof(POWERBROADCAST_SETTING) + 8) {
    auto* s = reinterpret_cast<POWERBROADCAST_SETTING*>(FBytes.data());
    s->PowerSetting = setting;
    s->DataLength = length;
    std::memcpy(s->Data, &state, sizeof state);
  }
  LPARAM Param() { return reinterpret_cast<LPARAM>(FBytes.data()); }

 private:
  std::vector<std::uint8_t> FBytes;  // allocated, so aligned for the GUID
};

enum : DWORD { StateOff = 0, StateOn = 1, StateDimmed = 2 };

class SaverDisplayState : public ::testing::Test {
 protected:
  void SetUp() override {
    Description = FormSource("MainForm.form");
    ASSERT_NE(Description.find("TMainForm"), std::string::npos) << "resources/MainForm.form not found";
    Application.SetTitle(tessellon::ProductName);
    Application.ErrorSink = [this](const std::string& text, const std::string&) { Reports.push_back(text); };
    SaverMode = smSaver;
    ParentWindow = 0;
    Application.CreateForm(Form, Description);
    Form->Show();
    SetForegroundWindow(Form->Handle());
    ASSERT_TRUE(PumpUntil([this] { return Form->tmrDraw->Enabled(); })) << "the saver never started its steps";
  }
  void TearDown() override {
    Application.DestroyForms();
    Application.ErrorSink = nullptr;
    SaverMode = smConfigure;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_TRUE(Reports.empty()) << Reports.front();
  }

  // Handles messages as the program's loop would, until the condition holds
  // or the time is up; the condition's last answer.
  static bool PumpUntil(const std::function<bool()>& condition, DWORD ms = 10000) {
    const DWORD start = GetTickCount();
    while (!condition()) {
      if (GetTickCount() - start > ms) return false;
      Application.ProcessMessages();
      Sleep(10);
    }
    return true;
  }
  static void Pump(DWORD ms) {
    PumpUntil([] { return false; }, ms);
  }

  LRESULT Send(WPARAM event, const GUID& setting, DWORD length, DWORD state) {
    TSettingMessage message(setting, length, state);
    return SendMessageA(Form->Handle(), WM_POWERBROADCAST, event, message.Param());
  }
  LRESULT SendState(DWORD state) { return Send(PBT_POWERSETTINGCHANGE, GUID_CONSOLE_DISPLAY_STATE, 4, state); }

  // What the window shows now, read back through its own device context.
  std::vector<std::uint32_t> Shown() {
    TBitmap copy;
    copy.SetSize(Form->Width(), Form->Height());
    TWindowDC window(Form->Handle());
    BitBlt(copy.Handle(), 0, 0, copy.Width(), copy.Height(), window.Get(), 0, 0, SRCCOPY);
    const tessellon::TPixelBuffer& pixels = copy.Pixels();
    return {pixels.Pixels(), pixels.Pixels() + static_cast<std::size_t>(pixels.Width()) * pixels.Height()};
  }
  void CoverWindow(COLORREF color) {
    TWindowDC window(Form->Handle());
    const RECT all{0, 0, Form->Width(), Form->Height()};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(window.Get(), &all, brush);
    DeleteObject(brush);
    GdiFlush();
  }
  bool StepsGoOn() {
    const std::vector<std::uint32_t> before = Shown();
    return PumpUntil([&] { return Shown() != before; });
  }

  TStoredSpeed Speed{0};
  std::string Description;
  TMainForm* Form = nullptr;
  std::vector<std::string> Reports;
};

TEST_F(SaverDisplayState, OffStopsTheStepsAndEveryStateThatShowsBringsBackTheWholePicture) {
  ASSERT_TRUE(StepsGoOn());
  for (const DWORD shows : {DWORD{StateOn}, DWORD{StateDimmed}, DWORD{7}}) {
    SCOPED_TRACE(shows);
    SendState(StateOff);
    EXPECT_FALSE(Form->tmrDraw->Enabled());
    const std::vector<std::uint32_t> picture = Shown();
    // Something else on the screen meanwhile: a step would show as a cell on it.
    constexpr COLORREF other = RGB(0xFF, 0x00, 0xFF);
    CoverWindow(other);
    const std::vector<std::uint32_t> covered = Shown();
    Pump(1000);  // more than 6 steps at this speed
    EXPECT_EQ(Shown(), covered) << "a step was drawn while the display was off";

    SendState(shows);
    EXPECT_TRUE(Form->tmrDraw->Enabled());
    EXPECT_EQ(Shown(), picture) << "the whole picture, not only the next step";
    EXPECT_TRUE(StepsGoOn());
  }
}

TEST_F(SaverDisplayState, MessagesAboutAnythingElseChangeNothing) {
  // GUID_SESSION_DISPLAY_STATUS: a display setting, but not the console's.
  constexpr GUID sessionDisplay = {0x2b84c20e, 0xad23, 0x4ddf, {0x93, 0xdb, 0x05, 0xff, 0xbd, 0x7e, 0xfc, 0xa5}};
  const struct {
    const char* what;
    WPARAM event;
    GUID setting;
    DWORD length;
  } cases[] = {
      {"another setting", PBT_POWERSETTINGCHANGE, sessionDisplay, 4},
      {"a payload of 3 bytes", PBT_POWERSETTINGCHANGE, GUID_CONSOLE_DISPLAY_STATE, 3},
      {"no payload", PBT_POWERSETTINGCHANGE, GUID_CONSOLE_DISPLAY_STATE, 0},
      {"another event", PBT_APMRESUMEAUTOMATIC, GUID_CONSOLE_DISPLAY_STATE, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Send(c.event, c.setting, c.length, StateOff);
    EXPECT_TRUE(Form->tmrDraw->Enabled());
  }
  SendMessageA(Form->Handle(), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0);  // no setting at all
  EXPECT_TRUE(Form->tmrDraw->Enabled());
  EXPECT_TRUE(StepsGoOn());
}

}  // namespace
