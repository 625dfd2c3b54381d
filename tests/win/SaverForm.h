#pragma once
// The full-screen saver built in this process from its stored description, as
// the program builds it, and the means to watch it: the settings it reads, a
// message loop as the program's own, and what its window shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FormSource.h"
#include "Graphics.h"
#include "MainFrm.h"
#include "Product.h"
#include "ScreenSaverUtils.h"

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
  TStoredSpeed(const TStoredSpeed&) = delete;
  TStoredSpeed& operator=(const TStoredSpeed&) = delete;

 private:
  HKEY FKey = nullptr;
  bool FHadOld = false;
  DWORD FOldType = 0, FOldSize = 0;
  BYTE FOld[64] = {};
};

class SaverForm : public ::testing::Test {
 protected:
  void SetUp() override {
    Description = FormSource("MainForm.form");
    ASSERT_NE(Description.find("TMainForm"), std::string::npos) << "resources/MainForm.form not found";
    Application.SetTitle(tessellon::ProductName);
    Application.ErrorSink = [this](const std::string& text, const std::string&) { Reports.push_back(text); };
    SaverMode = smSaver;
    ParentWindow = 0;
    Application.CreateForm(Form, Description);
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

  // Shown as the program shows it, given the foreground, and its steps started.
  void Run() {
    Form->Show();
    SetForegroundWindow(Form->Handle());
    ASSERT_TRUE(PumpUntil([this] { return Form->tmrDraw->Enabled(); })) << "the saver never started its steps";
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

  // What the window shows now in the area (all of it unless told), read back
  // through its own device context.
  std::vector<std::uint32_t> Shown(RECT area = {}) {
    if (IsRectEmpty(&area)) area = RECT{0, 0, Form->Width(), Form->Height()};
    TBitmap copy;
    copy.SetSize(area.right - area.left, area.bottom - area.top);
    TWindowDC window(Form->Handle());
    BitBlt(copy.Handle(), 0, 0, copy.Width(), copy.Height(), window.Get(), area.left, area.top, SRCCOPY);
    const tessellon::TPixelBuffer& pixels = copy.Pixels();
    return {pixels.Pixels(), pixels.Pixels() + static_cast<std::size_t>(pixels.Width()) * pixels.Height()};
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
