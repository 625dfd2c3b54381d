#pragma once
// One owning handle per kind of Wayland object the module holds, each ended by
// its own request, so every object goes on every path; the error type that
// ends the module with a message.
#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace tessellon::wayland {

// What ends the module with one line on stderr and exit code 1.
class TWaylandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends each kind of object by its own request. Interfaces that gained a
// release request are released when bound at that version, else only
// destroyed on our side.
struct TEnd {
  template <typename T>
  static bool Since(T* object, int version) {
    return wl_proxy_get_version(reinterpret_cast<wl_proxy*>(object)) >= static_cast<std::uint32_t>(version);
  }
  void operator()(wl_display* d) const { wl_display_disconnect(d); }
  void operator()(wl_registry* r) const { wl_registry_destroy(r); }
  void operator()(wl_compositor* c) const { wl_compositor_destroy(c); }
  void operator()(wl_shm* s) const { wl_shm_destroy(s); }
  void operator()(wl_shm_pool* p) const { wl_shm_pool_destroy(p); }
  void operator()(wl_buffer* b) const { wl_buffer_destroy(b); }
  void operator()(wl_surface* s) const { wl_surface_destroy(s); }
  void operator()(wl_callback* c) const { wl_callback_destroy(c); }
  void operator()(wl_output* o) const {
    Since(o, WL_OUTPUT_RELEASE_SINCE_VERSION) ? wl_output_release(o) : wl_output_destroy(o);
  }
  void operator()(wl_seat* s) const {
    Since(s, WL_SEAT_RELEASE_SINCE_VERSION) ? wl_seat_release(s) : wl_seat_destroy(s);
  }
  void operator()(wl_keyboard* k) const {
    Since(k, WL_KEYBOARD_RELEASE_SINCE_VERSION) ? wl_keyboard_release(k) : wl_keyboard_destroy(k);
  }
  void operator()(wl_pointer* p) const {
    Since(p, WL_POINTER_RELEASE_SINCE_VERSION) ? wl_pointer_release(p) : wl_pointer_destroy(p);
  }
  void operator()(zwlr_layer_shell_v1* s) const {
    Since(s, ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION) ? zwlr_layer_shell_v1_destroy(s)
                                                        : wl_proxy_destroy(reinterpret_cast<wl_proxy*>(s));
  }
  void operator()(zwlr_layer_surface_v1* s) const { zwlr_layer_surface_v1_destroy(s); }
  void operator()(zwlr_screencopy_manager_v1* m) const { zwlr_screencopy_manager_v1_destroy(m); }
  void operator()(zwlr_screencopy_frame_v1* f) const { zwlr_screencopy_frame_v1_destroy(f); }
  void operator()(wp_viewporter* v) const { wp_viewporter_destroy(v); }
  void operator()(wp_viewport* v) const { wp_viewport_destroy(v); }
  void operator()(wp_fractional_scale_manager_v1* m) const { wp_fractional_scale_manager_v1_destroy(m); }
  void operator()(wp_fractional_scale_v1* s) const { wp_fractional_scale_v1_destroy(s); }
};
template <typename T>
using THandle = std::unique_ptr<T, TEnd>;

using TDisplay = THandle<wl_display>;
using TRegistry = THandle<wl_registry>;
using TCompositor = THandle<wl_compositor>;
using TShm = THandle<wl_shm>;
using TShmPool = THandle<wl_shm_pool>;
using TBuffer = THandle<wl_buffer>;
using TSurface = THandle<wl_surface>;
using TCallback = THandle<wl_callback>;
using TOutput = THandle<wl_output>;
using TSeat = THandle<wl_seat>;
using TKeyboard = THandle<wl_keyboard>;
using TPointer = THandle<wl_pointer>;
using TLayerShell = THandle<zwlr_layer_shell_v1>;
using TLayerSurface = THandle<zwlr_layer_surface_v1>;
using TScreencopy = THandle<zwlr_screencopy_manager_v1>;
using TCaptureFrame = THandle<zwlr_screencopy_frame_v1>;
using TViewporter = THandle<wp_viewporter>;
using TViewport = THandle<wp_viewport>;
using TFractionalScaleManager = THandle<wp_fractional_scale_manager_v1>;
using TFractionalScale = THandle<wp_fractional_scale_v1>;

}  // namespace tessellon::wayland
