#include "Settings.h"

#include "Product.h"

namespace tessellon {

TSettings::TSettings(TRegistryBackend& registry) : FRegistry(registry) {
  Speed = 1;
  Size = 1;
  Load();
}

// A missing or unopenable key keeps the defaults; a value of the wrong kind
// raises, and the key is closed by the registry object on the way out.
void TSettings::Load() {
  TRegistry registry(FRegistry);
  if (!registry.OpenKey(SettingsKey, false)) return;
  if (registry.ValueExists("Speed")) Speed = registry.ReadInteger("Speed");
  if (registry.ValueExists("Size")) Size = registry.ReadInteger("Size");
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
