// KWin's screenshots against a stand-in for KWin on a private session bus:
// the picture read in the stride and byte order KWin sends, and each way it
// can go wrong (a refusal, no answer, too few bytes, an unknown format, no
// bus) ending in a failure that says why, after which no output waits again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "KWinScreenShot.h"

namespace tessellon::wayland {
namespace {

using std::chrono::milliseconds;

constexpr int Width = 3, Height = 2;

std::uint32_t Rgb(int x, int y) { return 0x102030u + static_cast<std::uint32_t>(x * 0x010203 + y * 0x300000); }

// Rows padded (as KWin's may be) or tight (as they are at 32-bit widths).
int Stride(bool tight) { return Width * 4 + (tight ? 0 : 4); }

std::vector<std::uint8_t> Picture(bool tight) {
  const int stride = Stride(tight);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride * Height), 0xEE);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      std::uint8_t* p = &bytes[static_cast<std::size_t>(y * stride + x * 4)];
      const std::uint32_t rgb = Rgb(x, y);
      p[0] = rgb & 0xFF, p[1] = (rgb >> 8) & 0xFF, p[2] = rgb >> 16, p[3] = 0xFF;  // B, G, R, A
    }
  return bytes;
}

int Reply(sd_bus_message* call, int fd, bool tight, std::uint32_t format, std::size_t bytes) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0)
    r = sd_bus_message_append(reply, "a{sv}", 6, "type", "s", "raw", "width", "u", Width, "height", "u", Height,
                              "stride", "u", Stride(tight), "format", "u", format, "scale", "d", 1.0);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  const std::vector<std::uint8_t> picture = Picture(tight);
  // The reader may have given up first (on a picture it cannot read).
  const ssize_t written = write(fd, picture.data(), bytes);
  return written < 0 && errno != EPIPE ? -errno : r;
}

// CaptureScreen by output name: "good", "short" (half the bytes), "odd" (a
// format KWin may not send), "refuse", "silent" (never answers); "tight..."
// without row padding.
struct TStandIn {
  std::vector<sd_bus_message*> Unanswered;

  static int Capture(sd_bus_message* call, void* data, sd_bus_error* error) {
    auto* self = static_cast<TStandIn*>(data);
    const char* name = nullptr;
    int fd = -1;
    int r = sd_bus_message_read(call, "s", &name);
    if (r >= 0) r = sd_bus_message_skip(call, "a{sv}");
    if (r >= 0) r = sd_bus_message_read(call, "h", &fd);
    if (r < 0) return r;
    const std::string output = name;
    if (output == "refuse")
      return sd_bus_error_set(error, "org.kde.KWin.ScreenShot2.Error.NoAuthorized", "The process is not authorized");
    if (output == "silent") {
      self->Unanswered.push_back(sd_bus_message_ref(call));
      return 1;
    }
    const bool tight = output.starts_with("tight");
    const std::size_t size = static_cast<std::size_t>(Stride(tight)) * Height;
    return Reply(call, fd, tight, output == "odd" ? 3 : 5, output.ends_with("short") ? size / 2 : size);
  }
};

const sd_bus_vtable StandInTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("CaptureScreen", "sa{sv}h", "a{sv}", TStandIn::Capture, 0),
    SD_BUS_VTABLE_END,
};

class KWinScreenShotTest : public testing::Test {
 protected:
  void SetUp() override {
    // The reader may be gone before the stand-in writes (a picture it cannot
    // read): a write error, not the end of the test process.
    FPipeAction = signal(SIGPIPE, SIG_IGN);
    const std::string bus = StartBus();
    if (bus.empty()) GTEST_SKIP() << "no dbus-daemon";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    ASSERT_GE(sd_bus_open_user(&FServer), 0);
    ASSERT_GE(sd_bus_add_object_vtable(FServer, nullptr, "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                       StandInTable, &FStandIn),
              0);
    ASSERT_GE(sd_bus_request_name(FServer, "org.kde.KWin", 0), 0);
    FThread = std::thread([this] {
      while (!FStop) {
        if (sd_bus_process(FServer, nullptr) == 0) sd_bus_wait(FServer, 50000);
      }
    });
  }

  void TearDown() override {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    for (sd_bus_message* call : FStandIn.Unanswered) sd_bus_message_unref(call);
    sd_bus_flush_close_unref(FServer);
    if (FDaemon > 0) {
      kill(FDaemon, SIGTERM);
      waitpid(FDaemon, nullptr, 0);
    }
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    signal(SIGPIPE, FPipeAction);
  }

  // A bus of the test's own, which ends with the test process however that
  // ends; its address, or "" when there is no dbus-daemon.
  std::string StartBus() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "";
    FDaemon = fork();
    if (FDaemon == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(out[1], STDOUT_FILENO);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string address;
    char c = 0;
    while (FDaemon > 0 && read(out[0], &c, 1) == 1 && c != '\n') address += c;
    close(out[0]);
    return address;
  }

  sighandler_t FPipeAction = SIG_DFL;
  pid_t FDaemon = 0;
  sd_bus* FServer = nullptr;
  TStandIn FStandIn;
  std::thread FThread;
  std::atomic<bool> FStop = false;
};

TEST_F(KWinScreenShotTest, ReadsThePictureInKWinsStrideAndByteOrder) {
  // Padded rows into a larger buffer (the rest stays black), and tight rows
  // straight into a buffer of the screen's size.
  for (const char* output : {"good", "tight"}) {
    SCOPED_TRACE(output);
    const int extra = std::string(output) == "good";
    TKWinScreenShot source;
    TPixelBuffer picture;
    picture.Allocate(Width + extra, Height + extra);
    ASSERT_TRUE(source.Fill({output, ""}, picture)) << source.Failure();
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x)
        EXPECT_EQ(picture.Pixel(x, y), x < Width && y < Height ? Rgb(x, y) : 0u) << x << ", " << y;
    // One bus for every output.
    TScreenShot again;
    EXPECT_TRUE(source.Capture(output, milliseconds(2000), again));
    EXPECT_EQ(again.Pixels, Picture(extra == 0));
  }
}

TEST_F(KWinScreenShotTest, APictureCutShortLeavesTheBufferBlack) {
  for (const char* output : {"short", "tight-short"}) {
    SCOPED_TRACE(output);
    TKWinScreenShot source;
    TPixelBuffer picture;
    picture.Allocate(Width, Height);
    EXPECT_FALSE(source.Fill({output, ""}, picture));
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) EXPECT_EQ(picture.Pixel(x, y), 0u) << x << ", " << y;
  }
}

TEST_F(KWinScreenShotTest, EachFailureSaysWhyAndLaterOutputsDoNotWait) {
  struct TCase {
    const char* Output;
    const char* Why;
  };
  const TCase cases[] = {
      {"refuse", "org.kde.KWin.ScreenShot2.Error.NoAuthorized"},
      {"silent", "did not answer"},
      {"short", "sent 16 of the screen picture's 32 bytes"},
      {"odd", "format 3"},
      {"", "does not name its outputs"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Output);
    TKWinScreenShot source;
    TScreenShot shot;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(source.Capture(c.Output, milliseconds(500), shot));
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(3000));
    EXPECT_NE(source.Failure().find(c.Why), std::string::npos) << source.Failure();
    EXPECT_TRUE(shot.Pixels.empty());
    const auto later = std::chrono::steady_clock::now();
    EXPECT_FALSE(source.Capture("good", milliseconds(500), shot));
    EXPECT_LT(std::chrono::steady_clock::now() - later, milliseconds(100)) << "a later output asked again";
  }
}

TEST_F(KWinScreenShotTest, NoSessionBusIsAFailureNotAnError) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  TKWinScreenShot source;
  TPixelBuffer picture;
  picture.Allocate(Width, Height);
  EXPECT_FALSE(source.Fill({"good", ""}, picture));
  EXPECT_NE(source.Failure().find("no D-Bus session bus"), std::string::npos) << source.Failure();
  EXPECT_EQ(picture.Pixel(0, 0), 0u);
}

}  // namespace
}  // namespace tessellon::wayland
