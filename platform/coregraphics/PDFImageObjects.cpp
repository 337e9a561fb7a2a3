// The image objects of a directly drawn PDF page (see PDFImageObjects.h).
#include "platform/coregraphics/PDFImageObjects.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "common/core/Streams.h"
#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/ImageDecoders.h"
#include "platform/coregraphics/PDFObjectWriter.h"
#include "platform/coregraphics/PDFSyntax.h"

namespace hxt::coregraphics {

namespace {

// The entries every image object begins with.
std::string imageEntries(uint32_t width, uint32_t height, int bitsPerComponent, bool interpolate) {
  // The colour space, filter, decode parameters and mask are left to the caller, since they differ
  // by path. A soft mask takes the same entries, with 8 bits whatever the image's own depth.
  std::string entries = "/Type /XObject /Subtype /Image /Width ";
  appendPDFInteger(entries, int64_t(width));
  entries += " /Height ";
  appendPDFInteger(entries, int64_t(height));
  entries += " /BitsPerComponent ";
  appendPDFInteger(entries, bitsPerComponent);
  entries += " /Interpolate ";
  entries += interpolate ? "true" : "false";
  return entries;
}

// The mask is named by an indirect reference of generation 0, so object 12 gives "/SMask 12 0 R".
// The number must have been reserved from the same writer as the image.
void appendSoftMask(std::string& entries, int32_t mask) {
  entries += " /SMask ";
  appendPDFInteger(entries, int64_t(mask));
  entries += " 0 R";
}

// An indexed colour space over a PNG's palette, its lookup table a hexadecimal string.
std::string indexedColourSpace(std::vector<uint8_t> const& palette) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string space = " /ColorSpace [/Indexed /DeviceRGB ";
  // PDF wants the highest index here, not the number of colours: a palette of 12 bytes is 4
  // colours and gives 3.
  appendPDFInteger(space, int64_t(palette.size() / 3) - 1);
  space += " <";
  for (uint8_t const byte : palette) {
    // High four bits first, two digits for each byte, so 0xA7 becomes "A7".
    space += kDigits[byte >> 4];
    space += kDigits[byte & 15];
  }
  space += ">]";
  return space;
}

// ---- JPEG ----

int32_t writeJPEG(PDFObjectWriter& writer, Image::Impl const& image, bool interpolate) {
  JPEGStructure const& jpeg = *image.jpeg;
  int32_t const object = writer.reserveObject();
  std::string entries = imageEntries(image.width, image.height, 8, interpolate);
  // Any count other than 1 or 3 is written as CMYK, so this relies on the embeddable() test made
  // before the call.
  entries += jpeg.components == 1   ? " /ColorSpace /DeviceGray"
             : jpeg.components == 3 ? " /ColorSpace /DeviceRGB"
                                    : " /ColorSpace /DeviceCMYK";
  // Adobe's four-component JPEGs hold inverted inks. The reversed Decode pairs turn them back: a
  // sample of 255 reads as 0, no ink, and a sample of 0 as full ink.
  if (jpeg.components == 4 && jpeg.adobe) {
    entries += " /Decode [1 0 1 0 1 0 1 0]";
  }
  entries += " /Filter /DCTDecode";
  // The file's bytes themselves, kept by the file being written rather than copied into it.
  PDFStreamData const data(std::string_view(reinterpret_cast<char const*>(image.bytes->ptr()), image.bytes->size()));
  writer.writeStreamData(object, entries, data.ownedBy(image.bytes));
  return object;
}

// ---- PNG, as it is ----

int32_t writePNGAsItIs(PDFObjectWriter& writer, Image::Impl const& image, bool interpolate) {
  PNGStructure const& png = *image.png;
  int32_t const object = writer.reserveObject();
  int const colours = png.colourChannels();
  std::string entries = imageEntries(image.width, image.height, png.bitDepth, interpolate);
  entries += png.colourType == 3 ? indexedColourSpace(png.palette)
             : colours == 3      ? std::string(" /ColorSpace /DeviceRGB")
                                 : std::string(" /ColorSpace /DeviceGray");
  // The PNG's rows keep their leading filter bytes, and a predictor of 10 or more tells the viewer
  // to undo the filter each row names. The viewer works out the row length from the three entries
  // that follow, so they must match the PNG: 5 pixels of one 4-bit channel take 3 bytes after the
  // filter byte.
  entries += " /DecodeParms << /Predictor 10 /Colors ";
  appendPDFInteger(entries, colours);
  entries += " /BitsPerComponent ";
  appendPDFInteger(entries, png.bitDepth);
  entries += " /Columns ";
  appendPDFInteger(entries, int64_t(image.width));
  entries += " >>";
  // A PNG's image data is one zlib stream that may be cut across several chunks. The pieces make a
  // valid stream only when joined in their order, with nothing between them.
  std::vector<std::string_view> parts;
  parts.reserve(png.imageData.size());
  for (auto const& [offset, length] : png.imageData) {
    parts.emplace_back(reinterpret_cast<char const*>(image.bytes->ptr()) + offset, length);
  }
  // The chunks' data stays in the file's bytes, which the file being written keeps.
  writer.writeStreamData(object, entries,
                         PDFStreamData::compressedAs(std::span<std::string_view const>(parts)).ownedBy(image.bytes));
  return object;
}

// ---- PNG, decoded ----

// A zlib stream made a piece at a time, kept as the parts it came out in.
class DeflatedParts {
public:
  // A failed start is not reported here: later appends do nothing, and finish answers false.
  DeflatedParts() { _ready = deflateInit(&_stream, 6) == Z_OK; }
  ~DeflatedParts() {
    if (_ready) {
      deflateEnd(&_stream);
    }
  }
  DeflatedParts(DeflatedParts const&) = delete;
  DeflatedParts& operator=(DeflatedParts const&) = delete;

  void append(uint8_t const* bytes, size_t count) { pump(bytes, count, Z_NO_FLUSH); }
  // Ends the stream; false when zlib could not be had (no memory).
  bool finish() {
    // With no input the pump's loops still run once, which is what lets zlib write out what it
    // held back. Call this once, after the last append and before takeParts.
    pump(nullptr, 0, Z_FINISH);
    return _ready;
  }
  // The parts, moved out to be kept by the file being written.
  [[nodiscard]] std::shared_ptr<std::vector<std::string> const> takeParts() {
    return std::make_shared<std::vector<std::string> const>(std::move(_parts));
  }

private:
  void pump(uint8_t const* bytes, size_t count, int flush) {
    if (!_ready) {
      return;
    }
    constexpr size_t kPart = size_t(256) << 10;
    do {
      // zlib counts in 32 bits: a long input goes in pieces.
      uInt const piece = uInt(std::min<size_t>(count, size_t(1) << 30));
      _stream.next_in = const_cast<Bytef*>(bytes);
      _stream.avail_in = piece;
      // Only the last piece carries the caller's flush, as Z_FINISH on an earlier one would end
      // the stream too soon. An input of 2.5 GiB goes in as 1, 1 and 0.5 GiB, and only the half
      // gets it.
      int const pieceFlush = piece == count ? flush : Z_NO_FLUSH;
      do {
        // A part filled only partly by one call is continued by the next, so many short rows share
        // one part of 256 KiB.
        if (_parts.empty() || _parts.back().size() == kPart) {
          _parts.emplace_back();
          _parts.back().reserve(kPart);
        }
        std::string& part = _parts.back();
        size_t const used = part.size();
        // The part is widened to its full size to give zlib room to write, then cut back to what
        // is really filled. If zlib leaves 200000 of the 262144 bytes free, the part ends at
        // 62144, earlier bytes included.
        part.resize(kPart);
        _stream.next_out = reinterpret_cast<Bytef*>(part.data() + used);
        _stream.avail_out = uInt(kPart - used);
        int const status = deflate(&_stream, pieceFlush);
        part.resize(kPart - _stream.avail_out);
        // Z_BUF_ERROR is let through: it only means that a further call had nothing to do, as when
        // the output had just filled a part exactly.
        if (status == Z_STREAM_ERROR) {
          _ready = false;
          return;
        }
      } while (_stream.avail_out == 0);
      bytes += piece;
      count -= piece;
    } while (count > 0);
  }

  // Zeroed because deflateInit reads the allocator fields, and null ones select zlib's own
  // allocator.
  z_stream _stream{};
  bool _ready = false;
  std::vector<std::string> _parts;
};

// The colour and alpha streams of a decoded PNG, written a row at a time.
struct PNGEmbedding {
  PNGStructure const* png = nullptr;
  bool split = false;          // alpha or tRNS: colour and alpha apart
  size_t bytesPerSample = 1;   // of the rows as read (2 for 16 bits)
  size_t colourChannels = 1;   // of the rows as read, without alpha
  size_t rowBytes = 0;         // as read
  std::vector<uint8_t> colourRow;
  std::vector<uint8_t> alphaRow;
  // Counts decoded rows and the zero rows added for missing ones alike.
  uint32_t rowsWritten = 0;
  DeflatedParts colour;
  DeflatedParts alpha;
};

// Writes one row as read into the streams.
void emitPNGRow(PNGEmbedding& job, uint8_t const* row) {
  // Counted before the two ways part, since the filling up in writeDecodedPNG depends on it for
  // both.
  ++job.rowsWritten;
  if (!job.split) {
    job.colour.append(row, job.rowBytes);
    return;
  }
  size_t const width = job.png->width;
  // For 16-bit RGB with alpha the colour takes 6 bytes and the pixel 8, so pixel 2 begins at byte
  // 16 and its alpha at byte 22.
  size_t const colourBytes = job.colourChannels * job.bytesPerSample;
  size_t const pixelBytes = colourBytes + job.bytesPerSample;
  for (size_t x = 0; x < width; ++x) {
    uint8_t const* const pixel = row + x * pixelBytes;
    std::memcpy(job.colourRow.data() + x * colourBytes, pixel, colourBytes);
    job.alphaRow[x] = pixel[colourBytes]; // the high byte of a 16-bit alpha
  }
  job.colour.append(job.colourRow.data(), job.colourRow.size());
  job.alpha.append(job.alphaRow.data(), job.alphaRow.size());
}

// Answers 0 when compression fails. That is known before any object is reserved, so the caller can
// turn to writePixels with no number left unwritten.
int32_t writeDecodedPNG(PDFObjectWriter& writer, Image::Impl const& image, bool interpolate) {
  PNGStructure const& png = *image.png;
  auto job = std::make_unique<PNGEmbedding>();
  job->png = &png;
  job->split = png.hasAlphaChannel() || png.hasTransparency;
  job->bytesPerSample = png.bitDepth == 16 ? 2 : 1;
  // A palette with transparency is read as RGB and alpha, as an index has no place for an alpha;
  // without transparency the indexes stay.
  job->colourChannels = job->split && png.colourType == 3 ? 3 : size_t(png.colourChannels());
  size_t const width = png.width;
  // Split rows have whole-byte samples and one more channel for alpha: 10 pixels of 16-bit RGB
  // take 10 * 4 * 2 = 80 bytes. Unsplit rows stay packed and round up to a byte: 5 pixels of 4
  // bits take 3.
  job->rowBytes = job->split ? width * (job->colourChannels + 1) * job->bytesPerSample
                             : (width * job->colourChannels * png.bitDepth + 7) / 8;
  if (job->split) {
    job->colourRow.assign(width * job->colourChannels * job->bytesPerSample, 0);
    job->alphaRow.assign(width, 0);
  }
  auto const error = readPNGRows(std::span<uint8_t const>(image.bytes->ptr(), image.bytes->size()), job->split,
                                 job->rowBytes, [&job](uint8_t const* row) { emitPNGRow(*job, row); });
  if (error) {
    hxc::cerr << "PDF: a PNG image is embedded as far as it decodes: " << error << "\n";
  }
  // The rows a damaged file does not give: zero, so that the streams keep the image's size.
  std::vector<uint8_t> const empty(job->rowBytes, 0);
  // In a split image the added rows have alpha 0 too, so the missing part shows as transparent.
  while (job->rowsWritten < png.height) {
    emitPNGRow(*job, empty.data());
  }
  bool const compressed = job->colour.finish() && (!job->split || job->alpha.finish());
  if (!compressed) {
    return 0;
  }
  // Splitting widens samples of less than 8 bits: a 4-bit palette image is written with 8 bits
  // when it has transparency and with 4 when it has none.
  int const bits = job->split ? (png.bitDepth == 16 ? 16 : 8) : png.bitDepth;
  std::string entries = imageEntries(image.width, image.height, bits, interpolate);
  if (job->split) {
    int32_t const mask = writer.reserveObject();
    // The deflated parts are kept by the file being written, not copied into it.
    std::shared_ptr<std::vector<std::string> const> const alpha = job->alpha.takeParts();
    writer.writeStreamData(mask, imageEntries(image.width, image.height, 8, interpolate) + " /ColorSpace /DeviceGray",
                           PDFStreamData::compressedAs(std::span<std::string const>(*alpha)).ownedBy(alpha));
    appendSoftMask(entries, mask);
  }
  // The palette is tested first, and only for unsplit rows. A split palette image already holds
  // RGB and falls to the second case.
  entries += !job->split && png.colourType == 3 ? indexedColourSpace(png.palette)
             : job->colourChannels == 3       ? std::string(" /ColorSpace /DeviceRGB")
                                              : std::string(" /ColorSpace /DeviceGray");
  int32_t const object = writer.reserveObject();
  std::shared_ptr<std::vector<std::string> const> const colour = job->colour.takeParts();
  writer.writeStreamData(object, entries,
                         PDFStreamData::compressedAs(std::span<std::string const>(*colour)).ownedBy(colour));
  return object;
}

// ---- Pixels ----

int32_t writePixels(PDFObjectWriter& writer, Image::Impl const& image, bool interpolate) {
  std::vector<uint32_t> const& pixels = image.pixels();
  // Both facts must be known before any sample is written, because a single coloured pixel makes
  // the whole image three bytes a pixel, and a single translucent one calls for a mask.
  bool grey = true;
  bool opaque = true;
  for (uint32_t const pixel : pixels) {
    RGBA8 const colour = unpremultiplyPixel(pixel);
    grey = grey && colour.red == colour.green && colour.green == colour.blue;
    opaque = opaque && colour.alpha == 255;
  }
  std::string colours;
  std::string alphas;
  colours.reserve(pixels.size() * (grey ? 1 : 3));
  for (uint32_t const pixel : pixels) {
    // The pixels hold colour already multiplied by alpha. The viewer applies the soft mask itself,
    // so the plain colour is written, or alpha would count twice.
    RGBA8 const colour = unpremultiplyPixel(pixel);
    // In a grey image the three components are equal, so red stands for them all. An opaque grey
    // image of 100 by 50 takes 5000 bytes; a coloured one takes 15000, and a mask adds 5000.
    colours += char(colour.red);
    if (!grey) {
      colours += char(colour.green);
      colours += char(colour.blue);
    }
    if (!opaque) {
      alphas += char(colour.alpha);
    }
  }
  std::string entries = imageEntries(image.width, image.height, 8, interpolate);
  if (!opaque) {
    int32_t const mask = writer.reserveObject();
    writer.writeStream(mask, imageEntries(image.width, image.height, 8, interpolate) + " /ColorSpace /DeviceGray",
                       alphas);
    appendSoftMask(entries, mask);
  }
  entries += grey ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB";
  int32_t const object = writer.reserveObject();
  writer.writeStream(object, entries, colours);
  return object;
}

} // namespace

// Tries the ways in order, from the file's own compressed bytes, through decoded PNG rows, to the
// image's pixels, which serve whatever the others do not take. The first two kinds need the source
// bytes still held by the image. The number answered is the image's object, not its mask's.
int32_t writePDFImageObjects(PDFObjectWriter& writer, Image const& image, bool interpolate) {
  Image::Impl const& impl = image.impl();
  if (impl.jpeg && impl.bytes && impl.jpeg->embeddable()) {
    return writeJPEG(writer, impl, interpolate);
  }
  if (impl.png && impl.bytes) {
    if (impl.png->rowsEmbeddable()) {
      return writePNGAsItIs(writer, impl, interpolate);
    }
    // An object number of 0 means nothing was written, and the pixels are used instead.
    if (int32_t const object = writeDecodedPNG(writer, impl, interpolate)) {
      return object;
    }
  }
  return writePixels(writer, impl, interpolate);
}

} // namespace hxt::coregraphics
