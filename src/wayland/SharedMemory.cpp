/*
 * Backs presentable buffers with sealed memory that both this process and the compositor map. A
 * step asks Free for a slot, or Grow when there is none, then CatchUp copies in what that slot
 * missed. After drawing, Presented records the changes against the other slots. Held and Behind
 * carry this state between steps, and the compositor's release event clears Held.
 */
#include "SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "OutputGeometry.h"

namespace tessellon::wayland {

TSharedMemory::TSharedMemory(wl_shm* shm, std::size_t size) : FSize(size) {
  // Zero cannot be mapped, and the upper limit keeps the later cast to a signed 32-bit pool size
  // from overflowing.
  if (size == 0 || size > static_cast<std::size_t>(MostPoolBytes))
    throw TWaylandError("cannot share " + std::to_string(size) + " bytes with the compositor: a pool holds at most " +
                        std::to_string(MostPoolBytes));
  FFd = posix::TFd(memfd_create("tessellon", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!FFd) throw TWaylandError(std::string("cannot make shared memory: ") + std::strerror(errno));
  if (ftruncate(FFd.Get(), static_cast<off_t>(size)) != 0)
    throw TWaylandError("cannot make " + std::to_string(size) + " bytes of shared memory: " + std::strerror(errno));
  // The compositor may trust the size: it can never shrink under it.
  fcntl(FFd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, FFd.Get(), 0);
  if (data == MAP_FAILED) throw TWaylandError(std::string("cannot map shared memory: ") + std::strerror(errno));
  FData = static_cast<std::uint8_t*>(data);
  // Nothing after the mapping throws, which matters because the destructor does not run for a
  // constructor that fails.
  FPool.reset(wl_shm_create_pool(shm, FFd.Get(), static_cast<std::int32_t>(size)));
}

TSharedMemory::~TSharedMemory() {
  FPool.reset();
  if (FData) munmap(FData, FSize);
}

wl_buffer* TSharedMemory::CreateBuffer(std::size_t offset, int width, int height, int stride,
                                       std::uint32_t format) const {
  return wl_shm_pool_create_buffer(FPool.get(), static_cast<std::int32_t>(offset), width, height, stride, format);
}

namespace {

// Runs only when events are dispatched, so until then Free still counts a released buffer as held.
const wl_buffer_listener BufferListener = {
    .release = [](void* data, wl_buffer*) { static_cast<TBufferRing::TSlot*>(data)->Held = false; },
};

}  // namespace

TBufferRing::TBufferRing(wl_shm* shm, int width, int height) : FShm(shm), FWidth(width), FHeight(height) {
  for (int i = 0; i < FirstCount; ++i) AddSlot();
}

// FCount rises last, so if the memory cannot be made the ring keeps its old count and stays
// usable.
void TBufferRing::AddSlot() {
  TSlot& slot = Slot(FCount);
  slot.Memory = std::make_unique<TSharedMemory>(FShm, static_cast<std::size_t>(BufferBytes({FWidth, FHeight})));
  slot.Buffer.reset(slot.Memory->CreateBuffer(0, FWidth, FHeight, FWidth * 4, WL_SHM_FORMAT_XRGB8888));
  wl_buffer_add_listener(slot.Buffer.get(), &BufferListener, &slot);
  slot.Pixels.Attach(reinterpret_cast<std::uint32_t*>(slot.Memory->Data()), FWidth, FHeight);
  slot.Behind.Reset(FWidth, FHeight);
  ++FCount;
}

// `shown` must be a valid index. With two slots and `shown` 0: slot 1 if it is free, else 0 if
// that is free, else -1.
int TBufferRing::Free(int shown) const {
  for (int i = 0; i < FCount; ++i)
    if (i != shown && !FSlots[static_cast<std::size_t>(i)].Held) return i;
  return FSlots[static_cast<std::size_t>(shown)].Held ? -1 : shown;
}

bool TBufferRing::Grow() {
  if (FCount == MostCount) return false;
  AddSlot();
  // The new memory is still black, so CatchUp must copy the whole picture into it.
  Slot(FCount - 1).Behind.AddWhole();
  return true;
}

void TBufferRing::CatchUp(int target, int source) {
  if (target == source) return;  // the picture itself: never behind
  TSlot& to = Slot(target);
  const TPixelBuffer& from = Slot(source).Pixels;
  for (const TRect& r : to.Behind.Rects()) {
    const std::size_t bytes = static_cast<std::size_t>(r.Right - r.Left) * 4;
    for (int y = r.Top; y < r.Bottom; ++y) {
      // Right and Bottom are exclusive. At width 100, a rectangle from 10 to 30 in row 2 copies 80
      // bytes from pixel 210.
      const std::size_t at =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth) + static_cast<std::size_t>(r.Left);
      std::memcpy(to.Pixels.Pixels() + at, from.Pixels() + at, bytes);
    }
  }
  to.Behind.Reset(FWidth, FHeight);
}

// Changes add up, so a slot that sits out two presentations is behind by both.
void TBufferRing::Presented(int shown, const TChangedArea& changed) {
  for (int i = 0; i < FCount; ++i) {
    if (i == shown) continue;
    TChangedArea& behind = Slot(i).Behind;
    if (changed.Whole()) {
      behind.AddWhole();
      continue;
    }
    for (const TRect& r : changed.Rects()) behind.Add(r);
  }
}

}  // namespace tessellon::wayland
