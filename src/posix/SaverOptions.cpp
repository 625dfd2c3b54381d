/*
 * Parses the options common to the shells. ParseSaverOptions walks the arguments once, handles
 * help, version, speed and size, and hands other options to the shell's callback. Whoever takes a
 * value advances the shared index i, and a non-empty Error ends the walk.
 */
#include "SaverOptions.h"

#include <array>
#include <string_view>

namespace tessellon::posix {

namespace {

using TNames = std::array<std::string_view, 4>;
// A name's position is its index, in the order of SpeedLabels and SizeLabels: "slow" is 2.
constexpr TNames SpeedNames = {"fast", "regular", "slow", "really-slow"};
constexpr TNames SizeNames = {"large", "regular", "small", "random"};

bool IndexOf(const TNames& names, const std::string& value, std::int32_t& index) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == value) {
      index = static_cast<std::int32_t>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

bool SpeedFromName(const std::string& name, std::int32_t& index) { return IndexOf(SpeedNames, name, index); }
bool SizeFromName(const std::string& name, std::int32_t& index) { return IndexOf(SizeNames, name, index); }

// True means the option was recognised, even when its value is missing or bad; error tells those
// apart.
bool TakeSaverChoice(const std::string& name, const std::string& arg, const std::vector<std::string>& args,
                     std::size_t& i, std::int32_t& speed, std::int32_t& size, std::string& error) {
  const bool isSpeed = name == "-speed";
  if (!isSpeed && name != "-size") return false;
  error.clear();
  if (i + 1 >= args.size()) {
    error = arg + " needs a value";
    return true;
  }
  // Leaves i on the value, so the caller's loop steps past it.
  const std::string& value = args[++i];
  if (isSpeed ? !SpeedFromName(value, speed) : !SizeFromName(value, size))
    error = (isSpeed ? "bad speed \"" : "bad size \"") + value + "\"";
  return true;
}

std::string OneDash(const std::string& arg) { return arg.rfind("--", 0) == 0 ? arg.substr(1) : arg; }

void ParseSaverOptions(const std::vector<std::string>& args, TSaverOptions& options, const TShellOption& shellOption) {
  for (std::size_t i = 0; i < args.size() && options.Error.empty(); ++i) {
    const std::string& arg = args[i];
    const std::string name = OneDash(arg);
    // Also refuses a bare "-" and "--", which OneDash shortens to "-".
    if (name.size() < 2 || name[0] != '-') {
      options.Error = "unknown argument \"" + arg + "\"";
    } else if (name == "-h" || name == "-help") {
      options.Help = true;
    } else if (name == "-version") {
      options.Version = true;
    } else if (!TakeSaverChoice(name, arg, args, i, options.Speed, options.Size, options.Error)) {
      const auto value = [&](std::string& out) {
        if (i + 1 >= args.size()) return false;
        out = args[++i];
        return true;
      };
      // False replaces whatever error the callback set, so a callback with its own message must
      // return true.
      if (!shellOption(name, arg, value, options.Error)) options.Error = "unknown option \"" + arg + "\"";
    }
  }
}

}  // namespace tessellon::posix
