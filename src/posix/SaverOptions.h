#pragma once
// What the saver's command lines on X11 and Wayland say alike: the two choices
// by name, in the order of the saver's tables, and options with one or two
// dashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessellon::posix {

// fast, regular, slow, really-slow: the speed table's index.
bool SpeedFromName(const std::string& name, std::int32_t& index);
// large, regular, small, random: the size table's index.
bool SizeFromName(const std::string& name, std::int32_t& index);

// Takes "-speed NAME" or "-size NAME" (name as OneDash gives it, arg as it was
// written) from args at i, moving i past the value. False when name is
// neither; else error is empty, or says why the value was refused.
bool TakeSaverChoice(const std::string& name, const std::string& arg, const std::vector<std::string>& args,
                     std::size_t& i, std::int32_t& speed, std::int32_t& size, std::string& error);

// "--name" as "-name"; any other argument unchanged.
std::string OneDash(const std::string& arg);

}  // namespace tessellon::posix
