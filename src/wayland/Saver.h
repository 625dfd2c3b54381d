#pragma once
// The module: connects to the compositor, covers each output as it comes and
// goes, and runs until a key, a clear pointer movement, a signal, or the last
// surface closed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OutputSurface.h"

namespace tessellon::wayland {

class TSaver {
 public:
  explicit TSaver(const TWaylandOptions& options) : FOptions(options) {}
  TSaver(const TSaver&) = delete;
  TSaver& operator=(const TSaver&) = delete;
  ~TSaver();

  // The exit code of a normal end; throws TWaylandError for what ends it with
  // a message. After a stop signal, StopSignal() names it.
  int Run();
  int StopSignal() const { return FStopSignal; }

 private:
  friend struct TSaverEvents;
  struct TSeatInput {
    TSaver* Saver = nullptr;
    std::uint32_t Name = 0;
    TSeat Seat;
    TKeyboard Keyboard;
    TPointer Pointer;
    TOutputSurface* Over = nullptr;  // the surface the pointer is over
  };

  void Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
  void GlobalRemoved(std::uint32_t name);
  void AddOutput(std::uint32_t name, std::uint32_t version);
  void Capabilities(TSeatInput& seat, std::uint32_t capabilities);
  void PointerAt(TSeatInput& seat, wl_fixed_t x, wl_fixed_t y);
  void End(int code);
  void Roundtrip();
  // Waits for the compositor, a signal or the next output's due time, then
  // handles what came.
  void Wait();
  void CheckConnection();

  TWaylandOptions FOptions;
  TDisplay FDisplay;
  TRegistry FRegistry;
  TCompositor FCompositor;
  TShm FShm;
  TLayerShell FLayerShell;
  TScreencopy FScreencopy;
  std::unique_ptr<TKWinScreenShot> FScreenShot;  // where there is no screen copy
  std::string FFatal;
  std::vector<std::unique_ptr<TOutputSurface>> FOutputs;
  std::vector<std::unique_ptr<TSeatInput>> FSeats;
  struct TPendingOutput {
    std::uint32_t Name;
    std::uint32_t Version;
  };
  std::vector<TPendingOutput> FPendingOutputs;  // announced before the other globals were checked
  // The first round trip is done, and what it listed is enough.
  bool FGlobalsChecked = false;
  bool FHadSurface = false;
  bool FEnded = false;
  int FExitCode = 0;
  int FStopSignal = 0;
  bool FMouseSeen = false;  // the first position is the reference
  int FMouseX = 0, FMouseY = 0;
};

}  // namespace tessellon::wayland
