#pragma once
// The program's one source of random numbers, and the scripted stand-in of tests.
#include <cstdint>

#include "SaverTypes.h"

namespace tessellon {

class TRandomSource {
 public:
  virtual ~TRandomSource() = default;
  // Uniform on 0..range-1; range is at least 1.
  virtual std::uint32_t Random(std::uint32_t range) = 0;
};

// Three draws Random(255): blue, then green, then red. No component is 255.
TColorRef RandomColor(TRandomSource& random);

// The program's generator: uniform without modulo bias.
class TProgramRandom final : public TRandomSource {
 public:
  void Randomize(std::uint32_t seed);
  std::uint32_t Random(std::uint32_t range) override;

 private:
  std::uint32_t Next();  // the next raw 32-bit output

  std::uint64_t FState = 0x853c49e6748fea9bULL;
};

// The one generator of the program; the shell seeds it once at start-up.
TProgramRandom& ProgramRandom();

}  // namespace tessellon
