#include "Settings.h"

#include <array>

#include "Product.h"
#include "SaverTables.h"

namespace tessellon {

namespace {

struct TSourceKey {
  TSettingSource Source;
  TRegistryRoot Root;
  const char* Path;
  // The policies are the administrator's: read only, a user may not write them.
  TRegistryAccess Access;
};

// In the order of precedence.
constexpr std::array<TSourceKey, 3> SourceKeys = {{
    {TSettingSource::MachinePolicy, TRegistryRoot::LocalMachine, PolicyKey, TRegistryAccess::Read},
    {TSettingSource::UserPolicy, TRegistryRoot::CurrentUser, PolicyKey, TRegistryAccess::Read},
    {TSettingSource::User, TRegistryRoot::CurrentUser, SettingsKey, TRegistryAccess::All},
}};

struct TField {
  const char* Name;
  std::int32_t& Value;
  TSettingSource& Source;
  std::int32_t Entries;  // a policy names one of the list's entries
};

}  // namespace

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

// Each field takes the first good value of its sources. A missing or
// unopenable key is passed over in silence. A policy value of the wrong kind,
// or one that names no entry, is reported and passed over; a user's value of
// the wrong kind is reported and the field keeps its default (a user's number
// out of range is kept: the windows that use it say what it means). Each key
// is closed by its registry object on the way out.
std::string TSettings::LoadEach() {
  const std::array<TField, 2> fields = {{
      {"Speed", Speed, SpeedSource, static_cast<std::int32_t>(SpeedLabels.size())},
      {"Size", Size, SizeSource, static_cast<std::int32_t>(SizeLabels.size())},
  }};
  std::string firstError;
  const auto report = [&](const std::string& message) {
    if (firstError.empty()) firstError = message;
  };
  for (const TSourceKey& source : SourceKeys) {
    const bool policy = IsPolicy(source.Source);
    bool pending = false;  // a field that no source has set yet
    for (const TField& field : fields) pending = pending || field.Source == TSettingSource::Default;
    if (!pending) break;
    TRegistry registry(FRegistry, source.Root, source.Access);
    if (!registry.OpenKey(source.Path, false)) continue;
    const std::string where = std::string(" in ") + RootName(source.Root) + "\\" + source.Path;
    for (const TField& field : fields) {
      if (field.Source != TSettingSource::Default || !registry.ValueExists(field.Name)) continue;
      try {
        const std::int32_t value = registry.ReadInteger(field.Name);
        if (policy && (value < 0 || value >= field.Entries)) {
          report("Invalid value " + std::to_string(value) + " for '" + field.Name + "'" + where);
          continue;
        }
        field.Value = value;
        field.Source = source.Source;
      } catch (const ERegistryException& error) {
        report(policy ? error.what() + where : error.what());
      }
    }
  }
  return firstError;
}

// A key that can be neither opened nor created is not an error: nothing is
// written. A failed write raises, and what follows it is not written.
void TSettings::Save() {
  if (SpeedByPolicy() && SizeByPolicy()) return;
  TRegistry registry(FRegistry);
  if (!registry.OpenKey(SettingsKey, true)) return;
  if (!SpeedByPolicy()) registry.WriteInteger("Speed", Speed);
  if (!SizeByPolicy()) registry.WriteInteger("Size", Size);
}

}  // namespace tessellon
