// Seams between HXTexCore's node constructors and the font queries written later (font metric
// access, the word collector): each answers from the typeset font manager directly, as those
// procedures will, until their owner makes the seam call them and this file goes.
//
// Runs on the run thread.
#include "tex/host/HXTexCore.h"

#include "tex/fonts/TypesetFont.h"
#include "tex/fonts/TypesetFontManager.h"

namespace hxt {

// shouldCollectWordsForFont: fonts that measure whole words (native fonts) collect words.
bool HXTexCore::nodesSeamCollectsWords(int32_t f) {
  std::shared_ptr<TypesetFont> const font =
      _typesetFontManager ? _typesetFontManager->fontWithTexIndex(f) : nullptr;
  return font && font->canHandleWordMetrics();
}

// hxtexGetFirstCharacter, hxtexGetLastCharacter, hxtexGetCharacterExists: c inside the font's
// range (compared as unsigned) and present.
bool HXTexCore::nodesSeamFontHasCharacter(int32_t f, char32_t c) {
  std::shared_ptr<TypesetFont> const font =
      _typesetFontManager ? _typesetFontManager->fontWithTexIndex(f) : nullptr;
  if (!font) {
    return false;
  }
  return c >= font->firstCharacter() && c <= font->lastCharacter() && font->characterExists(c);
}

} // namespace hxt
