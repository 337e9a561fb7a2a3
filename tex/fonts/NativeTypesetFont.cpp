// hxt::NativeTypesetFont: metrics of a native font asked of its platform representation.
#include "tex/fonts/NativeTypesetFont.h"

#include "common/core/Streams.h"
#include "tex/fonts/OutputFontDescription.h"
#include "tex/host/TexUnits.h"
#include "tex/output/NativeFontRepresentation.h"

namespace hxt {

namespace {
// Big points to scaled points, truncated toward zero as every integer field is.
int64_t scaledPoints(double bigPoints) { return static_cast<int64_t>(pdfToDvi(bigPoints)); }
} // namespace

int64_t NativeTypesetFont::effectiveSize(int64_t requested) {
  if (requested > 0) {
    return requested;
  }
  return requested == 0 ? kDesignSize : xnoverdIgnoreRemainder(kDesignSize, -requested, 1000);
}

std::shared_ptr<hxc::BaseError<>> NativeTypesetFont::init(TypesetFontIdentifier const& identifier,
                                                          std::shared_ptr<NativeFontRepresentation> representation) {
  if (!representation) {
    return hxc::makeError("NativeTypesetFont::init: no font representation");
  }
  TypesetFontIdentifier resolved = identifier;
  resolved.size = effectiveSize(identifier.size);
  if (auto error = TypesetFont::init(resolved)) {
    return hxc::makeError("NativeTypesetFont::init: failed to init superclass", error);
  }
  _representation = std::move(representation);
  _firstCharacter = _representation->firstChar();
  _lastCharacter = _representation->lastChar();
  loadDefaultParameters();
  return nullptr;
}

TexWordMetrics NativeTypesetFont::metricsForWord(std::vector<char32_t> const& word) {
  if (auto metrics = _representation->createTexMetricsForWord(word)) {
    return *metrics;
  }
  hxc::cerr << "NativeTypesetFont::metricsForWord: Unable to create metrics for word of length " << word.size()
            << std::endl;
  for (size_t index = 0; index < word.size(); ++index) {
    hxc::cerr << "  char " << index << " = " << static_cast<uint32_t>(word[index]) << std::endl;
  }
  return {};
}

CharacterInsets NativeTypesetFont::insetsForCharacter(char32_t c) {
  NativeSideInsets const insets = _representation->sideInsets(c);
  return {scaledPoints(insets.left), scaledPoints(insets.top), scaledPoints(insets.right),
          scaledPoints(insets.bottom)};
}

bool NativeTypesetFont::characterExists(char32_t c) {
  return _firstCharacter <= c && c <= _lastCharacter;
}

bool NativeTypesetFont::characterHasGlyph(char32_t c) {
  return characterExists(c) && _representation->hasGlyph(c);
}

TexCharacterMetrics const& NativeTypesetFont::texMetricsForCharacter(char32_t c) {
  if (auto cached = _metrics.find(c); cached != _metrics.end()) {
    return cached->second;
  }
  std::optional<TexCharacterMetrics> metrics = _representation->createTexMetricsForCharacter(c);
  if (!metrics) {
    // Not remembered: the character is asked for again next time.
    return TexCharacterMetrics::defaultMetrics();
  }
  return _metrics.emplace(c, std::move(*metrics)).first->second;
}

void NativeTypesetFont::loadDefaultParameters() {
  int64_t const space = texMetricsForCharacter(U' ').width;
  // TeX's slant is the horizontal shift per point of height in units of 2^-16, as a TFM font
  // gives it; truncating the bare ratio would make every usual italic upright (0) and put
  // accents over italic letters in the wrong place.
  auto const slant = static_cast<int64_t>(_representation->slantPerPoint() * 65536.0);
  (void)setParameter(2, space);
  (void)setParameter(5, scaledPoints(_representation->xHeight()));
  (void)setParameter(1, slant);
  (void)setParameter(3, space / 2);
  (void)setParameter(4, space / 3);
  (void)setParameter(6, resolvedFontIdentifier().size);
  (void)setParameter(7, space / 3);
}

OutputFontDescription NativeTypesetFont::outputFontDescription() {
  return {resolvedFontIdentifier(), OutputFontNamespace::Native};
}

} // namespace hxt
