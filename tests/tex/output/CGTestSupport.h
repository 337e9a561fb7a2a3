// Helpers of the Core Graphics node context tests: a file-access set over a private font tree,
// bitmap contexts read back in points, small pages built by hand, and PNG and PDF fixtures made
// in the test through the drawing layer itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "tests/tex/fonts/OutputFontTestTree.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TypesetFontIdentifier.h"
#include "tex/host/FileAccessSet.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/ImageNode.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/PictureNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/TransformNode.h"
#include "tex/nodes/WordNode.h"
#include "common/core/Reader.h"
#include "tex/fonts/OutputFont.h"
#include "tex/output/CGNodeContext.h"
#include "tex/output/CGNodeContextGfFont.h"
#include "tex/pgf/PGFColour.h"
#include "tex/pgf/PGFEnumerations.h"
#include "tex/pgf/PGFPath.h"
#include "tex/pgf/PGFPicture.h"

namespace hxt::test {

using coregraphics::BitmapContext;
using coregraphics::RGBA8;

// A file-access set over a private font tree ("/fonts" is its font folder).
class CGFixture {
public:
  CGFixture() : set(std::make_shared<FileAccessSet>()) { EXPECT_EQ(set->safeInit(tree.searchPaths), nullptr); }

  // The output font id of a TeX font (drawn through its Type 1 surrogate) or a native font.
  OutputFontId fontId(char const* name, double points, OutputFontNamespace space) const {
    TypesetFontIdentifier identifier;
    identifier.fontName = name;
    identifier.size = static_cast<int64_t>(points * 65536);
    return set->outputFontManager()->getIdForFont(identifier, space).first;
  }

  OutputFontTestTree tree;
  std::shared_ptr<FileAccessSet> set;
};

inline std::shared_ptr<BitmapContext> makeBitmap(double width, double height, double scale = 1.0) {
  auto [bitmap, error] = BitmapContext::create(hxc::Size(width, height), scale);
  EXPECT_EQ(error, nullptr);
  return std::shared_ptr<BitmapContext>(std::move(bitmap));
}

inline std::shared_ptr<CGNodeContext> makeContext(CGFixture const& fixture,
                                                  std::shared_ptr<coregraphics::GraphicsContext> const& context) {
  auto nodeContext = std::make_shared<CGNodeContext>();
  EXPECT_EQ(nodeContext->safeInit(fixture.set, context), nullptr);
  return nodeContext;
}

// The device pixel holding the point (x, y) of the bitmap's default user space (y up).
inline RGBA8 pixelAtPoint(BitmapContext const& bitmap, double x, double y) {
  double const scale = bitmap.scale();
  auto const column = static_cast<int64_t>(std::floor(x * scale));
  auto const row = static_cast<int64_t>(bitmap.pixelHeight()) - 1 - static_cast<int64_t>(std::floor(y * scale));
  if (column < 0 || row < 0) {
    return RGBA8{};
  }
  return bitmap.pixelAt(static_cast<uint32_t>(column), static_cast<uint32_t>(row));
}

inline RGBA8 rgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255) {
  return RGBA8{red, green, blue, alpha};
}

inline std::string describe(RGBA8 const& pixel) {
  return "(" + std::to_string(pixel.red) + "," + std::to_string(pixel.green) + "," + std::to_string(pixel.blue) +
         "," + std::to_string(pixel.alpha) + ")";
}

// Device pixels with any alpha inside the rectangle of device pixels [x0, x1) × [y0, y1).
inline int inkedPixels(BitmapContext const& bitmap, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  int count = 0;
  for (uint32_t y = y0; y < y1 && y < bitmap.pixelHeight(); ++y) {
    for (uint32_t x = x0; x < x1 && x < bitmap.pixelWidth(); ++x) {
      count += bitmap.pixelAt(x, y).alpha != 0 ? 1 : 0;
    }
  }
  return count;
}

// The bounding box of inked device pixels: {minx, miny, maxx, maxy} (inclusive, rows from the
// top); all -1 when nothing is inked.
struct PixelBox {
  int64_t minX = -1, minY = -1, maxX = -1, maxY = -1;
};
inline PixelBox inkBox(BitmapContext const& bitmap, bool (*inked)(RGBA8 const&)) {
  PixelBox box;
  for (uint32_t y = 0; y < bitmap.pixelHeight(); ++y) {
    for (uint32_t x = 0; x < bitmap.pixelWidth(); ++x) {
      if (!inked(bitmap.pixelAt(x, y))) {
        continue;
      }
      if (box.minX < 0) {
        box = PixelBox{x, y, x, y};
      }
      box.minX = std::min<int64_t>(box.minX, x);
      box.maxX = std::max<int64_t>(box.maxX, x);
      box.minY = std::min<int64_t>(box.minY, y);
      box.maxY = std::max<int64_t>(box.maxY, y);
    }
  }
  return box;
}

// ---- Pages ----

inline std::shared_ptr<PageNode> makePage(double width, double height) {
  auto page = std::make_shared<PageNode>();
  page->setPageSize(hxc::Size(width, height));
  return page;
}

inline std::shared_ptr<Node> push(Transform const& transform) {
  auto node = std::make_shared<TransformNode>();
  EXPECT_TRUE(node->initPush(transform));
  return node;
}

inline std::shared_ptr<Node> pop() {
  auto node = std::make_shared<TransformNode>();
  EXPECT_TRUE(node->initPop());
  return node;
}

inline std::shared_ptr<Node> skip(double width, double height) { return std::make_shared<SkipNode>(width, height); }

inline std::shared_ptr<Node> rule(double width, double height, hxc::Colour const& colour) {
  return std::make_shared<RuleNode>(width, height, colour);
}

inline std::shared_ptr<Node> character(char32_t code, OutputFontId const& font, hxc::Colour const& colour) {
  auto node = std::make_shared<CharNode>();
  EXPECT_EQ(node->safeInit(code, font, colour, hxc::Size()), nullptr);
  return node;
}

inline std::shared_ptr<Node> word(std::u32string const& text, double width, OutputFontId const& font,
                                  hxc::Colour const& colour) {
  auto node = std::make_shared<WordNode>();
  EXPECT_EQ(node->safeInit(std::vector<char32_t>(text.begin(), text.end()), hxc::Size(width, 10.0), font, colour),
            nullptr);
  return node;
}

inline std::shared_ptr<Node> image(std::shared_ptr<hxc::Data> bytes, char const* extension, hxc::Size size,
                                   uint64_t pageIndex = 0) {
  auto node = std::make_shared<ImageNode>();
  EXPECT_EQ(node->safeInit(std::move(bytes), size, extension, hxc::Rect(hxc::Point(), size), pageIndex), nullptr);
  return node;
}

// A picture with a dashed stroke, a clip, a transparency group at half alpha holding an axial
// and a radial shading, and the embedded node drawn inside it.
inline std::shared_ptr<Node> picture(std::shared_ptr<Node> const& embedded) {
  using Command = PGFPictureCommand;
  auto drawing = std::make_shared<PGFPicture>();
  PGFPath frame;
  frame.moveTo({0, 0});
  frame.lineTo({80, 0});
  frame.lineTo({80, 40});
  frame.lineTo({0, 40});
  frame.closeSubpath();
  drawing->addCommand(Command::ofKind(PGFPictureCommandKind::BeginPicture));
  drawing->addCommand(Command::makeLineWidth(2));
  drawing->addCommand(Command::makeLineDash({3, 2}, 0));
  drawing->addCommand(Command::makeFillStrokeClip(frame, true, true, true, false, hxc::Colour(1, 1, 0, 0.5),
                                                  hxc::Colour(0, 0, 0.5)));
  drawing->addCommand(Command::makeAlpha(0.5));
  drawing->addCommand(Command::makeBeginTransparency(false, false));
  std::vector<PGFColourStop> const stops = {{0, hxc::Colour(1, 0, 0)}, {1, hxc::Colour(0, 0, 1, 0.5)}};
  drawing->addCommand(Command::makeGradient(stops, hxc::Size(60, 30), GradientType::Horizontal));
  drawing->addCommand(Command::makeRadialGradient(stops, {40, 20}, 0, {40, 20}, 15));
  drawing->addCommand(Command::makeBlendMode(PGFBlendMode::Multiply));
  drawing->addCommand(Command::makeEmbeddedNode(embedded));
  drawing->addCommand(Command::ofKind(PGFPictureCommandKind::EndTransparency));
  drawing->addCommand(Command::ofKind(PGFPictureCommandKind::EndPicture));
  auto node = std::make_shared<PictureNode>();
  EXPECT_EQ(node->safeInit(drawing), nullptr);
  return node;
}

// ---- GF fonts ----

using Bytes = std::vector<uint8_t>;

inline void putFour(Bytes& bytes, int64_t value) {
  auto const word = static_cast<uint32_t>(value);
  bytes.insert(bytes.end(), {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)});
}

// One character whose rows (top first, '*' black) sit in the box from (minM, minN); with a
// resolution, a postamble giving it (pixels per TeX point, as GF stores them, times 65536).
inline Bytes gfFont(uint32_t code, std::vector<std::string> const& rows, int64_t minM, int64_t minN,
             int32_t resolution = 0) {
  Bytes bytes{247, 131, 1, 'x', 67};
  int64_t const width = static_cast<int64_t>(rows.front().size());
  int64_t const height = static_cast<int64_t>(rows.size());
  putFour(bytes, code);
  putFour(bytes, -1);
  putFour(bytes, minM);
  putFour(bytes, minM + width - 1);
  putFour(bytes, minN);
  putFour(bytes, minN + height - 1);
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) {
      bytes.push_back(70); // skip0: the next row, starting white
    }
    bool black = false;
    size_t run = 0;
    for (char const pixel : rows[r]) {
      if ((pixel == '*') != black) {
        bytes.push_back(uint8_t(run)); // paint the run, then switch colour
        black = !black;
        run = 0;
      }
      ++run;
    }
    if (black) {
      bytes.push_back(uint8_t(run));
    }
  }
  bytes.push_back(69);
  if (resolution != 0) {
    bytes.push_back(248);
    for (int64_t value : {int64_t(0), int64_t(10) << 20, int64_t(0), int64_t(resolution), int64_t(resolution),
                          minM, minM + width - 1, minN, minN + height - 1}) {
      putFour(bytes, value);
    }
  }
  return bytes;
}

// GF's resolution field for a number of pixels per PostScript point, as the reader converts it.
inline int32_t resolutionFor(double pixelsPerPoint) {
  return static_cast<int32_t>(std::lround(pixelsPerPoint / 0.99626401 * 65536.0));
}

inline std::shared_ptr<GfOutputFont> outputFont(Bytes const& bytes) {
  hxc::DataReader reader;
  EXPECT_TRUE(reader.initWithData(std::make_shared<hxc::Data>(bytes.data(), bytes.size())));
  auto font = std::make_shared<GfOutputFont>();
  EXPECT_EQ(font->init(reader, 10.0), nullptr);
  return font;
}

inline std::shared_ptr<CGNodeContextGfFont> drawingFont(Bytes const& bytes) {
  auto font = std::make_shared<CGNodeContextGfFont>();
  EXPECT_EQ(font->init(outputFont(bytes)), nullptr);
  return font;
}

// ---- Fixtures made with the drawing layer ----

inline std::shared_ptr<hxc::Data> fileBytes(std::filesystem::path const& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> const bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return std::make_shared<hxc::Data>(bytes.data(), bytes.size());
}

// A PNG of `width` × `height` pixels in one colour, written beside the test's files.
inline std::shared_ptr<hxc::Data> solidPNG(uint32_t width, uint32_t height, RGBA8 colour) {
  std::vector<uint8_t> pixels;
  for (uint32_t i = 0; i < width * height; ++i) {
    pixels.insert(pixels.end(), {colour.red, colour.green, colour.blue, colour.alpha});
  }
  auto const image = coregraphics::Image::createWithRGBA(width, height, width * 4, pixels, false);
  std::filesystem::path const path = std::filesystem::temp_directory_path() /
                                     ("solid-" + std::to_string(width) + "x" + std::to_string(height) + "-" +
                                      describe(colour) + ".png");
  EXPECT_EQ(image->writePNG(path.string()), nullptr);
  return fileBytes(path);
}

// A PDF of `pages` pages of 100 × 100 points, each red on its left half and blue on its right.
inline std::filesystem::path halvesPDF(int pages) {
  std::filesystem::path const path =
      std::filesystem::temp_directory_path() / ("halves-" + std::to_string(pages) + ".pdf");
  auto [pdf, error] = coregraphics::PDFContext::create(path.string(), hxc::Size(100, 100), {});
  EXPECT_EQ(error, nullptr);
  for (int page = 0; page < pages; ++page) {
    pdf->beginPage();
    pdf->setFillColour(hxc::Colour(1, 0, 0));
    pdf->fillRect(hxc::Rect(0, 0, 50, 100));
    pdf->setFillColour(hxc::Colour(0, 0, 1));
    pdf->fillRect(hxc::Rect(50, 0, 50, 100));
    pdf->endPage();
  }
  EXPECT_EQ(pdf->finish(), nullptr);
  return path;
}

} // namespace hxt::test
