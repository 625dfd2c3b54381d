#pragma once
// The user's two choices and their registry format.
#include <cstdint>

#include "Registry.h"

namespace tessellon {

class TSettings {
 public:
  // Sets both fields to 1, then loads; an error of Load leaves the constructor.
  explicit TSettings(TRegistryBackend& registry);
  virtual ~TSettings() = default;

  std::int32_t Speed = 1;
  std::int32_t Size = 1;

  void Load();
  void Save();

 private:
  TRegistryBackend& FRegistry;
};

}  // namespace tessellon
