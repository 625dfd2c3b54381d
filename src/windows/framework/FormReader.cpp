/*
 * Turns one property of a parsed form description into a typed value, or throws an EComponentError
 * prefixed with the property's line. The typed readers go through Expect, which compares the kind
 * of the parsed value with the kind wanted; colours, fonts and handlers are built on top of those
 * readers. Only the handler lookup needs a form, whose published entries it searches by name; the
 * rest is static and keeps no state.
 */
#include "FormReader.h"

#include "Forms.h"

namespace {

using tessellon::TFormNode;
using tessellon::TFormProperty;
using tessellon::TFormValue;

std::string At(const TFormProperty& property) { return "line " + std::to_string(property.Line) + ": "; }

const char* KindName(TFormValue::TKind kind) {
  switch (kind) {
    case TFormValue::TKind::Integer:
      return "a number";
    case TFormValue::TKind::Identifier:
      return "a name";
    case TFormValue::TKind::String:
      return "a quoted string";
    case TFormValue::TKind::Set:
      return "a set";
    case TFormValue::TKind::Strings:
      return "a list of strings";
  }
  return "a value";
}

const TFormValue& Expect(const TFormProperty& property, TFormValue::TKind kind) {
  if (property.Value.Kind != kind)
    TFormReader::Fail(property, property.Name + " needs " + KindName(kind) + ", not " + KindName(property.Value.Kind));
  return property.Value;
}
}  // namespace

// ---------------------------------------------------------------------------
// The description reader

void TFormReader::Fail(const TFormProperty& property, const std::string& message) {
  throw EComponentError(At(property) + message);
}

std::int32_t TFormReader::Integer(const TFormProperty& property) {
  return Expect(property, TFormValue::TKind::Integer).Integer;
}

bool TFormReader::Boolean(const TFormProperty& property) {
  // True and False arrive as plain names, matched with their exact case: "true" is refused.
  const std::string& name = Expect(property, TFormValue::TKind::Identifier).Text;
  if (name == "True") return true;
  if (name == "False") return false;
  Fail(property, property.Name + " needs True or False, not " + name);
}

std::string TFormReader::String(const TFormProperty& property) {
  return Expect(property, TFormValue::TKind::String).Text;
}

std::string TFormReader::Identifier(const TFormProperty& property) {
  return Expect(property, TFormValue::TKind::Identifier).Text;
}

const std::vector<std::string>& TFormReader::Set(const TFormProperty& property) {
  return Expect(property, TFormValue::TKind::Set).Items;
}

const std::vector<std::string>& TFormReader::Strings(const TFormProperty& property) {
  return Expect(property, TFormValue::TKind::Strings).Items;
}

TColor TFormReader::Color(const TFormProperty& property) {
  // A number is taken as the colour value unchecked; anything else must be a name that
  // IdentToColor knows.
  if (property.Value.Kind == TFormValue::TKind::Integer) return property.Value.Integer;
  TColor color = 0;
  if (!IdentToColor(Identifier(property), color)) Fail(property, "unknown colour " + property.Value.Text);
  return color;
}

bool TFormReader::FontProperty(TFont& font, const TFormProperty& property) {
  const std::string& name = property.Name;
  if (name == "Font.Name") {
    font.Name = String(property);
  } else if (name == "Font.Height") {
    font.Height = Integer(property);
  } else if (name == "Font.Color") {
    font.Color = Color(property);
  } else if (name == "Font.Charset") {
    if (property.Value.Kind == TFormValue::TKind::Integer) {
      font.Charset = Integer(property);
    } else {
      const std::string charset = Identifier(property);
      if (charset == "DEFAULT_CHARSET") font.Charset = DEFAULT_CHARSET;
      else if (charset == "ANSI_CHARSET") font.Charset = ANSI_CHARSET;
      else Fail(property, "unknown character set " + charset);
    }
  } else if (name == "Font.Style") {
    // Starts from nothing, so the set replaces the font's former style: [fsBold, fsItalic] gives
    // fsBold | fsItalic, and an empty set clears all styles.
    TFontStyles style = 0;
    for (const std::string& item : Set(property)) {
      if (item == "fsBold") style |= fsBold;
      else if (item == "fsItalic") style |= fsItalic;
      else if (item == "fsUnderline") style |= fsUnderline;
      else if (item == "fsStrikeOut") style |= fsStrikeOut;
      else Fail(property, "unknown font style " + item);
    }
    font.Style = style;
  } else {
    return false;
  }
  return true;
}

// Makes a handler bound to this form from the first published method of that name; a published
// field with the same name is passed over. The event type is not checked here but in Event, which
// picks the wanted type out of the result.
TAnyEvent TFormReader::Handler(const TFormProperty& property) const {
  const std::string name = Identifier(property);
  for (const TPublished& entry : FForm.Published())
    if (entry.IsMethod() && entry.Name() == name) return entry.MakeHandler(FForm);
  Fail(property, FForm.ClassName() + " has no handler '" + name + "' for " + property.Name);
}
