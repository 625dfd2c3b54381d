#include "Settings.h"

#include "Product.h"

namespace tessellon {

TSettings::TSettings(TRegistryBackend& registry) : FRegistry(registry) {
  Speed = 1;
  Size = 1;
  Load();
}

TSettings::TSettings(TRegistryBackend& registry, std::string& loadError) : FRegistry(registry) {
  Speed = 1;
  Size = 1;
  loadError = LoadEach();
}

void TSettings::Load() {
  const std::string error = LoadEach();
  if (!error.empty()) throw ERegistryException(error);
}

// A missing or unopenable key keeps the defaults. A value of the wrong kind
// keeps its field's value, so that a good value beside it is not lost; the key
// is closed by the registry object on the way out.
std::string TSettings::LoadEach() {
  TRegistry registry(FRegistry);
  if (!registry.OpenKey(SettingsKey, false)) return {};
  std::string firstError;
  const auto read = [&](const char* name, std::int32_t& field) {
    if (!registry.ValueExists(name)) return;
    try {
      field = registry.ReadInteger(name);
    } catch (const ERegistryException& error) {
      if (firstError.empty()) firstError = error.what();
    }
  };
  read("Speed", Speed);
  read("Size", Size);
  return firstError;
}

// A key that can be neither opened nor created is not an error: nothing is
// written. A failed write raises, and what follows it is not written.
void TSettings::Save() {
  TRegistry registry(FRegistry);
  if (!registry.OpenKey(SettingsKey, true)) return;
  registry.WriteInteger("Speed", Speed);
  registry.WriteInteger("Size", Size);
}

}  // namespace tessellon
