#pragma once
// Splitting and parsing of the raw command line that the system hands the saver.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "SaverTypes.h"

namespace tessellon {

// Raised by StrToInt; what() is "'<text>' is not a valid integer value".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments of one raw command line, split the way the saver's host expects:
// separators are the bytes 1..32, a double quote opens a stretch that runs to the
// next double quote or the end, quotes are dropped, empty quote pairs where an
// argument would begin are skipped, there is no escape character.
class TCommandLine {
 public:
  explicit TCommandLine(std::string_view raw);
  // Arguments after the program name, up to (not including) the first empty one.
  int ParamCount() const;
  // 0 is the program name as written; out of range gives "".
  std::string ParamStr(int index) const;

 private:
  std::vector<std::string> FParams;  // [0] is the program name
};

// ASCII only: 'A'..'Z' become 'a'..'z', every other byte stays.
std::string LowerCase(std::string_view text);

// Leading blanks, optional sign, decimal (signed 32-bit range) or hexadecimal
// after "$", "x", "X", "0x", "0X" (all 32 bits). Anything else throws EConvertError.
std::int32_t StrToInt(std::string_view text);

struct TParsedCommandLine {
  TSaverMode SaverMode = TSaverMode::smConfigure;
  THandleValue ParentWindow = 0;
};

// The run mode and host handle of a command line. Never throws, never reports.
TParsedCommandLine ParseCommandLine(const TCommandLine& commandLine) noexcept;

}  // namespace tessellon
