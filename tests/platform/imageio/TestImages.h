// Small images made in memory for the image-measuring tests: PNG, JPEG and TIFF through the
// libraries' own writers, GIF and BMP written byte by byte, and one-page PDFs written by hand.
// Pixels are all zero; only the headers matter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace hxt::imagetest {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOfFile(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline bool writeFile(std::string const& path, Bytes const& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(file);
}

// ---- PNG ----

struct PNGResolution {
  png_uint_32 x;
  png_uint_32 y;
  int unit; // PNG_RESOLUTION_METER or PNG_RESOLUTION_UNKNOWN
};

inline void appendPNGBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline void flushNothing(png_structp) {}

// An 8-bit grey PNG; with a resolution, a pHYs chunk; with text, a compressed text chunk
// before it.
inline Bytes makePNG(uint32_t width, uint32_t height, std::optional<PNGResolution> resolution,
                     bool withText = false) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    std::abort();
  }
  png_set_write_fn(png, &out, appendPNGBytes, flushNothing);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (withText) {
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_zTXt;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("made for a test, long enough to be worth compressing");
    png_set_text(png, info, &text, 1);
  }
  if (resolution) {
    png_set_pHYs(png, info, resolution->x, resolution->y, resolution->unit);
  }
  png_write_info(png, info);
  std::vector<png_byte> row(width, 0);
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- JPEG ----

struct JFIFDensity {
  bool writeJFIF = true;
  uint8_t unit = 0; // 0 aspect ratio only, 1 per inch, 2 per centimetre
  uint16_t x = 1;
  uint16_t y = 1;
};

// An 8-bit grey baseline JPEG; exif, when given, is written as an APP1 payload after JFIF.
inline Bytes makeJPEG(uint32_t width, uint32_t height, JFIFDensity density, Bytes const& exif = {}) {
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compress, &buffer, &size);
  compress.image_width = width;
  compress.image_height = height;
  compress.input_components = 1;
  compress.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, 50, TRUE);
  compress.write_JFIF_header = density.writeJFIF ? TRUE : FALSE;
  compress.density_unit = density.unit;
  compress.X_density = density.x;
  compress.Y_density = density.y;
  jpeg_start_compress(&compress, TRUE);
  if (!exif.empty()) {
    jpeg_write_marker(&compress, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
  }
  std::vector<JSAMPLE> row(width, 0);
  JSAMPROW rows[1] = {row.data()};
  while (compress.next_scanline < compress.image_height) {
    jpeg_write_scanlines(&compress, rows, 1);
  }
  jpeg_finish_compress(&compress);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&compress);
  std::free(buffer);
  return out;
}

// An Exif APP1 payload ("Exif\0\0" and a little-endian TIFF block) whose first directory holds
// XResolution and YResolution as value/1 and ResolutionUnit.
inline Bytes makeExifResolution(uint32_t value, uint16_t unit) {
  Bytes out = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xffff); put16(v >> 16); };
  uint32_t const rationals = 8 + 2 + 3 * 12 + 4; // after the directory and its next-offset
  put16(3);
  put16(0x011a), put16(5), put32(1), put32(rationals);
  put16(0x011b), put16(5), put32(1), put32(rationals + 8);
  put16(0x0128), put16(3), put32(1), put16(unit), put16(0);
  put32(0);
  put32(value), put32(1), put32(value), put32(1);
  return out;
}

// ---- TIFF ----

struct TIFFResolution {
  float x;
  float y;
  std::optional<uint16_t> unit; // RESUNIT_NONE, RESUNIT_INCH, RESUNIT_CENTIMETER; absent: not written
};

// An 8-bit grey uncompressed TIFF, written through a file in the given folder.
inline Bytes makeTIFF(std::string const& folder, uint32_t width, uint32_t height,
                      std::optional<TIFFResolution> resolution) {
  std::string const path = folder + "/made.tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) {
    return {};
  }
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  if (resolution) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, resolution->x);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, resolution->y);
    if (resolution->unit) {
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, *resolution->unit);
    }
  }
  std::vector<uint8_t> row(width, 0);
  for (uint32_t y = 0; y < height; ++y) {
    TIFFWriteScanline(tiff, row.data(), y, 0);
  }
  TIFFClose(tiff);
  Bytes out = bytesOfFile(path);
  std::remove(path.c_str());
  return out;
}

// ---- GIF and BMP, by hand ----

// A GIF89a with a two-colour global table, a graphic-control extension, then one image of the
// same size holding a minimal LZW stream (the headers are what is measured).
inline Bytes makeGIF(uint16_t width, uint16_t height, bool emptyLogicalScreen = false) {
  uint16_t const screenWidth = emptyLogicalScreen ? 0 : width;
  uint16_t const screenHeight = emptyLogicalScreen ? 0 : height;
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  put16(screenWidth), put16(screenHeight);
  out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff});
  out.insert(out.end(), {0x21, 0xf9, 4, 0, 0, 0, 0, 0});
  out.push_back(0x2c);
  put16(0), put16(0), put16(width), put16(height);
  out.insert(out.end(), {0, 2, 2, 0x44, 0x01, 0, 0x3b});
  return out;
}

// A 1-bit BMP with a 40-byte information header, two palette entries and zero pixels; a
// negative height stores the rows top-down.
inline Bytes makeBMP(int32_t width, int32_t height, int32_t perMetreX, int32_t perMetreY) {
  uint32_t const rowBytes = ((uint32_t(width) + 31) / 32) * 4;
  uint32_t const rows = uint32_t(height < 0 ? -height : height);
  uint32_t const pixelOffset = 14 + 40 + 8;
  uint32_t const fileSize = pixelOffset + rowBytes * rows;
  Bytes out = {'B', 'M'};
  auto put16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xffff); put16(v >> 16); };
  put32(fileSize), put32(0), put32(pixelOffset);
  put32(40), put32(uint32_t(width)), put32(uint32_t(height)), put16(1), put16(1);
  put32(0), put32(rowBytes * rows), put32(uint32_t(perMetreX)), put32(uint32_t(perMetreY));
  put32(2), put32(0);
  put32(0), put32(0x00ffffff);
  out.resize(fileSize, 0);
  return out;
}

// ---- PDF, by hand ----

// A one-page PDF with that media box, optionally a crop box and a /Rotate, an empty content
// stream and a correct cross-reference table.
inline Bytes makePDF(double width, double height, std::optional<int> rotate = std::nullopt,
                     std::optional<std::string> cropBox = std::nullopt) {
  auto number = [](double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return std::string(buffer);
  };
  std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width) + " " +
                     number(height) + "]";
  if (rotate) {
    page += " /Rotate " + std::to_string(*rotate);
  }
  if (cropBox) {
    page += " /CropBox [" + *cropBox + "]";
  }
  page += " /Resources << >> /Contents 4 0 R >>";
  std::vector<std::string> const objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
                                            "<< /Length 0 >>\nstream\n\nendstream"};
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t const xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return Bytes(out.begin(), out.end());
}

// The PDF that `qpdf --rotate=+90` makes of the given one, or empty when qpdf is missing or fails.
inline Bytes rotateWithQpdf(std::string const& folder, Bytes const& pdf) {
  std::string const in = folder + "/unrotated.pdf";
  std::string const out = folder + "/rotated.pdf";
  if (!writeFile(in, pdf)) {
    return {};
  }
  std::string const command = "qpdf --rotate=+90 '" + in + "' '" + out + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    return {};
  }
  return bytesOfFile(out);
}

inline bool commandExists(char const* name) {
  std::string const command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

} // namespace hxt::imagetest
