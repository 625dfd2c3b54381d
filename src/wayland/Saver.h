#pragma once
// The module: connects to the compositor, covers each output as it comes and
// goes, and runs until a key, a clear pointer movement, a signal, or the last
// surface closed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DisplayLock.h"
#include "OutputSurface.h"

namespace tessellon::wayland {

class TSaver {
 public:
  explicit TSaver(const TWaylandOptions& options) : FOptions(options) {}
  TSaver(const TSaver&) = delete;
  TSaver& operator=(const TSaver&) = delete;
  ~TSaver();

  // The exit code of a normal end (0 at once, drawing nothing, when another
  // copy covers the display already); throws TWaylandError for what ends it
  // with a message. After a stop signal, StopSignal() names it.
  int Run();
  int StopSignal() const { return FStopSignal; }

 private:
  friend struct TSaverEvents;
  struct TSeatInput {
    TSaver* Saver = nullptr;
    std::uint32_t Name = 0;
    TSeat Seat;
    TKeyboard Keyboard;
    std::vector<std::uint32_t> HeldKeys;  // down while our surface has the focus
    TPointer Pointer;
    TOutputSurface* Over = nullptr;  // the surface the pointer is over
  };

  void Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void GlobalRemoved(std::uint32_t name);
  void AddOutput(std::uint32_t name, std::uint32_t version);
  void Capabilities(TSeatInput& seat, std::uint32_t capabilities);
  void PointerAt(TSeatInput& seat, wl_fixed_t x, wl_fixed_t y);
  // Input ends the saver once no key is held (the surfaces stay until then,
  // so the key's release comes here and not to a client beneath).
  void End(int code);
  // Ends the loop now.
  void Finish(int code);
  bool KeysHeld() const;
  void KeyboardGone(TSeatInput& seat);
  void Key(TSeatInput& seat, std::uint32_t key, std::uint32_t state);
  void Roundtrip();
  // Waits for the compositor, a signal or the next output's due time, then
  // handles what came.
  void Wait();
  void CheckConnection();

  TWaylandOptions FOptions;
  TDisplayLock FLock;
  TDisplay FDisplay;
  TRegistry FRegistry;
  TCompositor FCompositor;
  TShm FShm;
  TLayerShell FLayerShell;
  TScreencopy FScreencopy;
  TViewporter FViewporter;
  TFractionalScaleManager FFractionalScale;
  std::unique_ptr<TPictureSource> FPictures;  // where there is no screen copy; none: black
  std::string FFatal;
  std::vector<std::unique_ptr<TOutputSurface>> FOutputs;
  std::vector<std::unique_ptr<TSeatInput>> FSeats;
  struct TPendingOutput {
    std::uint32_t Name;
    std::uint32_t Version;
  };
  std::vector<TPendingOutput> FPendingOutputs;  // announced before the other globals were checked
  bool FGlobalsKnown = false;
  bool FEnded = false;
  bool FEnding = false;  // ended by input, waiting for the keys to come up
  TClock::time_point FEndBy{};
  int FExitCode = 0;
  int FStopSignal = 0;
  bool FMouseSeen = false;  // the first position is the reference
  int FMouseX = 0, FMouseY = 0;
};

}  // namespace tessellon::wayland
