#pragma once
// What the saver's command lines on X11 and Wayland say alike: the two choices
// by name, in the order of the saver's tables, and options with one or two
// dashes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessellon::posix {

// What every saver command line holds.
struct TSaverOptions {
  std::int32_t Speed = 1;  // index into the saver's speed table
  std::int32_t Size = 1;   // index into the saver's size table
  bool Help = false;
  bool Version = false;  // -version: print the product and its version
  std::string Error;     // not empty: the command line was refused, for this reason
};

// A shell's own option, given its one-dash name, the argument as written and
// `value`, which takes the next argument (false when there is none). False
// for an option the shell does not have; a refusal goes into error.
using TShellOption = std::function<bool(const std::string& name, const std::string& arg,
                                        const std::function<bool(std::string&)>& value, std::string& error)>;

// Reads args into options: -h/-help, -version, -speed and -size here, every
// other option through shellOption; the first refusal ends it, in Error.
void ParseSaverOptions(const std::vector<std::string>& args, TSaverOptions& options, const TShellOption& shellOption);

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
