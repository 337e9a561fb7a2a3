// hxt::CGNodeContextUnicodeFont: shaped glyph runs of native and surrogate fonts, cached per
// character sequence and drawn in one call each.
#include "tex/output/CGNodeContextUnicodeFont.h"

#include <span>

#include "platform/coregraphics/FontFace.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coretext/CoreText.h"
#include "tex/fonts/OutputFont.h"
#include "tex/output/AppleNativeFontManager.h"
#include "tex/output/AppleNativeFontRepresentation.h"
#include "tex/output/CGContextWrapper.h"

namespace hxt {

std::size_t CGNodeContextUnicodeFont::SequenceHash::operator()(
    std::span<char32_t const> sequence) const noexcept {
  std::uint64_t hash = 14695981039346656037ull;
  for (char32_t c : sequence) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  return static_cast<std::size_t>(hash);
}

std::shared_ptr<hxc::BaseError<>> CGNodeContextUnicodeFont::init(
    std::shared_ptr<UnicodeOutputFont> const& font, std::shared_ptr<FileSystemProxy> const&,
    std::shared_ptr<AppleNativeFontManager> const& manager) {
  if (!font || !initWithOutputFont(font)) {
    return hxc::makeError("CGNodeContextUnicodeFont::init: Could not init NodeContextFont");
  }
  std::shared_ptr<AppleNativeFontRepresentation> representation;
  if (manager) {
    representation = std::dynamic_pointer_cast<AppleNativeFontRepresentation>(
        manager->getFontWithId(font->fontIdentifier(), font->fontFileBytes()));
  }
  std::shared_ptr<coregraphics::FontFace> face;
  if (representation && representation->coreGraphicsFont()) {
    std::shared_ptr<coretext::GraphicsFont> const& graphicsFont = representation->coreGraphicsFont();
    face = coregraphics::FontFace::createWithData(graphicsFont->bytes(), graphicsFont->faceIndex()).first;
  }
  if (!face) {
    return hxc::makeError("CGNodeContextUnicodeFont::init: Could not init native representation");
  }
  _representation = std::move(representation);
  _face = std::move(face);
  return nullptr;
}

CGNodeContextUnicodeFont::GlyphRun const& CGNodeContextUnicodeFont::_frameForCharacters(
    std::span<char32_t const> characters) {
  bool const single = characters.size() == 1 && characters[0] < kSingleRuns;
  if (single) {
    if (GlyphRun const* run = _singleRuns[characters[0]].load(std::memory_order_relaxed)) {
      return *run;
    }
  }
  if (auto cached = _runs.find(characters); cached != _runs.end()) {
    if (single) {
      _singleRuns[characters[0]].store(&cached->second, std::memory_order_release);
    }
    return cached->second;
  }
  GlyphRun run;
  std::shared_ptr<coretext::Line> const line =
      _representation->createLineForWord(characters.data(), characters.size(), std::nullopt);
  if (line) {
    for (coretext::GlyphRun const& shaped : line->glyphRuns()) {
      // A run's positions may be fewer than its glyphs only if the shaper misbehaves; keep the
      // two lists in step so every glyph drawn has its own position.
      std::size_t const count = std::min(shaped.glyphs.size(), shaped.positions.size());
      run.glyphs.insert(run.glyphs.end(), shaped.glyphs.begin(), shaped.glyphs.begin() + count);
      run.positions.insert(run.positions.end(), shaped.positions.begin(), shaped.positions.begin() + count);
    }
  }
  std::vector<char32_t> sequence(characters.begin(), characters.end());
  _drawNamedGlyphs(sequence, run);
  _measureInk(run);
  GlyphRun const& made = _runs.emplace(std::move(sequence), std::move(run)).first->second;
  if (single) {
    _singleRuns[characters[0]].store(&made, std::memory_order_release);
  }
  return made;
}

void CGNodeContextUnicodeFont::_drawNamedGlyphs(std::vector<char32_t> const& characters, GlyphRun& run) const {
  // A TeX font's Type 1 surrogate is laid out one glyph per code point. A code point that the
  // font's Unicode map does not reach (the glyph's name is not a standard one, as cmex10's
  // "summationtext", which stands for U+2211) was shaped as the missing glyph: the glyph is taken
  // by its name instead, and the glyphs after it move by the difference of the two advances.
  auto const* surrogate = dynamic_cast<Type1SurrogateOutputFont const*>(outputFont().get());
  std::shared_ptr<coretext::Font> const& font = _representation->platformFont();
  if (surrogate == nullptr || !font || run.glyphs.size() != characters.size()) {
    return;
  }
  Type1SurrogateOutputFont::CodeTable const& table = surrogate->codeTable();
  double shift = 0.0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    run.positions[i].x += shift;
    if (characters[i] == 0 || font->glyphForCharacter(characters[i])) {
      continue;
    }
    for (std::size_t code = 0; code < table.size(); ++code) {
      if (table[code] != characters[i]) {
        continue;
      }
      if (auto const glyph = font->glyphForName(surrogate->glyphNameForCharacter(char32_t(code)))) {
        shift += font->advanceForGlyph(*glyph) - font->advanceForGlyph(run.glyphs[i]);
        run.glyphs[i] = *glyph;
        break;
      }
    }
  }
}

void CGNodeContextUnicodeFont::_measureInk(GlyphRun& run) const {
  std::shared_ptr<coretext::Font> const& font = _representation->platformFont();
  if (!font) {
    return;
  }
  bool any = false;
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  for (std::size_t i = 0; i < run.glyphs.size() && i < run.positions.size(); ++i) {
    hxc::Rect const box = font->boundingRectForGlyph(run.glyphs[i]);
    if (box.size.width == 0.0 && box.size.height == 0.0) {
      continue;
    }
    double const x = run.positions[i].x;
    double const y = run.positions[i].y;
    minX = any ? std::min(minX, x + box.minx()) : x + box.minx();
    minY = any ? std::min(minY, y + box.miny()) : y + box.miny();
    maxX = any ? std::max(maxX, x + box.maxx()) : x + box.maxx();
    maxY = any ? std::max(maxY, y + box.maxy()) : y + box.maxy();
    any = true;
  }
  if (any) {
    run.inkBox = hxc::Rect(minX, minY, maxX - minX, maxY - minY);
  }
}

CGNodeContextUnicodeFont::GlyphRun const& CGNodeContextUnicodeFont::frameForCharacters(
    std::vector<char32_t> const& characters) {
  std::lock_guard lock(_mutex);
  return _frameForCharacters(std::span<char32_t const>(characters));
}

CGNodeContextUnicodeFont::GlyphRun const& CGNodeContextUnicodeFont::_lockedFrameForCharacters(
    char32_t const* characters, std::size_t count) {
  std::lock_guard lock(_mutex);
  return _frameForCharacters(std::span<char32_t const>(characters, count));
}

std::size_t CGNodeContextUnicodeFont::shapedCount() const {
  std::lock_guard lock(_mutex);
  return _runs.size();
}

void CGNodeContextUnicodeFont::setCharacters(char32_t const* characters, std::uint64_t count,
                                             CGContextWrapper& wrapper, NodeContext&,
                                             hxc::Colour const& colour) {
  if (count == 0 || characters == nullptr || !_representation) {
    return;
  }
  // Unordered-map nodes never move and entries are never removed or changed, so the run can be
  // read after the lock is released.
  GlyphRun const& run = frameForCharacters(characters, static_cast<std::size_t>(count));
  if (run.glyphs.empty()) {
    return;
  }
  wrapper.prepareForText(colour, *_representation, _face);
  wrapper.context().showGlyphsAtPositions(std::span<std::uint16_t const>(run.glyphs),
                                          std::span<hxc::Point const>(run.positions));
}

} // namespace hxt
