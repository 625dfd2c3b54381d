#pragma once
// What the saver's command lines on X11 and Wayland say alike: the two choices
// by name, in the order of the saver's tables, and options with one or two
// dashes.
#include <cstdint>
#include <string>

namespace tessellon::posix {

// fast, regular, slow, really-slow: the speed table's index.
bool SpeedFromName(const std::string& name, std::int32_t& index);
// large, regular, small, random: the size table's index.
bool SizeFromName(const std::string& name, std::int32_t& index);

// "--name" as "-name"; any other argument unchanged.
std::string OneDash(const std::string& arg);

}  // namespace tessellon::posix
