/*
 * Runs the screen saver from connecting to the compositor to the exit code. Run collects the
 * globals in a first round trip, checks them, makes a surface for each output, and then repeats
 * Wait, which sleeps until an event, a stop signal or the next due step. Listeners called from
 * Wait change the outputs and seats and may start the end. Ending has two stages: End stops the
 * drawing and waits for held keys to be released, and Finish stops the loop. Errors inside
 * listeners are kept in FFatal and thrown from Wait.
 */
#include "Saver.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "InputRules.h"
#include "KWinScreenShot.h"
#include "ProgramSeed.h"
#include "Random.h"
#include "StopSignals.h"

namespace tessellon::wayland {

namespace {

// How long an ended saver waits for a release that never comes (a key stuck,
// a keyboard that went away without a word).
constexpr std::chrono::seconds ReleaseWait{10};

// The library's own messages would be a second, vaguer line; the module says
// what went wrong itself.
void QuietLog(const char*, va_list) {}

TSaver* Owner(void* data) { return static_cast<TSaver*>(data); }

}  // namespace

// The listeners differ in their data pointer: the registry gets the saver, seat, keyboard and
// pointer get their TSeatInput, and Sync gets the flag on Roundtrip's stack.
struct TSaverEvents {
  static const wl_registry_listener Registry;
  static const wl_seat_listener Seat;
  static const wl_keyboard_listener Keyboard;
  static const wl_pointer_listener Pointer;
  static const wl_callback_listener Sync;
};

// Takes things down from the users to what they use: outputs hold plain pointers to the globals,
// the picture source and the saver's own members. The flush sends the last destroy requests while
// the display still exists.
TSaver::~TSaver() {
  FSeats.clear();
  FOutputs.clear();
  FPictures.reset();
  FFractionalScale.reset();
  FViewporter.reset();
  FScreencopy.reset();
  FLayerShell.reset();
  FShm.reset();
  FCompositor.reset();
  FRegistry.reset();
  if (FDisplay) wl_display_flush(FDisplay.get());
}

// Binds what the saver uses, taking the first of each single global and every output and seat. It
// also runs for globals that appear later, so an output or seat plugged in while running is taken
// up as well.
void TSaver::Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto bind = [&](const wl_interface* type, std::uint32_t highest) {
    // Asking for a version above the announced one is a protocol error, so the lower of the two is
    // bound.
    return wl_registry_bind(registry, name, type, std::min(version, highest));
  };
  const std::string kind = interface;
  if (kind == wl_compositor_interface.name && !FCompositor) {
    // Damage in buffer pixels needs version 4.
    if (version >= 4) FCompositor.reset(static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4)));
  } else if (kind == wl_shm_interface.name && !FShm) {
    FShm.reset(static_cast<wl_shm*>(bind(&wl_shm_interface, 1)));
  } else if (kind == zwlr_layer_shell_v1_interface.name && !FLayerShell) {
    FLayerShell.reset(static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4)));
  } else if (kind == zwlr_screencopy_manager_v1_interface.name && !FScreencopy && !FOptions.BlackBackground) {
    // With a black background the copy manager is never bound, and the outputs read its null
    // pointer as no copy.
    FScreencopy.reset(static_cast<zwlr_screencopy_manager_v1*>(bind(&zwlr_screencopy_manager_v1_interface, 3)));
  } else if (kind == wp_viewporter_interface.name && !FViewporter) {
    FViewporter.reset(static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1)));
  } else if (kind == wp_fractional_scale_manager_v1_interface.name && !FFractionalScale) {
    FFractionalScale.reset(
        static_cast<wp_fractional_scale_manager_v1*>(bind(&wp_fractional_scale_manager_v1_interface, 1)));
  } else if (kind == wl_output_interface.name) {
    AddOutput(name, version);
  } else if (kind == wl_seat_interface.name) {
    // The seat's address becomes listener data below, so it lives on the heap, where growth of
    // FSeats does not move it.
    auto seat = std::make_unique<TSeatInput>();
    seat->Saver = this;
    seat->Name = name;
    // Version 5 is the ceiling for the seat's keyboard and pointer too. Raising it would bring
    // events that the listeners below have no handler for, such as axis_value120.
    seat->Seat.reset(static_cast<wl_seat*>(bind(&wl_seat_interface, 5)));
    wl_seat_add_listener(seat->Seat.get(), &TSaverEvents::Seat, seat.get());
    FSeats.push_back(std::move(seat));
  }
}

void TSaver::AddOutput(std::uint32_t name, std::uint32_t version) {
  // Outputs announced in the first round trip wait until every global is
  // known and checked.
  if (!FGlobalsKnown) {
    FPendingOutputs.push_back({name, version});
    return;
  }
  // The output copies these pointers, so the required globals must be bound by now; one that
  // appears later does not reach outputs already made.
  TGlobals globals;
  globals.Compositor = FCompositor.get();
  globals.Shm = FShm.get();
  globals.LayerShell = FLayerShell.get();
  globals.Screencopy = FScreencopy.get();
  globals.Viewporter = FViewporter.get();
  globals.FractionalScale = FFractionalScale.get();
  globals.Pictures = FPictures.get();
  globals.Options = &FOptions;
  globals.Fatal = &FFatal;
  // Version 4 names the output.
  auto* output = static_cast<wl_output*>(
      wl_registry_bind(FRegistry.get(), name, &wl_output_interface, std::min<std::uint32_t>(version, 4)));
  // The global's number goes along so that GlobalRemoved can find the output again.
  FOutputs.push_back(std::make_unique<TOutputSurface>(globals, output, name));
}

// The number may belong to an output, a waiting output or a seat, so all three lists are searched;
// a number found in none changes nothing.
void TSaver::GlobalRemoved(std::uint32_t name) {
  std::erase_if(FOutputs, [name](const auto& output) { return output->Name() == name; });
  std::erase_if(FPendingOutputs, [name](const auto& output) { return output.Name == name; });
  std::erase_if(FSeats, [name](const auto& seat) { return seat->Name == name; });
  // A surface the pointer was over may be gone with its output.
  for (auto& seat : FSeats) {
    // Over may already dangle here, so it is compared by address and not followed.
    if (std::none_of(FOutputs.begin(), FOutputs.end(), [&](const auto& o) { return o.get() == seat->Over; }))
      seat->Over = nullptr;
  }
}

// Comes again whenever a seat gains or loses a device. Devices already held are left alone, and
// lost ones are dropped with the state that depended on them.
void TSaver::Capabilities(TSeatInput& seat, std::uint32_t capabilities) {
  const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
  if (keyboard && !seat.Keyboard) {
    seat.Keyboard.reset(wl_seat_get_keyboard(seat.Seat.get()));
    wl_keyboard_add_listener(seat.Keyboard.get(), &TSaverEvents::Keyboard, &seat);
  } else if (!keyboard) {
    seat.Keyboard.reset();
    // The releases of a lost keyboard never arrive, and its keys would hold up the end until the
    // deadline.
    KeyboardGone(seat);
  }
  if (pointer && !seat.Pointer) {
    seat.Pointer.reset(wl_seat_get_pointer(seat.Seat.get()));
    wl_pointer_add_listener(seat.Pointer.get(), &TSaverEvents::Pointer, &seat);
  } else if (!pointer) {
    seat.Pointer.reset();
    seat.Over = nullptr;
  }
}

// Handles the position from both enter and motion. The first one seen, on whichever seat, is just
// the reference, so a pointer that already rests on the output does not end the saver.
void TSaver::PointerAt(TSeatInput& seat, wl_fixed_t sx, wl_fixed_t sy) {
  if (!seat.Over) return;
  // Positions in the compositor's space, so a move across outputs counts whole.
  const int x = seat.Over->Left() + static_cast<int>(std::floor(wl_fixed_to_double(sx)));
  const int y = seat.Over->Top() + static_cast<int>(std::floor(wl_fixed_to_double(sy)));
  if (!FMouseSeen) {
    FMouseSeen = true;
    FMouseX = x;
    FMouseY = y;
    return;
  }
  if (PointerMoveEnds(FMouseX, FMouseY, x, y)) End(0);
}

// The first call fixes the exit code and the deadline; further key presses or moves do not push it
// back.
void TSaver::End(int code) {
  if (FEnded || FEnding) return;
  FEnding = true;
  FExitCode = code;
  FEndBy = TClock::now() + ReleaseWait;
}

// Stops the loop without waiting for keys. An end already under way keeps the code given to End.
void TSaver::Finish(int code) {
  if (FEnded) return;
  FEnded = true;
  if (!FEnding) FExitCode = code;
}

bool TSaver::KeysHeld() const {
  return std::any_of(FSeats.begin(), FSeats.end(), [](const auto& seat) { return !seat->HeldKeys.empty(); });
}

void TSaver::KeyboardGone(TSeatInput& seat) { seat.HeldKeys.clear(); }

void TSaver::Key(TSeatInput& seat, std::uint32_t key, std::uint32_t state) {
  auto& held = seat.HeldKeys;
  // Removing first keeps a key in the list once at most: 30 pressed twice leaves one 30, and a
  // single release empties it. A release of a key not listed has no effect.
  std::erase(held, key);
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
    held.push_back(key);
    End(0);
  }
}

// Never returns: it throws in either case, and the callers in Wait rely on that.
void TSaver::CheckConnection() {
  wl_display* display = FDisplay.get();
  const int error = wl_display_get_error(display);
  // EPROTO means that the compositor reported a protocol error, whose interface and code can be
  // asked for. The interface may be null, hence the substitute text.
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    throw TWaylandError("the Wayland compositor refused a request (" +
                        std::string(interface ? interface->name : "unknown interface") + " error " +
                        std::to_string(code) + ")");
  }
  throw TWaylandError("lost the connection to the Wayland compositor" +
                      (error ? std::string(": ") + std::strerror(error) : std::string()));
}

// The compositor answers in order, so when the sync is done the events for all earlier requests
// have come. A stop signal can end the wait early; the callback is then destroyed with this frame,
// before it could write to a flag that is gone.
void TSaver::Roundtrip() {
  bool done = false;
  TCallback sync(wl_display_sync(FDisplay.get()));
  wl_callback_add_listener(sync.get(), &TSaverEvents::Sync, &done);
  while (!done && !FEnded) Wait();
}

// One turn of the loop: send, sleep, read, dispatch, then act on signals, the end or due steps. A
// successful prepare_read must be matched by one read or one cancel on each path, or later reads
// would block.
void TSaver::Wait() {
  wl_display* display = FDisplay.get();
  // Fails while events are still queued; these are dispatched first, since poll would not wake for
  // data that has already been read.
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) CheckConnection();
  }
  bool wantWrite = false;
  if (wl_display_flush(display) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display);
      CheckConnection();
    }
    wantWrite = true;  // the socket is full: wait until it takes more
  }

  auto wake = TClock::time_point::max();
  if (FEnding) wake = FEndBy;  // nothing more is drawn
  else
    for (const auto& output : FOutputs) wake = std::min(wake, output->Wake());
  int timeout = -1;
  if (wake != TClock::time_point::max()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - TClock::now()).count();
    // The cast to milliseconds cuts off the fraction, so one is added: 12.7 ms left gives 13. With
    // 12 the poll would return too early and the loop would turn again for nothing. A time already
    // past gives 0, and the upper limit merely costs an extra turn.
    timeout = static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
  }
  pollfd waits[2] = {{wl_display_get_fd(display), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                     {posix::StopSignalFd(), POLLIN, 0}};
  const int ready = poll(waits, 2, timeout);
  // Errors and hang-ups count as readable, so that the read reports the lost connection. When poll
  // itself fails or times out, ready is not positive and the read is cancelled.
  if (ready > 0 && (waits[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(display) < 0) CheckConnection();
  } else {
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) CheckConnection();
  // The listeners have returned and no C frame is on the stack, so the kept error can be thrown
  // here.
  if (!FFatal.empty()) throw TWaylandError(FFatal);

  unsigned char number = 0;
  // The pipe delivers the signal's number as one byte. revents means something only after a
  // successful poll, hence the test of ready first.
  if (ready > 0 && (waits[1].revents & POLLIN) && read(posix::StopSignalFd(), &number, 1) == 1) {
    FStopSignal = number;
    Finish(0);
    return;
  }
  const auto now = TClock::now();
  // Comes after the dispatch, so releases that have just arrived already count. With no key held
  // the end is immediate; otherwise it waits for the last release or the deadline.
  if (FEnding) {
    if (!KeysHeld() || now >= FEndBy) Finish(FExitCode);
    return;
  }
  // Ticks follow the dispatch, so a frame callback or buffer release that has just come in can
  // allow a step in the same turn.
  for (const auto& output : FOutputs) output->Tick(now);
  if (!FFatal.empty()) throw TWaylandError(FFatal);
}

int TSaver::Run() {
  posix::InstallStopPipe();
  // Past a file-size limit the memory file cannot grow: that is the error
  // it gives, with a line that says so, not a silent death.
  signal(SIGXFSZ, SIG_IGN);
  wl_log_set_handler_client(QuietLog);
  // A null name makes the library use $WAYLAND_DISPLAY, or wayland-0 when that is unset, which is
  // why the messages below tell the two apart.
  FDisplay.reset(wl_display_connect(nullptr));
  if (!FDisplay) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name)
      throw TWaylandError("no Wayland compositor: $WAYLAND_DISPLAY is not set and there is no wayland-0 socket");
    throw TWaylandError(std::string("cannot connect to the Wayland compositor \"") + name +
                        "\": " + std::strerror(errno));
  }
  if (!FLock.Take()) return 0;  // another copy covers this display
  posix::SeedProgramRandom();

  FRegistry.reset(wl_display_get_registry(FDisplay.get()));
  wl_registry_add_listener(FRegistry.get(), &TSaverEvents::Registry, this);
  Roundtrip();  // every global
  // A stop signal can arrive during the round trip; the globals may then be incomplete, and the
  // checks below would blame the compositor.
  if (FEnded) return FExitCode;
  if (!FLayerShell) throw TWaylandError("the Wayland compositor offers no layer shell (zwlr_layer_shell_v1)");
  if (!FShm) throw TWaylandError("the Wayland compositor offers no shared-memory buffers (wl_shm)");
  if (!FCompositor) throw TWaylandError("the Wayland compositor offers no wl_compositor of version 4 or later");
  // No screen copy: KWin may hand the picture over the session bus.
  if (!FScreencopy && !FOptions.BlackBackground) FPictures = std::make_unique<TKWinScreenShot>();
  // Set before the loop, or AddOutput would put the outputs back on the waiting list. FPictures is
  // made before it too, as the outputs copy its pointer.
  FGlobalsKnown = true;
  for (const auto& pending : std::exchange(FPendingOutputs, {})) AddOutput(pending.Name, pending.Version);
  if (FOutputs.empty()) throw TWaylandError("the Wayland compositor has no output");
  Roundtrip();  // each output's description, and with it its surface

  while (!FEnded) {
    Wait();
    // Also true for an empty list, so the saver ends with 0 when the last output is unplugged.
    if (std::all_of(FOutputs.begin(), FOutputs.end(), [](const auto& output) { return output->GivenUp(); })) Finish(0);
  }
  return FExitCode;
}

const wl_registry_listener TSaverEvents::Registry = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
          // Exceptions never cross the library's C frames; the loop ends the module with the first.
          try {
            Owner(data)->Global(registry, name, interface, version);
          } catch (const std::exception& error) {
            if (Owner(data)->FFatal.empty()) Owner(data)->FFatal = error.what();
          }
        },
    .global_remove = [](void* data, wl_registry*, std::uint32_t name) { Owner(data)->GlobalRemoved(name); },
};

const wl_seat_listener TSaverEvents::Seat = {
    .capabilities =
        [](void* data, wl_seat*, std::uint32_t capabilities) {
          auto* seat = static_cast<TSaver::TSeatInput*>(data);
          seat->Saver->Capabilities(*seat, capabilities);
        },
    .name = [](void*, wl_seat*, const char*) {},
};

// Keys are compared by code alone, so the keymap is not read; its descriptor belongs to the
// receiver, though, and would leak if left open.
const wl_keyboard_listener TSaverEvents::Keyboard = {
    .keymap = [](void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); },
    .enter =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array* keys) {
          // Keys down as the focus comes are ours to see released too.
          auto* seat = static_cast<TSaver::TSeatInput*>(data);
          // The list sent with the focus is complete, so it replaces the old one. These keys do
          // not call End: a key still down from starting the saver must not end it.
          seat->HeldKeys.clear();
          if (!keys) return;
          const auto* key = static_cast<const std::uint32_t*>(keys->data);
          // The array's size is in bytes, four to a key.
          for (std::size_t i = 0; i < keys->size / sizeof(std::uint32_t); ++i) seat->HeldKeys.push_back(key[i]);
        },
    .leave =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
          auto* seat = static_cast<TSaver::TSeatInput*>(data);
          seat->Saver->KeyboardGone(*seat);  // their releases go elsewhere now
        },
    .key =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
          auto* seat = static_cast<TSaver::TSeatInput*>(data);
          seat->Saver->Key(*seat, key, state);
        },
    .modifiers = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

// Only positions count here, from enter and motion; buttons and wheel are received and ignored.
const wl_pointer_listener TSaverEvents::Pointer = {
    .enter =
        [](void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
          auto* seat = static_cast<TSaver::TSeatInput*>(data);
          // The cursor is set with the serial of an enter event and has to be hidden again at each
          // one.
          wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);  // no cursor over the saver
          // A surface that matches no output leaves Over null, and PointerAt then ignores the
          // position. Outputs given up have a null surface, so a null argument must not be
          // compared with theirs.
          seat->Over = nullptr;
          for (const auto& output : seat->Saver->FOutputs)
            if (surface && output->Surface() == surface) seat->Over = output.get();
          seat->Saver->PointerAt(*seat, x, y);
        },
    .leave = [](void* data, wl_pointer*, std::uint32_t,
                wl_surface*) { static_cast<TSaver::TSeatInput*>(data)->Over = nullptr; },
    .motion =
        [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
          auto* seat = static_cast<TSaver::TSeatInput*>(data);
          seat->Saver->PointerAt(*seat, x, y);
        },
    .button = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = nullptr,
};

const wl_callback_listener TSaverEvents::Sync = {
    .done = [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; },
};

}  // namespace tessellon::wayland
