/*
 * Fetches one output's pixels from KWin: a D-Bus call carries the request and the picture's
 * layout, and a pipe carries the pixels. Fill and Capture both go through Take, which opens the
 * bus when needed, lets Ask make the call and check the answer, then lets Receive drain the pipe.
 * The pixels land either in the caller's picture or in TScreenShot. A failure text, once set,
 * makes later calls return at once.
 */
#include "KWinScreenShot.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <wayland-client-protocol.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "FileDescriptor.h"
#include "OutputSurface.h"

namespace tessellon::wayland {

namespace {

constexpr const char* Service = "org.kde.KWin";
constexpr const char* ObjectPath = "/org/kde/KWin/ScreenShot2";
constexpr const char* Interface = "org.kde.KWin.ScreenShot2";
constexpr const char* Refusal = "org.kde.KWin.ScreenShot2.Error.NoAuthorized";

// QImage formats: 4 RGB32, 5 ARGB32, 6 ARGB32 premultiplied. All three are
// 32-bit words 0xAARRGGBB, so B, G, R, A in memory, as wl_shm's ARGB8888; an
// opaque screen is the same premultiplied or not.
bool Readable(std::uint32_t format) { return format >= 4 && format <= 6; }

// Owns one reference to the message and drops it on every way out of Ask; unref accepts null, so
// an unfilled one needs no test.
struct TMessage {
  sd_bus_message* Message = nullptr;
  ~TMessage() { sd_bus_message_unref(Message); }
};

// Frees the name and message that a failed call may have put into Error, so they must be used
// while this object lives.
struct TBusError {
  sd_bus_error Error{};  // as SD_BUS_ERROR_NULL, which is C
  ~TBusError() { sd_bus_error_free(&Error); }
};

// What the reply's a{sv} says of the picture.
struct TReply {
  // A number the reply does not give stays at -1, which Ask's checks then refuse, so missing keys
  // need no test of their own.
  std::string Type;
  std::int64_t Width = -1, Height = -1, Stride = -1, Format = -1;
};

// Maps a key to the number it fills; null means the key is not one of the four, and ReadReply then
// looks for "type" or skips the value.
std::int64_t* Field(TReply& reply, const std::string& key) {
  if (key == "width") return &reply.Width;
  if (key == "height") return &reply.Height;
  if (key == "stride") return &reply.Stride;
  if (key == "format") return &reply.Format;
  return nullptr;
}

// Walks the dictionary entry by entry, in whatever order the keys come. Returns a negative errno
// on failure; reply may be partly filled by then.
int ReadReply(sd_bus_message* message, TReply& reply) {
  int r = sd_bus_message_enter_container(message, 'a', "{sv}");
  if (r < 0) return r;
  // Entering gives 1 for an entry, 0 at the end of the array and a negative value on an error,
  // which is why r is tested again after the loop.
  while ((r = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
    const char* name = nullptr;
    if ((r = sd_bus_message_read(message, "s", &name)) < 0) return r;
    const std::string key = name;
    char type = 0;
    const char* contents = nullptr;
    // Peeking leaves the value unread but tells the type inside the variant, so that the read
    // below can name the matching one. Widths sent as "u" or "i" are both taken.
    if ((r = sd_bus_message_peek_type(message, &type, &contents)) < 0) return r;
    const std::string kind = contents ? contents : "";
    std::int64_t* number = Field(reply, key);
    if (number && kind == "u") {
      std::uint32_t value = 0;
      r = sd_bus_message_read(message, "v", "u", &value);
      *number = value;
    } else if (number && kind == "i") {
      std::int32_t value = 0;
      r = sd_bus_message_read(message, "v", "i", &value);
      *number = value;
    } else if (key == "type" && kind == "s") {
      const char* value = nullptr;
      r = sd_bus_message_read(message, "v", "s", &value);
      if (value) reply.Type = value;
    } else {
      // An entry can be left only when its value has been consumed, so unknown keys and unexpected
      // types are skipped, not ignored.
      r = sd_bus_message_skip(message, "v");
    }
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(message)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(message);
}

// Rounded up to whole seconds, so that a short time-out does not read as 0 s: 1500 ms gives 2 s.
std::string Seconds(std::chrono::milliseconds timeout) { return std::to_string((timeout.count() + 999) / 1000) + " s"; }

// Why a failed call gave no picture.
std::string CallFailure(int r, const sd_bus_error& error, std::chrono::milliseconds timeout) {
  // The bus error's name is preferred, as it tells a refusal from a missing service; the errno
  // text stands in where there is no name.
  const char* name = error.name ? error.name : "";
  if (std::strcmp(name, Refusal) == 0)
    return std::string("KWin refused the screen's picture (") + Refusal +
           "): it gives it only to a program named in the Exec line of an installed .desktop entry "
           "(tessellon-wayland.desktop)";
  if (r == -ETIMEDOUT) return "KWin did not answer for the screen's picture within " + Seconds(timeout);
  if (sd_bus_error_has_names(&error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                             SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_INTERFACE))
    return "KWin's screenshot interface (org.kde.KWin.ScreenShot2) is not on the session bus";
  return std::string("KWin gave no picture of the screen (") + (*name ? name : std::strerror(-r)) +
         (error.message ? std::string(": ") + error.message : std::string()) + ")";
}

// Asks KWin for the output's picture: "" with its layout and the pipe it
// comes through, or why not.
std::string Ask(sd_bus* bus, const std::string& output, std::chrono::milliseconds timeout, TCaptureLayout& layout,
                posix::TFd& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
  pipe = posix::TFd(ends[0]);
  posix::TFd writeEnd(ends[1]);
  // Only the reading end is made non-blocking: Receive must be able to give up at its deadline,
  // while the writer may still block on a full pipe.
  fcntl(pipe.Get(), F_SETFL, fcntl(pipe.Get(), F_GETFL) | O_NONBLOCK);

  TMessage call;
  int r = sd_bus_message_new_method_call(bus, &call.Message, Service, ObjectPath, Interface, "CaptureScreen");
  if (r >= 0) r = sd_bus_message_append(call.Message, "s", output.c_str());
  // Physical pixels, whatever the output's scale; no cursor.
  if (r >= 0)
    r = sd_bus_message_append(call.Message, "a{sv}", 2, "native-resolution", "b", 1, "include-cursor", "b", 0);
  if (r >= 0) r = sd_bus_message_append(call.Message, "h", writeEnd.Get());  // the message holds a copy
  // A writing end left open here would keep Receive from seeing the end of the data, and a short
  // picture would then cost the whole time-out.
  writeEnd = posix::TFd();
  if (r < 0) return std::string("cannot ask KWin for the screen: ") + std::strerror(-r);

  TBusError error;
  TMessage reply;
  // sd-bus counts the time-out in microseconds, hence the factor of 1000. The call blocks until
  // the reply, an error or the time-out.
  r = sd_bus_call(bus, call.Message, static_cast<std::uint64_t>(timeout.count()) * 1000, &error.Error, &reply.Message);
  // KWin's end of the pipe is the only writer left once the call is gone.
  sd_bus_message_unref(std::exchange(call.Message, nullptr));
  if (r < 0) return CallFailure(r, error.Error, timeout);

  TReply answer;
  if (ReadReply(reply.Message, answer) < 0) return "KWin's answer for the screen's picture cannot be read";
  // The bounds keep the casts below within an int and the rows at least four bytes a pixel: a
  // width of 1920 allows strides from 7680 to 30720.
  if (answer.Type != "raw" || !Readable(static_cast<std::uint32_t>(answer.Format)) || answer.Width <= 0 ||
      answer.Height <= 0 || answer.Width > 65535 || answer.Height > 65535 || answer.Stride < answer.Width * 4 ||
      answer.Stride > answer.Width * 16)
    return "KWin sent the screen's picture in a form the module cannot read (type \"" + answer.Type + "\", format " +
           std::to_string(answer.Format) + ")";
  // The last value is YInverted; Transform keeps its default 0, so the picture is read top row
  // first and unturned.
  layout = {WL_SHM_FORMAT_ARGB8888, static_cast<int>(answer.Width), static_cast<int>(answer.Height),
            static_cast<int>(answer.Stride), false};
  return "";
}

// Reads exactly size bytes from the pipe into target by the deadline: "", or
// why not.
std::string Receive(const posix::TFd& pipe, std::uint8_t* target, std::size_t size,
                    std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds timeout) {
  std::size_t got = 0;
  // Reads as long as bytes are there; the clock is consulted only when the pipe is empty. The
  // result of poll is not needed, since the next read finds out whether data, the end or nothing
  // came.
  while (got < size) {
    const ssize_t n = read(pipe.Get(), target + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) break;  // KWin closed its end early
    if (errno == EINTR) continue;
    if (errno != EAGAIN) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd wait{pipe.Get(), POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left));
  }
  if (got == size) return "";
  return "KWin sent " + std::to_string(got) + " of the screen picture's " + std::to_string(size) + " bytes within " +
         Seconds(timeout);
}

}  // namespace

TKWinScreenShot::~TKWinScreenShot() { sd_bus_flush_close_unref(FBus); }

// Returns false so that a caller can record the reason and leave in one statement. The text must
// not be empty, because a non-empty FFailure is what marks the object as failed.
bool TKWinScreenShot::Fail(std::string why) {
  FFailure = std::move(why);
  return false;
}

bool TKWinScreenShot::Fill(const TOutputIdentity& output, TPixelBuffer& picture) {
  // Noted before Take, which may set FFailure: this limits the message to the call that failed
  // first.
  const bool failedBefore = !FFailure.empty();
  TScreenShot shot;
  if (Take(output.Name, CaptureTimeout, shot, &picture)) {
    // Empty Pixels after a success mean that Take has already put the picture into the buffer.
    if (!shot.Pixels.empty()) ReadCapture(shot.Pixels.data(), shot.Layout, picture);
    return true;
  }
  if (!failedBefore) std::fprintf(stderr, "tessellon-wayland: the desktop picture is black: %s\n", FFailure.c_str());
  return false;
}

bool TKWinScreenShot::Capture(const std::string& output, std::chrono::milliseconds timeout, TScreenShot& shot) {
  return Take(output, timeout, shot, nullptr);
}

bool TKWinScreenShot::Take(const std::string& output, std::chrono::milliseconds timeout, TScreenShot& shot,
                           TPixelBuffer* picture) {
  if (!FFailure.empty()) return false;
  if (output.empty()) return Fail("the compositor does not name its outputs (wl_output version 4)");
  // One deadline spans the call and the pixels: if KWin answers after 400 ms of 1000, about 600 ms
  // remain for waiting on the pipe.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (!FBus) {
    const int r = sd_bus_open_user(&FBus);
    if (r < 0) {
      FBus = nullptr;
      return Fail(std::string("there is no D-Bus session bus to ask KWin for the screen (") + std::strerror(-r) + ")");
    }
  }
  posix::TFd pipe;
  std::string why = Ask(FBus, output, timeout, shot.Layout, pipe);
  if (!why.empty()) return Fail(why);
  // Whole rows, padding included: 1080 rows of 7680 bytes make 8294400.
  const std::size_t size = static_cast<std::size_t>(shot.Layout.Stride) * static_cast<std::size_t>(shot.Layout.Height);
  // Where the picture fits the buffer as it comes, it goes straight there: no
  // second copy of a whole screen in memory.
  if (picture && FitsInPlace(shot.Layout, *picture)) {
    auto* target = reinterpret_cast<std::uint8_t*>(picture->Pixels());
    why = Receive(pipe, target, size, deadline, timeout);
    if (!why.empty()) {
      picture->FillRect({0, 0, picture->Width(), picture->Height()}, 0);  // not half a picture
      return Fail(why);
    }
    // Source and buffer are the same memory here, so this takes ReadCapture's in-place path, which
    // clears the alpha byte of each pixel.
    ReadCapture(target, shot.Layout, *picture);
    return true;
  }
  shot.Pixels.assign(size, 0);
  why = Receive(pipe, shot.Pixels.data(), size, deadline, timeout);
  if (!why.empty()) {
    shot.Pixels.clear();
    return Fail(why);
  }
  return true;
}

}  // namespace tessellon::wayland
