// Building pages by hand for the PDF output tests: a file-access set over a private font tree
// (cmr10's Type 1 surrogate copied from the TeX distribution, installed Latin Modern found by
// name), and nodes placed at page points the way the engine's boxes place them.
//
// Page points are the page's own coordinates (origin top-left, y down); the drawing origin of a
// page's content starts one inch in from the top-left corner, and skips move it as TeX moves
// (a positive height goes down the page), so a node at page point (x, y) sits behind a skip of
// (x - 72, y - 72). What a node draws itself (rules, images, pictures) goes up from its origin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tex/fonts/OutputFontTestTree.h"
#include "tex/fonts/OutputFont.h"
#include "tex/fonts/OutputFontId.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TypesetFontIdentifier.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/VBox.h"
#include "tex/nodes/WordNode.h"
#include "tex/output/NativeFontManagerPlatformBackend.h"
#include "tex/output/NativeFontRepresentation.h"

namespace hxt::test {

// A font ready to place text with: its id and the representation that measures it.
struct PlacedFont {
  OutputFontId id;
  std::shared_ptr<OutputFont> font;
  std::shared_ptr<NativeFontRepresentation> representation;
  double pointSize = 0.0; // the size in big points
};

// A file-access set over a private font tree holding cmr10.pfb.
class PDFTestFonts {
public:
  PDFTestFonts() {
    haveCmr10 = tree.copyFromDistribution("cmr10.pfb", "fonts/cmr10.pfb");
    set = std::make_shared<FileAccessSet>();
    EXPECT_EQ(set->safeInit(tree.searchPaths), nullptr);
  }

  // The font by name at a size in TeX points; its representation is null when it is missing.
  PlacedFont font(char const* name, double texPoints, OutputFontNamespace fontNamespace) const {
    TypesetFontIdentifier identifier;
    identifier.fontName = name;
    identifier.size = int64_t(texPoints * 65536);
    PlacedFont placed;
    placed.id = set->outputFontManager()->getIdForFont(identifier, fontNamespace).first;
    placed.font = set->outputFontManager()->fontWithId(placed.id);
    if (placed.font) {
      placed.representation = set->platformNativeManager()->getFontWithId(placed.font->fontIdentifier());
    }
    placed.pointSize = pdfFromDvi(double(identifier.size));
    return placed;
  }

  OutputFontTestTree tree;
  bool haveCmr10 = false;
  std::shared_ptr<FileAccessSet> set;
};

// The node behind a skip that takes the drawing origin to the page point.
inline std::shared_ptr<HBox> placedAt(double x, double y, std::vector<std::shared_ptr<Node>> const& nodes) {
  auto box = std::make_shared<HBox>();
  box->addNode(std::make_shared<SkipNode>(x - 72.0, y - 72.0));
  for (auto const& node : nodes) {
    box->addNode(node);
  }
  return box;
}

// TeX-font characters, each followed by a skip of its advance, as the engine ships them out.
// Answers the nodes and their total advance in points.
inline std::pair<std::vector<std::shared_ptr<Node>>, double> texCharacters(PlacedFont const& font,
                                                                           std::u32string const& codes,
                                                                           hxc::Colour const& colour) {
  std::vector<std::shared_ptr<Node>> nodes;
  double advance = 0.0;
  for (char32_t const code : codes) {
    auto const metrics = font.representation->createTexMetricsForCharacter(font.font->unicodePointForCharacter(code));
    double const width = metrics ? pdfFromDvi(double(metrics->width)) : 0.0;
    // The engine's character nodes carry their width and height.
    auto character = std::make_shared<CharNode>();
    (void)character->safeInit(code, font.id, colour, hxc::Size(width, font.pointSize));
    nodes.push_back(character);
    nodes.push_back(std::make_shared<SkipNode>(width, 0.0));
    advance += width;
  }
  return {nodes, advance};
}

// A native-font word measured as the engine measures it. Answers the node and its width.
inline std::pair<std::shared_ptr<WordNode>, double> nativeWord(PlacedFont const& font, std::u32string const& text,
                                                               hxc::Colour const& colour) {
  std::vector<char32_t> characters(text.begin(), text.end());
  auto const metrics = font.representation->createTexMetricsForWord(characters);
  double const width = metrics ? pdfFromDvi(double(metrics->width)) : 0.0;
  double const height = metrics ? pdfFromDvi(double(metrics->height + metrics->depth)) : 0.0;
  auto word = std::make_shared<WordNode>();
  (void)word->safeInit(characters, hxc::Size(width, height), font.id, colour);
  return {word, width};
}

} // namespace hxt::test
