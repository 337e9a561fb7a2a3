// hxt::NativeTypesetFont: a native OpenType or TrueType font measured through its platform
// representation, character by character on first request, and word by word for native-font
// words.
//
// Ownership: made by the native font manager in a shared block and handed out as a shared
// TypesetFont; shares its representation with the platform back end and drawing fonts.
// No lock: the metrics cache is filled by whoever asks, which is the engine's thread and the
// typeset font manager under its mutex (see TypesetFont.h).
#pragma once

#include <map>
#include <memory>

#include "tex/fonts/TypesetFont.h"

namespace hxt {

class NativeFontRepresentation;

class NativeTypesetFont final : public TypesetFont {
public:
  // A native font has no design size of its own; as in XeTeX it is 10pt, the size of a font
  // asked for without one.
  static constexpr int64_t kDesignSize = 10 * 65536;
  // The size a native font is loaded at: a size given as it stands (never rounded through big
  // points), a scaled one (-m, m/1000) of the design size, no size (-1000) the design size.
  [[nodiscard]] static int64_t effectiveSize(int64_t requested);

  // Keeps the identifier with its effective size, and the representation (made at that size).
  // Errors "NativeTypesetFont::init: no font representation", "NativeTypesetFont::init: failed
  // to init superclass" over the base's error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(TypesetFontIdentifier const& identifier,
                                                       std::shared_ptr<NativeFontRepresentation> representation);

  // No ligatures or kerns: shaping happens on whole words.
  [[nodiscard]] LigKernInstruction ligKernInstructionForCharacterPair(char32_t, char32_t) override {
    return {};
  }
  [[nodiscard]] CharacterTag tagForCharacter(char32_t) override { return CharacterTag::None; }
  [[nodiscard]] bool canHandleWordMetrics() override { return true; }
  // The shaped word; all 0, with diagnostic lines on hxc::cerr, when it cannot be shaped.
  [[nodiscard]] TexWordMetrics metricsForWord(std::vector<char32_t> const& word) override;
  [[nodiscard]] CharacterInsets insetsForCharacter(char32_t c) override;
  [[nodiscard]] char32_t nextCharacterInList(char32_t) override { return kInvalidCharacterCode; }
  [[nodiscard]] ExtensibleRecipe recipeForCharacter(char32_t) override { return {}; }
  // Inside firstCharacter..lastCharacter (unsigned); whether a glyph exists is not asked.
  [[nodiscard]] bool characterExists(char32_t c) override;
  [[nodiscard]] bool characterHasGlyph(char32_t c) override;
  // Cached on success; a character without a glyph gets the default metrics and is asked again
  // next time.
  [[nodiscard]] TexCharacterMetrics const& texMetricsForCharacter(char32_t c) override;
  [[nodiscard]] char32_t firstCharacter() const override { return _firstCharacter; }
  [[nodiscard]] char32_t lastCharacter() const override { return _lastCharacter; }
  [[nodiscard]] int64_t designSize() const override { return kDesignSize; }
  [[nodiscard]] int32_t rightBoundaryCharacter() const override { return -1; }
  [[nodiscard]] bool hasLeftBoundary() const override { return false; }
  // Parameters 1 to 7 from the space width, slant and x-height; the quad is the size.
  void loadDefaultParameters() override;
  [[nodiscard]] OutputFontDescription outputFontDescription() override;

  [[nodiscard]] std::shared_ptr<NativeFontRepresentation> const& representation() const {
    return _representation;
  }

private:
  std::map<char32_t, TexCharacterMetrics> _metrics;
  std::shared_ptr<NativeFontRepresentation> _representation;
  // Copied from the representation at init: they are asked for on every existence check.
  char32_t _firstCharacter = 0;
  char32_t _lastCharacter = 0;
};

} // namespace hxt
