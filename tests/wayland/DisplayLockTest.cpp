/*
 * Checks how the lock's file name is derived from the display and the runtime folder, and that
 * TDisplayLock admits one holder per display until that holder is destroyed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "DisplayLock.h"

namespace tessellon::wayland {
namespace {

// An empty display counts as wayland-0, a path inside the runtime folder is reduced to its last
// part, and slashes in other paths become underscores. Without a runtime folder the name is empty.
TEST(DisplayLock, NamedAfterTheDisplay) {
  const struct {
    const char* Display;
    const char* Runtime;
    const char* Name;
  } cases[] = {
      {"", "/run/user/7", "tessellon-wayland-wayland-0.lock"},
      {"wayland-1", "/run/user/7", "tessellon-wayland-wayland-1.lock"},
      {"/run/user/7/wayland-1", "/run/user/7", "tessellon-wayland-wayland-1.lock"},  // the same display
      {"/tmp/sockets/w", "/run/user/7", "tessellon-wayland-_tmp_sockets_w.lock"},
      {"wayland-1", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayLockName(c.Display, c.Runtime), c.Name) << c.Display;
}

TEST(DisplayLock, OneHolderAtATimeUntilItGoes) {
  // The process id keeps test runs going on at the same time out of one another's locks.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tessellon-display-lock-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  setenv("WAYLAND_DISPLAY", "wayland-5", 1);
  {
    // Both objects live in one process, so the lock must exclude by object, not just by process.
    TDisplayLock first, second;
    EXPECT_TRUE(first.Take());
    EXPECT_FALSE(second.Take());
  }
  TDisplayLock again;
  EXPECT_TRUE(again.Take());  // released with its holder
  setenv("WAYLAND_DISPLAY", "wayland-6", 1);
  TDisplayLock other;
  EXPECT_TRUE(other.Take());  // another display, another lock
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tessellon::wayland
