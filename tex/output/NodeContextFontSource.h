// hxt::NodeContextFontSource: what node contexts need of the output font manager, and nothing
// more: the drawable font behind an output font id, and the code point that font draws for a
// character code.
//
// The output font manager implements it (it derives from this class), so contexts, the context
// core and their tests depend only on these two calls. Implementations lock as they need:
// contexts on several threads call them at once.
#pragma once

#include <memory>

namespace hxt {

class OutputFont;
class OutputFontId;

class NodeContextFontSource {
public:
  virtual ~NodeContextFontSource() = default;

  // The drawable font for the id, loaded on first request; null when there is none.
  [[nodiscard]] virtual std::shared_ptr<OutputFont> fontWithId(OutputFontId const& fontId) = 0;
  // OutputFont::unicodePointForCharacter of the font: the code point that draws the character
  // code (a TeX font's codes map through its surrogate table).
  [[nodiscard]] virtual char32_t unicodePointForCharacter(OutputFont const& font,
                                                          char32_t character) const = 0;
};

} // namespace hxt
