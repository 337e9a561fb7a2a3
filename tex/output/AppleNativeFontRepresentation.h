// hxt::AppleNativeFontRepresentation: a native font loaded through the platform text library
// (our Core Text stand-in, platform/coretext), measuring characters and shaped words for the
// engine and shaping the lines that drawing fonts draw.
//
// Ownership: held through shared pointers by the back end's cache, native typeset fonts and
// drawing fonts; shares the platform font and its graphics font.
// Threads: any thread. The mutex guards the word-metrics cache; every use of the platform
// font's FreeType face and HarfBuzz font goes through that font's own lock (CoreText.h), so
// sideInsets and createLineForWord, which touch no state of their own, need no more. Drawing
// draws with the graphics font's separate drawing face, never with the measuring one.
// Lock order: this mutex, then the platform font's.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "tex/fonts/BackendFontIdentifier.h"
#include "tex/output/NativeFontRepresentation.h"

namespace hxt {

namespace coretext {
class Font;
class GraphicsFont;
class Line;
} // namespace coretext

class AppleNativeFontRepresentation : public NativeFontRepresentation {
public:
  // Every native font claims the whole Unicode range, whatever it covers: \iffontchar and
  // \fontcharwd ask it for any character, those beyond the Basic Multilingual Plane included.
  static constexpr uint32_t kFirstChar = 0;
  static constexpr uint32_t kLastChar = 0x10FFFF;

  // Keeps the font and its graphics font and the identifier. Fails without a font
  // ("AppleNativeFontRepresentation::safeInit: no platform font").
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<coretext::Font> font,
                                                          BackendFontIdentifier identifier);

  [[nodiscard]] std::optional<TexCharacterMetrics> createTexMetricsForCharacter(char32_t c) override;
  // Cached per distinct word for the life of the representation.
  [[nodiscard]] std::optional<TexWordMetrics> createTexMetricsForWord(
      std::vector<char32_t> const& word) override;
  [[nodiscard]] double pointSize() override;
  [[nodiscard]] bool hasGlyph(char32_t c) override;
  [[nodiscard]] NativeSideInsets sideInsets(char32_t c) override;
  [[nodiscard]] double slantPerPoint() override;
  [[nodiscard]] double xHeight() override;
  [[nodiscard]] hxc::String fontName() override;
  [[nodiscard]] uint32_t firstChar() override;
  [[nodiscard]] uint32_t lastChar() override;
  [[nodiscard]] bool hasOpenTypeLayout(uint32_t script, uint32_t language, uint32_t feature) override;

  [[nodiscard]] BackendFontIdentifier const& identifier() const { return _identifier; }
  // The platform font (for its size and for setting it in a drawing context).
  [[nodiscard]] std::shared_ptr<coretext::Font> const& platformFont() const { return _font; }
  // The graphics font drawing fonts draw with (its own drawing face).
  [[nodiscard]] std::shared_ptr<coretext::GraphicsFont> const& coreGraphicsFont() const {
    return _graphicsFont;
  }
  // The characters shaped as one line in this font with standard ligatures, coloured when a
  // colour is given. Word metrics measure the same line, so measured and drawn words agree.
  [[nodiscard]] std::shared_ptr<coretext::Line> createLineForWord(
      char32_t const* characters, uint64_t count, std::optional<hxc::Colour> const& colour) const;

private:
  std::mutex _mutex;
  std::shared_ptr<coretext::Font> _font;
  std::shared_ptr<coretext::GraphicsFont> _graphicsFont;
  // Set by safeInit before the object is shared; read-only afterwards.
  BackendFontIdentifier _identifier;
  // FNV-1a over the code points: a word lookup must cost far less than shaping the word.
  struct WordHash {
    size_t operator()(std::vector<char32_t> const& word) const noexcept;
  };

  // Guarded by _mutex. Never emptied; hashed rather than ordered because nothing walks it and
  // lookups of 100,000 distinct words through vector comparisons cost as much as shaping.
  std::unordered_map<std::vector<char32_t>, TexWordMetrics, WordHash> _wordMetrics;
};

} // namespace hxt
