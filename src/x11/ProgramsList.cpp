#include "ProgramsList.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <vector>

namespace tessellon::x11 {

const char* const ModuleEntry = "tessellon --root";

namespace {

constexpr std::string_view Blanks = " \t";

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

struct TLine {
  std::size_t Begin;
  std::size_t End;  // the line's '\n' (or the end of the text)
};

std::vector<TLine> SplitLines(std::string_view text) {
  std::vector<TLine> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back({begin, end});
    begin = end + 1;
  }
  return lines;
}

// A line goes on in the next when it ends in an odd number of backslashes
// (an even number is escaped backslashes).
bool Continues(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && line[line.size() - 1 - count] == '\\') ++count;
  return count % 2 == 1;
}

// The resource a line sets, without the class or instance before it
// ("*programs:", "XScreenSaver.programs:" and "programs:" all set
// "programs"); empty for comments and lines that set nothing.
std::string_view KeyOf(std::string_view line) {
  line = line.substr(std::min(line.size(), line.find_first_not_of(Blanks)));
  if (line.empty() || line[0] == '#' || line[0] == '!') return {};
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  auto key = Trim(line.substr(0, colon));
  const auto last = key.find_last_of(".*");
  if (last != std::string_view::npos) key = key.substr(last + 1);
  if (key.find_first_of(Blanks) != std::string_view::npos) return {};
  return key;
}

struct TResource {
  std::size_t LineBegin = 0;   // where its first line starts
  std::size_t ValueBegin = 0;  // just after the colon
  std::size_t ValueEnd = 0;    // the end of its last line
};

// Finds the one resource called name. Refuses text that no settings file
// holds: a NUL byte, the resource twice, or a last line that goes on past
// the end.
std::optional<TResource> FindResource(std::string_view text, std::string_view name, std::string& error) {
  error.clear();
  if (text.find('\0') != std::string_view::npos) {
    error = "it holds a NUL byte, so it is not a settings file";
    return std::nullopt;
  }
  std::optional<TResource> found;
  bool continued = false;         // this line goes on from the one before
  std::optional<TResource> open;  // the resource whose value is still going on
  for (const auto& line : SplitLines(text)) {
    const auto content = text.substr(line.Begin, line.End - line.Begin);
    if (!continued && KeyOf(content) == name) {
      if (found) {
        error = "it sets the list of " + std::string(name) + " twice";
        return std::nullopt;
      }
      open = TResource{line.Begin, line.Begin + content.find(':') + 1, line.End};
    }
    if (open) open->ValueEnd = line.End;
    continued = Continues(content);
    if (!continued && open) {
      found = open;
      open.reset();
    }
  }
  if (open) {
    error = "its list of " + std::string(name) + " goes on past the end of the file";
    return std::nullopt;
  }
  // Whatever were added after such a line would become part of it.
  if (continued) {
    error = "its last line goes on past the end of the file";
    return std::nullopt;
  }
  return found;
}

struct TEntry {
  std::size_t Begin;    // the entry's raw text, continuations included
  std::size_t End;      // where its "\n" starts (or the value's end)
  std::size_t TermEnd;  // after its "\n" (End when it has none)
  std::string Text;     // the entry as the daemon reads it
};

// The value's entries, split at each "\n"; the text after the last one is
// an entry too when it holds anything.
std::vector<TEntry> SplitEntries(std::string_view text, const TResource& resource) {
  const auto clean = [&](std::size_t begin, std::size_t end) {
    std::string s;
    for (std::size_t i = begin; i < end; ++i) {
      if (text[i] == '\\' && i + 1 < end && text[i + 1] == '\n') {
        ++i;
        continue;
      }
      s += text[i];
    }
    return std::string(Trim(s));
  };
  std::vector<TEntry> entries;
  std::size_t begin = resource.ValueBegin;
  std::size_t i = begin;
  while (i < resource.ValueEnd) {
    if (text[i] == '\\' && i + 1 < resource.ValueEnd) {
      if (text[i + 1] == 'n') {
        entries.push_back({begin, i, i + 2, clean(begin, i)});
        begin = i + 2;
      }
      i += 2;  // "\n", a continuation, or an escaped character
      continue;
    }
    ++i;
  }
  entries.push_back({begin, resource.ValueEnd, resource.ValueEnd, clean(begin, resource.ValueEnd)});
  return entries;
}

// Counts, from 1, the entries that hold something, as the daemon numbers its
// programs; 0 for an empty one.
std::vector<int> ProgramNumbers(const std::vector<TEntry>& entries) {
  std::vector<int> numbers;
  numbers.reserve(entries.size());
  int next = 1;
  for (const auto& entry : entries) numbers.push_back(entry.Text.empty() ? 0 : next++);
  return numbers;
}

// What goes after the value's end to add the module as one more line.
std::string AppendedEntry(const std::vector<TEntry>& entries) {
  const bool openLast = !entries.empty() && !entries.back().Text.empty();
  return std::string(openLast ? "\\n\\\n" : "\\\n") + "\t\t\t\t" + ModuleEntry + "\t\t\t\t    \\n";
}

// The number in a one-line resource such as "selected:\t3", and where it is.
struct TNumber {
  std::size_t Begin = 0;
  std::size_t End = 0;
  long Value = 0;
};

std::optional<TNumber> NumberOf(std::string_view text, std::string_view name) {
  std::string error;
  const auto resource = FindResource(text, name, error);
  if (!resource) return std::nullopt;
  const auto value = text.substr(resource->ValueBegin, resource->ValueEnd - resource->ValueBegin);
  const auto trimmed = Trim(value);
  if (trimmed.empty()) return std::nullopt;
  TNumber number;
  const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number.Value);
  if (ec != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
  number.Begin = resource->ValueBegin + static_cast<std::size_t>(trimmed.data() - value.data());
  number.End = number.Begin + trimmed.size();
  return number;
}

// "mode: one" with the selected program gone would ask for nothing: random is
// the daemon's own default.
void LeaveModeOne(std::string& text) {
  std::string error;
  const auto resource = FindResource(text, "mode", error);
  if (!resource) return;
  const auto value = std::string_view(text).substr(resource->ValueBegin, resource->ValueEnd - resource->ValueBegin);
  const auto trimmed = Trim(value);
  if (trimmed != "one") return;
  const auto at = resource->ValueBegin + static_cast<std::size_t>(trimmed.data() - value.data());
  text.replace(at, trimmed.size(), "random");
}

const char* const NewFileHeader =
    "# XScreenSaver Preferences File\n"
    "# Made by tessellon-xscreensaver: the daemon's own list of programs with\n"
    "# Tessellon added. Every setting not named here keeps the daemon's default.\n"
    "\n";

}  // namespace

bool NamesModule(std::string_view entry) {
  auto s = Trim(entry);
  if (!s.empty() && s[0] == '-') s = Trim(s.substr(1));
  // A visual ("GL:") and a quoted name may stand before the command.
  for (int i = 0; i < 2; ++i) {
    if (!s.empty() && s[0] == '"') {
      const auto close = s.find('"', 1);
      if (close == std::string_view::npos) return false;
      s = Trim(s.substr(close + 1));
      continue;
    }
    const auto token = s.substr(0, s.find_first_of(Blanks));
    if (!token.empty() && token.back() == ':' && token.find('/') == std::string_view::npos)
      s = Trim(s.substr(token.size()));
  }
  auto command = s.substr(0, s.find_first_of(Blanks));
  const auto slash = command.rfind('/');
  if (slash != std::string_view::npos) command = command.substr(slash + 1);
  return command == "tessellon";
}

TListEdit AddModule(std::string_view text, std::string_view defaults) {
  TListEdit edit;
  const auto resource = FindResource(text, "programs", edit.Error);
  if (!edit.Error.empty()) return edit;

  std::string_view source = text;
  TResource list;
  if (resource) {
    list = *resource;
  } else {
    std::string error;
    const auto own = FindResource(defaults, "programs", error);
    if (!own) {
      edit.Error = "the daemon's defaults hold no list of programs to start from";
      if (!error.empty()) edit.Error += " (" + error + ")";
      return edit;
    }
    source = defaults;
    list = *own;
  }

  const auto entries = SplitEntries(source, list);
  const auto numbers = ProgramNumbers(entries);
  int count = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (numbers[i] == 0) continue;
    count = numbers[i];
    if (NamesModule(entries[i].Text)) {
      edit.Change = TListChange::AlreadyListed;
      edit.Program = numbers[i];
      return edit;
    }
  }

  const auto appended = AppendedEntry(entries);
  if (resource) {
    edit.Text.assign(text);
    edit.Text.insert(list.ValueEnd, appended);
  } else {
    auto value = std::string(source.substr(list.ValueBegin, list.ValueEnd - list.ValueBegin)) + appended;
    edit.Text = text.empty() ? std::string(NewFileHeader) : std::string(text);
    if (!edit.Text.empty() && edit.Text.back() != '\n') edit.Text += '\n';
    edit.Text += "programs:" + value + "\n";
  }
  edit.Change = TListChange::Added;
  edit.Program = count + 1;
  return edit;
}

TListEdit RemoveModule(std::string_view text) {
  TListEdit edit;
  const auto resource = FindResource(text, "programs", edit.Error);
  if (!edit.Error.empty()) return edit;
  edit.Change = TListChange::NotListed;
  if (!resource) return edit;

  const auto entries = SplitEntries(text, *resource);
  const auto numbers = ProgramNumbers(entries);
  std::vector<std::size_t> gone;  // entry positions, in order
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (numbers[i] != 0 && NamesModule(entries[i].Text)) gone.push_back(i);
  if (gone.empty()) return edit;

  edit.Text.assign(text);
  for (auto i = gone.rbegin(); i != gone.rend(); ++i)
    edit.Text.erase(entries[*i].Begin, entries[*i].TermEnd - entries[*i].Begin);
  edit.Change = TListChange::Removed;
  edit.Program = numbers[gone.front()];

  // "selected:" counts the programs from 0.
  if (const auto selected = NumberOf(edit.Text, "selected"); selected && selected->Value >= 0) {
    long value = selected->Value;
    long below = 0;
    for (const auto i : gone) {
      const long index = numbers[i] - 1;
      if (index == selected->Value) edit.WasSelected = true;
      if (index < selected->Value) ++below;
    }
    value = edit.WasSelected ? -1 : value - below;
    if (value != selected->Value)
      edit.Text.replace(selected->Begin, selected->End - selected->Begin, std::to_string(value));
    if (edit.WasSelected) LeaveModeOne(edit.Text);
  }
  return edit;
}

}  // namespace tessellon::x11
