// zd::EditorTheme: how highlighted source text looks for one theme type over one base font: the
// colour scheme, the text attributes of each syntax class (its colour, no background of its own,
// the one base font) and the caret colour. zd::TextAttributes is what the editor view turns into
// its own text attributes.
//
// Immutable after safeInit; any thread may read it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "core/appearance/Font.h"
#include "core/editor/EditorColourscheme.h"
#include "core/settings/SettingsEnumerations.h"

namespace zd {

struct TextAttributes {
  std::shared_ptr<EditorColour> foregroundColour;
  std::shared_ptr<EditorColour> backgroundColour; // null: no background of its own
  std::shared_ptr<Font> font;
};

class EditorTheme : public std::enable_shared_from_this<EditorTheme> {
public:
  EditorTheme() = default;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(ZDEditorThemeType type, Font const& font);

  [[nodiscard]] ZDEditorThemeType type() const { return _type; }
  [[nodiscard]] Font const& font() const { return *_basicFont; }
  [[nodiscard]] std::shared_ptr<EditorColourscheme> colourScheme() const { return _scheme; }
  [[nodiscard]] std::shared_ptr<Font> basicFont() const { return _basicFont; }
  [[nodiscard]] std::shared_ptr<EditorColour> caretColour() const { return _caretColour; }
  // The attributes of the class; for a class without any, a line on the error stream and the
  // attributes of the lowest class.
  [[nodiscard]] TextAttributes const& attributesForSyntaxClass(uint8_t syntaxClass) const;

  // 1 "Zendri Light with Background" ... 7 "Zendri Default (Light)"; anything else "Zendri Default".
  [[nodiscard]] static hxc::String themeNameForType(int64_t type);

private:
  std::shared_ptr<EditorColourscheme> _scheme;
  std::map<uint8_t, TextAttributes> _attributes;
  std::shared_ptr<Font> _basicFont = std::make_shared<Font>();
  std::shared_ptr<EditorColour> _caretColour;
  ZDEditorThemeType _type = EditorThemeAutomatic;
};

} // namespace zd
