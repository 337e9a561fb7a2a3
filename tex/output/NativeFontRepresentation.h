// hxt::NativeFontRepresentation: one loaded native (OpenType or TrueType) font at one size, as
// the platform back end hands it to the native typeset fonts: TeX metrics of characters and of
// whole shaped words, side insets, slant, x-height and name.
//
// Ownership: shared by the back end's cache, native typeset fonts and drawing fonts.
// Threads: every operation may be called from the engine's thread and from drawing threads at
// once; implementations guard their own state.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/core/String.h"
#include "tex/fonts/TexCharacterMetrics.h"

namespace hxt {

// A character's ink relative to its box, in big points, in the order of CharacterInsets.
struct NativeSideInsets {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

class NativeFontRepresentation {
public:
  virtual ~NativeFontRepresentation() = default;

  // With a glyph for the code point (all 32 bits of it): exists set, width the glyph's advance,
  // height the top of its ink above the baseline, depth the bottom below it (either may be
  // negative), in scaled points truncated; nothing else set. Without a glyph: nullopt.
  [[nodiscard]] virtual std::optional<TexCharacterMetrics> createTexMetricsForCharacter(char32_t c) = 0;
  // The word shaped and laid out as one line: its typographic width, and the largest glyph
  // depth and height (never below 0), in scaled points. Nullopt when it cannot be shaped.
  [[nodiscard]] virtual std::optional<TexWordMetrics> createTexMetricsForWord(
      std::vector<char32_t> const& word) = 0;
  // Big points.
  [[nodiscard]] virtual double pointSize() = 0;
  // All 0 without a glyph or with an empty ink box.
  [[nodiscard]] virtual NativeSideInsets sideInsets(char32_t c) = 0;
  // Horizontal shift per unit of height: the tangent of the slant, positive for a font leaning
  // right, 0 for an upright font. A typeset font's slant parameter is this times 65536.
  [[nodiscard]] virtual double slantPerPoint() = 0;
  // Big points.
  [[nodiscard]] virtual double xHeight() = 0;
  // The loaded font's PostScript name, or the name it was asked by when it has none.
  [[nodiscard]] virtual hxc::String fontName() = 0;
  // Whether the font has a glyph for the code point (its character map names one).
  [[nodiscard]] virtual bool hasGlyph(char32_t c) = 0;
  // The smallest and largest code the font answers for.
  [[nodiscard]] virtual uint32_t firstChar() = 0;
  [[nodiscard]] virtual uint32_t lastChar() = 0;
  // Whether the font's OpenType layout has the script, the language under it (0: the script's
  // default) and the feature in that language system (0: not asked); tags packed big-endian.
  // False for a font without OpenType layout.
  [[nodiscard]] virtual bool hasOpenTypeLayout(uint32_t script, uint32_t language, uint32_t feature) {
    (void)script;
    (void)language;
    (void)feature;
    return false;
  }
};

} // namespace hxt
