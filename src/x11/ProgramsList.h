#pragma once
// The daemon's list of programs in a user's settings file (~/.xscreensaver),
// read and changed as text: every other line, and every other entry of the
// list, stays exactly as the user or the settings program wrote it.
//
// The list is one resource, "programs:", whose value runs over continued
// lines (a line ending in a backslash goes on in the next) and holds one
// entry per "\n": an optional "-" (not chosen at random), an optional visual
// ("GL:"), an optional quoted name, then the command.
#include <string>
#include <string_view>

namespace tessellon::x11 {

enum class TListChange {
  Added,
  AlreadyListed,
  Removed,
  NotListed,
  Refused,  // the text could not be read as a settings file; nothing changed
};

struct TListEdit {
  TListChange Change = TListChange::Refused;
  std::string Text;          // the file's new text (Added, Removed)
  int Program = 0;           // where the module is (Added, AlreadyListed) or was (Removed), counted from 1
  bool WasSelected = false;  // Removed: the module was the one selected, so the mode went back to random
  std::string Error;         // Refused: why, in a few words
};

// The module's entry as it is added: the daemon looks in its own folder of
// modules first, so the bare name finds the installed program.
extern const char* const ModuleEntry;

// Adds the module to the end of the list in text (the user's file, empty when
// there is none). Where text has no list, the daemon's own list from
// defaults (its app-defaults file, "*programs:") is written with the module
// added, since a user's list replaces the daemon's.
TListEdit AddModule(std::string_view text, std::string_view defaults);

// Removes every entry of the module from the list in text. A "selected:"
// that named a later program is moved down with it; one that named the
// module is cleared, and "mode: one" becomes "mode: random", so the daemon
// never asks for a program that is gone.
TListEdit RemoveModule(std::string_view text);

// True when the entry's command runs the module (by name or by any path).
bool NamesModule(std::string_view entry);

}  // namespace tessellon::x11
