// The list of programs in a user's ~/.xscreensaver: any text, as the user's
// own file or as the daemon's defaults, is refused or edited, and an edit
// always reads back: an added module is found, a removed one is gone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ProgramsList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const auto split = all.find('\x01');
  const auto text = all.substr(0, split);
  const auto defaults = split == std::string_view::npos ? std::string_view() : all.substr(split + 1);
  using tessellon::x11::TListChange;

  const auto added = tessellon::x11::AddModule(text, defaults);
  if (added.Change == TListChange::Added) {
    const auto again = tessellon::x11::AddModule(added.Text, "");
    if (again.Change != TListChange::AlreadyListed || again.Program != added.Program) std::abort();
  }
  const auto removed = tessellon::x11::RemoveModule(text);
  if (removed.Change == TListChange::Removed) {
    const auto again = tessellon::x11::RemoveModule(removed.Text);
    if (again.Change != TListChange::NotListed) std::abort();
  }
  return 0;
}
