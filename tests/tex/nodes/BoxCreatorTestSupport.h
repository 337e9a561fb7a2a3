// Shared by the box creator's tests: a ship-out script over a real typeset font manager (the
// fake native font "FakeSerif" of the font tests' tree), a readable dump of node trees, and
// snapshot helpers.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/fonts/TypesetFontTestSupport.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/ImageNode.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/PictureNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/Transform.h"
#include "tex/nodes/TransformNode.h"
#include "tex/nodes/VBox.h"
#include "tex/nodes/WordNode.h"

namespace hxt::test {

inline constexpr int64_t kPoint = 65536;

inline std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

inline std::string colourText(hxc::Colour const& colour) {
  char text[16];
  std::snprintf(text, sizeof text, "#%08x", colour.rgba());
  return text;
}

inline std::string characters(std::vector<char32_t> const& codes) {
  std::string text;
  for (char32_t code : codes) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", unsigned(code));
    text += code < 0x80 ? std::string(1, char(code)) : std::string(hex);
  }
  return text;
}

// One line per tree, e.g. "VBox[Rule(10x0.4 #ff0000ff),Skip(10,0)]".
inline std::string describe(Node const& node) {
  auto children = [](VBox const& box) {
    std::string text = "[";
    for (auto const& child : box.nodes()) {
      text += (text.size() > 1 ? "," : "") + describe(*child);
    }
    return text + "]";
  };
  if (auto page = dynamic_cast<PageNode const*>(&node)) {
    return "Page(" + number(page->pageSize().width) + "x" + number(page->pageSize().height) + " " +
           colourText(page->backgroundColour()) + ")" + children(*page);
  }
  if (auto box = dynamic_cast<GrowingHBox const*>(&node)) {
    return "GrowingHBox" + children(*box);
  }
  if (auto box = dynamic_cast<HBox const*>(&node)) {
    return "HBox" + children(*box);
  }
  if (auto box = dynamic_cast<VBox const*>(&node)) {
    return "VBox" + children(*box);
  }
  if (auto character = dynamic_cast<CharNode const*>(&node)) {
    return "Char(" + characters({character->character()}) + " " + colourText(character->colour()) + ")";
  }
  if (auto word = dynamic_cast<WordNode const*>(&node)) {
    return "Word(" + characters(word->characters()) + " " + number(word->size().width) + " " +
           colourText(word->colour()) + ")";
  }
  if (auto rule = dynamic_cast<RuleNode const*>(&node)) {
    return "Rule(" + number(rule->width()) + "x" + number(rule->height()) + " " + colourText(rule->colour()) + ")";
  }
  if (auto skip = dynamic_cast<SkipNode const*>(&node)) {
    return "Skip(" + number(skip->width()) + "," + number(skip->height()) + ")";
  }
  if (auto transform = dynamic_cast<TransformNode const*>(&node)) {
    return transform->type() == TransformNodeType::Push ? "Push" + transform->transform().stringRepresentation().getStdString()
                                                        : "Pop";
  }
  if (auto image = dynamic_cast<ImageNode const*>(&node)) {
    return "Image(" + image->extension().getStdString() + ")";
  }
  if (dynamic_cast<PictureNode const*>(&node)) {
    return "Picture";
  }
  return "?";
}

inline std::vector<uint8_t> bytesOfNode(Node const& node) {
  hxc::test::LimitedWriter writer;
  EXPECT_FALSE(node.serialiseTo(writer));
  return writer.bytes;
}

inline std::vector<uint8_t> snapshotOf(BoxCreator const& creator, BoxCreator::ESerialisationMode mode) {
  hxc::test::LimitedWriter writer;
  auto const error = creator.serialiseTo(writer, mode);
  EXPECT_FALSE(error) << error;
  return writer.bytes;
}

inline std::shared_ptr<hxc::BaseError<>> restore(BoxCreator& creator, std::vector<uint8_t> const& bytes) {
  auto data = std::make_shared<hxc::Data>(bytes.data(), bytes.size());
  hxc::DataReader reader;
  reader.initWithData(data);
  return creator.restoreFrom(reader);
}

// A box creator driven as the engine's ship-out drives it, with the internal-error lines kept.
class ShipOut {
public:
  ShipOut() {
    creator->init([this](hxc::String const& line) { log.push_back(line.getStdString()); });
    creator->resetForRun(7);
    serif = tree.manager->fontWithIdentifier(ManagerTree::identifier("FakeSerif", 10 * kPoint));
    EXPECT_TRUE(serif);
  }

  // A line of text with a red rule, an empty box the page must not keep, and a sync rectangle
  // and a destination.
  void firstPage() {
    creator->startPage();
    creator->storeSyncRectForCurrentPage(SyncRect{72, 72, 400, 12, creator->fileIdForPath("/main.tex"), 3});
    creator->beginVBox();
    creator->beginHBox();
    EXPECT_TRUE(creator->addCharacter('A', serif, *tree.manager).empty());
    creator->pushColour(hxc::Colour(1, 0, 0));
    creator->addRule(10, 0.4);
    creator->addSpacer(10, 0);
    creator->popColour();
    creator->beginHBox();
    creator->endHBox();
    creator->endHBox();
    creator->addSpacer(0, 12);
    creator->endVBox();
    creator->addHyperlinkDestination("sec.1", hxc::Point(72, 60));
    // Specials met late in the page: letter paper and a background, which apply to this page
    // at once and to the later ones, and a colour left pushed across the page break.
    creator->updateExplicitMediaBox(hxc::Rect(0, 0, 612, 792));
    creator->setBackground(hxc::Colour(1, 1, 0.8));
    creator->pushColour(hxc::Colour(0, 0, 0.5));
    creator->endPage();
  }

  // Between the pages the engine's file input opens another source file.
  void betweenPages() { EXPECT_EQ(creator->fileIdForPath("/chapter.tex"), 2u); }

  // Rotated native words, a word in its font's own colour, a placed image, a rule and links.
  void secondPage() {
    creator->startPage();
    creator->beginVBox();
    creator->pushTransform(Transform::createRotation(M_PI / 2));
    EXPECT_TRUE(creator->addCharacters({'A', ' ', 'A'}, hxc::Size(17, 6.5), serif, *tree.outputFonts, std::nullopt)
                    .empty());
    creator->popTransform();
    EXPECT_TRUE(creator->addCharacters({0x1D400}, hxc::Size(8, 6.8), serif, *tree.outputFonts, hxc::Colour(0, 0.5, 0))
                    .empty());
    creator->pushTransform(Transform::createTranslation(5, 5) * Transform::createScale(2, 2));
    uint8_t const png[] = {0x89, 'P', 'N', 'G'};
    creator->addImage(std::make_shared<hxc::Data>(png, sizeof png), hxc::Size(20, 10), "PNG",
                      hxc::Rect(0, 0, 20, 10), 0);
    creator->popTransform();
    creator->addRule(50, 1);
    creator->endVBox();
    creator->addGotoDestination("sec.1", hxc::Rect(72, 100, 40, 10));
    creator->addGotoHref("https://example.org/", hxc::Rect(72, 120, 60, 10));
    creator->storeSyncRectForCurrentPage(SyncRect{72, 100, 400, 12, creator->fileIdForPath("/chapter.tex"), 8});
    creator->endPage();
  }

  ManagerTree tree;
  std::shared_ptr<BoxCreator> creator = std::make_shared<BoxCreator>();
  std::shared_ptr<TypesetFont> serif;
  std::vector<std::string> log;
};

} // namespace hxt::test
