#pragma once
// The reader of stored form descriptions: nested blocks
//
//   object MainForm: TMainForm
//     Caption = 'MainForm'          // quoted, '' stands for one quote, #13 for a byte
//     Left = -356                   // 32-bit signed integers
//     BorderStyle = bsNone          // identifiers (True, False, clBlack, FormCreate...)
//     Font.Style = [fsBold, fsUnderline]
//     Items.Strings = ('Fast' 'Slow')
//     object tmrDraw: TTimer
//       Interval = 100
//     end
//   end
//
// turned into a tree of nodes. Malformed input throws EFormDescriptionError with
// the line number; input beyond the size and nesting limits is refused the same way.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon {

class EFormDescriptionError : public std::runtime_error {
 public:
  EFormDescriptionError(int line, const std::string& message);
  int Line() const { return FLine; }

 private:
  int FLine;
};

struct TFormValue {
  enum class TKind { Integer, Identifier, String, Set, Strings };
  TKind Kind = TKind::Integer;
  std::int32_t Integer = 0;
  std::string Text;                // Identifier, String
  std::vector<std::string> Items;  // Set (identifiers), Strings (texts)
};

struct TFormProperty {
  std::string Name;  // may be dotted: Font.Name
  TFormValue Value;
  int Line = 0;
};

struct TFormNode {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<TFormProperty> Properties;  // in the order written
  std::vector<TFormNode> Children;        // in the order written
};

inline constexpr std::size_t MaxFormDescriptionSize = 1u << 20;
inline constexpr int MaxFormDescriptionDepth = 16;

// One root object, followed by nothing but blanks and comments.
TFormNode ParseFormDescription(std::string_view text);

}  // namespace tessellon
