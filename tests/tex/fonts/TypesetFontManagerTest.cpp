// Tests of hxt::TypesetFontManager: measuring TeX fonts against tftopl, the order TFM then
// native then the packed tree, the TeX font table, shared character nodes and virtual fonts,
// snapshots, the two read-only primitives, cache resets and the manager's lifetime.
#include "tex/fonts/TypesetFontManager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/coretext/NativeFontPeer.h"
#include "tests/tex/fonts/FontPeerSupport.h"
#include "tests/tex/fonts/TftoplFont.h"
#include "tests/tex/fonts/TypesetFontTestSupport.h"
#include "tex/fonts/NativeTypesetFont.h"
#include "tex/fonts/TFMTypesetFont.h"
#include "tex/host/ReadonlyCommand.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/VBox.h"

namespace {

using hxt::TypesetFontIdentifier;
using hxt::test::ManagerTree;

constexpr int64_t kManagerPoint = 65536;
hxc::Colour const kBlack(0.0, 0.0, 0.0);

std::shared_ptr<hxc::Data> snapshotOf(hxt::TypesetFontManager const& manager) {
  auto bytes = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(bytes);
  EXPECT_FALSE(manager.serialiseTo(writer));
  return bytes;
}

std::shared_ptr<hxc::BaseError<>> restore(hxt::TypesetFontManager& manager, std::shared_ptr<hxc::Data> const& bytes) {
  hxc::DataReader reader;
  reader.initWithData(bytes);
  return manager.restoreFrom(reader);
}

// The character node inside a spaced node, and the spaced node's advance.
struct Spaced {
  std::shared_ptr<hxt::Node> inner;
  double advance = 0;
};

Spaced unpack(std::shared_ptr<hxt::Node> const& node) {
  auto const box = std::dynamic_pointer_cast<hxt::GrowingHBox>(node);
  EXPECT_TRUE(box);
  if (!box || box->nodes().size() != 2) {
    ADD_FAILURE() << "not a spaced node";
    return {};
  }
  auto const skip = std::dynamic_pointer_cast<hxt::SkipNode>(box->nodes()[1]);
  EXPECT_TRUE(skip);
  return {box->nodes()[0], skip ? skip->width() : 0.0};
}

// ---- Measuring ----

TEST(TypesetFontManager, MeasuresCmr10AsTftoplAtTenAndTwelvePoints) {
  std::string const tfm = hxt::test::kpsewhich("cmr10.tfm");
  std::string const pfb = hxt::test::kpsewhich("cmr10.pfb");
  if (!hxt::test::haveProgram("tftopl") || tfm.empty() || pfb.empty()) {
    GTEST_SKIP() << "tftopl or the Computer Modern fonts are not installed";
  }
  hxt::test::TftoplFont const peer = hxt::test::TftoplFont::fromPropertyList(
      hxt::test::parsePropertyList(hxt::test::commandOutput("tftopl '" + tfm + "' 2>/dev/null")));

  ManagerTree tree(false);
  // The distribution's own folders, read in place.
  auto provider = std::make_shared<hxt::FileSystemFSProxy>();
  (void)provider->safeInit("");
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_FALSE(proxy->init({provider}));
  auto searchPaths = std::make_shared<hxt::SearchPaths>();
  ASSERT_FALSE(searchPaths->safeInit(
      proxy, nullptr,
      {std::filesystem::path(tfm).parent_path().string(), std::filesystem::path(pfb).parent_path().string()}, {}, {},
      hxt::PathRewrites()));
  auto outputFonts = std::make_shared<hxt::OutputFontManager>();
  ASSERT_FALSE(outputFonts->safeInit(searchPaths, tree.backend));
  auto manager = std::make_shared<hxt::TypesetFontManager>();
  ASSERT_FALSE(manager->safeInit(outputFonts, searchPaths, false));

  int32_t fontNumber = 0;
  for (int64_t const size : {10 * kManagerPoint, 12 * kManagerPoint}) {
    manager->setTexFontIdentifier(++fontNumber, ManagerTree::identifier("cmr10", size));
    std::shared_ptr<hxt::TypesetFont> const font = manager->fontWithTexIndex(fontNumber);
    ASSERT_TRUE(font);
    int compared = 0;
    for (char32_t code = 0; code < 256; ++code) {
      hxt::test::TftoplCharacter const& expected = peer.characters[code];
      ASSERT_EQ(font->characterExists(code), expected.exists) << uint32_t(code);
      if (expected.exists) {
        EXPECT_EQ(font->texMetricsForCharacter(code).width, hxt::xnoverdIgnoreRemainder(expected.width, size, 1 << 20))
            << "code " << uint32_t(code) << " at " << size;
        ++compared;
      }
    }
    EXPECT_EQ(compared, 128);

    // Ship-out finds the font's Type 1 outlines and sizes the character in big points.
    auto const [node, missing, tooDeep] = manager->spacedNodeForCharacter('A', kBlack, *font);
    ASSERT_TRUE(node) << "missing " << missing.size();
    Spaced const spaced = unpack(node);
    auto const character = std::dynamic_pointer_cast<hxt::CharNode>(spaced.inner);
    ASSERT_TRUE(character);
    EXPECT_EQ(character->fontId().fontNamespace, hxt::OutputFontNamespace::TeX);
    EXPECT_EQ(character->fontId().fontId.fontName, "cmr10");
    EXPECT_DOUBLE_EQ(character->fontId().fontId.pointSize, hxt::pdfFromDvi(double(size)));
    EXPECT_DOUBLE_EQ(spaced.advance, font->postscriptCharacterAdvance('A'));
  }
}

// ---- Which font a name gives ----

TEST(TypesetFontManager, ATFMFontWinsOverANativeFontOfTheSameName) {
  ManagerTree tree; // the back end knows "tiny" too
  auto const font = tree.manager->fontWithIdentifier(ManagerTree::identifier("tiny", -1000));
  ASSERT_TRUE(font);
  EXPECT_TRUE(std::dynamic_pointer_cast<hxt::TFMTypesetFont>(font));
  EXPECT_TRUE(tree.backend->requestsSoFar().empty());
  EXPECT_TRUE(std::dynamic_pointer_cast<hxt::NativeTypesetFont>(
      tree.manager->fontWithIdentifier(ManagerTree::identifier("FakeSerif", 10 * kManagerPoint))));
}

TEST(TypesetFontManager, OutsideUnicodeModeANativeNameIsReportedOnce) {
  ManagerTree tree(false);
  hxc::test::CerrCapture capture;
  TypesetFontIdentifier const identifier = ManagerTree::identifier("FakeSerif", 10 * kManagerPoint);
  EXPECT_FALSE(tree.manager->fontWithIdentifier(identifier));
  std::string const once = "TypesetFontManager::fontWithIdentifier: Could not find typeset font: FakeSerif @ 655360\n\n";
  EXPECT_EQ(capture.text(), once);
  TypesetFontIdentifier const other = ManagerTree::identifier("tiny", -1000); // moves the memo on
  EXPECT_TRUE(tree.manager->fontWithIdentifier(other));
  EXPECT_FALSE(tree.manager->fontWithIdentifier(identifier));
  EXPECT_EQ(capture.text(), once); // nothing more
  EXPECT_TRUE(tree.backend->requestsSoFar().empty());
}

TEST(TypesetFontManager, AnUnknownNativeNameIsTriedInThePackedTreeAsOtfThenTtf) {
  ManagerTree tree;
  hxc::test::CerrCapture capture;
  EXPECT_FALSE(tree.manager->fontWithIdentifier(ManagerTree::identifier("Mystery", 10 * kManagerPoint)));
  std::vector<hxt::BackendFontIdentifier> const asked = tree.backend->requestsSoFar();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].fontPath, "");
  EXPECT_EQ(asked[1].fontPath, "/hxtpackfile/fonts/ttf/Mystery.otf");
  EXPECT_EQ(asked[2].fontPath, "/hxtpackfile/fonts/ttf/Mystery.ttf");

  // A font given by path gets no second try.
  EXPECT_FALSE(tree.manager->fontWithIdentifier(ManagerTree::identifier("[fonts/Mystery.otf]", 10 * kManagerPoint)));
  EXPECT_EQ(tree.backend->requestsSoFar().size(), 4u);
}

TEST(TypesetFontManager, ThePackedTreeFallbackFindsAFontFileOverTheSearchPaths) {
  std::string const source = hxt::test::latinModernPath("lmroman10-regular.otf");
  if (source.empty()) {
    GTEST_SKIP() << "the Latin Modern OpenType fonts are not installed";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const root = std::filesystem::path(home.root()) / "tree";
  std::filesystem::create_directories(root / "hxtpackfile/fonts/ttf");
  std::filesystem::copy_file(source, root / "hxtpackfile/fonts/ttf/ZdFallback.ttf");
  auto provider = std::make_shared<hxt::FileSystemFSProxy>();
  (void)provider->safeInit(hxc::String(root.string()));
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_FALSE(proxy->init({provider}));
  auto searchPaths = std::make_shared<hxt::SearchPaths>();
  ASSERT_FALSE(searchPaths->safeInit(proxy, nullptr, hxt::SearchPaths::fontFolders(),
                                     hxt::SearchPaths::texInputFolders("", ""), {}, hxt::PathRewrites()));
  // The platform's own back end loads the file; names are refused before they reach it, since
  // a lookup of installed fonts is not what is tested here (and fontconfig, reloading its
  // configuration under the test's private home folder, leaks the old one).
  struct FilesOnly : hxt::NativeFontManagerPlatformBackend {
    std::shared_ptr<hxt::NativeFontManagerPlatformBackend> platform;
    std::vector<std::string> names;
    std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<hxt::SearchPaths>) override { return nullptr; }
    std::shared_ptr<hxt::NativeFontRepresentation> getFontWithId(hxt::BackendFontIdentifier const& id) override {
      names.push_back(id.fontName.getStdString());
      return id.fontPath.length() > 0 ? platform->getFontWithId(id) : nullptr;
    }
  };
  auto const backend = std::make_shared<FilesOnly>();
  backend->platform = hxt::NativeFontManagerPlatformBackend::create(searchPaths);
  ASSERT_TRUE(backend->platform);
  auto outputFonts = std::make_shared<hxt::OutputFontManager>();
  ASSERT_FALSE(outputFonts->safeInit(searchPaths, backend));
  auto manager = std::make_shared<hxt::TypesetFontManager>();
  ASSERT_FALSE(manager->safeInit(outputFonts, searchPaths, true));

  auto const font = manager->fontWithIdentifier(ManagerTree::identifier("ZdFallback", 10 * kManagerPoint));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->resolvedFontIdentifier().fontPath, "/hxtpackfile/fonts/ttf/ZdFallback.ttf");
  EXPECT_EQ(backend->names.size(), 3u); // by name, the missing .otf file, the .ttf file
  EXPECT_GT(font->texMetricsForCharacter('A').width, 0);
  EXPECT_GT(font->getParameter(2), 0); // the space of Latin Modern
}

// ---- The TeX font table ----

TEST(TypesetFontManager, FontNumbersAnswerOnlyWhileSet) {
  ManagerTree tree;
  hxc::test::CerrCapture capture;
  EXPECT_FALSE(tree.manager->fontWithTexIndex(5));
  EXPECT_EQ(capture.text(), "TypesetFontManager::fontWithTexIndex: could not find index: 5\n");

  tree.manager->setTexFontIdentifier(5, ManagerTree::identifier("tiny", -1000));
  auto const font = tree.manager->fontWithTexIndex(5);
  ASSERT_TRUE(font);
  EXPECT_EQ(tree.manager->fontWithTexIndex(5), font);
  tree.manager->setTexFontIdentifier(6, ManagerTree::identifier("nothing", -1000));
  std::string const before = capture.text();
  EXPECT_FALSE(tree.manager->fontWithTexIndex(6));
  EXPECT_NE(capture.text().find("could not find index 6, or nothing @ -1000\n\n", before.size()), std::string::npos);

  tree.manager->resetForRun();
  EXPECT_FALSE(tree.manager->fontWithTexIndex(5));
}

// Regression: the font-number memo answered a number's old font after the number was given a
// new identifier.
TEST(TypesetFontManager, ANumberGivenANewIdentifierAnswersTheNewFont) {
  ManagerTree tree;
  tree.manager->setTexFontIdentifier(1, ManagerTree::identifier("tiny", -1000));
  tree.manager->setTexFontIdentifier(2, ManagerTree::identifier("tiny", -2000));
  auto const small = tree.manager->fontWithTexIndex(1);
  auto const large = tree.manager->fontWithTexIndex(2);
  ASSERT_TRUE(small && large);
  for (int32_t number : {2, 1}) { // the memo's number, then a remembered one
    tree.manager->setTexFontIdentifier(number, ManagerTree::identifier("FakeSerif", 10 * kManagerPoint));
    auto const now = tree.manager->fontWithTexIndex(number);
    EXPECT_TRUE(std::dynamic_pointer_cast<hxt::NativeTypesetFont>(now)) << number;
  }
}

TEST(TypesetFontManager, ResetForRunRestoresTheFontsOwnParameters) {
  ManagerTree tree;
  tree.manager->setTexFontIdentifier(1, ManagerTree::identifier("tiny", -1000));
  auto const font = tree.manager->fontWithTexIndex(1);
  ASSERT_TRUE(font);
  int64_t const space = font->getParameter(2);
  ASSERT_TRUE(font->setParameter(2, 1));
  ASSERT_TRUE(font->setParameter(9, 1));
  tree.manager->resetForRun();
  EXPECT_EQ(font->getParameter(2), space);
  EXPECT_EQ(font->numberOfParameters(), 7);
  // The font itself stays loaded across runs.
  EXPECT_EQ(tree.manager->fontWithIdentifier(ManagerTree::identifier("tiny", -1000)), font);
}

// ---- Character nodes ----

TEST(TypesetFontManager, CharacterNodesAreSharedPerFontCodeAndColour) {
  ManagerTree tree;
  auto const font = tree.manager->fontWithIdentifier(ManagerTree::identifier("FakeSerif", 10 * kManagerPoint));
  ASSERT_TRUE(font);
  hxc::Colour const red(1.0, 0.0, 0.0);
  std::shared_ptr<hxt::Node> const firstBox = tree.manager->spacedNodeForCharacter('A', kBlack, *font).node;
  std::shared_ptr<hxt::Node> const againBox = tree.manager->spacedNodeForCharacter('A', kBlack, *font).node;
  std::shared_ptr<hxt::Node> const redBox = tree.manager->spacedNodeForCharacter('A', red, *font).node;
  Spaced const first = unpack(firstBox);
  Spaced const again = unpack(againBox);
  Spaced const redA = unpack(redBox);
  ASSERT_TRUE(first.inner);
  EXPECT_EQ(again.inner, first.inner);
  EXPECT_NE(redA.inner, first.inner);
  // The spaced box is shared too: nothing changes it once made.
  EXPECT_EQ(againBox, firstBox);
  EXPECT_NE(redBox, firstBox);
  EXPECT_DOUBLE_EQ(first.advance, font->postscriptCharacterAdvance('A'));
  auto const character = std::dynamic_pointer_cast<hxt::CharNode>(first.inner);
  ASSERT_TRUE(character);
  EXPECT_EQ(character->fontId().fontNamespace, hxt::OutputFontNamespace::Native);
  EXPECT_DOUBLE_EQ(character->typesetFacingSize().height, font->postscriptCharacterHeight('A'));
}

// The key of a character's node is its colour's RGBA, made again whenever the colour changes:
// colours taking turns each keep their own nodes, and colours that round to the same bytes
// share one.
TEST(TypesetFontManager, CharacterNodesFollowEachCallsColour) {
  ManagerTree tree;
  auto const font = tree.manager->fontWithIdentifier(ManagerTree::identifier("FakeSerif", 10 * kManagerPoint));
  ASSERT_TRUE(font);
  hxc::Colour const red(1.0, 0.0, 0.0);
  hxc::Colour const nearlyRed(1.0 - 1e-9, 0.0, 0.0);
  hxc::Colour const blue(0.0, 0.0, 1.0);
  auto box = [&](hxc::Colour const& colour) { return tree.manager->spacedNodeForCharacter('B', colour, *font).node; };
  std::shared_ptr<hxt::Node> const black = box(kBlack);
  std::shared_ptr<hxt::Node> const redBox = box(red);
  EXPECT_NE(redBox, black);
  EXPECT_EQ(box(kBlack), black);
  EXPECT_EQ(box(red), redBox);
  EXPECT_EQ(box(nearlyRed), redBox);
  std::shared_ptr<hxt::Node> const blueBox = box(blue);
  EXPECT_NE(blueBox, redBox);
  EXPECT_NE(blueBox, black);
  EXPECT_EQ(box(red), redBox);
  EXPECT_EQ(box(blue), blueBox);
  EXPECT_EQ(box(kBlack), black);
}

// Regression: code points were kept in 16 bits, so U+1D400 was drawn and measured as U+D400.
TEST(TypesetFontManager, CharacterNodesKeepWholeCodePointsThroughASnapshot) {
  ManagerTree tree;
  auto const font = tree.manager->fontWithIdentifier(ManagerTree::identifier("FakeSerif", 10 * kManagerPoint));
  ASSERT_TRUE(font);
  Spaced const spaced = unpack(tree.manager->spacedNodeForCharacter(0x1D400, kBlack, *font).node);
  EXPECT_DOUBLE_EQ(spaced.advance, hxt::pdfFromDvi(double(int64_t(hxt::pdfToDvi(8.0)))));
  auto bytes = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(bytes);
  ASSERT_FALSE(spaced.inner->serialiseTo(writer));
  hxc::DataReader reader;
  reader.initWithData(bytes);
  auto const [read, error] = hxt::Node::deserialiseFromReader(reader);
  ASSERT_FALSE(error) << error;
  auto const character = std::dynamic_pointer_cast<hxt::CharNode>(read);
  ASSERT_TRUE(character);
  EXPECT_EQ(character->character(), char32_t(0x1D400));
}

TEST(TypesetFontManager, AVirtualCharacterBecomesABoxOfSpacedNodes) {
  ManagerTree tree;
  auto const font = tree.manager->fontWithIdentifier(ManagerTree::identifier("vtiny", -1000));
  ASSERT_TRUE(font);
  auto const [node, missing, tooDeep] = tree.manager->spacedNodeForCharacter('A', kBlack, *font);
  ASSERT_TRUE(node);
  Spaced const outer = unpack(node);
  // The whole character advances by its own TFM width: 'A' is 5pt wide.
  EXPECT_DOUBLE_EQ(outer.advance, hxt::pdfFromDvi(5.0 * kManagerPoint));
  auto const root = std::dynamic_pointer_cast<hxt::HBox>(outer.inner);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->nodes().size(), 2u);
  char32_t expected = 'A';
  for (auto const& child : root->nodes()) {
    auto const character = std::dynamic_pointer_cast<hxt::CharNode>(unpack(child).inner);
    ASSERT_TRUE(character);
    EXPECT_EQ(character->character(), expected++);
    EXPECT_EQ(character->fontId().fontId.fontName, "FakeSerif");
    // Regression: the base font's size went through big points and came back as 655359sp,
    // a second font one unit smaller than the virtual font's.
    EXPECT_EQ(character->fontId().fontId.pointSize, hxt::pdfFromDvi(10.0 * kManagerPoint));
  }
  EXPECT_EQ(tree.manager->fontWithIdentifier(ManagerTree::identifier("FakeSerif", 10 * kManagerPoint))->resolvedFontIdentifier().size,
            10 * kManagerPoint);
}

// Regression: a virtual font naming itself recursed until the stack overflowed; then it was left
// as boxes nested to the bound, empty at the bottom, with a line on the error stream only. As in
// pdftex, a character made of more virtual fonts nested than the bound has no node and says so
// to its caller (the engine's capacity error), every time it is asked for; a chain of ten virtual
// fonts over a real font is as deep as they may go.
TEST(TypesetFontManager, VirtualFontsNestedBeyondTheBoundGiveNoNode) {
  ManagerTree tree;
  auto chain = [&tree](int length) {
    for (int link = 1; link <= length; ++link) {
      std::string const name = "chain" + std::to_string(length) + "x" + std::to_string(link);
      std::string const next =
          link == length ? std::string("FakeSerif") : "chain" + std::to_string(length) + "x" + std::to_string(link + 1);
      hxt::test::writeFile(tree.root / ("fonts/tfm/" + name + ".tfm"), *hxt::test::TFMBuilder().data());
      hxt::test::writeFile(tree.root / ("fonts/vf/" + name + ".vf"), ManagerTree::virtualFont(next, {65}));
    }
    return "chain" + std::to_string(length) + "x1";
  };
  int const deepest = hxt::TypesetFontManager::kMaxVirtualFontDepth;
  EXPECT_EQ(deepest, 10);
  struct Case {
    std::string font;
    bool tooDeep;
  } const cases[] = {{chain(deepest), false}, {chain(deepest + 1), true}, {"loop", true}};
  for (Case const& c : cases) {
    auto const font = tree.manager->fontWithIdentifier(ManagerTree::identifier(c.font.c_str(), -1000));
    ASSERT_TRUE(font) << c.font;
    hxc::test::CerrCapture capture;
    for (int ask = 0; ask < 2; ++ask) {
      auto const [node, missing, tooDeep] = tree.manager->spacedNodeForCharacter('A', kBlack, *font);
      EXPECT_EQ(tooDeep, c.tooDeep) << c.font << " asked " << ask;
      EXPECT_EQ(node == nullptr, c.tooDeep) << c.font;
      EXPECT_TRUE(missing.empty()) << c.font;
    }
    EXPECT_EQ(capture.text(), "") << c.font;
  }
}

// Regression: each push of a virtual font's packet nested the character's boxes one level
// deeper, so a packet of 300,000 pushes (in the long form, which any length may take) made a
// node too deep to free or draw, and the process ended on its stack. The boxes nest
// kMaxVirtualPushDepth levels at most; the character beyond them is still set, once.
TEST(TypesetFontManager, APacketOfThreeHundredThousandPushesNestsItsBoxesOnlySoDeep) {
  ManagerTree tree;
  constexpr uint32_t kPushes = 300000;
  std::vector<uint8_t> dvi(kPushes, 141); // push
  dvi.push_back(65);                      // set 'A' of the base font
  dvi.insert(dvi.end(), kPushes, 142);    // pop
  std::vector<uint8_t> bytes{247, 202, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0};
  bytes.insert(bytes.end(), {243, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0xA0, 0, 0, 0, 9});
  for (char c : std::string("FakeSerif")) {
    bytes.push_back(static_cast<uint8_t>(c));
  }
  auto const word = [&bytes](uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
  };
  bytes.push_back(242); // long_char: length, code, width, then the packet
  word(static_cast<uint32_t>(dvi.size()));
  word('A');
  word(0);
  bytes.insert(bytes.end(), dvi.begin(), dvi.end());
  bytes.push_back(248);
  hxt::test::writeFile(tree.root / "fonts/tfm/vdeep.tfm", *hxt::test::TFMBuilder().data());
  hxt::test::writeFile(tree.root / "fonts/vf/vdeep.vf", hxc::Data(bytes.data(), bytes.size()));
  auto const font = tree.manager->fontWithIdentifier(ManagerTree::identifier("vdeep", -1000));
  ASSERT_TRUE(font);
  auto [node, missing, tooDeep] = tree.manager->spacedNodeForCharacter('A', kBlack, *font);
  ASSERT_TRUE(node);
  size_t depth = 0;
  int characters = 0;
  std::shared_ptr<hxt::Node> current = unpack(node).inner;
  while (auto box = std::dynamic_pointer_cast<hxt::HBox>(current)) {
    ++depth;
    current = nullptr;
    for (auto const& child : box->nodes()) {
      if (std::dynamic_pointer_cast<hxt::GrowingHBox>(child)) {
        characters += std::dynamic_pointer_cast<hxt::CharNode>(unpack(child).inner) ? 1 : 0;
      } else if (std::dynamic_pointer_cast<hxt::HBox>(child)) {
        current = child;
      }
    }
  }
  EXPECT_EQ(depth, hxt::TypesetFontManager::kMaxVirtualPushDepth + 1);
  EXPECT_EQ(characters, 1);
  node.reset(); // freed on this thread's stack
}

TEST(TypesetFontManager, ACharacterWithoutOutputFontNamesTheMissingFiles) {
  ManagerTree tree;
  auto const font = tree.manager->fontWithIdentifier(ManagerTree::identifier("tiny", -1000));
  ASSERT_TRUE(font);
  auto const [node, missing, tooDeep] = tree.manager->spacedNodeForCharacter('A', kBlack, *font);
  EXPECT_FALSE(node);
  EXPECT_EQ(missing, (hxt::TypesetFontManager::MissingFileNames{"tiny.gf", "tiny.k2u"}));
}

// ---- Snapshots ----

TEST(TypesetFontManager, ASnapshotRestoresTheFontTableAndTheCachedFonts) {
  ManagerTree tree;
  hxc::test::CerrCapture capture;
  TypesetFontIdentifier const tiny = ManagerTree::identifier("tiny", -1000);
  TypesetFontIdentifier const absent = ManagerTree::identifier("absent", -1000);
  tree.manager->setTexFontIdentifier(1, tiny);
  tree.manager->setTexFontIdentifier(2, absent);
  tree.manager->setTexFontIdentifier(7, ManagerTree::identifier("tiny", 12 * kManagerPoint));
  auto const font = tree.manager->fontWithIdentifier(tiny);
  ASSERT_TRUE(font);
  EXPECT_FALSE(tree.manager->fontWithIdentifier(absent));
  ASSERT_TRUE(font->setParameter(2, 4242));
  ASSERT_TRUE(font->setParameter(12, 7));
  std::shared_ptr<hxc::Data> const bytes = snapshotOf(*tree.manager);

  // Another manager that has fonts of its own: one the snapshot names, one it does not.
  auto const other = tree.makeManager(true);
  auto const kept = other->fontWithIdentifier(tiny);
  auto const dropped = other->fontWithIdentifier(ManagerTree::identifier("vtiny", -1000));
  ASSERT_TRUE(kept && dropped);
  other->resetForRun();
  ASSERT_FALSE(restore(*other, bytes));

  // The restored manager writes exactly the snapshot it read: the same table, the same two
  // cache entries (the null one null), the same parameters.
  EXPECT_EQ(snapshotOf(*other)->encodeAsHex(), bytes->encodeAsHex());
  EXPECT_EQ(other->fontWithTexIndex(1), kept);
  EXPECT_EQ(kept->getParameter(2), 4242);
  EXPECT_EQ(kept->numberOfParameters(), 12);
  EXPECT_FALSE(other->fontWithTexIndex(2));
  EXPECT_TRUE(other->fontWithTexIndex(7));
  EXPECT_NE(other->fontWithIdentifier(ManagerTree::identifier("vtiny", -1000)), dropped);
}

// Regression: the identifier's own form leaves out its font path, so a font loaded by path came
// back as a name the platform does not know and could not be made again.
TEST(TypesetFontManager, AFontLoadedByPathSurvivesASnapshot) {
  ManagerTree tree;
  tree.backend->paths = {"fonts/Private.otf"};
  TypesetFontIdentifier const identifier = ManagerTree::identifier("[fonts/Private.otf]", 10 * kManagerPoint);
  tree.manager->setTexFontIdentifier(3, identifier);
  auto const font = tree.manager->fontWithTexIndex(3);
  ASSERT_TRUE(font);
  ASSERT_TRUE(font->setParameter(2, 99));
  std::shared_ptr<hxc::Data> const bytes = snapshotOf(*tree.manager);

  auto const restored = tree.makeManager(true);
  ASSERT_FALSE(restore(*restored, bytes));
  auto const again = restored->fontWithTexIndex(3);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->resolvedFontIdentifier().fontPath, "fonts/Private.otf");
  EXPECT_EQ(again->getParameter(2), 99);
}

TEST(TypesetFontManager, ADamagedSnapshotFailsWithTheFieldItStoppedAt) {
  ManagerTree tree;
  tree.manager->setTexFontIdentifier(1, ManagerTree::identifier("tiny", -1000));
  ASSERT_TRUE(tree.manager->fontWithTexIndex(1));
  std::shared_ptr<hxc::Data> const bytes = snapshotOf(*tree.manager);
  struct Case {
    size_t keep;
    char const* message;
  } const cases[] = {
      {0, "TypesetFontManager::restoreFrom: Failed to deserialise _texFontTable.size()"},
      {8, "TypesetFontManager::restoreFrom: Failed to deserialise _texFontTable font number"},
      {12, "TypesetFontManager::restoreFrom: Failed to deserialise _texFontTable typeset font identifier: "
           "TypesetFontIdentifier::initWithReader: unable to deserialise the font name: "
           "Data::initWithReader: unable to read length"},
      {bytes->size() - 1, "TypesetFontManager::restoreFrom: Error reading font state: "
                          "TypesetFont::restoreFrom: unable to read parameter entry"},
  };
  for (Case const& c : cases) {
    auto const cut = std::make_shared<hxc::Data>(bytes->ptr(), c.keep);
    auto const fresh = tree.makeManager(true);
    auto const error = restore(*fresh, cut);
    ASSERT_TRUE(error) << c.keep;
    EXPECT_EQ(error->message, c.message) << c.keep;
  }
  // A count far beyond the input fails when the input runs out, without allocating for it.
  auto huge = std::make_shared<hxc::Data>(bytes->ptr(), bytes->size());
  for (int i = 0; i < 8; ++i) {
    (*huge)[i] = 0xFF;
  }
  EXPECT_TRUE(restore(*tree.makeManager(true), huge));
}

// ---- The read-only primitives ----

TEST(TypesetFontManager, TheFontPrimitivesAnswerPerFontKind) {
  ManagerTree tree;
  auto const commands = tree.manager->unicodeFontCommands();
  ASSERT_EQ(commands.size(), 5u);
  hxt::ReadonlyCommand& fontType = *commands[0];
  hxt::ReadonlyCommand& insets = *commands[1];
  EXPECT_EQ(fontType.commandName(), "ZendriTeXFontType");
  EXPECT_EQ(insets.commandName(), "ZendriTeXCharacterInsets");
  EXPECT_EQ(fontType.requiredParameters(), (std::vector<int32_t>{0}));
  EXPECT_EQ(insets.requiredParameters(), (std::vector<int32_t>{0, 1, 2}));

  tree.manager->setTexFontIdentifier(1, ManagerTree::identifier("tiny", -1000));
  tree.manager->setTexFontIdentifier(2, ManagerTree::identifier("FakeSerif", 10 * kManagerPoint));
  hxc::test::CerrCapture capture;
  EXPECT_EQ(fontType.execute({1}), 0u);
  EXPECT_EQ(fontType.execute({2}), 1u);
  EXPECT_EQ(fontType.execute({9}), 1u); // no font

  uint64_t const dimension = uint64_t(1) << 32;
  auto const value = [](int64_t v) { return uint64_t(uint32_t(int32_t(v))) | (uint64_t(1) << 32); };
  struct Case {
    int32_t font, selector;
    char32_t code;
    uint64_t expected;
  } const cases[] = {
      {2, 1, 0x1D400, value(int64_t(hxt::pdfToDvi(0.75)))},
      {2, 2, 0x1D400, value(int64_t(hxt::pdfToDvi(6.8)))},
      {2, 3, 0x1D400, value(int64_t(hxt::pdfToDvi(0.5)))},
      {2, 4, 0x1D400, value(int64_t(hxt::pdfToDvi(0.1)))},
      {2, 0, 0x1D400, dimension},
      {2, 5, 0x1D400, dimension},
      {2, 1, 0xD400, dimension}, // the low half of the code names no glyph
      {1, 1, 'A', dimension},
      {1, 4, 'A', dimension},
      {9, 1, 'A', dimension},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(insets.execute({c.font, c.selector, int32_t(c.code)}), c.expected)
        << c.font << " " << c.selector << " " << uint32_t(c.code);
  }
}

// The layout primitives pass the tags through to the native font; a TFM font, a number without
// a font and a language of 0 (no language) answer 0.
TEST(TypesetFontManager, TheLayoutPrimitivesAskTheNativeFont) {
  ManagerTree tree;
  auto const commands = tree.manager->unicodeFontCommands();
  ASSERT_EQ(commands.size(), 5u);
  hxt::ReadonlyCommand& script = *commands[2];
  hxt::ReadonlyCommand& language = *commands[3];
  hxt::ReadonlyCommand& feature = *commands[4];
  EXPECT_EQ(script.commandName(), "ZendriTeXFontHasScript");
  EXPECT_EQ(language.commandName(), "ZendriTeXFontHasLanguage");
  EXPECT_EQ(feature.commandName(), "ZendriTeXFontHasFeature");
  EXPECT_EQ(script.requiredParameters(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(language.requiredParameters(), (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(feature.requiredParameters(), (std::vector<int32_t>{0, 1, 1, 1}));

  tree.manager->setTexFontIdentifier(1, ManagerTree::identifier("tiny", -1000));
  tree.manager->setTexFontIdentifier(2, ManagerTree::identifier("FakeSerif", 10 * kManagerPoint));
  int32_t const latn = 0x6C61746E, cyrl = 0x6379726C, rom = 0x524F4D20, deu = 0x44455520;
  int32_t const liga = 0x6C696761, smcp = 0x736D6370;
  struct Case {
    hxt::ReadonlyCommand& command;
    std::vector<int32_t> parameters;
    uint64_t expected;
  } const cases[] = {
      {script, {2, latn}, 1},           {script, {2, cyrl}, 0},
      {script, {1, latn}, 0},           {script, {9, latn}, 0},
      {language, {2, latn, rom}, 1},    {language, {2, latn, deu}, 0},
      {language, {2, latn, 0}, 0},      {language, {1, latn, rom}, 0},
      {feature, {2, latn, 0, liga}, 1}, {feature, {2, latn, rom, liga}, 1},
      {feature, {2, latn, 0, smcp}, 0}, {feature, {2, cyrl, 0, liga}, 0},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(c.command.execute(c.parameters), c.expected)
        << c.command.commandName().getStdString() << " " << c.parameters[0] << " " << c.parameters[1];
  }
}

TEST(TypesetFontManager, ThePrimitivesAnswerZeroOnceTheManagerIsGone) {
  ManagerTree tree;
  auto const commands = tree.manager->unicodeFontCommands();
  tree.manager.reset();
  hxc::test::CerrCapture capture;
  EXPECT_EQ(commands[0]->execute({1}), 0u);
  EXPECT_EQ(commands[1]->execute({1, 1, 'A'}), uint64_t(1) << 32);
  EXPECT_EQ(capture.text(),
            "ZendriTeXFontTypeCommand: parent manager nil\nZendriTeXCharacterInsetCommand: parent manager nil\n");
}

// ---- Cache resets and lifetime ----

// Waits for the given number of cache resets of the manager.
class ResetWaiter {
public:
  explicit ResetWaiter(hxt::TypesetFontManager& manager)
      : _token(manager.cacheDidResetObservable()->addObserverBlock([this]() {
          std::lock_guard lock(_mutex);
          ++_count;
          _changed.notify_all();
        })) {}
  bool waitFor(int count) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::seconds(30), [&] { return _count >= count; });
  }

private:
  std::mutex _mutex;
  std::condition_variable _changed;
  int _count = 0;
  std::shared_ptr<hxc::Deferred> _token;
};

TEST(TypesetFontManager, AContentUpdateEmptiesTheCachesButNotTheFontTable) {
  ManagerTree tree;
  ResetWaiter waiter(*tree.manager);
  TypesetFontIdentifier const tiny = ManagerTree::identifier("tiny", -1000);
  tree.manager->setTexFontIdentifier(1, tiny);
  tree.manager->setTexFontIdentifier(2, ManagerTree::identifier("FakeSerif", 10 * kManagerPoint));
  auto const before = tree.manager->fontWithIdentifier(tiny);
  auto const native = tree.manager->fontWithTexIndex(2);
  ASSERT_TRUE(before && native);
  Spaced const node = unpack(tree.manager->spacedNodeForCharacter('A', kBlack, *native).node);

  tree.provider->updates->notify();
  ASSERT_TRUE(waiter.waitFor(1));
  auto const after = tree.manager->fontWithTexIndex(1);
  ASSERT_TRUE(after);
  EXPECT_NE(after, before);
  EXPECT_EQ(tree.manager->fontWithIdentifier(tiny), after);
  // The font-number memo still answers the font found before the reset.
  EXPECT_EQ(tree.manager->fontWithTexIndex(1), after);
  EXPECT_NE(unpack(tree.manager->spacedNodeForCharacter('A', kBlack, *native).node).inner, node.inner);
}

// Regression: the cache-reset callback held the manager strongly while the proxy (which the
// manager holds through its search paths) held the callback, so no manager was ever destroyed.
TEST(TypesetFontManager, TheManagerDiesWhenItsLastHolderLetsGo) {
  ManagerTree tree;
  std::weak_ptr<hxt::TypesetFontManager> const weak = tree.manager;
  ASSERT_TRUE(tree.manager->fontWithIdentifier(ManagerTree::identifier("tiny", -1000)));
  tree.manager.reset();
  EXPECT_TRUE(weak.expired());
  tree.provider->updates->notify(); // a later update finds nobody to reset
}

TEST(TypesetFontManager, SafeInitNeedsASharedOwnerAndItsManagers) {
  hxt::TypesetFontManager unowned;
  EXPECT_THROW((void)unowned.safeInit(nullptr, nullptr, true), std::bad_weak_ptr);
  ManagerTree tree;
  auto const manager = std::make_shared<hxt::TypesetFontManager>();
  EXPECT_TRUE(manager->safeInit(nullptr, tree.searchPaths, true));
  EXPECT_TRUE(manager->safeInit(tree.outputFonts, nullptr, true));
}

// ---- Threads ----

// Snapshots and restores were taken without the manager's lock while the reset thread emptied
// the font cache they walk.
TEST(TypesetFontManagerThreads, SnapshotsWhileContentUpdatesResetTheCaches) {
  ManagerTree tree;
  ResetWaiter waiter(*tree.manager);
  TypesetFontIdentifier const tiny = ManagerTree::identifier("tiny", -1000);
  TypesetFontIdentifier const native = ManagerTree::identifier("FakeSerif", 10 * kManagerPoint);
  tree.manager->setTexFontIdentifier(1, tiny);
  tree.manager->setTexFontIdentifier(2, native);
  constexpr int kUpdates = 40;
  std::thread updater([&] {
    for (int i = 0; i < kUpdates; ++i) {
      tree.provider->updates->notify();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 200; ++i) {
    auto const font = tree.manager->fontWithTexIndex(1 + i % 2);
    ASSERT_TRUE(font);
    (void)tree.manager->fontWithIdentifier(i % 3 == 0 ? native : tiny);
    EXPECT_TRUE(tree.manager->spacedNodeForCharacter('A', kBlack, *font).node || i % 2 == 0);
    std::shared_ptr<hxc::Data> const bytes = snapshotOf(*tree.manager);
    if (i % 10 == 0) {
      EXPECT_FALSE(restore(*tree.manager, bytes));
    }
  }
  updater.join();
  ASSERT_TRUE(waiter.waitFor(kUpdates));
}

} // namespace
