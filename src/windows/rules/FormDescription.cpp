/*
 * Turns the text of a form description into a tree of TFormNode in two passes. The lexer first
 * reads the whole text into a vector of lexemes closed by one End; the parser then descends
 * through that vector, with nested objects handled by recursion. Lexemes carry their line, so an
 * error in either pass can name a place in the text. The first error throws, and no partial tree
 * is returned.
 */
#include "FormDescription.h"

#include <cctype>
#include <cstdint>
#include <utility>

namespace tessellon {

EFormDescriptionError::EFormDescriptionError(int line, const std::string& message)
    : std::runtime_error("Form description, line " + std::to_string(line) + ": " + message), FLine(line) {}

namespace {

// There is no token for keywords: 'object' and 'end' arrive as Identifier, since only the parser
// looks at whether '=' follows.
enum class TToken { End, Identifier, Integer, String, Colon, Equals, LBracket, RBracket, Comma, LParen, RParen };

// Text is filled for Identifier and String (quotes and codes already resolved), Integer for
// Integer alone. The default Kind makes an untouched lexeme the End marker.
struct TLexeme {
  TToken Kind = TToken::End;
  std::string Text;
  std::int32_t Integer = 0;
  int Line = 1;
};

// The cast matters: a negative char passed to the <cctype> functions is undefined behaviour.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Only text is folded to lower case, so keyword must be given in lower case.
bool SameKeyword(const std::string& text, std::string_view keyword) {
  if (text.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != keyword[i]) return false;
  return true;
}

// FPos is the next unread character, and each reading method leaves it just after what it took.
// FLine grows in SkipBlanks alone, which is enough because no token may contain a line end.
class TLexer {
 public:
  explicit TLexer(std::string_view text) : FText(text) {}

  std::vector<TLexeme> Run() {
    std::vector<TLexeme> out;
    for (;;) {
      SkipBlanks();
      TLexeme lexeme;
      lexeme.Line = FLine;
      // The End lexeme is pushed even for empty text, so the vector is never empty; Peek and Next
      // in the parser depend on that.
      if (FPos >= FText.size()) {
        out.push_back(lexeme);
        return out;
      }
      const char c = FText[FPos];
      if (IsIdentStart(c)) {
        lexeme.Kind = TToken::Identifier;
        lexeme.Text = Identifier();
      } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$' ||
                 ((c == '-' || c == '+') && FPos + 1 < FText.size() &&
                  (std::isdigit(static_cast<unsigned char>(FText[FPos + 1])) || FText[FPos + 1] == '$'))) {
        // A sign gets here only with a digit or '$' right behind it, so Integer may index past the
        // sign unchecked. "- 5" ends as an unexpected character.
        lexeme.Kind = TToken::Integer;
        lexeme.Integer = Integer();
      } else if (c == '\'' || c == '#') {
        lexeme.Kind = TToken::String;
        lexeme.Text = String();
      } else {
        ++FPos;
        // clang-format off
        switch (c) {
          case ':': lexeme.Kind = TToken::Colon; break;
          case '=': lexeme.Kind = TToken::Equals; break;
          case '[': lexeme.Kind = TToken::LBracket; break;
          case ']': lexeme.Kind = TToken::RBracket; break;
          case ',': lexeme.Kind = TToken::Comma; break;
          case '(': lexeme.Kind = TToken::LParen; break;
          case ')': lexeme.Kind = TToken::RParen; break;
          default: Fail(std::string("unexpected character '") + Printable(c) + "'");
        }
        // clang-format on
      }
      out.push_back(std::move(lexeme));
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const { throw EFormDescriptionError(FLine, message); }

  static std::string Printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127) return std::string(1, c);
    static const char digits[] = "0123456789ABCDEF";
    return std::string("#$") + digits[u >> 4] + digits[u & 15];
  }

  // A comment is skipped up to its '\n', not past it, so that the next round counts the line. A
  // single '/' is no blank and is rejected by Run.
  void SkipBlanks() {
    while (FPos < FText.size()) {
      const char c = FText[FPos];
      if (c == '\n') {
        ++FLine;
        ++FPos;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++FPos;
      } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
        while (FPos < FText.size() && FText[FPos] != '\n') ++FPos;
      } else {
        return;
      }
    }
  }

  // A name, with dotted parts: Font.Name.
  std::string Identifier() {
    const std::size_t start = FPos;
    for (;;) {
      while (FPos < FText.size() && IsIdentChar(FText[FPos])) ++FPos;
      // A dot is taken only when a new part follows: "Font.Name" is one lexeme, while "Font." and
      // "Font.1" fail.
      if (FPos + 1 < FText.size() && FText[FPos] == '.' && IsIdentStart(FText[FPos + 1])) {
        ++FPos;
        continue;
      }
      if (FPos < FText.size() && FText[FPos] == '.') Fail("a name may not end with '.'");
      return std::string(FText.substr(start, FPos - start));
    }
  }

  // Decimal in the 32-bit signed range, or $ and up to 8 hexadecimal digits.
  std::int32_t Integer() {
    bool negative = false;
    if (FText[FPos] == '-' || FText[FPos] == '+') negative = FText[FPos++] == '-';
    std::uint64_t value = 0;
    if (FText[FPos] == '$') {
      ++FPos;
      int digits = 0;
      while (FPos < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos]))) {
        const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(FText[FPos++])));
        value = value * 16 + static_cast<std::uint64_t>(d <= '9' ? d - '0' : d - 'a' + 10);
        // Leading zeros count as digits, so $000000001 fails. Stopping at the ninth digit also
        // keeps value far inside 64 bits.
        if (++digits > 8) Fail("hexadecimal number too long");
      }
      if (digits == 0) Fail("'$' without hexadecimal digits");
      auto bits = static_cast<std::uint32_t>(value);
      // The sign negates the 32-bit pattern modulo 2^32: -$1 becomes $FFFFFFFF, which is returned
      // as -1, and -$FFFFFFFF gives 1.
      if (negative) bits = 0u - bits;
      CheckEndOfNumber();
      return static_cast<std::int32_t>(bits);
    }
    while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
      value = value * 10 + static_cast<std::uint64_t>(FText[FPos++] - '0');
      // Testing after every digit keeps a long number from wrapping value. 2147483648 passes here
      // because it is valid after a minus; the test below the loop refuses it otherwise.
      if (value > 2147483648ull) Fail("number out of range");
    }
    if (!negative && value > 2147483647ull) Fail("number out of range");
    CheckEndOfNumber();
    const auto magnitude = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  }

  // Without this, "12ab" or "1.5" would be split into a number and a further token, and the error
  // would come later and be less clear.
  void CheckEndOfNumber() {
    if (FPos < FText.size() && (IsIdentChar(FText[FPos]) || FText[FPos] == '.'))
      Fail("unexpected character after a number");
  }

  // Adjacent pieces make one text: 'It''s' #13 #$0A 'x' (no blanks between).
  std::string String() {
    std::string out;
    while (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) {
      if (FText[FPos] == '#') {
        ++FPos;
        bool hex = false;
        if (FPos < FText.size() && FText[FPos] == '$') {
          hex = true;
          ++FPos;
        }
        unsigned value = 0;
        int digits = 0;
        // The code takes as many digits as follow: #$0Ab is the single code $AB, so a literal b
        // needs its own quotes, #$0A'b'.
        while (FPos < FText.size() && (hex ? std::isxdigit(static_cast<unsigned char>(FText[FPos]))
                                           : std::isdigit(static_cast<unsigned char>(FText[FPos])))) {
          const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(FText[FPos++])));
          value = value * (hex ? 16 : 10) + static_cast<unsigned>(d <= '9' ? d - '0' : d - 'a' + 10);
          // Checked per digit, so value never exceeds 255 * 16 + 15 and cannot overflow.
          if (value > 255) Fail("character code out of range");
          ++digits;
        }
        if (digits == 0) Fail("'#' without a character code");
        out.push_back(static_cast<char>(value));
        continue;
      }
      ++FPos;  // opening quote
      for (;;) {
        if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r') Fail("unterminated string");
        if (FText[FPos] == '\'') {
          // A doubled quote stands for one quote and does not close the piece: '' is an empty
          // text, '''' is a single quote.
          if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
            out.push_back('\'');
            FPos += 2;
            continue;
          }
          ++FPos;
          break;
        }
        out.push_back(FText[FPos++]);
      }
    }
    return out;
  }

  std::string_view FText;
  std::size_t FPos = 0;
  int FLine = 1;
};

// Recursive descent over the lexemes, which must end with End. FLex is not changed after
// construction, so references from Peek and Next stay valid while parsing moves on; Property
// relies on this when it hands name to Value.
class TParser {
 public:
  explicit TParser(std::vector<TLexeme> lexemes) : FLex(std::move(lexemes)) {}

  TFormNode Root() {
    if (!IsKeyword(0, "object")) Fail(Peek(), "the description must begin with 'object'");
    TFormNode root = Object(1);
    if (Peek().Kind != TToken::End) Fail(Peek(), "text after the final 'end'");
    return root;
  }

 private:
  [[noreturn]] static void Fail(const TLexeme& at, const std::string& message) {
    throw EFormDescriptionError(at.Line, message);
  }

  // Looking beyond the end yields End again, so IsKeyword can ask for the following lexeme
  // anywhere.
  const TLexeme& Peek(std::size_t ahead = 0) const {
    const std::size_t i = FPos + ahead;
    return i < FLex.size() ? FLex[i] : FLex.back();
  }
  const TLexeme& Next() {
    const TLexeme& lexeme = Peek();
    // The position never moves past End, so repeated calls keep returning it.
    if (FPos < FLex.size() - 1) ++FPos;
    return lexeme;
  }

  // A keyword is a name that is not the left side of a property.
  bool IsKeyword(std::size_t ahead, std::string_view keyword) const {
    // The '=' test lets a property bear a keyword's name: "End = 5" is a property, while a bare
    // "End" closes the object.
    return Peek(ahead).Kind == TToken::Identifier && Peek(ahead + 1).Kind != TToken::Equals &&
           SameKeyword(Peek(ahead).Text, keyword);
  }

  std::string PlainName(const char* what) {
    const TLexeme& lexeme = Next();
    if (lexeme.Kind != TToken::Identifier) Fail(lexeme, std::string("expected ") + what);
    if (lexeme.Text.find('.') != std::string::npos) Fail(lexeme, std::string("a ") + what + " has no dots");
    return lexeme.Text;
  }

  TFormNode Object(int depth) {
    // Tested before the object is read, this bounds the recursion and with it the stack that
    // nested input can use.
    if (depth > MaxFormDescriptionDepth) Fail(Peek(), "objects nested too deeply");
    TFormNode node;
    node.Line = Next().Line;  // 'object'
    node.Name = PlainName("component name");
    const TLexeme& colon = Next();
    if (colon.Kind != TToken::Colon) Fail(colon, "expected ':' after the component name");
    node.ClassName = PlainName("class name");
    for (;;) {
      const TLexeme& lexeme = Peek();
      // Caught before Property would see it, so the message names the object left open.
      if (lexeme.Kind == TToken::End) Fail(lexeme, "'end' missing for '" + node.Name + "'");
      if (IsKeyword(0, "end")) {
        Next();
        return node;
      }
      if (IsKeyword(0, "object")) {
        // Children and properties go into separate lists: each keeps its own order, but how they
        // were interleaved is lost.
        node.Children.push_back(Object(depth + 1));
        continue;
      }
      node.Properties.push_back(Property());
    }
  }

  TFormProperty Property() {
    TFormProperty property;
    const TLexeme& name = Next();
    property.Line = name.Line;
    if (name.Kind != TToken::Identifier) Fail(name, "expected a property name, 'object' or 'end'");
    property.Name = name.Text;
    // Reported at the name's line, since blanks include line ends and the offending token may
    // stand further down.
    if (Next().Kind != TToken::Equals) Fail(name, "expected '=' after '" + property.Name + "'");
    property.Value = Value(name);
    return property;
  }

  TFormValue Value(const TLexeme& name) {
    TFormValue value;
    const TLexeme& lexeme = Next();
    switch (lexeme.Kind) {
      case TToken::Integer:
        value.Kind = TFormValue::TKind::Integer;
        value.Integer = lexeme.Integer;
        return value;
      case TToken::Identifier:
        value.Kind = TFormValue::TKind::Identifier;
        value.Text = lexeme.Text;
        // Names are passed on as text, dots included; nothing here gives them a meaning.
        return value;
      case TToken::String:
        value.Kind = TFormValue::TKind::String;
        value.Text = lexeme.Text;
        return value;
      case TToken::LBracket:
        value.Kind = TFormValue::TKind::Set;
        // The empty set needs its own case, because the loop demands an element first. For the
        // same reason "[a,]" fails: PlainName meets ']'.
        if (Peek().Kind == TToken::RBracket) {
          Next();
          return value;
        }
        for (;;) {
          value.Items.push_back(PlainName("set element"));
          const TLexeme& separator = Next();
          if (separator.Kind == TToken::RBracket) return value;
          if (separator.Kind != TToken::Comma) Fail(separator, "expected ',' or ']' in a set");
        }
      case TToken::LParen:
        value.Kind = TFormValue::TKind::Strings;
        // Items are separated by blanks, not commas: 'a' 'b' is two items, while 'a'#13'b' was
        // already joined into one by the lexer. "()" gives an empty list.
        for (;;) {
          const TLexeme& item = Next();
          if (item.Kind == TToken::RParen) return value;
          if (item.Kind != TToken::String) Fail(item, "expected a quoted string or ')' in a list");
          value.Items.push_back(item.Text);
        }
      default:
        Fail(lexeme.Kind == TToken::End ? lexeme : name, "expected a value for '" + name.Text + "'");
    }
  }

  std::vector<TLexeme> FLex;
  std::size_t FPos = 0;
};

}  // namespace

TFormNode ParseFormDescription(std::string_view text) {
  // Checked before lexing, so the lexeme vector cannot grow beyond what the size limit allows.
  if (text.size() > MaxFormDescriptionSize) throw EFormDescriptionError(1, "description too large");
  return TParser(TLexer(text).Run()).Root();
}

}  // namespace tessellon
