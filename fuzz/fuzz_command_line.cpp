// Arbitrary bytes as a raw command line and as integer text: no crash, and the
// promises the parser's callers rely on hold.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "CommandLine.h"

using namespace tessellon;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Whether the text converts, judged independently through std::from_chars.
bool Converts(std::string_view text, std::int32_t& value) {
  std::size_t pos = text.find_first_not_of(' ');
  if (pos == std::string_view::npos) return false;
  text.remove_prefix(pos);
  const bool negative = text.front() == '-';
  if (text.front() == '+' || negative) text.remove_prefix(1);
  int base = 10;
  if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  // from_chars would take a sign of its own; the digits must start at once.
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  if (magnitude > limit) return false;
  const auto bits = static_cast<std::uint32_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
  return true;
}

void CheckStrToInt(std::string_view text) {
  std::int32_t expected = 0;
  const bool converts = Converts(text, expected);
  try {
    const std::int32_t value = StrToInt(text);
    Check(converts && value == expected);
  } catch (const EConvertError& e) {
    Check(!converts);
    // what() is a C string, so its check needs text without NUL.
    if (text.find('\0') == std::string_view::npos) {
      const std::string_view message = e.what();
      Check(message.size() == text.size() + 31 && message.substr(1, text.size()) == text && message.starts_with('\'') &&
            message.ends_with("' is not a valid integer value"));
    }
  }
  // Any other exception escapes and libFuzzer reports it.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string_view line = raw.substr(0, raw.find('\0'));
  const bool quoted = line.find('"') != std::string_view::npos;

  const TCommandLine commandLine(raw);
  const int count = commandLine.ParamCount();
  Check(count >= 0);
  std::size_t total = 0;
  for (int i = 0; i <= count; ++i) {
    const std::string param = commandLine.ParamStr(i);
    Check(i == 0 || !param.empty());
    Check(param.find('"') == std::string::npos);
    Check(param.find('\0') == std::string::npos);
    if (!quoted) {
      for (const char c : param) Check(static_cast<unsigned char>(c) > 32);
    }
    total += param.size();
  }
  Check(total <= line.size());
  Check(commandLine.ParamStr(count + 1).empty() && commandLine.ParamStr(-1).empty());

  const TParsedCommandLine parsed = ParseCommandLine(commandLine);
  Check(static_cast<std::uint8_t>(parsed.SaverMode) <= 3);
  if (count == 0) Check(parsed.SaverMode == TSaverMode::smConfigure && parsed.ParentWindow == 0);

  const std::string lower = LowerCase(raw);
  Check(lower.size() == raw.size());

  CheckStrToInt(raw);
  if (count >= 2) CheckStrToInt(commandLine.ParamStr(2));
  return 0;
}
