#pragma once
// The form reader: how a component sees the stored description while it
// applies one property (typed values, fonts, colours, handlers by name). Every
// mistake is an EComponentError that names the description's line.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Components.h"
#include "Graphics.h"

class TForm;

// What a component sees of the description while it applies a property.
class TFormReader {
 public:
  explicit TFormReader(TForm& form) : FForm(form) {}

  [[noreturn]] static void Fail(const tessellon::TFormProperty& property, const std::string& message);
  static std::int32_t Integer(const tessellon::TFormProperty& property);
  static bool Boolean(const tessellon::TFormProperty& property);  // True / False
  static std::string String(const tessellon::TFormProperty& property);
  static std::string Identifier(const tessellon::TFormProperty& property);
  static const std::vector<std::string>& Set(const tessellon::TFormProperty& property);
  static const std::vector<std::string>& Strings(const tessellon::TFormProperty& property);
  static TColor Color(const tessellon::TFormProperty& property);  // integer or clXxx
  // The Font.* sub-properties; false when the name is none of them.
  static bool FontProperty(TFont& font, const tessellon::TFormProperty& property);

  // The form's published handler named by the value, as event type E.
  template <class E>
  E Event(const tessellon::TFormProperty& property) const {
    TAnyEvent any = Handler(property);
    if (E* event = std::get_if<E>(&any)) return std::move(*event);
    Fail(property, "handler '" + Identifier(property) + "' has the wrong type for " + property.Name);
  }

 private:
  TAnyEvent Handler(const tessellon::TFormProperty& property) const;
  TForm& FForm;
};
