/*
 * Checks the parser that turns the text of a form description into a tree of TFormNode, each node
 * with its properties, its children and the line it began on. Well-formed text is compared with
 * the tree value by value. Malformed text must throw EFormDescriptionError with the right line,
 * and text beyond the depth or size limit must be refused as well. Every test passes its own text
 * to ParseFormDescription, and nothing is kept between calls here.
 */
#include "FormDescription.h"

#include <gtest/gtest.h>

#include <string>

using tessellon::EFormDescriptionError;
using tessellon::ParseFormDescription;
using tessellon::TFormNode;
using tessellon::TFormValue;
using Kind = tessellon::TFormValue::TKind;

TEST(FormDescription, ReadsNestedObjectsWithEveryKindOfValue) {
  const TFormNode root = ParseFormDescription(
      "object ConfigureForm: TConfigureForm\n"
      "  Left = -356\n"
      "  Tag = $FF\n"
      "  BorderStyle = bsDialog\n"
      "  Caption = 'It''s #1'\n"
      "  Hint = 'a'#13#10'b'#$41\n"
      "  Font.Style = [fsBold, fsUnderline]\n"
      "  Empty = []\n"
      "  // a comment line\n"
      "  object Panel1: TPanel\n"
      "    object cbSpeed: TComboBox\n"
      "      Items.Strings = (\n"
      "        'Fast'\n"
      "        'Really Slow')\n"
      "    end\n"
      "  end\n"
      "  object btnOK: TBitBtn\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(root.Name, "ConfigureForm");
  EXPECT_EQ(root.ClassName, "TConfigureForm");
  // Seven are the form's own: the comment line adds none, and Items.Strings belongs to the nested
  // list.
  ASSERT_EQ(root.Properties.size(), 7u);
  const auto& p = root.Properties;
  EXPECT_EQ(p[0].Name, "Left");
  EXPECT_EQ(p[0].Value.Kind, Kind::Integer);
  EXPECT_EQ(p[0].Value.Integer, -356);
  EXPECT_EQ(p[0].Line, 2);
  EXPECT_EQ(p[1].Value.Integer, 255);
  EXPECT_EQ(p[2].Value.Kind, Kind::Identifier);
  EXPECT_EQ(p[2].Value.Text, "bsDialog");
  EXPECT_EQ(p[3].Value.Kind, Kind::String);
  // A doubled quote inside a string stands for one quote, and a # between quotes is an ordinary
  // character.
  EXPECT_EQ(p[3].Value.Text, "It's #1");
  // Quoted parts and character codes that touch form one string: a, codes 13 and 10, b, and $41,
  // which is 65, the letter A.
  EXPECT_EQ(p[4].Value.Text, "a\r\nbA");
  EXPECT_EQ(p[5].Name, "Font.Style");
  EXPECT_EQ(p[5].Value.Kind, Kind::Set);
  EXPECT_EQ(p[5].Value.Items, (std::vector<std::string>{"fsBold", "fsUnderline"}));
  EXPECT_EQ(p[6].Value.Kind, Kind::Set);
  // Empty brackets are still a set, so a reader can tell "no elements" from a missing property.
  EXPECT_TRUE(p[6].Value.Items.empty());

  // Stops the test here on a wrong count, since the lines below index into the children.
  ASSERT_EQ(root.Children.size(), 2u);
  EXPECT_EQ(root.Children[0].Name, "Panel1");
  EXPECT_EQ(root.Children[0].Line, 10);
  ASSERT_EQ(root.Children[0].Children.size(), 1u);
  const auto& items = root.Children[0].Children[0].Properties.at(0);
  EXPECT_EQ(items.Name, "Items.Strings");
  EXPECT_EQ(items.Value.Kind, Kind::Strings);
  EXPECT_EQ(items.Value.Items, (std::vector<std::string>{"Fast", "Really Slow"}));
  EXPECT_EQ(root.Children[1].ClassName, "TBitBtn");
}

TEST(FormDescription, IntegerLimits) {
  // Wraps one number in the smallest form that holds it. The integer is returned by value, so it
  // outlives the temporary tree it is read from.
  auto value = [](const std::string& text) {
    return ParseFormDescription("object A: TA\n X = " + text + "\nend").Properties.at(0).Value.Integer;
  };
  EXPECT_EQ(value("2147483647"), 2147483647);
  EXPECT_EQ(value("-2147483648"), INT32_MIN);
  // Hexadecimal numbers may fill all 32 bits and wrap to negative values, while decimal ones must
  // lie in the signed range.
  EXPECT_EQ(value("$FFFFFFFF"), -1);
  EXPECT_EQ(value("+7"), 7);
  EXPECT_THROW(value("2147483648"), EFormDescriptionError);
  EXPECT_THROW(value("-2147483649"), EFormDescriptionError);
  EXPECT_THROW(value("$100000000"), EFormDescriptionError);
  EXPECT_THROW(value("12ab"), EFormDescriptionError);
}

// Keywords only count where a property name cannot stand.
TEST(FormDescription, PropertiesMayBeNamedLikeKeywords) {
  // The '=' after the word makes it a property, so "End = 1" does not close the object. The outer
  // OBJECT and END also show that keywords are recognised in capitals.
  const TFormNode root = ParseFormDescription("OBJECT A: TA\n End = 1\n object = 2\nEND");
  ASSERT_EQ(root.Properties.size(), 2u);
  EXPECT_EQ(root.Properties[0].Name, "End");
  EXPECT_EQ(root.Properties[1].Name, "object");
}

TEST(FormDescription, MalformedInputNamesTheLine) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"", 1},                                      // no object
      {"end", 1},                                   // no object
      {"object A TA\nend", 1},                      // colon missing
      {"object : TA\nend", 1},                      // name missing
      {"object A: TA\n  Left 5\nend", 2},           // '=' missing
      {"object A: TA\n  Left =\nend", 3},           // value missing: 'end' is no value
      {"object A: TA\n  Left =", 2},                // value missing at the end
      {"object A: TA\n  Caption = 'open\nend", 2},  // unterminated string
      {"object A: TA\n  S = [a b]\nend", 2},        // comma missing
      {"object A: TA\n  S = [a,\nend", 3},          // set not closed
      {"object A: TA\n  L = ('a' b)\nend", 2},      // list of strings only
      {"object A: TA\n  L = ('a'\n", 3},            // list not closed
      {"object A: TA\n  C = #300\nend", 2},         // character code
      {"object A: TA\n  C = #\nend", 2},            // character code missing
      {"object A: TA\n  Font. = 1\nend", 2},        // dangling dot
      {"object A: TA\n  X = @\nend", 2},            // stray character
      {"object A: TA\n  object B: TB\nend", 3},     // 'end' missing for A
      {"object A: TA\nend\nobject B: TB\nend", 3},  // a second root
      {"object A.B: TA\nend", 1},                   // dotted component name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // The tree is not needed; reaching the next line means that the malformed text was taken.
      ParseFormDescription(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const EFormDescriptionError& error) {
      // The line must be available both as a number and in the message text.
      EXPECT_EQ(error.Line(), c.line) << error.what();
      EXPECT_NE(std::string(error.what()).find("line " + std::to_string(c.line)), std::string::npos);
    }
  }
}

TEST(FormDescription, RefusesInputBeyondItsLimits) {
  std::string deep;
  // The bound is inclusive, so this nests one object more than the limit allows; the second text
  // below nests exactly the limit and must pass. Together they fix the limit to the exact level.
  for (int i = 0; i <= tessellon::MaxFormDescriptionDepth; ++i) deep += "object A: TA\n";
  for (int i = 0; i <= tessellon::MaxFormDescriptionDepth; ++i) deep += "end\n";
  EXPECT_THROW(ParseFormDescription(deep), EFormDescriptionError);

  std::string fits;
  for (int i = 0; i < tessellon::MaxFormDescriptionDepth; ++i) fits += "object A: TA\n";
  for (int i = 0; i < tessellon::MaxFormDescriptionDepth; ++i) fits += "end\n";
  EXPECT_NO_THROW(ParseFormDescription(fits));

  // The string alone is as long as the whole text may be, so the words around it push the total
  // over the limit. The text is otherwise well formed, which leaves its size as the reason for
  // refusal.
  std::string large = "object A: TA\n  Caption = '" + std::string(tessellon::MaxFormDescriptionSize, 'x') + "'\nend";
  EXPECT_THROW(ParseFormDescription(large), EFormDescriptionError);
}
