// The saver window in process: what a second saver that was refused leaves to
// the one that runs, and how a copy to the window that fails gets a fresh
// device context. Trials with two processes show the first only now and then,
// and the second never: a lost device context cannot be made from outside.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FormSource.h"
#include "ImportHook.h"
#include "MainFrm.h"
#include "ScreenSaverUtils.h"
#include "SingleInstance.h"

extern "C" void* BitBltImport TESSELLON_IMPORT(BitBlt, 36);
extern "C" void* GetDCImport TESSELLON_IMPORT(GetDC, 4);
extern "C" void* ReleaseDCImport TESSELLON_IMPORT(ReleaseDC, 8);

namespace {

// ShowCursor answers the count after its change.
int CursorCount() {
  const int count = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  return count;
}

bool SaverRunningFlag() {
  BOOL running = FALSE;
  SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
  return running != FALSE;
}

void SetSaverRunningFlag(bool running) {
  BOOL previous = FALSE;
  SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running ? 1 : 0, &previous, 0);
}

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Description = FormSource("MainForm.form");
    ASSERT_NE(Description.find("TMainForm"), std::string::npos) << "resources/MainForm.form not found";
    ASSERT_FALSE(SaverRunningFlag()) << "a saver runs in this session";
    SaverMode = smSaver;
    Application.ErrorSink = [this](const std::string& text, const std::string&) { Reports.push_back(text); };
  }
  void TearDown() override {
    Application.DestroyForms();
    Application.ErrorSink = nullptr;
    AnotherInstanceFound = false;
    SaverMode = smConfigure;
    ReleaseCapture();
    SetSaverRunningFlag(false);
    EXPECT_TRUE(Reports.empty()) << Reports.front();
  }
  TMainForm& Open() {
    Application.CreateForm(MainForm, Description);
    return *MainForm;
  }

  std::string Description;
  std::vector<std::string> Reports;
};

// The other saver's part: its window holds the capture and the flag is set.
TEST_F(MainFormTest, ARefusedSecondSaverLeavesCaptureCursorAndFlagToTheOneThatRuns) {
  HWND running = CreateWindowExA(0, "STATIC", "the saver that runs", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(running);
  SetSaverRunningFlag(true);
  SetCapture(running);
  ASSERT_EQ(GetCapture(), running);
  const int cursor = CursorCount();

  AnotherInstanceFound = true;
  Open();
  EXPECT_EQ(GetCapture(), running);
  EXPECT_EQ(CursorCount(), cursor);
  EXPECT_TRUE(SaverRunningFlag());
  Application.DestroyForms();
  EXPECT_EQ(GetCapture(), running);
  EXPECT_EQ(CursorCount(), cursor);
  EXPECT_TRUE(SaverRunningFlag());
  DestroyWindow(running);
}

// The same checks see what the saver that runs does: it takes all three and
// gives them back.
TEST_F(MainFormTest, TheSaverThatRunsTakesCaptureCursorAndFlagAndGivesThemBack) {
  const int cursor = CursorCount();
  TMainForm& form = Open();
  EXPECT_EQ(GetCapture(), form.Handle());
  EXPECT_EQ(CursorCount(), cursor - 1);
  EXPECT_TRUE(SaverRunningFlag());
  Application.DestroyForms();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(CursorCount(), cursor);
  EXPECT_FALSE(SaverRunningFlag());
}

// What happens to the saver window's device contexts: "get", "release", and
// each copy into one, "ok" or "fail" (a run of successful copies is one "ok").
// The context handed out by the get numbered Lost is lost: every copy into it
// fails, as after a display change. The system may hand out the same handle
// again; a new get makes it a fresh one.
struct TWindowContexts {
  HWND Window = nullptr;
  int Gets = 0;
  int Lost = 0;
  std::map<HDC, int> Held;  // the get that handed each one out
  std::string Events;

  void Add(const char* event) {
    if (Events.size() >= 3 && Events.compare(Events.size() - 3, 3, "ok ") == 0 && std::string(event) == "ok") return;
    Events += event;
    Events += ' ';
  }
};
TWindowContexts Contexts;
TImportHook* GetDCHook = nullptr;
TImportHook* ReleaseDCHook = nullptr;
TImportHook* BitBltHook = nullptr;

HDC WINAPI WatchedGetDC(HWND window) {
  const HDC dc = GetDCHook->Original<decltype(&GetDC)>()(window);
  if (window == Contexts.Window && dc) {
    Contexts.Held[dc] = ++Contexts.Gets;
    Contexts.Add("get");
  }
  return dc;
}

int WINAPI WatchedReleaseDC(HWND window, HDC dc) {
  if (window == Contexts.Window) {
    Contexts.Add(Contexts.Held.erase(dc) ? "release" : "release-unknown");
  }
  return ReleaseDCHook->Original<decltype(&ReleaseDC)>()(window, dc);
}

BOOL WINAPI WatchedBitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                          DWORD rop) {
  const auto held = Contexts.Held.find(target);
  if (held != Contexts.Held.end()) {
    if (held->second == Contexts.Lost) {
      Contexts.Add("fail");
      return FALSE;
    }
    Contexts.Add("ok");
  }
  return BitBltHook->Original<decltype(&BitBlt)>()(target, x, y, width, height, source, sourceX, sourceY, rop);
}

TEST_F(MainFormTest, ACopyThatFailsLetsGoOfTheDeviceContextAndTheNextCopyGetsAFreshOne) {
  const struct {
    const char* What;
    bool LoseBeforeActivation;  // else between the first and the second step
    const char* Events;
  } cases[] = {
      {"the whole copy at activation", true, "get fail release get ok release "},
      {"a step's copy", false, "get ok fail release get ok release "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TImportHook getDC(GetDCImport, reinterpret_cast<void*>(&WatchedGetDC));
    TImportHook releaseDC(ReleaseDCImport, reinterpret_cast<void*>(&WatchedReleaseDC));
    TImportHook bitBlt(BitBltImport, reinterpret_cast<void*>(&WatchedBitBlt));
    GetDCHook = &getDC, ReleaseDCHook = &releaseDC, BitBltHook = &bitBlt;
    TMainForm& form = Open();
    Contexts = TWindowContexts{};
    Contexts.Window = form.Handle();

    Contexts.Lost = c.LoseBeforeActivation ? 1 : 0;
    form.FormActivate(nullptr);
    if (!c.LoseBeforeActivation) {
      form.tmrDrawTimer(nullptr);
      Contexts.Lost = 1;
    }
    form.tmrDrawTimer(nullptr);
    form.tmrDrawTimer(nullptr);
    Application.DestroyForms();
    EXPECT_EQ(Contexts.Events, c.Events);
    EXPECT_TRUE(Contexts.Held.empty()) << "a device context was never released";
    GetDCHook = ReleaseDCHook = BitBltHook = nullptr;
  }
}

}  // namespace
