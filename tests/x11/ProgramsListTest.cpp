/*
 * Tests the edits that put the module's entry into the programs list of an XScreenSaver settings
 * file and take it out again, text in and text out. AddModule gets the settings and the defaults,
 * whose list it borrows if the settings have none; RemoveModule gets the settings alone. Both
 * answer with the kind of change, the new text, the entry's place and, on refusal, an error. In
 * these strings a backslash and the letter n end an entry, while a backslash before a real line
 * break continues the resource on the next line.
 */
#include "ProgramsList.h"

#include <gtest/gtest.h>

#include <string>

namespace tessellon::x11 {
namespace {

// A settings file as the settings program writes it, cut short.
const std::string Settings =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "mode:\t\tone\n"
    "selected:\t2\n"
    "\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
    "  - GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
    "\t\t\t\tqix -root\t\t\t\t    \\n\n"
    "\n"
    "pointerHysteresis:\t10\n";

// The defaults put a star before each resource name; the list must arrive in the settings without
// it.
const std::string Defaults =
    "*timeout:\t\t0:10:00\n"
    "*programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "-\t\t\t\tnoseguy --root\t\t\t\t    \\n\n"
    "*pointerHysteresis:\t10\n";

// Begins by continuing the line before it and stops short of a line break, so whatever followed
// the old last entry, a line break or the end of the file, now follows this one.
const std::string Added = "\\\n\t\t\t\ttessellon --root\t\t\t\t    \\n";

TEST(ProgramsListTest, AddsOneLineAtTheEndAndKeepsEverythingElse) {
  const auto edit = AddModule(Settings, "");
  ASSERT_EQ(edit.Change, TListChange::Added) << edit.Error;
  // Places count from 1, after maze, superquadrics and qix.
  EXPECT_EQ(edit.Program, 4);
  auto expected = Settings;
  // 19 is the length of the qix entry: 9 characters, 4 tabs, 4 spaces and the 2 of its end mark.
  // The insertion goes between that mark and the real line break.
  expected.insert(expected.find("qix -root\t\t\t\t    \\n") + 19, Added);
  EXPECT_EQ(edit.Text, expected);

  // The second time finds it and changes nothing; remove gives back the file.
  EXPECT_EQ(AddModule(edit.Text, "").Change, TListChange::AlreadyListed);
  EXPECT_EQ(AddModule(edit.Text, "").Program, 4);
  const auto removed = RemoveModule(edit.Text);
  ASSERT_EQ(removed.Change, TListChange::Removed);
  EXPECT_EQ(removed.Program, 4);
  EXPECT_FALSE(removed.WasSelected);
  EXPECT_EQ(removed.Text, Settings);
}

TEST(ProgramsListTest, ListsOfEveryShape) {
  struct Case {
    const char* Name;
    std::string Text;
    std::string Expected;
    int Program;
  };
  // An entry that lacks its end mark must get one first, or the new entry would run into its
  // command.
  const Case cases[] = {
      {"last entry without its newline", "programs: maze -root \\n\\\n qix -root\n",
       "programs: maze -root \\n\\\n qix -root\\n" + Added + "\n", 3},
      {"one line", "programs: maze -root \\n\n", "programs: maze -root \\n" + Added + "\n", 2},
      {"empty list", "programs:\nfade: False\n", "programs:" + Added + "\nfade: False\n", 1},
      {"file without a newline at its end", "programs: maze -root \\n", "programs: maze -root \\n" + Added, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto edit = AddModule(c.Text, "");
    ASSERT_EQ(edit.Change, TListChange::Added) << edit.Error;
    EXPECT_EQ(edit.Text, c.Expected);
    EXPECT_EQ(edit.Program, c.Program);
    const auto removed = RemoveModule(edit.Text);
    ASSERT_EQ(removed.Change, TListChange::Removed);
    // Removal need not restore the first text, since an end mark may have been supplied on the
    // way. Adding once more must give the same result, though.
    EXPECT_EQ(AddModule(removed.Text, "").Text, edit.Text);
  }
}

TEST(ProgramsListTest, WithoutAListStartsFromTheDaemonsOwn) {
  const auto fresh = AddModule("", Defaults);
  ASSERT_EQ(fresh.Change, TListChange::Added) << fresh.Error;
  // The switched-off noseguy entry counts too: maze 1, noseguy 2, the module 3.
  EXPECT_EQ(fresh.Program, 3);
  // rfind with position 0 can match at the very start alone, so this means "begins with".
  EXPECT_EQ(fresh.Text.rfind("# XScreenSaver Preferences File\n", 0), 0u);
  EXPECT_NE(fresh.Text.find("programs:\t\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n-\t\t\t\tnoseguy "
                            "--root\t\t\t\t    \\n" +
                            Added + "\n"),
            std::string::npos)
      << fresh.Text;
  EXPECT_EQ(fresh.Text.find("timeout"), std::string::npos) << "only the list is taken from the defaults";

  // A file of the user's without a list keeps its lines and gets one.
  const auto own = AddModule("lock: True", Defaults);
  ASSERT_EQ(own.Change, TListChange::Added);
  // The user's last line had no line break; one has to be put in before the list.
  EXPECT_EQ(own.Text.rfind("lock: True\nprograms:", 0), 0u) << own.Text;

  // With no list on either side there is nothing to add to.
  EXPECT_EQ(AddModule("", "").Change, TListChange::Refused);
}

TEST(ProgramsListTest, FindsTheModuleHoweverItIsWritten) {
  for (const char* entry :
       {"tessellon --root", "- tessellon -root", "GL: tessellon --root",
        "-  \"Tessellon\" default-n: /usr/libexec/xscreensaver/tessellon --root -speed fast", "tessellon"}) {
    EXPECT_TRUE(NamesModule(entry)) << entry;
  }
  // The command's own name decides: not a longer name, an argument or the quoted title in front of
  // the command.
  for (const char* entry : {"tessellonx --root", "maze -root tessellon", "\"tessellon\" maze", "", "-", "\"open"}) {
    EXPECT_FALSE(NamesModule(entry)) << entry;
  }
  // Listed but switched off by the user: found, and left as it is.
  const auto edit = AddModule("programs: maze -root \\n\\\n-\ttessellon --root \\n\n", "");
  EXPECT_EQ(edit.Change, TListChange::AlreadyListed);
  EXPECT_EQ(edit.Program, 2);
}

TEST(ProgramsListTest, RemovingMovesTheSelectionWithItsProgram) {
  struct Case {
    const char* Name;
    std::string Text;
    std::string Expected;
    bool WasSelected;
  };
  // The module is listed twice, the second time on the same line as qix, so entries must be split
  // at their end marks and not at line breaks.
  const std::string list =
      "programs: \\\n maze -root \\n\\\n tessellon --root \\n\\\n qix -root \\n tessellon \\n\\\n pyro -root \\n\n";
  const std::string left = "programs: \\\n maze -root \\n\\\n qix -root \\n\\\n pyro -root \\n\n";
  // "selected" counts from 0, unlike Program. In this list 1 is the first tessellon and 4 is pyro,
  // which drops to 2 once both copies before it are gone. Losing the selected program sets -1 and
  // turns mode "one" into "random".
  const Case cases[] = {
      {"the selected one is gone", "mode: one\nselected: 1\n" + list, "mode: random\nselected: -1\n" + left, true},
      {"a later one moves down past both", "mode: one\nselected:\t4\n" + list, "mode: one\nselected:\t2\n" + left,
       false},
      {"an earlier one stays", "selected: 0\nmode: random\n" + list, "selected: 0\nmode: random\n" + left, false},
      {"none selected", "selected: -1\n" + list, "selected: -1\n" + left, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto edit = RemoveModule(c.Text);
    ASSERT_EQ(edit.Change, TListChange::Removed) << edit.Error;
    EXPECT_EQ(edit.Text, c.Expected);
    // With two entries removed, the place reported is that of the first.
    EXPECT_EQ(edit.Program, 2);
    EXPECT_EQ(edit.WasSelected, c.WasSelected);
  }
  EXPECT_EQ(RemoveModule(Settings).Change, TListChange::NotListed);
  EXPECT_EQ(RemoveModule("").Change, TListChange::NotListed);
}

TEST(ProgramsListTest, RefusesWhatNoSettingsFileHolds) {
  const std::string cases[] = {
      "programs: maze -root \\n\\\n",                         // goes on past the end
      "lock: True\n! a remark \\\n",                          // so would what is added after it
      "programs: maze -root \\n\nprograms: qix -root \\n\n",  // twice
      std::string("programs: maze\0 -root \\n\n", 25),        // a NUL byte
  };
  // None of these texts lists the module, yet removal must answer Refused and not NotListed: a
  // malformed file is turned down before the search counts.
  for (const auto& text : cases) {
    const auto added = AddModule(text, Defaults);
    EXPECT_EQ(added.Change, TListChange::Refused) << text;
    EXPECT_FALSE(added.Error.empty());
    EXPECT_EQ(RemoveModule(text).Change, TListChange::Refused) << text;
  }
  // A continued line of another resource that starts like the list is not it.
  const auto edit = AddModule("textLiteral: a \\\nprograms: b\nprograms: maze -root \\n\n", "");
  // Counting the continued line as a list would make two of them, which is refused above.
  EXPECT_EQ(edit.Change, TListChange::Added) << edit.Error;
}

}  // namespace
}  // namespace tessellon::x11
