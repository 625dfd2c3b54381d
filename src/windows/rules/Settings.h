#pragma once
// The user's two choices, the administrator's policies over them, and their
// registry format.
#include <cstdint>
#include <string>

#include "Registry.h"

namespace tessellon {

// Where a field's value comes from, the first that holds a good one: the
// machine's policy, the user's policy, the user's own setting, the default.
enum class TSettingSource : std::uint8_t { MachinePolicy, UserPolicy, User, Default };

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
  TSettingSource SpeedSource = TSettingSource::Default;
  TSettingSource SizeSource = TSettingSource::Default;

  bool SpeedByPolicy() const { return IsPolicy(SpeedSource); }
  bool SizeByPolicy() const { return IsPolicy(SizeSource); }

  // Raises the first read error, after every value that can be read is in.
  void Load();
  // Writes the user's own values of the fields that no policy sets; with both
  // set by policy it opens nothing.
  void Save();

 private:
  static bool IsPolicy(TSettingSource source) {
    return source == TSettingSource::MachinePolicy || source == TSettingSource::UserPolicy;
  }
  std::string LoadEach();

  TRegistryBackend& FRegistry;
};

}  // namespace tessellon
