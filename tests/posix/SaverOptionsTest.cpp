/*
 * Feeds argument lists to ParseSaverOptions and checks the speed and size indices, the flags and
 * the exact refusal text. Parse plays the part of a shell: the parser fills Options, and the
 * callback it is given collects the shell's own words in Own. A refusal is reported as text in
 * Options.Error, which stays empty on success.
 */
#include "SaverOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessellon::posix {
namespace {

// A shell with one option of its own and one that takes a value, each shell's
// own words being tested with that shell.
struct TParsed {
  TSaverOptions Options;
  std::vector<std::string> Own;  // the shell's options as they reached it, with their values
};

TParsed Parse(const std::vector<std::string>& args) {
  TParsed parsed;
  ParseSaverOptions(args, parsed.Options,
                    [&parsed](const std::string& name, const std::string& arg, const auto& value, std::string& error) {
                      std::string text;
                      // The name arrives with one dash however it was typed, so "--own" matches
                      // here too.
                      if (name == "-own") {
                        parsed.Own.push_back(name);
                      } else if (name == "-with") {
                        // The value is fetched only on request, so an option without one consumes
                        // nothing further. A missing value still ends in true below: the name was
                        // known, and the error text carries the refusal.
                        if (!value(text)) error = arg + " needs a value";
                        else parsed.Own.push_back(name + "=" + text);
                      } else {
                        // False means the shell does not know the name either; that is how
                        // "-bogus" becomes an unknown option.
                        return false;
                      }
                      return true;
                    });
  return parsed;
}

TEST(SaverOptions, DefaultsAreRegularSpeedAndSize) {
  const TSaverOptions options = Parse({}).Options;
  EXPECT_EQ(options.Speed, 1);
  EXPECT_EQ(options.Size, 1);
  EXPECT_FALSE(options.Help);
  EXPECT_FALSE(options.Version);
  EXPECT_TRUE(options.Error.empty());
}

TEST(SaverOptions, TheSaversTablesByNameWithOneOrTwoDashes) {
  // Both values have index 3, unlike the default 1, so an option that was skipped would show. The
  // second list puts the shell's words around them, to prove that "-with" takes only its own "x".
  for (const auto& args :
       {std::vector<std::string>{"--speed", "really-slow", "-size", "random"},
        std::vector<std::string>{"--own", "-speed", "really-slow", "--size", "random", "-with", "x"}}) {
    const TParsed parsed = Parse(args);
    EXPECT_TRUE(parsed.Options.Error.empty()) << parsed.Options.Error;
    EXPECT_EQ(parsed.Options.Speed, 3);
    EXPECT_EQ(parsed.Options.Size, 3);
  }
  // The shell's own options come between, by their one-dash names.
  EXPECT_EQ(Parse({"--own", "-speed", "fast", "--with", "x"}).Own, (std::vector<std::string>{"-own", "-with=x"}));

  const char* speeds[] = {"fast", "regular", "slow", "really-slow"};
  const char* sizes[] = {"large", "regular", "small", "random"};
  // The position in each list is the index expected in the options: "slow" and "small" must both
  // give 2.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Parse({"-speed", speeds[i]}).Options.Speed, i);
    EXPECT_EQ(Parse({"--size", sizes[i]}).Options.Size, i);
  }
  for (const char* help : {"-h", "--h", "-help", "--help"}) EXPECT_TRUE(Parse({help}).Options.Help) << help;
  for (const char* version : {"-version", "--version"}) EXPECT_TRUE(Parse({version}).Options.Version) << version;
}

TEST(SaverOptions, BadInputIsRefusedWithTheReason) {
  struct {
    std::vector<std::string> args;
    const char* reason;
  } const cases[] = {
      {{"-bogus"}, "unknown option \"-bogus\""},
      {{"root"}, "unknown argument \"root\""},
      {{"speed"}, "unknown argument \"speed\""},
      {{"-"}, "unknown argument \"-\""},
      {{"---speed", "fast"}, "unknown option \"---speed\""},
      {{"-speed"}, "-speed needs a value"},
      {{"--size"}, "--size needs a value"},
      {{"-speed", "quick"}, "bad speed \"quick\""},
      {{"-speed", "Fast"}, "bad speed \"Fast\""},
      {{"-size", "huge"}, "bad size \"huge\""},
      {{"--size", "huge"}, "bad size \"huge\""},
      {{"-bogus", "-speed", "quick"}, "unknown option \"-bogus\""},  // the first refusal is the one
  };
  // The whole message is compared, so the dashes must come back as typed: "--size" is not reported
  // as "-size".
  for (const auto& c : cases) EXPECT_EQ(Parse(c.args).Options.Error, c.reason) << c.args[0];
}

}  // namespace
}  // namespace tessellon::posix
