// The full-screen saver in this process and the display's power state, told
// by the system's own message (WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, a
// POWERBROADCAST_SETTING): while the display is off no step reaches the
// window; when it shows again the whole picture does and the steps go on;
// messages about anything else change nothing.
#include <windows.h>
#include <initguid.h>  // the system's own GUID_CONSOLE_DISPLAY_STATE, defined here

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "SaverForm.h"

namespace {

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

class SaverDisplayState : public SaverForm {
 protected:
  void SetUp() override {
    SaverForm::SetUp();
    if (!HasFatalFailure()) Run();
  }

  LRESULT Send(WPARAM event, const GUID& setting, DWORD length, DWORD state) {
    TSettingMessage message(setting, length, state);
    return SendMessageA(Form->Handle(), WM_POWERBROADCAST, event, message.Param());
  }
  LRESULT SendState(DWORD state) { return Send(PBT_POWERSETTINGCHANGE, GUID_CONSOLE_DISPLAY_STATE, 4, state); }

  void CoverWindow(COLORREF color) {
    TWindowDC window(Form->Handle());
    const RECT all{0, 0, Form->Width(), Form->Height()};
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(window.Get(), &all, brush);
    DeleteObject(brush);
    GdiFlush();
  }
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
