// hxt::coregraphics::Image: recognising image bytes, decoding them (whole on first use, or
// reduced for a drawing), and handing the pixels to cairo without copying them.
#include "platform/coregraphics/Image.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <string>

#include <cairo.h>

#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/ImageDecoders.h"

namespace hxt::coregraphics {

namespace {

// Turns encoded files or raw RGBA rows into images held as premultiplied 32-bit words, and lends
// those words to cairo surfaces. createWithData goes by the signature and reads just the structure
// of a PNG or an embeddable JPEG, leaving the pixels to the first call of Impl::pixels(); TIFF,
// GIF and other JPEGs are decoded at once. reducedForSize decodes the kept bytes again at a
// smaller size and holds one such result under a mutex. Surfaces made for drawing carry shared
// references to their image, so the pixels outlive the caller's own reference. This counter is
// shared by all images and gives them their ids.
std::atomic<uint64_t> gNextImageId{1};

// The size test comes before the comparison, so input shorter than a signature is not read past
// its end. Bytes that match nothing come back as pixels, which createWithData reports as an
// unknown format.
Image::SourceFormat formatOfBytes(std::span<uint8_t const> bytes) {
  auto startsWith = [bytes](std::initializer_list<uint8_t> signature) {
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin());
  };
  if (startsWith({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
    return Image::SourceFormat::png;
  }
  if (startsWith({0xFF, 0xD8, 0xFF})) {
    return Image::SourceFormat::jpeg;
  }
  // TIFF in either byte order: 42 marks the classic layout and 43 BigTIFF, stored low byte first
  // after II and high byte first after MM.
  if (startsWith({'I', 'I', 42, 0}) || startsWith({'M', 'M', 0, 42}) ||
      startsWith({'I', 'I', 43, 0}) || startsWith({'M', 'M', 0, 43})) {
    return Image::SourceFormat::tiff;
  }
  if (startsWith({'G', 'I', 'F', '8', '7', 'a'}) || startsWith({'G', 'I', 'F', '8', '9', 'a'})) {
    return Image::SourceFormat::gif;
  }
  return Image::SourceFormat::pixels;
}

char const* nameOfFormat(Image::SourceFormat format) {
  switch (format) {
  case Image::SourceFormat::png:
    return "PNG";
  case Image::SourceFormat::jpeg:
    return "JPEG";
  case Image::SourceFormat::tiff:
    return "TIFF";
  case Image::SourceFormat::gif:
    return "GIF";
  case Image::SourceFormat::pixels:
    break;
  }
  return "pixels";
}

// cairo tells user data apart by the address of its key, so the content is irrelevant but the
// object must have static storage.
cairo_user_data_key_t const kImageOwnerKey{};

// Keeps an image alive for as long as cairo holds something of it.
void releaseImageReference(void* reference) {
  // Deletes the heap-allocated reference, not the image itself, which goes only when this was the
  // last reference to it.
  delete static_cast<std::shared_ptr<Image const>*>(reference);
}

void releaseText(void* text) { delete[] static_cast<char*>(text); }

// cairo calls this repeatedly while it encodes; the pieces appended in order make up the file.
cairo_status_t appendToData(void* closure, unsigned char const* bytes, unsigned int length) {
  static_cast<hxc::Data*>(closure)->appendBytes(bytes, length);
  return CAIRO_STATUS_SUCCESS;
}

} // namespace

// fetch_add returns the value before the addition, so ids start at 1 and threads creating images
// at the same moment get different ones.
uint64_t nextImageId() { return gNextImageId.fetch_add(1); }

RGBA8 unpremultiplyPixel(uint32_t pixel) {
  uint32_t const alpha = pixel >> 24;
  // Must come before the division by alpha; whatever colour bits the pixel holds are dropped.
  if (alpha == 0) {
    return RGBA8{};
  }
  auto component = [alpha](uint32_t value) {
    // Adding half of alpha rounds to nearest: 64 under alpha 128 gives (16320 + 64) / 128 = 128.
    // The cap handles a component above its alpha, such as 200 under 100, which would otherwise
    // give 510 and wrap in eight bits.
    return uint8_t(std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha));
  };
  return RGBA8{component((pixel >> 16) & 0xFF), component((pixel >> 8) & 0xFF),
               component(pixel & 0xFF), uint8_t(alpha)};
}

// Null means success. The PNG is encoded completely in memory before the path is touched, so a
// failed encoding leaves a file already there as it was.
std::shared_ptr<hxc::BaseError<>> writeSurfaceAsPNG(_cairo_surface* surface,
                                                    std::string const& path, char const* who) {
  auto bytes = std::make_shared<hxc::Data>();
  cairo_status_t const status = cairo_surface_write_to_png_stream(surface, appendToData, bytes.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    return hxc::makeError(hxc::String(who) + hxc::String(": cannot encode PNG: ") +
                          hxc::String(cairo_status_to_string(status)));
  }
  auto error = hxc::writeAtomicallyToPath(bytes, hxc::String(path));
  if (error) {
    return hxc::makeError(hxc::String(who) + hxc::String(": cannot write ") + hxc::String(path),
                          error);
  }
  return nullptr;
}

std::vector<uint32_t> const& Image::Impl::pixels() const {
  // Concurrent first callers wait here until one of them has decoded. The words do not change
  // afterwards, which lets surfaces keep a bare pointer to them. Images whose pixels were filled
  // at creation leave the lambda at once.
  std::call_once(decodedOnce, [this] {
    if (!decodesOnFirstUse || !bytes) {
      return;
    }
    DecodedPixels decoded;
    std::span<uint8_t const> const view(bytes->ptr(), bytes->size());
    auto const error = format == SourceFormat::png ? decodePNG(view, decoded) : decodeJPEG(view, decoded);
    if (error) {
      hxc::cerr << "Image: the " << nameOfFormat(format) << " image is drawn as far as it decodes: " << error
                << "\n";
    }
    // The size announced at creation is binding, as callers index by it. A decode that failed part
    // way is still used if its size agrees; otherwise the image becomes transparent at the
    // promised size.
    if (decoded.width == width && decoded.height == height) {
      pixelWords = std::move(decoded.pixels);
    } else {
      pixelWords.assign(size_t(width) * height, 0);
    }
  });
  return pixelWords;
}

// The caller owns the returned surface. Its rows are packed at four bytes a pixel, matching
// pixelWords, and asking for it may trigger the full decode.
_cairo_surface* createCairoSurfaceForImage(std::shared_ptr<Image const> const& image) {
  Image::Impl const& impl = image->impl();
  // cairo only reads a surface used as a source, so the shared pixels are never written.
  auto* pixels = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(impl.pixels().data()));
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      pixels, CAIRO_FORMAT_ARGB32, int(impl.width), int(impl.height), int(impl.width * 4));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    return surface; // an error surface draws nothing
  }
  (void)cairo_surface_set_user_data(surface, &kImageOwnerKey, new std::shared_ptr<Image const>(image),
                                    releaseImageReference);
  // With the original bytes attached, cairo's PDF output can embed the JPEG instead of
  // recompressing pixels. The attachment has a reference of its own because cairo releases it
  // separately from the user data above.
  if (impl.jpegBytes) {
    (void)cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, impl.jpegBytes->ptr(),
                                      impl.jpegBytes->size(), releaseImageReference,
                                      new std::shared_ptr<Image const>(image));
  }
  // cairo uses this id to recognise the same image across surfaces and embed it once. Images with
  // equal content keys therefore share an id, and the two prefixes keep counter ids from colliding
  // with keys.
  std::string const id =
      impl.contentKey.empty() ? "hxt-image-" + std::to_string(impl.uniqueId) : "hxt-image-file-" + impl.contentKey;
  // cairo keeps the pointer rather than the text, so the id needs a heap copy that lives until
  // releaseText.
  char* idCopy = new char[id.size() + 1];
  std::memcpy(idCopy, id.c_str(), id.size() + 1);
  (void)cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_UNIQUE_ID,
                                    reinterpret_cast<unsigned char*>(idCopy), id.size(), releaseText,
                                    idCopy);
  return surface;
}

Image::Image(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
Image::~Image() = default;

// One half of the pair is null: an image without an error, or an error without an image.
std::pair<std::shared_ptr<Image const>, std::shared_ptr<hxc::BaseError<>>> Image::createWithData(
    std::shared_ptr<hxc::Data const> const& bytes, std::string contentKey) {
  if (!bytes || bytes->size() == 0) {
    return {nullptr, hxc::makeError("Image::createWithData: no bytes")};
  }
  std::span<uint8_t const> const view(bytes->ptr(), bytes->size());
  SourceFormat const format = formatOfBytes(view);
  auto impl = std::make_unique<Impl>();
  impl->format = format;
  std::shared_ptr<hxc::BaseError<>> error;
  switch (format) {
  case SourceFormat::png: {
    PNGStructure structure;
    // An error may come after the header was read; a bit depth other than zero is taken as the
    // sign that the size is known and can be judged.
    error = readPNGStructure(view, structure);
    // A size refused says more than whatever follows the header.
    if (structure.bitDepth != 0 && !acceptableImageSize(structure.width, structure.height)) {
      error = unacceptableImageSizeError(structure.width, structure.height);
    }
    impl->width = structure.width;
    impl->height = structure.height;
    impl->png = std::move(structure);
    break;
  }
  case SourceFormat::jpeg: {
    JPEGStructure structure;
    error = readJPEGStructure(view, structure);
    if (structure.width != 0 && !acceptableImageSize(structure.width, structure.height)) {
      error = unacceptableImageSizeError(structure.width, structure.height);
    }
    impl->width = structure.width;
    impl->height = structure.height;
    impl->jpeg = structure;
    // One a PDF cannot take as it is (arithmetic coding, 12-bit samples) is written from its
    // pixels: they are decoded now, so that a file libjpeg refuses is refused here.
    if (!error && !structure.embeddable()) {
      DecodedPixels decoded;
      error = decodeJPEG(view, decoded);
      impl->pixelWords = std::move(decoded.pixels);
    }
    break;
  }
  case SourceFormat::tiff:
  case SourceFormat::gif: {
    // The encoded bytes of these formats are not kept, so reducedForSize returns null for them.
    DecodedPixels decoded;
    error = format == SourceFormat::tiff ? decodeTIFF(view, decoded) : decodeGIF(view, decoded);
    impl->width = decoded.width;
    impl->height = decoded.height;
    impl->pixelWords = std::move(decoded.pixels);
    break;
  }
  case SourceFormat::pixels:
    return {nullptr, hxc::makeError("Image::createWithData: unknown image format")};
  }
  if (error) {
    return {nullptr, hxc::makeError(hxc::String("Image::createWithData: cannot decode ") +
                                        hxc::String(nameOfFormat(format)),
                                    error)};
  }
  impl->uniqueId = nextImageId();
  // Without a key from the caller, the SHA-1 of the bytes serves, so the same file loaded twice
  // shares one id in cairo.
  impl->contentKey = contentKey.empty() ? bytes->sha1().encodeAsHex() : std::move(contentKey);
  if (format == SourceFormat::png || format == SourceFormat::jpeg) {
    impl->bytes = bytes;
    // A JPEG already decoded above has its words and skips the lazy decode, yet keeps its bytes
    // for reducedForSize.
    impl->decodesOnFirstUse = impl->pixelWords.empty();
  }
  // cairo writes a JPEG it is given as it is only in grey or RGB.
  if (impl->jpeg && impl->jpeg->embeddable() && impl->jpeg->components != 4) {
    impl->jpegBytes = bytes;
  }
  return {std::make_shared<Image const>(std::move(impl)), nullptr};
}

// Null tells the caller that no reduced image is available. Both sides must shrink at least by
// half: an image 1000 wide qualifies for 500 but not for 501. The products are 64-bit so that a
// huge request cannot wrap round and pass.
std::shared_ptr<Image const> Image::reducedForSize(uint32_t width, uint32_t height) const {
  Impl const& impl = *_impl;
  if (!impl.bytes || width == 0 || height == 0 || uint64_t(width) * 2 > impl.width ||
      uint64_t(height) * 2 > impl.height) {
    return nullptr;
  }
  // Held through the decode as well, so that threads asking together do not each decode the file.
  std::lock_guard lock(impl.reducedMutex);
  if (impl.reduced) {
    uint32_t const keptWidth = impl.reduced->width();
    uint32_t const keptHeight = impl.reduced->height();
    // The kept image serves requests between half its size and its full size: one 400 wide is
    // reused for 200 to 400, while 150 causes a new decode.
    if (keptWidth >= width && keptHeight >= height && keptWidth <= uint64_t(width) * 2 &&
        keptHeight <= uint64_t(height) * 2) {
      return impl.reduced;
    }
  }
  std::span<uint8_t const> const view(impl.bytes->ptr(), impl.bytes->size());
  DecodedPixels decoded;
  std::shared_ptr<hxc::BaseError<>> error;
  if (impl.format == SourceFormat::png) {
    // The largest whole step that keeps at least the size asked for.
    uint32_t const step = std::min(impl.width / width, impl.height / height);
    // For 1000 by 800 asked as 300 by 200 the step is min(3, 4) = 3; a step of 4 would leave only
    // 250 columns.
    error = decodePNG(view, decoded, step);
  } else {
    // The fewest eighths that keep at least the size asked for.
    double const share = std::max(double(width) / impl.width, double(height) / impl.height);
    // The same request as a JPEG has a share of 0.3, so 2.4 rounds up to 3 eighths, about 375 by
    // 300.
    int const eighths = std::clamp(int(std::ceil(share * 8.0)), 1, 8);
    if (eighths == 8) {
      return nullptr;
    }
    error = decodeJPEG(view, decoded, eighths);
  }
  // Tested before the error, because a damaged file may still give usable pixels: a consistent
  // size is enough to go on, and the error is then only logged.
  if (decoded.width == 0 || decoded.height == 0 || decoded.pixels.size() != size_t(decoded.width) * decoded.height) {
    return nullptr;
  }
  if (error) {
    hxc::cerr << "Image: the " << nameOfFormat(impl.format) << " image is drawn as far as it decodes: " << error
              << "\n";
  }
  // The result has no encoded bytes, so it cannot be reduced again, and it takes a fresh id
  // because its pixels differ from the full image's. It replaces the one kept before, which lives
  // on for those still holding it.
  auto reduced = std::make_unique<Impl>();
  reduced->width = decoded.width;
  reduced->height = decoded.height;
  reduced->pixelWords = std::move(decoded.pixels);
  reduced->uniqueId = nextImageId();
  impl.reduced = std::make_shared<Image const>(std::move(reduced));
  return impl.reduced;
}

std::shared_ptr<Image const> Image::createWithRGBA(uint32_t width, uint32_t height,
                                                   size_t bytesPerRow,
                                                   std::span<uint8_t const> pixels,
                                                   bool premultiplied) {
  // With width 2, height 3 and 12 bytes per row, the input needs 2 * 12 + 8 = 32 bytes.
  size_t const rowBytes = size_t(width) * 4;
  // The last row needs only its pixels; the rows before it need bytesPerRow each (compared by
  // division, as the product could overflow).
  if (!acceptableImageSize(width, height) || bytesPerRow < rowBytes || pixels.size() < rowBytes ||
      (height > 1 && bytesPerRow > (pixels.size() - rowBytes) / (height - 1))) {
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->width = width;
  impl->height = height;
  impl->pixelWords.resize(size_t(width) * height);
  impl->uniqueId = nextImageId();
  for (uint32_t y = 0; y < height; ++y) {
    // Any padding at the end of an input row is skipped here; the stored rows are packed.
    uint8_t const* row = pixels.data() + bytesPerRow * y;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t const* p = row + size_t(x) * 4;
      uint32_t word = 0;
      if (premultiplied) {
        // Components above alpha are not premultiplied values; clamp so cairo's maths holds.
        auto c = [p](int i) { return uint32_t(std::min(p[i], p[3])); };
        // Alpha goes in the top byte, then red, green and blue, as cairo's ARGB32 word wants it,
        // whatever the machine's byte order.
        word = (uint32_t(p[3]) << 24) | (c(0) << 16) | (c(1) << 8) | c(2);
      } else {
        word = premultipliedPixel(p[0], p[1], p[2], p[3]);
      }
      impl->pixelWords[size_t(y) * width + x] = word;
    }
  }
  return std::make_shared<Image const>(std::move(impl));
}

uint32_t Image::width() const { return _impl->width; }
uint32_t Image::height() const { return _impl->height; }
Image::SourceFormat Image::sourceFormat() const { return _impl->format; }

// Positions outside the image read as transparent black. The first call inside it may decode the
// whole image.
RGBA8 Image::pixelAt(uint32_t x, uint32_t y) const {
  if (x >= _impl->width || y >= _impl->height) {
    return RGBA8{};
  }
  return unpremultiplyPixel(_impl->pixels()[size_t(y) * _impl->width + x]);
}

std::shared_ptr<hxc::BaseError<>> Image::writePNG(std::string const& path) const {
  // A wrapper without the owner reference: the surface dies before this call returns.
  auto* pixels = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(_impl->pixels().data()));
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      pixels, CAIRO_FORMAT_ARGB32, int(_impl->width), int(_impl->height), int(_impl->width * 4));
  // If cairo could not make the surface, its error status comes back from here as an encoding
  // error.
  auto error = writeSurfaceAsPNG(surface, path, "Image::writePNG");
  cairo_surface_destroy(surface);
  return error;
}

} // namespace hxt::coregraphics
