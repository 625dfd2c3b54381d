#include "SaverOptions.h"

#include <array>
#include <string_view>

namespace tessellon::posix {

namespace {

using TNames = std::array<std::string_view, 4>;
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

std::string OneDash(const std::string& arg) { return arg.rfind("--", 0) == 0 ? arg.substr(1) : arg; }

}  // namespace tessellon::posix
