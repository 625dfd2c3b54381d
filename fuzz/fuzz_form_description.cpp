// Any input either reads into a tree or is refused with a line number.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FormDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const tessellon::TFormNode root = tessellon::ParseFormDescription(text);
    if (root.Name.empty() || root.ClassName.empty()) __builtin_trap();
  } catch (const tessellon::EFormDescriptionError& error) {
    if (error.Line() < 1) __builtin_trap();
  }
  return 0;
}
