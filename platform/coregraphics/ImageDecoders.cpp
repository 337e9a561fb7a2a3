// The PNG (libpng), JPEG (libjpeg), TIFF (libtiff) and GIF (giflib) decoders of
// hxt::coregraphics::Image.
//
// libjpeg reports fatal errors by calling back, so its decoding runs in one function that
// holds all its state in a record owned by the caller: the long jump back out of the library
// then skips no C++ object. The other libraries return errors.
#include "platform/coregraphics/ImageDecoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/coregraphics/Image.h"

namespace hxt::coregraphics {

bool acceptableImageSize(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= Image::kMaximumSide &&
         height <= Image::kMaximumSide && width * height <= Image::kMaximumPixelCount;
}

uint32_t premultipliedPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  auto scaled = [alpha](uint8_t component) {
    return uint32_t((uint32_t(component) * alpha + 127) / 255);
  };
  return (uint32_t(alpha) << 24) | (scaled(red) << 16) | (scaled(green) << 8) | scaled(blue);
}

std::shared_ptr<hxc::BaseError<>> unacceptableImageSizeError(uint64_t width, uint64_t height) {
  return hxc::makeError(hxc::String("unacceptable image size ") +
                        hxc::String(std::to_string(width)) + hxc::String(" x ") +
                        hxc::String(std::to_string(height)));
}

namespace {

// ---- JPEG ----

struct JPEGJob {
  std::span<uint8_t const> bytes;
  DecodedPixels* out = nullptr;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errorManager{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  std::vector<uint8_t> row;
  int eighths = 8;
  bool sizeRefused = false;
  bool inverted = false;
};

void jpegErrorExit(j_common_ptr info) {
  auto* job = static_cast<JPEGJob*>(info->client_data);
  (*info->err->format_message)(info, job->message);
  std::longjmp(job->jump, 1);
}

void jpegSilence(j_common_ptr) {}

void storeJPEGRow(JPEGJob& job, uint32_t y) {
  uint32_t* target = job.out->pixels.data() + size_t(y) * job.out->width;
  uint8_t const* source = job.row.data();
  int const components = job.info.output_components;
  for (uint32_t x = 0; x < job.out->width; ++x, source += components) {
    if (components == 1) {
      target[x] = premultipliedPixel(source[0], source[0], source[0], 255);
    } else if (components == 3) {
      target[x] = premultipliedPixel(source[0], source[1], source[2], 255);
    } else {
      // CMYK; Adobe's files store the components inverted.
      int cyan = source[0], magenta = source[1], yellow = source[2], black = source[3];
      if (!job.inverted) {
        cyan = 255 - cyan;
        magenta = 255 - magenta;
        yellow = 255 - yellow;
        black = 255 - black;
      }
      target[x] = premultipliedPixel(uint8_t(cyan * black / 255), uint8_t(magenta * black / 255),
                                     uint8_t(yellow * black / 255), 255);
    }
  }
}

// Returns false after a library error (job.message) or a refused size (job.sizeRefused).
bool runJPEG(JPEGJob* job) {
  job->info.err = jpeg_std_error(&job->errorManager);
  job->errorManager.error_exit = jpegErrorExit;
  job->errorManager.output_message = jpegSilence;
  job->info.client_data = job;
  if (setjmp(job->jump) != 0) {
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  jpeg_create_decompress(&job->info);
  jpeg_mem_src(&job->info, job->bytes.data(), static_cast<unsigned long>(job->bytes.size()));
  jpeg_read_header(&job->info, TRUE);
  if (!acceptableImageSize(job->info.image_width, job->info.image_height)) {
    job->sizeRefused = true;
    jpeg_destroy_decompress(&job->info);
    return false;
  }
  J_COLOR_SPACE const space = job->info.jpeg_color_space;
  bool const cmyk = space == JCS_CMYK || space == JCS_YCCK;
  job->info.out_color_space = cmyk ? JCS_CMYK : space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  job->inverted = cmyk && job->info.saw_Adobe_marker;
  job->info.scale_num = unsigned(std::clamp(job->eighths, 1, 8));
  job->info.scale_denom = 8;
  jpeg_start_decompress(&job->info);
  job->out->width = job->info.output_width;
  job->out->height = job->info.output_height;
  job->out->pixels.assign(size_t(job->out->width) * job->out->height, 0);
  job->row.resize(size_t(job->out->width) * size_t(job->info.output_components));
  while (job->info.output_scanline < job->info.output_height) {
    uint32_t const y = job->info.output_scanline;
    JSAMPROW rows[1] = {job->row.data()};
    if (jpeg_read_scanlines(&job->info, rows, 1) != 1) {
      break; // a truncated file: the rows not read stay transparent
    }
    storeJPEGRow(*job, y);
  }
  jpeg_abort_decompress(&job->info); // no need to read past the last row
  jpeg_destroy_decompress(&job->info);
  return true;
}

// ---- PNG ----

// The input and the first complaint of one libpng read: its io and error pointer.
struct PNGReader {
  std::span<uint8_t const> bytes;
  size_t position = 8; // past the signature, which the caller checked
  std::string message;
};

void pngReaderRead(png_structp png, png_bytep destination, size_t length) {
  auto* reader = static_cast<PNGReader*>(png_get_io_ptr(png));
  if (length > reader->bytes.size() - reader->position) {
    png_error(png, "the PNG data is cut short");
  }
  std::memcpy(destination, reader->bytes.data() + reader->position, length);
  reader->position += length;
}

[[noreturn]] void pngReaderError(png_structp png, png_const_charp message) {
  auto* reader = static_cast<PNGReader*>(png_get_error_ptr(png));
  if (reader->message.empty()) {
    reader->message = message != nullptr ? message : "PNG error";
  }
  png_longjmp(png, 1);
}

void pngReaderWarning(png_structp, png_const_charp) {}

// Chunks that no pixel depends on and that libpng would otherwise inflate or keep.
png_byte const kPNGReaderSkippedChunks[] = "iCCP\0zTXt\0iTXt\0tEXt\0sPLT\0eXIf";

// A read struct over the reader and its info struct; false, with both null, when libpng cannot
// start (the reader's message says so).
bool createPNGRead(PNGReader* reader, png_structp& png, png_infop& info) {
  png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reader, pngReaderError, pngReaderWarning);
  info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(png != nullptr ? &png : nullptr, nullptr, nullptr);
    png = nullptr;
    reader->message = "cannot start libpng";
    return false;
  }
  return true;
}

// Points libpng at the reader's bytes, past the chunks no pixel needs, and reads the chunks
// before the image data. Called after the caller's setjmp: libpng's errors jump out of it.
void startPNGRead(png_structp png, png_infop info, PNGReader* reader) {
  png_set_read_fn(png, reader, pngReaderRead);
  png_set_sig_bytes(png, 8);
  // The size was checked against the decoders' bounds before.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kPNGReaderSkippedChunks, 6);
  png_read_info(png, info);
}

// One PNG decode into pixels. libpng's errors long-jump back into runPNGPixels, whose frame
// holds nothing with a destructor: every buffer lives here.
struct PNGPixelsJob {
  PNGReader reader;
  DecodedPixels* out = nullptr;
  uint32_t step = 1;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> row;    // one row as libpng gives it: red, green, blue, alpha
  std::vector<uint64_t> sums;  // per reduced pixel: sums of red, green and blue times alpha, and alpha
  bool sizeRefused = false;
};

// Adds a pass row (or a whole row) of the reduced decode: pixel i of the row stands at column
// firstColumn + i * columnStep of image row y.
void accumulatePNGRow(PNGPixelsJob& job, uint32_t y, uint32_t count, uint32_t firstColumn, uint32_t columnStep) {
  uint32_t const reducedWidth = (job.width + job.step - 1) / job.step;
  uint64_t* const cells = job.sums.data() + size_t(y / job.step) * reducedWidth * 4;
  uint8_t const* pixel = job.row.data();
  for (uint32_t i = 0; i < count; ++i, pixel += 4) {
    uint64_t* const cell = cells + size_t((firstColumn + i * columnStep) / job.step) * 4;
    uint64_t const alpha = pixel[3];
    cell[0] += pixel[0] * alpha;
    cell[1] += pixel[1] * alpha;
    cell[2] += pixel[2] * alpha;
    cell[3] += alpha;
  }
}

// The rows of a decode under way, after png_read_update_info: as runPNGPixels says. libpng's
// errors long-jump out of it, so it holds nothing with a destructor either.
void readPNGPixelRows(png_structp png, PNGPixelsJob& job, bool interlaced, int passes) {
  uint32_t const width = job.width;
  uint32_t const height = job.height;
  if (job.step == 1) {
    job.out->width = width;
    job.out->height = height;
    job.out->pixels.assign(size_t(width) * height, 0);
    for (int pass = 0; pass < passes; ++pass) {
      for (uint32_t y = 0; y < height; ++y) {
        png_read_row(png, reinterpret_cast<png_bytep>(job.out->pixels.data() + size_t(y) * width), nullptr);
      }
    }
    return;
  }
  uint32_t const reducedWidth = (width + job.step - 1) / job.step;
  uint32_t const reducedHeight = (height + job.step - 1) / job.step;
  job.sums.assign(size_t(reducedWidth) * reducedHeight * 4, 0);
  job.row.assign(size_t(width) * 4, 0);
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    uint32_t const columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
    uint32_t const rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    if (columns == 0 || rows == 0) {
      continue; // libpng skips an empty pass
    }
    for (uint32_t r = 0; r < rows; ++r) {
      png_read_row(png, job.row.data(), nullptr);
      uint32_t const y = interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
      accumulatePNGRow(job, y, columns, interlaced ? PNG_COL_FROM_PASS_COL(0, pass) : 0,
                       interlaced ? (1u << PNG_PASS_COL_SHIFT(pass)) : 1);
    }
  }
}

// Reads the rows into job.out (step 1: straight RGBA bytes in the pixel words, converted by
// finishPNGPixels) or into job.sums. False after a libpng error.
bool runPNGPixels(PNGPixelsJob* job) {
  png_structp png = nullptr;
  png_infop info = nullptr;
  if (!createPNGRead(&job->reader, png, info)) {
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  startPNGRead(png, info, &job->reader);
  job->width = png_get_image_width(png, info);
  job->height = png_get_image_height(png, info);
  if (!acceptableImageSize(job->width, job->height)) {
    job->sizeRefused = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  int const colourType = png_get_color_type(png, info);
  bool const interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  bool const alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if (!alpha) {
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  }
  // The full decode lets libpng put each pass's pixels in place; a reduced one takes the passes
  // as they come, a row of each at a time.
  int const passes = job->step == 1 && interlaced ? png_set_interlace_handling(png) : 1;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(job->width) * 4) {
    png_error(png, "unexpected PNG row layout");
  }
  readPNGPixelRows(png, *job, interlaced, passes);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// One PNG read for a PDF: its rows as the caller asked for them.
struct PNGRowsJob {
  PNGReader reader;
  bool expand = false;
  size_t rowBytes = 0;
  std::vector<uint8_t> rows; // one row, or the whole picture when interlaced
  std::function<void(uint8_t const*)> const* onRow = nullptr;
  uint32_t height = 0;
  bool interlaced = false;
};

// Reads the rows, handing each to the caller as it comes (an interlaced picture's are kept
// until every pass is in place). False after a libpng error. Holds nothing with a destructor.
bool runPNGRows(PNGRowsJob* job) {
  png_structp png = nullptr;
  png_infop info = nullptr;
  if (!createPNGRead(&job->reader, png, info)) {
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  startPNGRead(png, info, &job->reader);
  if (job->expand) {
    png_set_expand(png); // a palette to RGB, grey below 8 bits to 8, tRNS to alpha
  }
  job->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  int const passes = job->interlaced ? png_set_interlace_handling(png) : 1;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != job->rowBytes) {
    png_error(png, "unexpected PNG row layout");
  }
  job->height = png_get_image_height(png, info);
  job->rows.assign(job->rowBytes * (job->interlaced ? size_t(job->height) : 1), 0);
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < job->height; ++y) {
      png_bytep const row = job->rows.data() + (job->interlaced ? size_t(y) * job->rowBytes : 0);
      png_read_row(png, row, nullptr);
      if (!job->interlaced) {
        (*job->onRow)(row);
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Turns what was read into premultiplied pixel words.
void finishPNGPixels(PNGPixelsJob& job) {
  DecodedPixels& out = *job.out;
  if (job.step == 1) {
    for (uint32_t& word : out.pixels) {
      uint8_t const* const p = reinterpret_cast<uint8_t const*>(&word);
      word = premultipliedPixel(p[0], p[1], p[2], p[3]);
    }
    return;
  }
  if (job.sums.empty()) {
    return;
  }
  uint32_t const step = job.step;
  out.width = (job.width + step - 1) / step;
  out.height = (job.height + step - 1) / step;
  out.pixels.assign(size_t(out.width) * out.height, 0);
  for (uint32_t y = 0; y < out.height; ++y) {
    uint64_t const rows = std::min<uint64_t>(step, job.height - uint64_t(y) * step);
    for (uint32_t x = 0; x < out.width; ++x) {
      uint64_t const count = rows * std::min<uint64_t>(step, job.width - uint64_t(x) * step);
      uint64_t const* const cell = job.sums.data() + (size_t(y) * out.width + x) * 4;
      auto mean = [count](uint64_t sum, uint64_t scale) { return uint32_t((sum + count * scale / 2) / (count * scale)); };
      uint32_t const alpha = std::min<uint32_t>(mean(cell[3], 1), 255);
      auto component = [&](uint64_t sum) { return std::min(mean(sum, 255), alpha); };
      out.pixels[size_t(y) * out.width + x] =
          (alpha << 24) | (component(cell[0]) << 16) | (component(cell[1]) << 8) | component(cell[2]);
    }
  }
}

// ---- TIFF ----

struct MemoryStream {
  std::span<uint8_t const> bytes;
  uint64_t position = 0;
  std::string firstError;
};

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* stream = static_cast<MemoryStream*>(handle);
  if (size < 0 || stream->position >= stream->bytes.size()) {
    return 0;
  }
  uint64_t const count = std::min<uint64_t>(uint64_t(size), stream->bytes.size() - stream->position);
  std::memcpy(buffer, stream->bytes.data() + stream->position, count);
  stream->position += count;
  return tmsize_t(count);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) {
    base = stream->position;
  } else if (whence == SEEK_END) {
    base = stream->bytes.size();
  }
  // Positions past the end are allowed (reads there answer nothing), wrapping is not.
  if (offset > UINT64_MAX - base) {
    return toff_t(-1);
  }
  stream->position = base + offset;
  return stream->position;
}

int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<MemoryStream*>(handle)->bytes.size(); }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffError(TIFF*, void* userData, char const*, char const* format, va_list arguments) {
  auto* stream = static_cast<MemoryStream*>(userData);
  if (stream->firstError.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    stream->firstError = text;
  }
  return 1;
}

int tiffWarning(TIFF*, void*, char const*, char const*, va_list) { return 1; }

// ---- GIF ----

int gifRead(GifFileType* gif, GifByteType* buffer, int size) {
  auto* stream = static_cast<MemoryStream*>(gif->UserData);
  return int(tiffRead(stream, buffer, size));
}

} // namespace

std::shared_ptr<hxc::BaseError<>> decodePNG(std::span<uint8_t const> bytes, DecodedPixels& out, uint32_t step) {
  // The size in the header chunk (which must come first) is checked before libpng reads on.
  if (bytes.size() >= 24) {
    auto bigEndian = [bytes](size_t at) {
      return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
             (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
    };
    uint32_t const width = bigEndian(16);
    uint32_t const height = bigEndian(20);
    if (!acceptableImageSize(width, height)) {
      return unacceptableImageSizeError(width, height);
    }
  }
  auto job = std::make_unique<PNGPixelsJob>();
  job->reader.bytes = bytes;
  job->out = &out;
  job->step = std::max<uint32_t>(step, 1);
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    return hxc::makeError("not a PNG file");
  }
  bool const finished = runPNGPixels(job.get());
  if (job->sizeRefused) {
    return unacceptableImageSizeError(job->width, job->height);
  }
  finishPNGPixels(*job);
  if (!finished) {
    return hxc::makeError(hxc::String(job->reader.message.empty() ? "cannot read the PNG data" : job->reader.message.c_str()));
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> readPNGRows(std::span<uint8_t const> bytes, bool expand, size_t rowBytes,
                                              std::function<void(uint8_t const*)> const& row) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    return hxc::makeError("not a PNG file");
  }
  auto job = std::make_unique<PNGRowsJob>();
  job->reader.bytes = bytes;
  job->expand = expand;
  job->rowBytes = rowBytes;
  job->onRow = &row;
  if (!runPNGRows(job.get())) {
    return hxc::makeError(hxc::String(job->reader.message.empty() ? "cannot read the PNG data" : job->reader.message.c_str()));
  }
  if (job->interlaced) {
    for (uint32_t y = 0; y < job->height; ++y) {
      row(job->rows.data() + size_t(y) * rowBytes);
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> decodeJPEG(std::span<uint8_t const> bytes, DecodedPixels& out, int eighths) {
  auto job = std::make_unique<JPEGJob>();
  job->bytes = bytes;
  job->out = &out;
  job->eighths = eighths;
  if (!runJPEG(job.get())) {
    if (job->sizeRefused) {
      return unacceptableImageSizeError(job->info.image_width, job->info.image_height);
    }
    return hxc::makeError(hxc::String(job->message));
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> decodeTIFF(std::span<uint8_t const> bytes, DecodedPixels& out) {
  MemoryStream stream{bytes, 0, {}};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &stream);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, nullptr);
  TIFF* tiff = TIFFClientOpenExt("image", "rm", &stream, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                 tiffSize, tiffMap, tiffUnmap, options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) {
    return hxc::makeError(hxc::String(stream.firstError.empty() ? "not a TIFF file"
                                                                : stream.firstError.c_str()));
  }
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  char complaint[1024] = {};
  std::shared_ptr<hxc::BaseError<>> error;
  if (!acceptableImageSize(width, height)) {
    error = unacceptableImageSizeError(width, height);
  } else if (TIFFRGBAImageOK(tiff, complaint) == 0) {
    error = hxc::makeError(hxc::String(complaint));
  } else {
    std::vector<uint32_t> raster(size_t(width) * height);
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 0) {
      error = hxc::makeError(hxc::String(stream.firstError.empty() ? "cannot read the pixels"
                                                                   : stream.firstError.c_str()));
    } else {
      out.width = width;
      out.height = height;
      out.pixels.resize(raster.size());
      // libtiff answers associated (premultiplied) alpha, red in the low byte.
      for (size_t i = 0; i < raster.size(); ++i) {
        uint32_t const p = raster[i];
        out.pixels[i] = (TIFFGetA(p) << 24) | (TIFFGetR(p) << 16) | (TIFFGetG(p) << 8) | TIFFGetB(p);
      }
    }
  }
  TIFFClose(tiff);
  return error;
}

namespace {

// The transparent colour index of a graphic control extension, or -1.
int transparentIndexOfExtension(GifByteType const* extension) {
  if (extension != nullptr && extension[0] >= 4 && (extension[1] & 0x01) != 0) {
    return extension[4];
  }
  return NO_TRANSPARENT_COLOR;
}

// Reads the rows of the frame just described (gif->Image), in interlaced order when it is.
bool readGIFRows(GifFileType* gif, std::vector<GifPixelType>& raster) {
  int const width = gif->Image.Width;
  int const height = gif->Image.Height;
  raster.assign(size_t(width) * size_t(height), 0);
  if (!gif->Image.Interlace) {
    for (int row = 0; row < height; ++row) {
      if (DGifGetLine(gif, raster.data() + size_t(row) * width, width) != GIF_OK) {
        return false;
      }
    }
    return true;
  }
  static constexpr int kOffsets[] = {0, 4, 2, 1};
  static constexpr int kJumps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int row = kOffsets[pass]; row < height; row += kJumps[pass]) {
      if (DGifGetLine(gif, raster.data() + size_t(row) * width, width) != GIF_OK) {
        return false;
      }
    }
  }
  return true;
}

// Places the frame's pixels on the logical screen; the part outside the screen is dropped.
void composeGIFFrame(GifFileType const* gif, std::vector<GifPixelType> const& raster,
                     ColorMapObject const* palette, int transparent, DecodedPixels& out) {
  out.width = uint32_t(gif->SWidth);
  out.height = uint32_t(gif->SHeight);
  out.pixels.assign(size_t(out.width) * out.height, 0);
  int64_t const left = gif->Image.Left;
  int64_t const top = gif->Image.Top;
  for (int64_t row = 0; row < gif->Image.Height; ++row) {
    for (int64_t column = 0; column < gif->Image.Width; ++column) {
      int64_t const x = left + column;
      int64_t const y = top + row;
      if (x < 0 || y < 0 || x >= int64_t(out.width) || y >= int64_t(out.height)) {
        continue;
      }
      int const index = raster[size_t(row * gif->Image.Width + column)];
      if (index == transparent || index >= palette->ColorCount) {
        continue;
      }
      GifColorType const& colour = palette->Colors[index];
      out.pixels[size_t(y) * out.width + size_t(x)] =
          premultipliedPixel(colour.Red, colour.Green, colour.Blue, 255);
    }
  }
}

std::shared_ptr<hxc::BaseError<>> gifErrorWithCode(int code) {
  char const* text = GifErrorString(code);
  return hxc::makeError(hxc::String(text != nullptr ? text : "unknown GIF error"));
}

std::shared_ptr<hxc::BaseError<>> gifError(GifFileType const* gif) {
  return gifErrorWithCode(gif->Error);
}

// Only the first frame is read (an animation shows its first frame), and its declared size is
// checked before its rows are allocated.
std::shared_ptr<hxc::BaseError<>> decodeFirstGIFFrame(GifFileType* gif, DecodedPixels& out) {
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) {
      return gifError(gif);
    }
    if (type == TERMINATE_RECORD_TYPE) {
      return hxc::makeError("no image");
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* extension = nullptr;
      if (DGifGetExtension(gif, &code, &extension) != GIF_OK) {
        return gifError(gif);
      }
      if (code == GRAPHICS_EXT_FUNC_CODE) {
        transparent = transparentIndexOfExtension(extension);
      }
      while (extension != nullptr) {
        if (DGifGetExtensionNext(gif, &extension) != GIF_OK) {
          return gifError(gif);
        }
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) {
      continue;
    }
    if (DGifGetImageDesc(gif) != GIF_OK) {
      return gifError(gif);
    }
    if (!acceptableImageSize(uint64_t(std::max(gif->Image.Width, 0)),
                             uint64_t(std::max(gif->Image.Height, 0)))) {
      return unacceptableImageSizeError(uint64_t(std::max(gif->Image.Width, 0)), uint64_t(std::max(gif->Image.Height, 0)));
    }
    ColorMapObject const* palette =
        gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
    if (palette == nullptr) {
      return hxc::makeError("no colour table");
    }
    std::vector<GifPixelType> raster;
    if (!readGIFRows(gif, raster)) {
      return gifError(gif);
    }
    composeGIFFrame(gif, raster, palette, transparent, out);
    return nullptr;
  }
}

} // namespace

std::shared_ptr<hxc::BaseError<>> decodeGIF(std::span<uint8_t const> bytes, DecodedPixels& out) {
  MemoryStream stream{bytes, 0, {}};
  int status = 0;
  GifFileType* gif = DGifOpen(&stream, gifRead, &status);
  if (gif == nullptr) {
    return gifErrorWithCode(status);
  }
  std::shared_ptr<hxc::BaseError<>> error;
  uint64_t const width = uint64_t(std::max(gif->SWidth, 0));
  uint64_t const height = uint64_t(std::max(gif->SHeight, 0));
  if (!acceptableImageSize(width, height)) {
    error = unacceptableImageSizeError(width, height);
  } else {
    error = decodeFirstGIFFrame(gif, out);
  }
  DGifCloseFile(gif, &status);
  return error;
}

} // namespace hxt::coregraphics
