// The preview's own window in this process (Wine shows a process's own
// windows, not its child windows in another process's): made in the host's
// preview window over its client area, painted from the message loop, and
// whole again at once when the host repaints itself over it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MainFrm.h"
#include "ProgramSeed.h"
#include "ScreenSaverUtils.h"

namespace {

constexpr COLORREF HostColour = RGB(255, 0, 255);  // no line or cell has a component of 255
constexpr int Width = 152, Height = 112;

std::string SaverDescription() {
  std::string path = __FILE__;
  path = path.substr(0, path.find_last_of("/\\")) + "/../../resources/MainForm.form";
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void PumpFor(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (ULONGLONG now; (now = GetTickCount64()) < end;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
      PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
      DispatchMessageA(&msg);
    }
  }
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA host{};
    host.lpfnWndProc = DefWindowProcA;
    host.hInstance = GetModuleHandleA(nullptr);
    host.hbrBackground = CreateSolidBrush(HostColour);
    host.lpszClassName = "TessellonTestPreviewHost";
    RegisterClassA(&host);
    Top = CreateWindowExA(0, host.lpszClassName, "host", WS_POPUP | WS_VISIBLE, 100, 100, 320, 260, nullptr, nullptr,
                          host.hInstance, nullptr);
    Host = CreateWindowExA(0, host.lpszClassName, "", WS_CHILD | WS_VISIBLE, 20, 20, Width, Height, Top, nullptr,
                           host.hInstance, nullptr);
    ASSERT_TRUE(Host);
    SaverMode = smPreview;
    ParentWindow = ValueFromWindow(Host);
    const std::string description = SaverDescription();
    ASSERT_NE(description.find("TMainForm"), std::string::npos) << "resources/MainForm.form not found";
    Application.CreateForm(Form, description);
  }
  void TearDown() override {
    Application.DestroyForms();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    DestroyWindow(Top);
    SaverMode = smConfigure;
    ParentWindow = 0;
  }

  // The host's preview window as it is on its surface now, as 0x00RRGGBB.
  std::vector<std::uint32_t> Pixels() const {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), Width, -Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HDC window = GetDC(Host);
    BitBlt(memory, 0, 0, Width, Height, window, 0, 0, SRCCOPY);
    ReleaseDC(Host, window);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(p, p + Width * Height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
  }

  // The miniature is there: the first row and column of pixels, which only
  // the grid's first lines cover (cells start one pixel in), whole in one
  // colour, and nowhere the host's own colour.
  void ExpectMiniature(const char* when) const {
    SCOPED_TRACE(when);
    const std::vector<std::uint32_t> pixels = Pixels();
    const std::uint32_t line = pixels[0];
    const std::uint32_t host = GetRValue(HostColour) << 16 | GetGValue(HostColour) << 8 | GetBValue(HostColour);
    int wrong = 0, hosts = 0;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        const std::uint32_t pixel = pixels[y * Width + x];
        if (pixel == host) ++hosts;
        if ((x == 0 || y == 0) && pixel != line) ++wrong;
      }
    EXPECT_NE(line, host);
    EXPECT_EQ(wrong, 0) << "pixels of the first grid lines not of the line colour";
    EXPECT_EQ(hosts, 0) << "pixels of the host's background";
  }

  HWND Top = nullptr;
  HWND Host = nullptr;
  TMainForm* Form = nullptr;
};

TEST_F(PreviewWindowTest, PaintsItsOwnChildOfTheHostAndRepaintsFromTheBuffer) {
  const HWND preview = GetWindow(Host, GW_CHILD);
  ASSERT_TRUE(preview) << "no preview window";
  EXPECT_EQ(GetParent(preview), Host);
  RECT client{};
  GetClientRect(preview, &client);
  EXPECT_EQ(client.right, Width);
  EXPECT_EQ(client.bottom, Height);
  EXPECT_EQ(GetWindowLongA(preview, GWL_STYLE) & (WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_BORDER),
            WS_CHILD | WS_VISIBLE);

  PumpFor(500);  // a few ticks
  ExpectMiniature("painted from the timer");

  // The host paints its background over everything, then the preview window
  // is asked at once, before any tick.
  RedrawWindow(Host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_ERASENOW | RDW_UPDATENOW);
  ExpectMiniature("after the host repainted itself");

  // Hidden: the preview is over.
  ShowWindow(Host, SW_HIDE);
  PumpFor(300);
  MSG quit;
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "no quit request after the hiding";
}

// For tests/e2e/test_preview_conformance.py, which runs this one with
// TESSELLON_SEED and TESSELLON_PREVIEW_SHOTS (a folder) and finds each shot
// among tessellon-render's preview frames: the miniature as the host window
// shows it before the first tick (start.ppm), then every 300 ms (shot-N.ppm),
// with the milliseconds since the form was made (times.txt). Wine shows no
// child window that one process makes in another's, so the preview is
// watched here, in the host's own process.
class PreviewConformanceTest : public PreviewWindowTest {
 protected:
  void SetUp() override {
    const char* folder = std::getenv("TESSELLON_PREVIEW_SHOTS");
    if (!folder) GTEST_SKIP() << "run by test_preview_conformance.py";
    Folder = folder;
    SeedProgramRandom();  // as the program does before it makes its form
    Created = GetTickCount64();
    PreviewWindowTest::SetUp();
  }
  void Save(const std::string& name) const {
    const std::vector<std::uint32_t> pixels = Pixels();
    std::ofstream file(Folder + "\\" + name, std::ios::binary);
    file << "P6\n" << Width << " " << Height << "\n255\n";
    for (const std::uint32_t pixel : pixels) {
      const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
      file.write(rgb, 3);
    }
  }
  std::string Folder;
  ULONGLONG Created = 0;
};

TEST_F(PreviewConformanceTest, ShowsTheMiniatureStepByStep) {
  const HWND preview = GetWindow(Host, GW_CHILD);
  ASSERT_TRUE(preview);
  UpdateWindow(preview);  // painted from the buffer, before any tick
  Save("start.ppm");
  std::ofstream times(Folder + "\\times.txt");
  for (int shot = 0; shot < 10; ++shot) {
    PumpFor(300);
    const ULONGLONG before = GetTickCount64();
    Save("shot-" + std::to_string(shot) + ".ppm");
    times << (before + GetTickCount64()) / 2 - Created << "\n";
  }
}

}  // namespace
