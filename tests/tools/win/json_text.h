#pragma once
// A text as a JSON string, everything beyond ASCII escaped: how the Windows
// test tools report texts to the tests that read their output. A UTF-16 text
// is escaped by code unit, a narrow one by byte.
#include <cstdio>
#include <string>
#include <type_traits>

namespace json_text {

template <typename Char>
std::string QuotedUnits(const std::basic_string<Char>& text) {
  std::string out = "\"";
  for (Char unit : text) {
    const auto c = static_cast<std::make_unsigned_t<Char>>(unit);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

inline std::string Quoted(const std::wstring& text) { return QuotedUnits(text); }
inline std::string Quoted(const std::string& text) { return QuotedUnits(text); }

}  // namespace json_text
