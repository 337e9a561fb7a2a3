// hxt::CGNodeContextGfFont: the drawing font of a TeX font drawn from its GF bitmaps: each glyph
// is rendered once per colour into a small opaque image and drawn scaled from pixels to points,
// its bitmap placed where the GF file puts it relative to the character's reference point.
//
// Ownership: shares the GF output font; owns its glyph images through shared pointers, so an
// image being drawn on one thread outlives anything another thread does to the cache.
// Threads: any number of contexts draw with one font at once; the mutex guards the image cache
// (rendering a glyph runs under it: glyphs are small and rendered once per colour).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "tex/output/CGNodeContextFont.h"

namespace hxt {

namespace coregraphics {
class Image;
} // namespace coregraphics

class GfOutputFont;

class CGNodeContextGfFont final : public CGNodeContextFont {
public:
  struct ImageKey {
    hxc::Colour colour;
    std::uint64_t characterCode = 0;

    // By colour first, then by character code.
    bool operator<(ImageKey const& other) const;
  };

  // Glyphs above this many pixels are not rendered (a damaged file may claim boxes far larger
  // than any real glyph, and each colour would cost another image of that size).
  static constexpr std::uint64_t kMaximumImagePixels = std::uint64_t(1) << 22;

  // Keeps the output font; never fails.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<GfOutputFont> const& font);

  // Draws exactly one character; any other count, a missing glyph or a font without resolution
  // writes one line on hxc::cerr and draws nothing.
  void setCharacters(char32_t const* characters, std::uint64_t count, CGContextWrapper& wrapper,
                     NodeContext& context, hxc::Colour const& colour) override;

  // The glyph's image in the key's colour (made opaque), rendered on first request; null when the
  // file has no glyph for the code (not cached: it is looked for again next time) or the glyph
  // is empty or too large.
  [[nodiscard]] std::shared_ptr<coregraphics::Image const> imageForKey(ImageKey const& key);
  [[nodiscard]] std::size_t cachedImageCount() const;

private:
  std::shared_ptr<GfOutputFont> _gfFont;
  mutable std::mutex _mutex;
  // Guarded by _mutex.
  std::map<ImageKey, std::shared_ptr<coregraphics::Image const>> _images;
};

} // namespace hxt
