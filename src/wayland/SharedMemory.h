#pragma once
// Pixel memory the compositor reads or fills: an anonymous memory file mapped
// here and shared as a wl_shm pool, and the output's ring of presentable
// buffers, each in a pool of its own (a pool's size is an int32, and one
// buffer of a large output is most of that).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ChangedArea.h"
#include "FileDescriptor.h"
#include "PixelBuffer.h"
#include "WaylandHandles.h"

namespace tessellon::wayland {

class TSharedMemory {
 public:
  // Zero-filled (black, in every format the module reads). Throws
  // TWaylandError, also for more than a pool can hold.
  TSharedMemory(wl_shm* shm, std::size_t size);
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;
  ~TSharedMemory();

  std::uint8_t* Data() const { return FData; }
  std::size_t Size() const { return FSize; }
  // A buffer of the pool; the caller owns it.
  wl_buffer* CreateBuffer(std::size_t offset, int width, int height, int stride, std::uint32_t format) const;

 private:
  posix::TFd FFd;
  std::uint8_t* FData = nullptr;
  std::size_t FSize = 0;
  TShmPool FPool;
};

// XRGB8888 buffers of width x height: two, and a third when the
// compositor keeps both for long. Each knows whether the compositor still
// holds it and what changed in the picture since it was last drawn, so a step
// brings a free buffer up to date by copying only that.
class TBufferRing {
 public:
  static constexpr int FirstCount = 2;
  static constexpr int MostCount = 3;

  struct TSlot {
    std::unique_ptr<TSharedMemory> Memory;
    TBuffer Buffer;
    TPixelBuffer Pixels;  // over the memory
    bool Held = false;    // attached, and not released yet
    TChangedArea Behind;  // what the picture gained since this buffer was drawn
  };

  TBufferRing(wl_shm* shm, int width, int height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const { return FCount; }
  TSlot& Slot(int index) { return FSlots[static_cast<std::size_t>(index)]; }
  // A buffer the compositor does not hold, another than `shown` if it can be
  // (a compositor that keeps the one before as its copy may release the
  // shown one at once); -1 when none.
  int Free(int shown) const;
  // One buffer more, behind by the whole picture; false when there are the most.
  bool Grow();
  // Brings slot `target` up to date from slot `source`, which shows the picture.
  void CatchUp(int target, int source);
  // Slot `shown` was presented with these changes: the others are behind by them.
  void Presented(int shown, const TChangedArea& changed);

 private:
  void AddSlot();

  wl_shm* FShm;
  int FWidth;
  int FHeight;
  std::array<TSlot, MostCount> FSlots;  // never moved: the release listeners point at them
  int FCount = 0;
};

}  // namespace tessellon::wayland
