// A handle value from the command line as a window handle: widened as the
// system widens a 32-bit handle, so that both builds name the same window.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "ScreenSaverUtils.h"

namespace {

std::uintptr_t Bits(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

TEST(HostWindow, ValuesWidenSignExtendedAsTheSystemsOwnHandles) {
  constexpr std::uintptr_t all = ~std::uintptr_t{0};
  EXPECT_EQ(WindowFromValue(0), nullptr);
  EXPECT_EQ(Bits(WindowFromValue(1234)), 1234u);
  EXPECT_EQ(Bits(WindowFromValue(0x7FFFFFFFu)), 0x7FFFFFFFu);
  // The high bit set (/p $FFFFFFFF, /c:-1): all ones, not 0x00000000FFFFFFFF.
  EXPECT_EQ(Bits(WindowFromValue(0xFFFFFFFFu)), all);
  EXPECT_EQ(Bits(WindowFromValue(0x80000000u)), all << 31);
  // The system's negative window constants come out as the headers spell them.
  EXPECT_EQ(WindowFromValue(static_cast<tessellon::THandleValue>(-1)), HWND_TOPMOST);
  EXPECT_EQ(WindowFromValue(static_cast<tessellon::THandleValue>(-3)), HWND_MESSAGE);
  EXPECT_EQ(WindowFromValue(0xFFFF), HWND_BROADCAST);
  EXPECT_EQ(ValueFromWindow(HWND_MESSAGE), 0xFFFFFFFDu);
  EXPECT_EQ(ValueFromWindow(nullptr), 0u);
}

TEST(HostWindow, AWindowsValueNamesItAgainAndNoOtherValueDoes) {
  HWND window = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const tessellon::THandleValue value = ValueFromWindow(window);
  EXPECT_EQ(WindowFromValue(value), window);
  EXPECT_TRUE(IsWindow(WindowFromValue(value)));
  for (tessellon::THandleValue none : {0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFDu})
    EXPECT_FALSE(IsWindow(WindowFromValue(none))) << none;
  DestroyWindow(window);
  EXPECT_FALSE(IsWindow(WindowFromValue(value)));
}

}  // namespace
