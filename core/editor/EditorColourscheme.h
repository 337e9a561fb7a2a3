// zd::EditorColourscheme: the fixed colours of one editor theme type: one colour per syntax
// class (plain, comment, command, maths, string), the background, the selection, and the
// line-number column's colours blended from them.
//
// Held by shared pointer; immutable after safeInit apart from the two line-number colours,
// which are made on first request (application queue).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "common/core/Colour.h"
#include "core/settings/SettingsEnumerations.h"

namespace zd {

using EditorColour = hxc::Colour;

class EditorColourscheme : public std::enable_shared_from_this<EditorColourscheme> {
public:
  // Fills the colours of the type; 0 has the colours of 7, any unknown type those too.
  void safeInit(ZDEditorThemeType type);

  [[nodiscard]] std::shared_ptr<EditorColour> backgroundColour() const { return _backgroundColour; }
  [[nodiscard]] std::shared_ptr<EditorColour> backgroundSelectionColour() const { return _selectionColour; }
  [[nodiscard]] std::shared_ptr<EditorColour> textColour() const { return _textColour; }
  // Null for a class without colour.
  [[nodiscard]] std::shared_ptr<EditorColour> colourforSyntaxClass(uint8_t syntaxClass) const;
  [[nodiscard]] ZDEditorThemeType themeType() const { return _themeType; }

  // The background blended 4 % toward the text colour.
  [[nodiscard]] std::shared_ptr<EditorColour> lineNumberBackgroundColour();
  // The text colour blended 60 % toward the line-number background.
  [[nodiscard]] std::shared_ptr<EditorColour> unselectedLineNumberForegroundColour();
  // By the distance from the highlighted line: the text colour at 0, the unselected colour from
  // 3 on, blended between.
  [[nodiscard]] std::shared_ptr<EditorColour> lineNumberForegroundColour(int64_t distance);

  // This colour × (1 − fraction) + the other × fraction, component by component.
  [[nodiscard]] static EditorColour blend(EditorColour const& colour, EditorColour const& other, double fraction);

private:
  std::map<uint8_t, std::shared_ptr<EditorColour>> _classColours;
  std::shared_ptr<EditorColour> _backgroundColour;
  std::shared_ptr<EditorColour> _textColour;
  std::shared_ptr<EditorColour> _selectionColour;
  ZDEditorThemeType _themeType = EditorThemeAutomatic;
  std::shared_ptr<EditorColour> _unselectedLineNumberColour;
  std::shared_ptr<EditorColour> _lineNumberBackgroundColour;
};

} // namespace zd
