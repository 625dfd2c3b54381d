// kwin_fake_key [-s MS] KEYCODE: presses and releases one key (a Linux input
// code, e.g. 30 for A) on KWin through its fake-input interface, after a
// pause of MS milliseconds that lets clients bind the new device first. KWin
// offers the interface only to a program that an installed .desktop entry
// names with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input; exits 1 when
// it is not offered.
#include <time.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kde-fake-input-client-protocol.h"

namespace {

const wl_registry_listener RegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
          auto** input = static_cast<org_kde_kwin_fake_input**>(data);
          if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && !*input &&
              version >= ORG_KDE_KWIN_FAKE_INPUT_KEYBOARD_KEY_SINCE_VERSION)
            *input = static_cast<org_kde_kwin_fake_input*>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

void Pause(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  long pause = 0;
  int first = 1;
  if (argc == 4 && std::strcmp(argv[1], "-s") == 0) {
    pause = std::strtol(argv[2], nullptr, 10);
    first = 3;
  }
  if (argc != first + 1 || pause < 0) {
    std::fprintf(stderr, "usage: kwin_fake_key [-s MS] KEYCODE\n");
    return 2;
  }
  const auto key = static_cast<std::uint32_t>(std::strtoul(argv[first], nullptr, 10));
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "kwin_fake_key: no Wayland compositor\n");
    return 1;
  }
  org_kde_kwin_fake_input* input = nullptr;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, &input);
  wl_display_roundtrip(display);
  int code = 1;
  if (!input) {
    std::fprintf(stderr,
                 "kwin_fake_key: the compositor offers no "
                 "org_kde_kwin_fake_input to this program\n");
  } else {
    org_kde_kwin_fake_input_authenticate(input, "Tessellon tests", "keys for the screen saver's tests");
    wl_display_roundtrip(display);
    Pause(pause);
    org_kde_kwin_fake_input_keyboard_key(input, key, 1);
    wl_display_roundtrip(display);
    Pause(30);
    org_kde_kwin_fake_input_keyboard_key(input, key, 0);
    code = wl_display_roundtrip(display) < 0 ? 1 : 0;
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(input));
  }
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return code;
}
