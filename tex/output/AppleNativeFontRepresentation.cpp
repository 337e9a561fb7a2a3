// hxt::AppleNativeFontRepresentation: TeX metrics of characters and shaped words of a platform
// font.
#include "tex/output/AppleNativeFontRepresentation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "common/core/Streams.h"
#include "platform/coretext/CoreText.h"
#include "tex/engine/SurrogatePairs.h"
#include "tex/host/TexUnits.h"

namespace hxt {

namespace {

// Points to scaled points, truncated toward zero as every integer field is. A font of absurd
// size saturates instead of overflowing the conversion.
int64_t scaled(double points) {
  double const value = pdfToDvi(points);
  if (std::isnan(value)) {
    return 0;
  }
  constexpr double kLimit = 9.2e18; // just inside the 64-bit range
  return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

bool isEmptyBox(hxc::Rect const& box) { return box.size.width == 0.0 && box.size.height == 0.0; }

} // namespace

size_t AppleNativeFontRepresentation::WordHash::operator()(std::vector<char32_t> const& word) const noexcept {
  uint64_t hash = 14695981039346656037ull;
  for (char32_t c : word) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

std::shared_ptr<hxc::BaseError<>> AppleNativeFontRepresentation::safeInit(
    std::shared_ptr<coretext::Font> font, BackendFontIdentifier identifier) {
  if (!font) {
    return hxc::makeError("AppleNativeFontRepresentation::safeInit: no platform font");
  }
  _graphicsFont = font->graphicsFont();
  _font = std::move(font);
  _identifier = std::move(identifier);
  return nullptr;
}

std::optional<TexCharacterMetrics> AppleNativeFontRepresentation::createTexMetricsForCharacter(
    char32_t c) {
  std::lock_guard lock(_mutex);
  std::optional<coretext::Glyph> const glyph = _font->glyphForCharacter(c);
  if (!glyph) {
    hxc::cerr << "NativeFontRepresentation::createTexMetricsForCharacter: Unable to get glyphs for "
                 "characters in font "
              << _identifier.fontName << std::endl;
    return std::nullopt;
  }
  hxc::Rect const box = _font->boundingRectForGlyph(*glyph);
  TexCharacterMetrics metrics;
  metrics.exists = true;
  metrics.width = scaled(_font->advanceForGlyph(*glyph));
  metrics.height = scaled(box.origin.y + box.size.height);
  metrics.depth = scaled(-box.origin.y);
  return metrics;
}

std::optional<TexWordMetrics> AppleNativeFontRepresentation::createTexMetricsForWord(
    std::vector<char32_t> const& word) {
  std::lock_guard lock(_mutex);
  if (auto cached = _wordMetrics.find(word); cached != _wordMetrics.end()) {
    return cached->second;
  }
  std::shared_ptr<coretext::Line> const line = createLineForWord(word.data(), word.size(), std::nullopt);
  if (!line) {
    return std::nullopt;
  }
  TexWordMetrics metrics;
  for (coretext::GlyphRun const& run : line->glyphRuns()) {
    hxc::Rect const box = run.font->boundingRectForGlyphs(run.glyphs);
    metrics.height = std::max(metrics.height, scaled(box.origin.y + box.size.height));
    metrics.depth = std::max(metrics.depth, scaled(-box.origin.y));
  }
  metrics.width = scaled(line->typographicWidth());
  _wordMetrics.emplace(word, metrics);
  return metrics;
}

double AppleNativeFontRepresentation::pointSize() {
  std::lock_guard lock(_mutex);
  return _font->size();
}

bool AppleNativeFontRepresentation::hasGlyph(char32_t c) {
  std::lock_guard lock(_mutex);
  return _font->glyphForCharacter(c).has_value();
}

NativeSideInsets AppleNativeFontRepresentation::sideInsets(char32_t c) {
  std::optional<coretext::Glyph> const glyph = _font->glyphForCharacter(c);
  if (!glyph) {
    return {};
  }
  hxc::Rect const box = _font->boundingRectForGlyph(*glyph);
  if (isEmptyBox(box)) {
    return {};
  }
  // The advance as the engine holds it (scaled points, truncated), so that left + ink + right
  // adds up to the box the engine builds.
  double const advance = pdfFromDvi(static_cast<double>(scaled(_font->advanceForGlyph(*glyph))));
  return {box.minx(), box.maxy(), advance - box.maxx(), -box.miny()};
}

double AppleNativeFontRepresentation::slantPerPoint() {
  std::lock_guard lock(_mutex);
  // The slant angle leans right when negative; the shift per unit of height is its tangent.
  return std::tan(-_font->slantAngle() * std::numbers::pi / 180.0);
}

double AppleNativeFontRepresentation::xHeight() {
  std::lock_guard lock(_mutex);
  return _font->xHeight();
}

hxc::String AppleNativeFontRepresentation::fontName() {
  std::lock_guard lock(_mutex);
  return _identifier.fontName;
}

uint32_t AppleNativeFontRepresentation::firstChar() {
  std::lock_guard lock(_mutex);
  return kFirstChar;
}

uint32_t AppleNativeFontRepresentation::lastChar() {
  std::lock_guard lock(_mutex);
  return kLastChar;
}

bool AppleNativeFontRepresentation::hasOpenTypeLayout(uint32_t script, uint32_t language, uint32_t feature) {
  // The platform font guards its own face; nothing of ours is touched.
  return _font->hasOpenTypeLayout(script, language, feature);
}

std::shared_ptr<coretext::Line> AppleNativeFontRepresentation::createLineForWord(
    char32_t const* characters, uint64_t count, std::optional<hxc::Colour> const& colour) const {
  coretext::LineAttributes attributes;
  attributes.font = _font;
  attributes.ligatureLevel = 1;
  attributes.foregroundColour = colour;
  // The engine holds a character beyond the Basic Multilingual Plane as its surrogate pair.
  std::u32string const text =
      count > 0 ? charactersOfCodeUnits(characters, count) : std::u32string();
  return coretext::Line::create(text, attributes);
}

} // namespace hxt
