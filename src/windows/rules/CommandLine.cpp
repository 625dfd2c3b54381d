#include "CommandLine.h"

#include <limits>

namespace tessellon {

namespace {

// Bytes compare unsigned: 128..255 are ordinary characters, 1..32 separate.
constexpr bool IsSeparator(unsigned char c) { return c >= 1 && c <= 32; }

// One token from position pos of line (which holds no NUL); pos ends after it.
std::string NextParam(std::string_view line, std::size_t& pos) {
  const std::size_t n = line.size();
  // Skip separators, and empty quote pairs where an argument would begin.
  for (;;) {
    while (pos < n && IsSeparator(static_cast<unsigned char>(line[pos]))) ++pos;
    if (pos + 1 < n && line[pos] == '"' && line[pos + 1] == '"') {
      pos += 2;
    } else {
      break;
    }
  }
  std::string param;
  while (pos < n && !IsSeparator(static_cast<unsigned char>(line[pos]))) {
    if (line[pos] == '"') {
      // A quoted stretch runs to the next quote or the end of the line.
      const std::size_t close = line.find('"', pos + 1);
      const std::size_t end = close == std::string_view::npos ? n : close;
      param.append(line.substr(pos + 1, end - pos - 1));
      pos = close == std::string_view::npos ? n : close + 1;
    } else {
      const std::size_t start = pos;
      while (pos < n && line[pos] != '"' && !IsSeparator(static_cast<unsigned char>(line[pos]))) ++pos;
      param.append(line.substr(start, pos - start));
    }
  }
  return param;
}

constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 32);
  message += '\'';
  message += text;
  message += "' is not a valid integer value";
  throw EConvertError(message);
}

}  // namespace

TCommandLine::TCommandLine(std::string_view raw) {
  // The line ends at a NUL, as a C string would.
  if (const std::size_t nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
  std::size_t pos = 0;
  FParams.push_back(NextParam(raw, pos));  // the program name, even when empty
  for (;;) {
    std::string param = NextParam(raw, pos);
    // An empty argument can only come at the end of the line; the count stops there.
    if (param.empty()) break;
    FParams.push_back(std::move(param));
  }
}

int TCommandLine::ParamCount() const { return static_cast<int>(FParams.size()) - 1; }

std::string TCommandLine::ParamStr(int index) const {
  if (index < 0 || index >= static_cast<int>(FParams.size())) return {};
  return FParams[static_cast<std::size_t>(index)];
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// A sign before a hexadecimal number negates its 32-bit pattern modulo 2^32:
// "-$1" is -1, "-$80000000" is -2147483648 and "-$FFFFFFFF" is 1. Leading
// zeros never count towards overflow ("$000000001" is 1).
std::int32_t StrToInt(std::string_view text) {
  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (pos < n && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < n && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  bool hex = false;
  if (pos < n && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    hex = true;
    ++pos;
  } else if (pos + 1 < n && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hex = true;
    pos += 2;
  }
  if (pos == n) ThrowNotAnInteger(text);  // empty, lone sign or lone prefix

  std::uint32_t magnitude = 0;
  if (hex) {
    for (; pos < n; ++pos) {
      const int digit = HexDigit(text[pos]);
      if (digit < 0 || magnitude > 0x0FFFFFFFu) ThrowNotAnInteger(text);
      magnitude = (magnitude << 4) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
  }
  // Decimal: the magnitude may reach 2^31 only for a negative number.
  const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  for (; pos < n; ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') ThrowNotAnInteger(text);
    const auto digit = static_cast<std::uint32_t>(c - '0');
    if (magnitude > (limit - digit) / 10) ThrowNotAnInteger(text);
    magnitude = magnitude * 10 + digit;
  }
  return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

TParsedCommandLine ParseCommandLine(const TCommandLine& commandLine) noexcept {
  TParsedCommandLine parsed;  // smConfigure, no host window
  const int count = commandLine.ParamCount();
  if (count == 0) return parsed;
  try {
    std::string s = LowerCase(commandLine.ParamStr(1));
    // At most one '/' and then at most one '-' go, never the last character.
    if (s.size() >= 2 && s[0] == '/') s.erase(0, 1);
    if (s.size() >= 2 && s[0] == '-') s.erase(0, 1);

    switch (s[0]) {
      case 'a':
        parsed.SaverMode = TSaverMode::smChangePassword;
        break;
      case 'c':
        parsed.SaverMode = TSaverMode::smConfigure;
        break;
      case 'l':
      case 'p':
        parsed.SaverMode = TSaverMode::smPreview;
        break;
      case 's':
        parsed.SaverMode = TSaverMode::smSaver;
        break;
      default:
        break;
    }

    std::string handleText;
    if (s.size() >= 3 && s[1] == ':') {
      handleText = s.substr(2);  // any letter before the colon will do
    } else if (count >= 2) {
      handleText = commandLine.ParamStr(2);
    } else {
      handleText = std::move(s);
    }
    parsed.ParentWindow = static_cast<THandleValue>(StrToInt(handleText));
  } catch (...) {
    // A handle that does not convert (or no memory to look at it) means none.
    parsed.ParentWindow = 0;
  }
  return parsed;
}

}  // namespace tessellon
