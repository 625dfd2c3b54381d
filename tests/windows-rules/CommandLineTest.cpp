/*
 * Checks the way from a raw command line to a saver mode and a parent window. TCommandLine splits
 * the text into a program name and arguments, ParseCommandLine reads the mode and the handle from
 * them, and StrToInt and LowerCase are tested on their own. Most tests are tables run in a loop,
 * with the row's text put in the trace so that a failure names its row. The tests share no state,
 * so their order does not matter.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon {
namespace {

using namespace std::literals;

// Index 0 is the program's name, so the loop starts at 1 and includes ParamCount itself: "t /p 12"
// gives "/p" and "12".
std::vector<std::string> Params(std::string_view raw) {
  const TCommandLine line(raw);
  std::vector<std::string> params;
  for (int i = 1; i <= line.ParamCount(); ++i) params.push_back(line.ParamStr(i));
  return params;
}

TParsedCommandLine Parse(std::string_view raw) { return ParseCommandLine(TCommandLine(raw)); }

// Keeps the bits of a negative number, so -5 stands for the 32-bit pattern 0xFFFFFFFB, just as the
// row with -$1 below expects 0xFFFFFFFF.
constexpr THandleValue Handle(std::int32_t value) { return static_cast<THandleValue>(value); }

struct ParseCase {
  std::string_view Raw;
  TSaverMode Mode;
  THandleValue Window;
};

TEST(ParseCommandLine, ModeAndHandleOfEveryHostSwitch) {
  using enum TSaverMode;
  // The rows fit one slash and then one dash being dropped, in that order: "/-s" leaves "s", but
  // "-/s" leaves "/s", which selects no saver. The first letter left decides the mode, so "/saver"
  // counts as "/s". The handle comes from the text after a colon, from the switch itself if it is
  // a number ("/123"), or else from the second argument. A colon form wins over that argument, and
  // a number that does not convert gives 0 without changing the mode.
  const ParseCase cases[] = {
      {R"("C:\x\Tessellon.scr")", smConfigure, 0},
      {R"("C:\x\Tessellon.scr" /s)", smSaver, 0},
      {R"("C:\x\Tessellon.scr" /S)", smSaver, 0},
      {R"("C:\x\Tessellon.scr" -s)", smSaver, 0},
      {R"("C:\x\Tessellon.scr" s)", smSaver, 0},
      {R"("C:\x\Tessellon.scr" /-s)", smSaver, 0},
      {R"("C:\x\Tessellon.scr" -/s)", smConfigure, 0},
      {R"("C:\x\Tessellon.scr" //s)", smConfigure, 0},
      {R"("C:\x\Tessellon.scr" --s)", smConfigure, 0},
      {R"("C:\x\Tessellon.scr" /saver)", smSaver, 0},
      {R"("C:\x\Tessellon.scr" /p 1234)", smPreview, 1234},
      {R"("C:\x\Tessellon.scr" /l 1234)", smPreview, 1234},
      {R"("C:\x\Tessellon.scr" /p)", smPreview, 0},
      {R"("C:\x\Tessellon.scr" /c)", smConfigure, 0},
      {R"("C:\x\Tessellon.scr" /c:1234)", smConfigure, 1234},
      {R"("C:\x\Tessellon.scr" /C:1234 5678)", smConfigure, 1234},
      {R"("C:\x\Tessellon.scr" /c 5678)", smConfigure, 5678},
      {R"("C:\x\Tessellon.scr" /c:)", smConfigure, 0},
      {R"("C:\x\Tessellon.scr" /c:abc)", smConfigure, 0},
      {R"("C:\x\Tessellon.scr" /c:$ff)", smConfigure, 255},
      {R"("C:\x\Tessellon.scr" /x)", smConfigure, 0},
      {R"("C:\x\Tessellon.scr" /)", smConfigure, 0},
      {R"("C:\x\Tessellon.scr" -)", smConfigure, 0},
      {R"("C:\x\Tessellon.scr" /x:77)", smConfigure, 77},
      {R"("C:\x\Tessellon.scr" /123)", smConfigure, 123},
      {R"("C:\x\Tessellon.scr" /p 2147483648)", smPreview, 0},
      {R"("C:\x\Tessellon.scr" /p 42abc)", smPreview, 0},
      {R"("C:\x\Tessellon.scr" /a 1234)", smChangePassword, 1234},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.Raw);
    const TParsedCommandLine parsed = Parse(c.Raw);
    EXPECT_EQ(parsed.SaverMode, c.Mode);
    EXPECT_EQ(parsed.ParentWindow, c.Window);
  }
}

TEST(ParseCommandLine, QuotingNegativeHandlesAndEveryMode) {
  using enum TSaverMode;
  // Leading blanks convert and trailing ones do not, hence 42 for "   42" but 0 for "42 ". The
  // empty pair of quotes is no argument, so "/s" is still the first one and 99 the second.
  const ParseCase cases[] = {
      // One quoted argument: its second character is a blank, so no colon form,
      // and "/c 1234" itself does not convert.
      {R"(Tessellon.scr "/c 1234")", smConfigure, 0},
      {R"(Tessellon.scr /p "   42")", smPreview, 42},
      {R"(Tessellon.scr /p "42 ")", smPreview, 0},
      {R"(Tessellon.scr "" /s 99)", smSaver, 99},
      {R"(Tessellon.scr /p -5)", smPreview, Handle(-5)},
      {R"(Tessellon.scr /s 1234)", smSaver, 1234},
      // The second argument is taken as written, not lower-cased.
      {R"(Tessellon.scr /p 0XfF)", smPreview, 255},
      {R"(Tessellon.scr /c:-$1)", smConfigure, 0xFFFFFFFFu},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.Raw);
    const TParsedCommandLine parsed = Parse(c.Raw);
    EXPECT_EQ(parsed.SaverMode, c.Mode);
    EXPECT_EQ(parsed.ParentWindow, c.Window);
  }
}

// Raw is a std::string because two rows contain a NUL: with the s suffix the bytes after it are
// kept, where a plain literal would be cut off before the splitter saw them.
struct SplitCase {
  std::string Raw;
  std::string Program;
  std::vector<std::string> Args;
};

TEST(TCommandLine, SplitsByQuotesAndSeparators) {
  // clang-format off
  const SplitCase cases[] = {
      {"", "", {}},
      {"  \t ", "", {}},
      {R"("C:\Program Files\T.scr" /s)", R"(C:\Program Files\T.scr)", {"/s"}},
      // Quotes are dropped wherever they stand; a quoted stretch joins its neighbours.
      {R"(t a"b c"d "e f"g)", "t", {"ab cd", "e fg"}},
      // An unclosed quote runs to the end of the line.
      {R"(t "a b)", "t", {"a b"}},
      // No escape character: the backslash is ordinary, the quote still closes.
      {R"(t "a\" b)", "t", {R"(a\)", "b"}},
      // Empty pairs where an argument would begin are skipped, repeatedly...
      {R"(t "" """" x)", "t", {"x"}},
      {R"(""t x)", "t", {"x"}},
      // ...but not inside an argument, where they add nothing.
      {R"(t a""b)", "t", {"ab"}},
      // A third quote opens a stretch after the skipped pair.
      {R"(t """ x)", "t", {" x"}},
      // Every byte 1..32 separates.
      {"t\x01" "a\x1F" "b\x20" "c\n\rd", "t", {"a", "b", "c", "d"}},
      // Bytes from 128 up are ordinary characters, never separators.
      {"t \x80\xA0\xFF /s", "t", {"\x80\xA0\xFF", "/s"}},
      // A NUL ends the line.
      {"t /p\0 1234"s, "t", {"/p"}},
      {"\0t /s"s, "", {}},
  };
  // clang-format on
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.Raw);
    // The program's name is compared apart from the arguments because Params leaves index 0 out;
    // an empty line must still answer index 0 with empty text.
    EXPECT_EQ(TCommandLine(c.Raw).ParamStr(0), c.Program);
    EXPECT_EQ(Params(c.Raw), c.Args);
  }
}

TEST(TCommandLine, OutOfRangeIndexGivesEmptyText) {
  // With two arguments the valid indices are 0 to 2, so 3 is the first one past the end and -1 the
  // first one before the start.
  const TCommandLine line("t /p 12");
  ASSERT_EQ(line.ParamCount(), 2);
  EXPECT_EQ(line.ParamStr(-1), "");
  EXPECT_EQ(line.ParamStr(3), "");
  EXPECT_EQ(line.ParamStr(1000), "");
}

TEST(LowerCase, ChangesAsciiCapitalsOnly) {
  // The characters @ [ ` { stand directly beside A, Z, a and z in ASCII, so a range that is off by
  // one at either end would show here.
  EXPECT_EQ(LowerCase("AZaz@[`{09/-:"), "azaz@[`{09/-:");
  // These bytes are capital letters in Western code pages; a conversion that followed the locale
  // could change them.
  EXPECT_EQ(LowerCase("\xC0\xC9\xDE"s), "\xC0\xC9\xDE"s);
  EXPECT_EQ(LowerCase("A\0B"s), "a\0b"s);
}

TEST(StrToInt, AcceptedForms) {
  // The accepted order is blanks, one sign, a hexadecimal prefix, digits. Decimal numbers must fit
  // a signed 32-bit integer, while hexadecimal ones may use all 32 bits and are read as two's
  // complement: $FFFFFFFF is -1, so -$FFFFFFFF is 1, and negating $80000000 gives INT32_MIN again.
  // Leading zeros do not count towards the length.
  const struct {
    std::string_view Text;
    std::int32_t Value;
  } cases[] = {
      {"0", 0},
      {"1234", 1234},
      {"+7", 7},
      {"-0", 0},
      {"   -42", -42},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"0000000000002147483647", 2147483647},
      {"$ff", 255},
      {"xAb", 0xAB},
      {"XaB", 0xAB},
      {"0x10", 16},
      {"0X10", 16},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$000000001", 1},
      {"  +$10", 16},
      {"-$1", -1},
      {"-0x80000000", INT32_MIN},
      {"-$FFFFFFFF", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(StrToInt(c.Text), c.Value);
  }
}

TEST(StrToInt, RejectsEverythingElseWithTheTextInTheMessage) {
  // clang-format off
  const std::string_view cases[] = {
      "", " ", "+", "-", "$", "x", "0x", "-0X", "42 ", "\t42", "- 5", "+-5", "$-5", "42abc", "0x1g",
      "2147483648", "-2147483649", "99999999999", "$100000000", "$FFFFFFFFF", "1.5", "1e3",
      "\xEF\xBC\x91", "0$1", "00x1",
  };
  // clang-format on
  for (const std::string_view text : cases) {
    SCOPED_TRACE(text);
    try {
      // The result is dropped on purpose: only the exception matters, and the failure below is
      // reached just when none is thrown.
      StrToInt(text);
      ADD_FAILURE() << "converted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
  // The literal is in two pieces because "\02" would be read as a single octal escape. Joined,
  // they are three characters, 4, NUL and 2, and the suffix keeps the length, so text after a NUL
  // must be refused and not ignored.
  EXPECT_THROW(StrToInt("4\0"
                        "2"sv),
               EConvertError);
}

}  // namespace
}  // namespace tessellon
