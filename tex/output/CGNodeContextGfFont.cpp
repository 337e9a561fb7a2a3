// hxt::CGNodeContextGfFont: GF glyph bitmaps rendered once per colour and drawn at the
// character's reference point, offset by the bitmap's origin.
#include "tex/output/CGNodeContextGfFont.h"

#include <cmath>
#include <span>
#include <vector>

#include "common/core/Streams.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coregraphics/Image.h"
#include "tex/fonts/GfFile.h"
#include "tex/fonts/OutputFont.h"
#include "tex/output/CGContextWrapper.h"

namespace hxt {

namespace {

// Scales by 255 and drops the fraction: 0.5 gives 127.5, hence 127. The negated comparison also
// catches NaN, for which every ordered comparison is false.
std::uint8_t componentByte(double component) {
  // Truncated toward zero; components outside 0...1 (or NaN) are held to the byte's range.
  if (!(component > 0.0)) {
    return 0;
  }
  // The upper bound is tested before the cast, because converting a double outside the byte's
  // range is undefined behaviour.
  return component >= 1.0 ? 255 : static_cast<std::uint8_t>(component * 255.0);
}

std::shared_ptr<coregraphics::Image const> renderGlyph(GfGlyph const& glyph, hxc::Colour const& colour) {
  std::uint64_t const width = glyph.width();
  std::uint64_t const height = glyph.height();
  // The limit of 1 << 22 is 4194304 pixels, so a 2048 by 2048 glyph still passes and takes 16 MiB
  // at four bytes a pixel.
  if (width == 0 || height == 0 || width * height > CGNodeContextGfFont::kMaximumImagePixels) {
    return nullptr;
  }
  std::uint8_t const red = componentByte(colour.red());
  std::uint8_t const green = componentByte(colour.green());
  std::uint8_t const blue = componentByte(colour.blue());
  std::size_t const bytesPerRow = static_cast<std::size_t>(width) * 4;
  // Zeros leave each pixel the glyph doesn't fill fully transparent, so the loop writes only the
  // filled ones.
  std::vector<std::uint8_t> pixels(bytesPerRow * height, 0);
  for (std::uint64_t row = 0; row < height; ++row) {
    // Image rows run from the top; the glyph's rows are counted from the bottom.
    std::uint64_t const glyphRow = height - 1 - row;
    std::uint8_t* pixel = pixels.data() + row * bytesPerRow;
    for (std::uint64_t column = 0; column < width; ++column, pixel += 4) {
      if (glyph.filledAt(column, glyphRow)) {
        pixel[0] = red;
        pixel[1] = green;
        pixel[2] = blue;
        pixel[3] = 255;
      }
    }
  }
  return coregraphics::Image::createWithRGBA(static_cast<std::uint32_t>(width),
                                             static_cast<std::uint32_t>(height), bytesPerRow,
                                             std::span<std::uint8_t const>(pixels), true);
}

// Both resolutions become divisors in setCharacters, so zero, negative, infinite and NaN values
// are refused here.
bool usableResolution(double pixelsPerPoint) {
  return std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0.0;
}

} // namespace

bool CGNodeContextGfFont::ImageKey::operator<(ImageKey const& other) const {
  if (colour != other.colour) {
    return colour < other.colour;
  }
  return characterCode < other.characterCode;
}

std::shared_ptr<hxc::BaseError<>> CGNodeContextGfFont::init(std::shared_ptr<GfOutputFont> const& font) {
  (void)initWithOutputFont(font);
  _gfFont = font;
  return nullptr;
}

// The lock spans lookup, rendering and insertion, so two threads asking for the same key can't
// both render it.
std::shared_ptr<coregraphics::Image const> CGNodeContextGfFont::imageForKey(ImageKey const& key) {
  std::lock_guard lock(_mutex);
  if (auto cached = _images.find(key); cached != _images.end()) {
    return cached->second;
  }
  if (!_gfFont || !_gfFont->gfFile()) {
    return nullptr;
  }
  std::shared_ptr<GfGlyph> const glyph = _gfFont->gfFile()->glyphForChar(key.characterCode);
  if (!glyph) {
    return nullptr;
  }
  std::shared_ptr<coregraphics::Image const> image = renderGlyph(*glyph, key.colour);
  // A null result isn't stored, so an empty or oversized glyph is looked up and refused again at
  // each request.
  if (image) {
    _images.emplace(key, image);
  }
  return image;
}

// Counts glyph and colour pairs: one character drawn in two colours counts twice.
std::size_t CGNodeContextGfFont::cachedImageCount() const {
  std::lock_guard lock(_mutex);
  return _images.size();
}

void CGNodeContextGfFont::setCharacters(char32_t const* characters, std::uint64_t count,
                                        CGContextWrapper& wrapper, NodeContext&, hxc::Colour const& colour) {
  if (count != 1 || characters == nullptr) {
    hxc::cerr << "CGNodeContextGfFont::setCharacters: should never have been given more than 1 char to set\n";
    return;
  }
  std::shared_ptr<GfFile> const file = _gfFont ? _gfFont->gfFile() : nullptr;
  // The mutex is released once this returns; the shared pointer held here keeps the image alive
  // while it is drawn outside the lock.
  std::shared_ptr<coregraphics::Image const> const image = imageForKey(ImageKey{colour, characters[0]});
  if (!image || !file) {
    hxc::cerr << "CGNodeContextGfFont::setCharacter: unable to set char\n";
    return;
  }
  // Pixels divided by pixels per point give points: at 8 pixels per point, a bitmap 40 pixels wide
  // with minM -4 starts at x = -0.5 and is 5 points wide.
  double const horizontal = file->horizontalPixelPerPoint();
  double const vertical = file->verticalPixelPerPoint();
  if (!usableResolution(horizontal) || !usableResolution(vertical)) {
    hxc::cerr << "CGNodeContextGfFont::setCharacters: the font has no resolution\n";
    return;
  }
  // The glyph is fetched again even when the image came from the cache, since the image gives its
  // size but the offsets minM and minN are read from the glyph.
  std::shared_ptr<GfGlyph> const glyph = file->glyphForChar(characters[0]);
  if (!glyph) {
    return;
  }
  // The bitmap's lower-left pixel is column min_m, row min_n relative to the reference point.
  hxc::Rect const rect(hxc::Point(static_cast<double>(glyph->minM()) / horizontal,
                                  static_cast<double>(glyph->minN()) / vertical),
                       hxc::Size(image->width() / horizontal, image->height() / vertical));
  wrapper.context().drawImage(image, rect);
}

} // namespace hxt
