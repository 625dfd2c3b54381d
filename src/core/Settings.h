#pragma once
// The user's two choices and their registry format.
#include <cstdint>
#include <string>

#include "Registry.h"

namespace tessellon {

class TSettings {
 public:
  // Sets both fields to 1, then loads; an error of Load leaves the constructor.
  explicit TSettings(TRegistryBackend& registry);
  // Sets both fields to 1, then loads each value on its own: one that cannot
  // be read keeps its default and costs no other. loadError gets the first
  // such error's message, "" when every value could be read.
  TSettings(TRegistryBackend& registry, std::string& loadError);
  virtual ~TSettings() = default;

  std::int32_t Speed = 1;
  std::int32_t Size = 1;

  // Raises the first read error, after every value that can be read is in.
  void Load();
  void Save();

 private:
  std::string LoadEach();

  TRegistryBackend& FRegistry;
};

}  // namespace tessellon
