// Helpers of the drawing-layer tests: running peer tools, finding a font and its glyphs, and
// small images with known pixels made in memory through the formats' own writers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>

#include "common/core/Data.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "tests/platform/coregraphics/PictureFixtures.h"

namespace hxt::coregraphics::test {

struct CommandResult {
  std::string output;
  int exitCode = -1;
};

// Runs a shell command, collecting its standard output (standard error is left alone).
inline CommandResult runCommand(std::string const& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.output.append(buffer, count);
  }
  int const status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline bool toolExists(char const* name) {
  return runCommand(std::string("command -v ") + name + " >/dev/null 2>&1 && echo yes").output ==
         "yes\n";
}

// The PDF file's objects as qpdf writes them unpacked (out of their object streams, streams
// inflated), to look for what a writer put in an object; empty when qpdf is missing or refuses
// the file.
inline std::string unpackedPDF(std::string const& file) {
  char name[] = "/tmp/unpacked-pdf-XXXXXX";
  int const descriptor = mkstemp(name);
  if (descriptor < 0) {
    return std::string();
  }
  std::FILE* out = fdopen(descriptor, "wb");
  bool const written = out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (out != nullptr) {
    std::fclose(out);
  }
  CommandResult const unpacked =
      written ? runCommand(std::string("qpdf --qdf --object-streams=disable --stream-data=uncompress '") + name +
                           "' - 2>/dev/null")
              : CommandResult{};
  std::remove(name);
  return unpacked.exitCode == 0 ? unpacked.output : std::string();
}

inline std::shared_ptr<hxc::Data const> dataOf(std::vector<uint8_t> const& bytes) {
  return std::make_shared<hxc::Data const>(bytes.data(), bytes.size());
}

inline std::vector<uint8_t> bytesOfFile(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A font every machine of the project has (fonts-dejavu-core); empty when it is missing.
inline std::string testFontPath() {
  char const* candidates[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  for (char const* path : candidates) {
    if (std::ifstream(path).good()) {
      return path;
    }
  }
  return std::string();
}

// The glyph ids of the characters in the font, through FreeType's character map.
inline std::vector<GlyphId> glyphsOf(std::string const& fontPath, std::string const& text) {
  std::vector<GlyphId> glyphs;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, fontPath.c_str(), 0, &face) == 0) {
    for (unsigned char const character : text) {
      glyphs.push_back(GlyphId(FT_Get_Char_Index(face, character)));
    }
    FT_Done_Face(face);
  }
  if (library != nullptr) {
    FT_Done_FreeType(library);
  }
  return glyphs;
}

// ---- Images with known pixels: the left half red, the right half blue ----

inline std::vector<uint8_t> makeJPEG(uint32_t width, uint32_t height) {
  JPEGLayout layout{"halves", 3};
  layout.quality = 95;
  return encodePictureJPEG(layout, width, height, [width](uint32_t x, uint32_t, int c) {
    bool const left = x < width / 2;
    return uint8_t(c == 0 ? (left ? 255 : 0) : c == 2 ? (left ? 0 : 255) : 0);
  });
}

// RGBA with unassociated alpha: the left half opaque red, the right half blue at alpha 128.
inline std::vector<uint8_t> makeTIFF(std::string const& folder, uint32_t width, uint32_t height) {
  std::string const path = folder + "/made.tiff";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  std::vector<uint8_t> row(size_t(width) * 4);
  for (uint32_t x = 0; x < width; ++x) {
    bool const left = x < width / 2;
    uint8_t const pixel[4] = {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255),
                              uint8_t(left ? 255 : 128)};
    std::memcpy(row.data() + x * 4, pixel, 4);
  }
  for (uint32_t y = 0; y < height; ++y) {
    TIFFWriteScanline(tiff, row.data(), y, 0);
  }
  TIFFClose(tiff);
  return bytesOfFile(path);
}

inline int appendGIFBytes(GifFileType* gif, GifByteType const* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Palette: 0 red, 1 blue, 2 green (transparent). Left half red, right half blue, the bottom
// row transparent.
inline std::vector<uint8_t> makeGIF(int width, int height, bool interlaced) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendGIFBytes, &error);
  GifColorType colours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 0, 0}};
  ColorMapObject* palette = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 2, 0, palette);
  GraphicsControlBlock control{};
  control.TransparentColor = 2;
  GifByteType extension[4];
  size_t const length = EGifGCBToExtension(&control, extension);
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
  EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
  auto rowOf = [width, height](int y) {
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
      row[size_t(x)] = y == height - 1 ? 2 : x < width / 2 ? 0 : 1;
    }
    return row;
  };
  if (interlaced) {
    int const offsets[] = {0, 4, 2, 1};
    int const jumps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = offsets[pass]; y < height; y += jumps[pass]) {
        auto row = rowOf(y);
        EGifPutLine(gif, row.data(), width);
      }
    }
  } else {
    for (int y = 0; y < height; ++y) {
      auto row = rowOf(y);
      EGifPutLine(gif, row.data(), width);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(palette);
  return out;
}

// The bytes of a PDF of one page of the given size, drawn by the callback through our own
// PDF context; empty on failure.
template <typename Draw>
std::vector<uint8_t> makePDF(std::string const& folder, hxc::Size size, Draw draw) {
  std::string const path = folder + "/made.pdf";
  auto [context, error] = PDFContext::create(path, size, PDFDocumentInfo{});
  if (error) {
    return {};
  }
  context->beginPage(size);
  draw(*context);
  if (context->finish()) {
    return {};
  }
  return bytesOfFile(path);
}

} // namespace hxt::coregraphics::test
