// Pictures of every kind a user includes, made in memory by the formats' own writers (libpng,
// libjpeg) with samples known to the tests: PNG in each colour type and bit depth, with a
// palette, a tRNS chunk, interlacing or a gamma chunk; JPEG in grey, RGB and CMYK (with Adobe's
// marker, its components stored inverted as Photoshop stores them), baseline or progressive,
// with a JFIF density and Exif blocks (orientation, resolution) or a run of other APP1 markers;
// and a large uniform PNG deflated a row at a time, never held inflated.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace hxt::coregraphics::test {

// ---- PNG ----

struct PNGLayout {
  char const* name;
  int colourType; // PNG_COLOR_TYPE_GRAY, _RGB, _PALETTE, _GRAY_ALPHA, _RGB_ALPHA
  int bitDepth;
  bool interlaced = false;
  bool transparency = false; // a tRNS chunk
  bool gamma = false;        // a gAMA chunk of 1.0 (linear samples)
};

inline int pictureChannels(PNGLayout const& layout) {
  switch (layout.colourType) {
  case PNG_COLOR_TYPE_RGB:
    return 3;
  case PNG_COLOR_TYPE_GRAY_ALPHA:
    return 2;
  case PNG_COLOR_TYPE_RGB_ALPHA:
    return 4;
  default:
    return 1;
  }
}

// The palette: as many entries as the bit depth allows, at most 4 (red, green, blue, yellow).
inline std::vector<png_color> picturePalette(PNGLayout const& layout) {
  std::vector<png_color> palette = {{255, 0, 0}, {0, 200, 0}, {0, 0, 255}, {250, 250, 0}};
  palette.resize(std::min<size_t>(palette.size(), size_t(1) << layout.bitDepth));
  return palette;
}

// Sample `channel` of the pixel (x, y) in the file's own terms: a palette index, or a value of
// the bit depth. Every sample of a 16-bit image has different high and low bytes.
inline uint32_t pictureSample(PNGLayout const& layout, uint32_t x, uint32_t y, int channel) {
  if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
    return (x + 2 * y) % picturePalette(layout).size();
  }
  if (layout.bitDepth == 16) {
    return (x * 4099u + y * 1799u + uint32_t(channel) * 12345u + 0x0101u) & 0xffffu;
  }
  uint32_t const top = (1u << layout.bitDepth) - 1;
  return (x * 37u + y * 101u + uint32_t(channel) * 53u) % (top + 1);
}

// The tRNS chunk's colour of a grey or RGB image: that of pixel (1, 1), so some pixels are
// transparent. A palette image's: entry 0 transparent, entry 1 half transparent.
inline std::vector<png_uint_16> pictureTransparentColour(PNGLayout const& layout) {
  std::vector<png_uint_16> colour;
  for (int channel = 0; channel < pictureChannels(layout); ++channel) {
    colour.push_back(png_uint_16(pictureSample(layout, 1, 1, channel)));
  }
  return colour;
}

inline void appendPictureBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline void flushPictureBytes(png_structp) {}

inline std::vector<uint8_t> makePicturePNG(PNGLayout const& layout, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    std::abort();
  }
  png_set_write_fn(png, &out, appendPictureBytes, flushPictureBytes);
  png_set_IHDR(png, info, width, height, layout.bitDepth, layout.colourType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette = picturePalette(layout);
  if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
  }
  if (layout.transparency) {
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
      png_byte alphas[] = {0, 128};
      png_set_tRNS(png, info, alphas, 2, nullptr);
    } else {
      std::vector<png_uint_16> const colour = pictureTransparentColour(layout);
      png_color_16 value{};
      value.gray = colour[0];
      if (colour.size() == 3) {
        value.red = colour[0];
        value.green = colour[1];
        value.blue = colour[2];
      }
      png_set_tRNS(png, info, nullptr, 0, &value);
    }
  }
  if (layout.gamma) {
    png_set_gAMA_fixed(png, info, PNG_FP_1);
  }
  png_write_info(png, info);
  int const channels = pictureChannels(layout);
  size_t const rowBytes = (size_t(width) * channels * layout.bitDepth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes, 0));
  for (uint32_t y = 0; y < height; ++y) {
    size_t bit = 0;
    for (uint32_t x = 0; x < width; ++x) {
      for (int channel = 0; channel < channels; ++channel, bit += size_t(layout.bitDepth)) {
        uint32_t const sample = pictureSample(layout, x, y, channel);
        if (layout.bitDepth == 16) {
          rows[y][bit / 8] = png_byte(sample >> 8);
          rows[y][bit / 8 + 1] = png_byte(sample);
        } else {
          rows[y][bit / 8] |= png_byte(sample << (8 - layout.bitDepth - bit % 8));
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) {
    pointers.push_back(row.data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The PNG layouts users meet.
inline std::vector<PNGLayout> const& pictureLayouts() {
  static std::vector<PNGLayout> const layouts = {
      {"rgb8", PNG_COLOR_TYPE_RGB, 8},
      {"grey8", PNG_COLOR_TYPE_GRAY, 8},
      {"grey1", PNG_COLOR_TYPE_GRAY, 1},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16},
      {"grey16", PNG_COLOR_TYPE_GRAY, 16},
      {"palette8", PNG_COLOR_TYPE_PALETTE, 8},
      {"palette4", PNG_COLOR_TYPE_PALETTE, 4},
      {"palette2-trns", PNG_COLOR_TYPE_PALETTE, 2, false, true},
      {"palette8-trns", PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"rgb8-trns", PNG_COLOR_TYPE_RGB, 8, false, true},
      {"grey4-trns", PNG_COLOR_TYPE_GRAY, 4, false, true},
      {"rgb16-trns", PNG_COLOR_TYPE_RGB, 16, false, true},
      {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
      {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {"grey-alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
      {"rgb8-interlaced", PNG_COLOR_TYPE_RGB, 8, true},
      {"grey1-interlaced", PNG_COLOR_TYPE_GRAY, 1, true},
      {"palette8-interlaced", PNG_COLOR_TYPE_PALETTE, 8, true},
      {"grey16-interlaced", PNG_COLOR_TYPE_GRAY, 16, true},
      {"rgba8-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
      {"palette4-trns-interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, true},
      {"rgb8-gamma", PNG_COLOR_TYPE_RGB, 8, false, false, true},
  };
  return layouts;
}

// A uniform RGB PNG (every pixel the colour), its rows deflated one at a time: a 10,000 x
// 10,000 picture is a few hundred kilobytes, made without holding its 300 MB of samples.
inline std::vector<uint8_t> makeUniformPNG(uint32_t width, uint32_t height, uint8_t red, uint8_t green, uint8_t blue) {
  auto chunk = [](std::vector<uint8_t>& out, char const* type, uint8_t const* data, size_t length) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(uint8_t(length >> shift));
    }
    size_t const start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    uLong const crc = crc32(0, out.data() + start, uInt(out.size() - start));
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(uint8_t(crc >> shift));
    }
  };
  std::vector<uint8_t> row(1 + size_t(width) * 3);
  for (uint32_t x = 0; x < width; ++x) {
    row[1 + x * 3] = red;
    row[2 + x * 3] = green;
    row[3 + x * 3] = blue;
  }
  std::vector<uint8_t> deflated;
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<uint8_t> buffer(1 << 16);
  for (uint32_t y = 0; y <= height; ++y) {
    bool const last = y == height;
    z.next_in = last ? nullptr : row.data();
    z.avail_in = last ? 0 : uInt(row.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = uInt(buffer.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      deflated.insert(deflated.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t const header[13] = {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                              uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height),
                              8, 2, 0, 0, 0};
  chunk(out, "IHDR", header, sizeof header);
  for (size_t at = 0; at < deflated.size(); at += 65536) {
    chunk(out, "IDAT", deflated.data() + at, std::min<size_t>(65536, deflated.size() - at));
  }
  chunk(out, "IEND", nullptr, 0);
  return out;
}

// ---- JPEG ----

struct JPEGLayout {
  char const* name;
  int components = 3; // 1 grey, 3 RGB, 4 CMYK (with Adobe's marker)
  bool progressive = false;
  uint8_t densityUnit = 0; // JFIF: 0 none, 1 per inch, 2 per centimetre
  uint16_t density = 1;
  uint16_t orientation = 0;     // an Exif orientation tag when not 0
  uint32_t exifResolution = 0;  // an Exif resolution (per inch) when not 0
  uint32_t otherMarkers = 0;    // APP1 markers that are not Exif, before the others
  bool exifFirst = false;       // the Exif block before the JFIF header
  int quality = 90;
};

// An Exif APP1 payload, big-endian, with the orientation and resolution entries asked for.
inline std::vector<uint8_t> pictureExif(uint16_t orientation, uint32_t resolution) {
  std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
  auto put16 = [&out](uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  };
  auto put32 = [&](uint32_t v) {
    put16(v >> 16);
    put16(v & 0xffff);
  };
  uint16_t const entries = uint16_t((orientation != 0 ? 1 : 0) + (resolution != 0 ? 3 : 0));
  uint32_t const rationals = 8 + 2 + 12u * entries + 4;
  put16(entries);
  if (orientation != 0) {
    put16(0x0112), put16(3), put32(1), put16(orientation), put16(0);
  }
  if (resolution != 0) {
    put16(0x011a), put16(5), put32(1), put32(rationals);
    put16(0x011b), put16(5), put32(1), put32(rationals + 8);
    put16(0x0128), put16(3), put32(1), put16(2), put16(0);
  }
  put32(0);
  if (resolution != 0) {
    put32(resolution), put32(1), put32(resolution), put32(1);
  }
  return out;
}

// The sample of component c at (x, y); a CMYK file stores 255 minus it, as Adobe's files do.
inline uint8_t pictureJPEGSample(uint32_t x, uint32_t y, int component) {
  return uint8_t((x * 9u + y * 5u + uint32_t(component) * 70u) % 256u);
}

// A JPEG of the layout whose component c at (x, y) is sample(x, y, c), as given to libjpeg.
template <typename Sample>
std::vector<uint8_t> encodePictureJPEG(JPEGLayout const& layout, uint32_t width, uint32_t height, Sample sample) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = layout.components;
  info.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : layout.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info); // CMYK: an Adobe marker, no JFIF
  jpeg_set_quality(&info, layout.quality, TRUE);
  if (layout.progressive) {
    jpeg_simple_progression(&info);
  }
  info.density_unit = layout.densityUnit;
  info.X_density = layout.density;
  info.Y_density = layout.density;
  bool const jfif = info.write_JFIF_header == TRUE;
  if (layout.exifFirst) {
    info.write_JFIF_header = FALSE; // written by hand after the Exif block
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> const other = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.'};
  for (uint32_t i = 0; i < layout.otherMarkers; ++i) {
    jpeg_write_marker(&info, JPEG_APP0 + 1, other.data(), unsigned(other.size()));
  }
  if (layout.orientation != 0 || layout.exifResolution != 0) {
    std::vector<uint8_t> const exif = pictureExif(layout.orientation, layout.exifResolution);
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
  }
  if (layout.exifFirst && jfif) {
    uint8_t const header[] = {'J', 'F', 'I', 'F', 0, 1, 1, layout.densityUnit, uint8_t(layout.density >> 8),
                              uint8_t(layout.density), uint8_t(layout.density >> 8), uint8_t(layout.density), 0, 0};
    jpeg_write_marker(&info, JPEG_APP0, header, sizeof header);
  }
  std::vector<JSAMPLE> row(size_t(width) * size_t(layout.components));
  while (info.next_scanline < info.image_height) {
    uint32_t const y = info.next_scanline;
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < layout.components; ++c) {
        row[size_t(x) * layout.components + c] = sample(x, y, c);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

inline std::vector<uint8_t> makePictureJPEG(JPEGLayout const& layout, uint32_t width, uint32_t height) {
  return encodePictureJPEG(layout, width, height, [&layout](uint32_t x, uint32_t y, int c) {
    uint8_t const sample = pictureJPEGSample(x, y, c);
    return layout.components == 4 ? uint8_t(255 - sample) : sample;
  });
}

// The JPEG layouts users meet.
inline std::vector<JPEGLayout> const& pictureJPEGLayouts() {
  static std::vector<JPEGLayout> const layouts = {
      {"jpeg-rgb", 3},
      {"jpeg-grey", 1},
      {"jpeg-cmyk", 4},
      {"jpeg-progressive", 3, true},
      {"jpeg-300dpi", 3, false, 1, 300},
      {"jpeg-118-per-cm", 3, false, 2, 118},
      {"jpeg-jfif-300dpi-then-exif-150dpi", 3, false, 1, 300, 0, 150},
      {"jpeg-exif-150dpi-then-jfif-300dpi", 3, false, 1, 300, 0, 150, 0, true},
      {"jpeg-jfif-aspect-then-exif-300dpi", 3, false, 0, 1, 0, 300},
      {"jpeg-exif-orientation", 3, false, 0, 1, 6},
      {"jpeg-exif-orientation-and-150dpi", 3, false, 0, 1, 8, 150, 0, true},
      {"jpeg-many-app1", 3, false, 1, 96, 0, 200, 2000},
  };
  return layouts;
}

} // namespace hxt::coregraphics::test
