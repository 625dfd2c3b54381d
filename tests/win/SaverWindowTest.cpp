// The full-screen saver in this process where Wine alone never takes it: a
// window that the system shows but does not activate, and a virtual screen
// that grows beyond what a buffer can be made for while the saver runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ImportHook.h"
#include "SaverForm.h"

extern "C" void* GetSystemMetricsImport TESSELLON_IMPORT(GetSystemMetrics, 4);
extern "C" void* CreateDIBSectionImport TESSELLON_IMPORT(CreateDIBSection, 24);

namespace {

// Wine activates every window it shows; a system that refuses the saver the
// foreground does not. This window procedure in front of the form's keeps
// every activation from it.
class TActivationRefused {
 public:
  explicit TActivationRefused(HWND window) : FWindow(window) {
    Original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TActivationRefused::Proc)));
  }
  ~TActivationRefused() { SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Original)); }
  TActivationRefused(const TActivationRefused&) = delete;
  TActivationRefused& operator=(const TActivationRefused&) = delete;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE || message == WM_ACTIVATEAPP) return 0;
    return CallWindowProcW(Original, window, message, wParam, lParam);
  }
  static inline WNDPROC Original = nullptr;
  HWND FWindow;
};

TEST_F(SaverForm, AWindowShownButNeverActivatedStillDraws) {
  TActivationRefused refused(Form->Handle());
  Form->Show();
  ASSERT_TRUE(PumpUntil([this] { return Form->tmrDraw->Enabled(); })) << "the steps wait for an activation";
  EXPECT_TRUE(StepsGoOn());
}

// A virtual screen of Huge x Huge pixels: 4 GiB at 32 bits. A 32-bit process
// has no room for a buffer that large; a 64-bit one under Wine has, so there
// the system is made to refuse it, as one short of memory would.
constexpr int Huge = 32767;
TImportHook* MetricsHook = nullptr;
TImportHook* DIBSectionHook = nullptr;

int WINAPI HugeScreenMetrics(int index) {
  if (index == SM_CXVIRTUALSCREEN || index == SM_CYVIRTUALSCREEN) return Huge;
  if (index == SM_XVIRTUALSCREEN || index == SM_YVIRTUALSCREEN) return 0;
  return MetricsHook->Original<decltype(&GetSystemMetrics)>()(index);
}

HBITMAP WINAPI NoHugeDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  if (info->bmiHeader.biWidth >= Huge) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return DIBSectionHook->Original<decltype(&CreateDIBSection)>()(dc, info, usage, bits, section, offset);
}

bool AllBlack(const std::vector<std::uint32_t>& pixels) {
  for (const std::uint32_t pixel : pixels)
    if ((pixel & 0xFFFFFF) != 0) return false;
  return !pixels.empty();
}

TEST_F(SaverForm, ADisplayChangeBeyondAnyBufferCoversInBlackAndTheSaverGoesOnAndCanBeLeft) {
  Run();
  ASSERT_FALSE(HasFatalFailure());
  const RECT corner{0, 0, 64, 64};
  {
    TImportHook metrics(GetSystemMetricsImport, reinterpret_cast<void*>(&HugeScreenMetrics));
    TImportHook dibSection(CreateDIBSectionImport, reinterpret_cast<void*>(&NoHugeDIBSection));
    MetricsHook = &metrics, DIBSectionHook = &dibSection;
    SendMessageW(Form->Handle(), WM_DISPLAYCHANGE, 32, MAKELPARAM(Huge, Huge));
    MetricsHook = DIBSectionHook = nullptr;
  }
  ASSERT_EQ(Reports.size(), 1u) << "the buffer that cannot be made is reported once";
  Reports.clear();
  RECT bounds{};
  GetWindowRect(Form->Handle(), &bounds);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.right, Huge);
  EXPECT_EQ(bounds.bottom, Huge);
  RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_TRUE(AllBlack(Shown(corner))) << "the screen shows something other than black";
  Pump(1000);  // more than 6 steps at this speed: none is drawn, nothing fails
  EXPECT_TRUE(Form->tmrDraw->Enabled());
  EXPECT_TRUE(AllBlack(Shown(corner)));

  // The screen back as it was: a buffer again, and cubes on it.
  SendMessageW(Form->Handle(), WM_DISPLAYCHANGE, 32, 0);
  GetWindowRect(Form->Handle(), &bounds);
  EXPECT_EQ(bounds.right - bounds.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_TRUE(StepsGoOn());

  // And a key ends it as ever (no protection in the test's prefix).
  SendMessageW(Form->Handle(), WM_KEYDOWN, VK_SPACE, 0);
  MSG quit{};
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the key did not end the saver";
}

}  // namespace
