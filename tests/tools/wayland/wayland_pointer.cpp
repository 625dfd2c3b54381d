// wayland_pointer WIDTH HEIGHT: a virtual pointer for the Wayland module's
// tests. Prints "ready" once the pointer exists, then reads lines "X Y" and
// moves it to (X, Y) of a WIDTH x HEIGHT layout, printing "ok" once the
// compositor has taken the move. Ends at the end of its input.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

// Filled by the registry listener during the first roundtrip in main. Seat may stay null, but main
// cannot go on without Manager.
struct TGlobals {
  wl_seat* Seat = nullptr;
  zwlr_virtual_pointer_manager_v1* Manager = nullptr;
};

// Binds version 1 of both interfaces and keeps the first seat announced. The empty global_remove
// is needed because libwayland aborts on an event whose handler is null.
const wl_registry_listener RegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
          auto* globals = static_cast<TGlobals*>(data);
          if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->Seat)
            globals->Seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
          else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
            globals->Manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wayland_pointer WIDTH HEIGHT\n");
    return 2;
  }
  const auto width = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto height = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "wayland_pointer: no compositor\n");
    return 1;
  }
  TGlobals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, &globals);
  // The listener runs only while events are dispatched; without this roundtrip Manager would still
  // be null at the check below.
  wl_display_roundtrip(display);
  if (!globals.Manager) {
    std::fprintf(stderr, "wayland_pointer: the compositor has no virtual pointers\n");
    return 1;
  }
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.Manager, globals.Seat);
  // Waits until the compositor has processed the creation, so that "ready" is not printed early.
  wl_display_roundtrip(display);
  std::puts("ready");
  // Output to a pipe is buffered in full, so a test waiting for the word would hang without the
  // flush.
  std::fflush(stdout);
  char line[128];
  std::uint32_t time = 0;
  while (std::fgets(line, sizeof line, stdin)) {
    unsigned x = 0, y = 0;
    // A line without two numbers is skipped and gets no "ok".
    if (std::sscanf(line, "%u %u", &x, &y) != 2) continue;
    // The position is relative to the extents: "50 20" in a 100 x 40 layout is its centre. The
    // timestamp grows by 10 a move, starting at 10.
    zwlr_virtual_pointer_v1_motion_absolute(pointer, time += 10, x, y, width, height);
    // Closes the group of events that make up one pointer update.
    zwlr_virtual_pointer_v1_frame(pointer);
    if (wl_display_roundtrip(display) < 0) return 1;
    std::puts("ok");
    std::fflush(stdout);
  }
  // Proxies belong to the connection, so they go before the disconnect.
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(globals.Manager);
  if (globals.Seat) wl_seat_destroy(globals.Seat);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
