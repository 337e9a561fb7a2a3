// Tests of hxt::FrozenDocumentContext and hxt::FrozenDocument: a hand-built page frozen into
// flat words, rules, images and pictures with their positions; TeX character codes recorded as
// the code points their font draws (fake fonts, and a real surrogate mapping file through the
// output font manager); picture signatures; image keys.
#include "tex/nodes/FrozenDocumentContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tests/tex/fonts/OutputFontTestTree.h"
#include "tex/fonts/OutputFont.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TypesetFontIdentifier.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/ImageNode.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/PictureNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/TransformNode.h"
#include "tex/nodes/WordNode.h"
#include "tex/output/NodeContextFont.h"
#include "tex/output/NodeContextFontSource.h"
#include "tex/pgf/PGFPicture.h"

namespace {

using hxt::FrozenDocument;
using hxt::FrozenDocumentContext;
using hxt::OutputFontId;
using hxt::OutputFontNamespace;

// A drawable font named by its identifier; codes in the table draw other code points.
class FakeOutputFont final : public hxt::OutputFont {
public:
  // The identifier is built from the same name and size that FakeFontSource::add puts in the id,
  // so a frozen word's font name and size can be checked against what the test passed in.
  FakeOutputFont(char const* name, double pointSize, std::map<char32_t, char32_t> table)
      : _identifier(hxc::String(name), hxc::String(), pointSize, 0), _table(std::move(table)) {}

  hxt::BackendFontIdentifier const& fontIdentifier() const override { return _identifier; }
  // A code missing from the table draws itself. With the table {11, 0xFB00}, code 11 gives U+FB00
  // and code 65 stays 65.
  char32_t unicodePointForCharacter(char32_t character) const override {
    auto const found = _table.find(character);
    return found == _table.end() ? character : found->second;
  }
  bool nativeMetricsUsed() const override { return false; }

private:
  hxt::BackendFontIdentifier _identifier;
  std::map<char32_t, char32_t> _table;
};

// Fonts by the name in the id; an unknown name finds no font.
class FakeFontSource final : public hxt::NodeContextFontSource {
public:
  // Registers the font and returns the id that nodes carry. The namespace goes into the id alone,
  // and adding a name twice replaces the earlier font.
  OutputFontId add(char const* name, OutputFontNamespace fontNamespace, double pointSize,
                   std::map<char32_t, char32_t> table = {}) {
    _fonts[name] = std::make_shared<FakeOutputFont>(name, pointSize, std::move(table));
    return OutputFontId(fontNamespace, hxt::BackendFontIdentifier(hxc::String(name), hxc::String(), pointSize, 0));
  }
  // Looks up by font name only, ignoring size and namespace, so one source cannot hold the same
  // name at two sizes.
  std::shared_ptr<hxt::OutputFont> fontWithId(OutputFontId const& fontId) override {
    auto const found = _fonts.find(fontId.fontId.fontName.getStdString());
    return found == _fonts.end() ? nullptr : found->second;
  }
  char32_t unicodePointForCharacter(hxt::OutputFont const& font, char32_t character) const override {
    return font.unicodePointForCharacter(character);
  }

private:
  std::map<std::string, std::shared_ptr<hxt::OutputFont>> _fonts;
};

template <typename NodeType, typename... Args>
std::shared_ptr<NodeType> node(Args&&... args) {
  return std::make_shared<NodeType>(std::forward<Args>(args)...);
}

// The height is fixed at 8, and the width is what the word advances the drawing position by. The
// result of safeInit is dropped, so a refused word shows only in the checks of the test using it.
std::shared_ptr<hxt::WordNode> word(std::vector<char32_t> characters, double width, OutputFontId const& font,
                                    hxc::Colour const& colour = hxc::Colour::black()) {
  auto made = node<hxt::WordNode>();
  (void)made->safeInit(std::move(characters), hxc::Size(width, 8.0), font, colour);
  return made;
}

// Each character is 6 wide and 7 high, whatever its code or font.
std::shared_ptr<hxt::CharNode> character(char32_t code, OutputFontId const& font) {
  auto made = node<hxt::CharNode>();
  (void)made->safeInit(code, font, hxc::Colour::black(), hxc::Size(6.0, 7.0));
  return made;
}

// A transform node is either a push or a pop, decided by the init call after construction. A page
// needs a pop() for each push() to get back to its earlier position.
std::shared_ptr<hxt::TransformNode> push(hxt::Transform const& transform) {
  auto made = node<hxt::TransformNode>();
  made->initPush(transform);
  return made;
}

std::shared_ptr<hxt::TransformNode> pop() {
  auto made = node<hxt::TransformNode>();
  made->initPop();
  return made;
}

// Takes the text's length without a terminating zero: "abc" gives exactly three bytes, which the
// expected digest relies on.
std::shared_ptr<hxc::Data> bytes(std::string const& text) {
  return std::make_shared<hxc::Data>(text.data(), text.size());
}

// Records the commands in the order given, which is the order of the tokens in the frozen
// signature.
std::shared_ptr<hxt::PictureNode> picture(std::vector<hxt::PGFPictureCommand> const& commands) {
  auto recorded = std::make_shared<hxt::PGFPicture>();
  for (auto const& command : commands) {
    recorded->addCommand(command);
  }
  auto made = node<hxt::PictureNode>();
  (void)made->safeInit(recorded);
  return made;
}

// Where a record's origin was drawn.
std::pair<double, double> at(hxt::FrozenDocumentElement const& element) {
  // A pair lets one EXPECT_EQ compare both coordinates. The comparison is exact, which suits the
  // small whole numbers used here.
  return {element.estimateX(), element.estimateY()};
}

// The SHA-512 digest of the three bytes "abc" in upper-case hex, the case in which image keys
// spell it.
std::string const kAbcSha512 =
    "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
    "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F";

TEST(FrozenDocumentContext, PageFreezesToFlatRecordsAtTheirDrawingPositions) {
  auto const source = std::make_shared<FakeFontSource>();
  OutputFontId const serif = source->add("serif", OutputFontNamespace::Native, 10.0);
  // OT1 code 11 is the "ff" ligature; its surrogate draws U+FB00.
  OutputFontId const cmr = source->add("cmr10", OutputFontNamespace::TeX, 9.96, {{11, 0xFB00}});
  hxc::Colour const red(1.0, 0.0, 0.0);

  hxt::PageNode page;
  page.setPageSize(hxc::Size(600.0, 800.0));
  page.addNode(word({U'a', U'b'}, 12.0, serif, red)); // at (0, 0), advances 12
  page.addNode(character(11, cmr));                   // at (12, 0)
  page.addNode(node<hxt::SkipNode>(5.0, 10.0));       // to (17, 10)
  // The translation adds to the position reached so far: 17 + 10 = 27 and 10 + 20 = 30.
  page.addNode(push(hxt::Transform::createTranslation(10.0, 20.0)));
  page.addNode(node<hxt::RuleNode>(30.0, 0.4, red)); // at (27, 30)
  auto image = node<hxt::ImageNode>();
  (void)image->safeInit(bytes("abc"), hxc::Size(40.0, 30.0), "PNG", hxc::Rect(1.0, 2.0, 3.0, 4.0), 2);
  // The rule before it is 30 wide but did not advance the position, so the image lands on the same
  // point.
  page.addNode(image); // at (27, 30)
  page.addNode(pop());
  page.addNode(node<hxt::RuleNode>(1.0, 2.0, hxc::Colour::black())); // back at (17, 10)

  // Builds the document in one call; the context used for the drawing never appears in the test.
  std::shared_ptr<FrozenDocument> const frozen = FrozenDocumentContext::freezePage(page, source);
  ASSERT_NE(frozen, nullptr);

  // One word per node that drew, in drawing order: the word node's two characters, then the
  // character node's one, mapped to what its font draws.
  ASSERT_EQ(frozen->words().size(), 2u);
  hxt::FrozenDocumentWord const& first = frozen->words()[0];
  EXPECT_EQ(first.characters, (std::vector<char32_t>{U'a', U'b'}));
  EXPECT_EQ(first.fontName, "serif");
  EXPECT_DOUBLE_EQ(first.pointSize, 10.0);
  EXPECT_EQ(first.colour, red);
  // The size is the one given to the node: the width passed to word() and its fixed height of 8.
  EXPECT_EQ(first.size, hxc::Size(12.0, 8.0));
  EXPECT_EQ(at(first), std::make_pair(0.0, 0.0));
  hxt::FrozenDocumentWord const& second = frozen->words()[1];
  // The page held code 11. The record holds the mapped code point, so text can be compared without
  // knowing the font's encoding.
  EXPECT_EQ(second.characters, std::vector<char32_t>{0xFB00});
  EXPECT_EQ(second.fontName, "cmr10");
  EXPECT_DOUBLE_EQ(second.pointSize, 9.96);
  EXPECT_EQ(second.size, hxc::Size(6.0, 7.0));
  EXPECT_EQ(at(second), std::make_pair(12.0, 0.0));

  ASSERT_EQ(frozen->rules().size(), 2u);
  EXPECT_EQ(at(frozen->rules()[0]), std::make_pair(27.0, 30.0));
  EXPECT_DOUBLE_EQ(frozen->rules()[0].width, 30.0);
  EXPECT_DOUBLE_EQ(frozen->rules()[0].height, 0.4);
  EXPECT_EQ(frozen->rules()[0].colour, red);
  // Shows that the pop restored the position from before the push; without it this rule would sit
  // at (27, 30) too.
  EXPECT_EQ(at(frozen->rules()[1]), std::make_pair(17.0, 10.0));

  ASSERT_EQ(frozen->images().size(), 1u);
  hxt::FrozenDocumentImage const& frozenImage = frozen->images()[0];
  EXPECT_EQ(at(frozenImage), std::make_pair(27.0, 30.0));
  EXPECT_EQ(frozenImage.naturalSize, hxc::Size(40.0, 30.0));
  EXPECT_EQ(frozenImage.sourcePortion, hxc::Rect(1.0, 2.0, 3.0, 4.0));
  EXPECT_EQ(frozenImage.pageIndex, 2u);
  // The node lower-cases the extension.
  EXPECT_EQ(frozenImage.imageKey, hxc::String("png_" + kAbcSha512));
  EXPECT_TRUE(frozen->pictures().empty());
}

TEST(FrozenDocumentContext, EstimatesAreTheTranslationWhateverTheLinearPart) {
  hxt::FrozenDocumentElement element;
  // Scaling and rotation leave the origin where it is, so the point (0, 0) ends up at (10, 20)
  // whatever the angle and factors are.
  element.transform = hxt::Transform::createTranslation(10.0, 20.0) * hxt::Transform::createRotation(0.5) *
                      hxt::Transform::createScale(3.0, 2.0);
  EXPECT_DOUBLE_EQ(element.estimateX(), 10.0);
  EXPECT_DOUBLE_EQ(element.estimateY(), 20.0);
}

TEST(FrozenDocumentContext, TexCodeIsRecordedAsTheSurrogateCodePointThroughTheOutputFontManager) {
  hxt::test::OutputFontTestTree tree;
  // The mapping names the outline font on its first line and then has one code point per line for
  // codes 0 to 255. Code 65 is thus given 1065, a value that cannot be mistaken for the code
  // itself.
  std::string mapping = "outline.ttf\n";
  for (int code = 0; code < 256; ++code) {
    mapping += std::to_string(1000 + code) + "\n";
  }
  tree.write("fonts/k2u/tiny.k2u", mapping);
  tree.write("fonts/ttf/outline.ttf", "not read here");
  auto const manager = std::make_shared<hxt::OutputFontManager>();
  ASSERT_FALSE(manager->safeInit(tree.searchPaths, std::make_shared<hxt::test::CountingBackend>()));
  hxt::TypesetFontIdentifier tiny;
  tiny.fontName = "tiny";
  // TeX sizes count scaled points, 65536 to the point, so this is 10 pt.
  tiny.size = 10 * 65536;
  OutputFontId const id = manager->getIdForFont(tiny, OutputFontNamespace::TeX).first;

  hxt::PageNode page;
  page.addNode(character(65, id));
  // The real manager serves as the font source here, in the place FakeFontSource takes in the
  // other tests.
  std::shared_ptr<FrozenDocument> const frozen = FrozenDocumentContext::freezePage(page, manager);
  ASSERT_NE(frozen, nullptr);
  ASSERT_EQ(frozen->words().size(), 1u);
  EXPECT_EQ(frozen->words()[0].characters, std::vector<char32_t>{1065});
  // The record names the outline font that draws the character, not the TeX font "tiny" that the
  // page asked for.
  EXPECT_EQ(frozen->words()[0].fontName, "outline");
  // Compared with the size in the id rather than with 10, so the test does not depend on how the
  // manager converts TeX sizes.
  EXPECT_DOUBLE_EQ(frozen->words()[0].pointSize, id.fontId.pointSize);
}

TEST(FrozenDocumentContext, TextInsideAPictureGivesNoWordOnlyItsSignatureToken) {
  auto const source = std::make_shared<FakeFontSource>();
  OutputFontId const serif = source->add("serif", OutputFontNamespace::Native, 10.0);
  using Kind = hxt::PGFPictureCommandKind;
  using Command = hxt::PGFPictureCommand;

  hxt::PageNode page;
  page.addNode(node<hxt::SkipNode>(3.0, 4.0));
  // Beginning and ending the recorded picture give the save and restore tokens. The embedded word
  // gives one fixed token, so its text and font leave no trace in the signature.
  page.addNode(picture({Command::ofKind(Kind::BeginPicture),
                        Command::makeEmbeddedNode(word({U'z', U'z'}, 9.0, serif)),
                        Command::ofKind(Kind::EndPicture)}));
  page.addNode(word({U'y'}, 5.0, serif));

  std::shared_ptr<FrozenDocument> const frozen = FrozenDocumentContext::freezePage(page, source);
  ASSERT_NE(frozen, nullptr);
  ASSERT_EQ(frozen->words().size(), 1u);
  EXPECT_EQ(frozen->words()[0].characters, std::vector<char32_t>{U'y'});
  // The word after the picture is drawn at the same point as the picture, so neither the picture
  // nor the 9 wide word inside it advances the position.
  EXPECT_EQ(at(frozen->words()[0]), std::make_pair(3.0, 4.0));
  ASSERT_EQ(frozen->pictures().size(), 1u);
  EXPECT_EQ(frozen->pictures()[0].signature, "save-embeddednode-restore-");
  EXPECT_EQ(at(frozen->pictures()[0]), std::make_pair(3.0, 4.0));
}

TEST(FrozenDocumentContext, PictureOperationsWriteTheirTokensEachFollowedByADash) {
  // Its tokens end in a dash of their own and the whole fill operation adds another, hence the
  // double dash at the end of that case.
  hxt::PGFPath path;
  path.moveTo(hxc::Point(1.0, 2.0));
  path.lineTo(hxc::Point(3.5, 4.0));
  // Colours are written as the decimal value of their rgba number: red 0xFF0000FF gives
  // 4278190335, and opaque black 0x000000FF gives 255.
  hxc::Colour const red(1.0, 0.0, 0.0);       // rgba 0xFF0000FF
  hxc::Colour const white(1.0);               // rgba 0xFFFFFFFF
  std::vector<hxt::PGFColourStop> const stops = {{0.0, hxc::Colour::black()}, {0.5, white}};
  using Operation = std::function<void(FrozenDocumentContext&)>;
  struct Case {
    char const* name;
    Operation operation;
    std::string expected;
  } const cases[] = {
      {"save and restore", [](auto& c) { c.savePictureState(); c.restorePictureState(); }, "save-restore-"},
      {"transform", [](auto& c) { c.pictureTransform(hxt::Transform::createTranslation(10.0, 20.5)); },
       "(1,0,10,0,1,20.5,0,0,1)-"},
      {"line join", [](auto& c) { c.pictureSetLineJoin(hxt::PGFLineJoin::Round); }, "linejoin-1-"},
      {"line cap", [](auto& c) { c.pictureSetLineCap(hxt::PGFLineCap::ProjectingSquare); }, "linecap-2-"},
      {"line width, six significant digits", [](auto& c) { c.pictureSetLineWidth(1.0 / 3.0); },
       "linewidth-0.333333-"},
      {"mitre limit", [](auto& c) { c.pictureSetMitreLimit(10.0); }, "setmitrelimit-10-"},
      {"fill, stroke, clip",
       [&](auto& c) { c.pictureFillStrokeClip(path, true, false, true, false, red, hxc::Colour::black()); },
       "fillstrokeclip-1-0-1-0-4278190335-255-moveto-1-2-line-3.5-4--"},
      {"dash", [](auto& c) { c.pictureSetLineDash({3.0, 1.5}, 0.25); }, "setdash-3-1.5-0.25-"},
      {"empty dash", [](auto& c) { c.pictureSetLineDash({}, 0.0); }, "setdash-0-"},
      {"embedded node", [](auto& c) { c.pictureDrawEmbeddedNode(nullptr); }, "embeddednode-"},
      {"blend mode", [](auto& c) { c.pictureBlendMode(hxt::PGFBlendMode::Screen); }, "setblendmode-2-"},
      {"alpha", [](auto& c) { c.pictureSetAlpha(0.5); }, "setglobalalpha-0.5-"},
      {"transparency group",
       [](auto& c) { c.pictureBeginTransparency(true, false); c.pictureEndTransparency(); },
       "begintransparency-1-0-endtransparency-"},
      {"axial gradient",
       [&](auto& c) { c.pictureGradient(stops, hxc::Size(10.0, 20.0), hxt::GradientType::Horizontal); },
       "gradient-<<-0---255->>-<<-0.5---4294967295->>-10-20-1-"},
      {"radial gradient",
       [&](auto& c) { c.pictureRadialGradient(stops, hxc::Point(1.0, 2.0), 3.0, hxc::Point(4.0, 5.0), 6.0); },
       "radialgradient-<<-0---255->>-<<-0.5---4294967295->>-1-2-3-4-5-6-"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document and context for each case, so a signature holds the tokens of one operation
    // and nothing left over from the case before.
    auto const frozen = std::make_shared<FrozenDocument>();
    FrozenDocumentContext context;
    // No font source is needed, because none of the operations draws text.
    ASSERT_FALSE(context.safeInit(nullptr, frozen));
    // Called directly on the context, beginPicture and endPicture write no token of their own, so
    // the signature is exactly what the operation wrote.
    context.beginPicture();
    c.operation(context);
    context.endPicture();
    ASSERT_EQ(frozen->pictures().size(), 1u);
    EXPECT_EQ(frozen->pictures()[0].signature, c.expected);
    // Recording a picture never touches the drawing state.
    EXPECT_EQ(context.stateStackDepth(), 1u);
    // The transform case is the one at risk: its matrix belongs in the signature and must not move
    // what the page draws afterwards.
    EXPECT_EQ(context.currentContextTransformation(), hxt::Transform());
  }
}

// Guards against popping an empty signature stack: the picture model only counts begins and
// ends, so a picture whose end comes before its begin is replayed.
TEST(FrozenDocumentContext, NestedPicturesCloseInnermostFirstAndStrayOperationsAreDropped) {
  auto const frozen = std::make_shared<FrozenDocument>();
  FrozenDocumentContext context;
  ASSERT_FALSE(context.safeInit(nullptr, frozen));
  // No picture is open yet, so this end and the save after it are dropped. Neither leaves a record
  // or a token in the pictures that follow.
  context.endPicture();
  context.savePictureState();
  context.beginPicture();
  context.savePictureState();
  // Moves the context after the outer picture has begun, which is what tells its start position
  // from its end position below.
  context.translateContext(7.0, 8.0);
  context.beginPicture();
  // Tokens go to the innermost open picture. This one lands in the inner signature, and the outer
  // one never sees it.
  context.restorePictureState();
  context.endPicture();
  // The inner picture is closed by now, so this token joins the outer signature after its earlier
  // save.
  context.pictureEndTransparency();
  context.endPicture();
  ASSERT_EQ(frozen->pictures().size(), 2u);
  // Records appear in the order in which pictures close, so the inner one comes first.
  EXPECT_EQ(frozen->pictures()[0].signature, "restore-");
  EXPECT_EQ(frozen->pictures()[1].signature, "save-endtransparency-");
  // The outer picture began at (0, 0) but is recorded at (7, 8): the position is taken when the
  // picture ends.
  EXPECT_EQ(at(frozen->pictures()[1]), std::make_pair(7.0, 8.0));
}

TEST(FrozenDocumentContext, ImageKeyDependsOnBytesAndExtensionOnly) {
  auto const first = bytes("abc");
  // A second object with equal contents, to show that the key comes from the bytes and not from
  // the object's identity.
  auto const sameBytes = bytes("abc");
  EXPECT_EQ(FrozenDocumentContext::imageKey("png", first), hxc::String("png_" + kAbcSha512));
  EXPECT_EQ(FrozenDocumentContext::imageKey("png", first), FrozenDocumentContext::imageKey("png", sameBytes));
  EXPECT_NE(FrozenDocumentContext::imageKey("png", first), FrozenDocumentContext::imageKey("jpg", first));
  EXPECT_NE(FrozenDocumentContext::imageKey("png", first), FrozenDocumentContext::imageKey("png", bytes("abd")));
  // No data hashes as no bytes rather than failing.
  EXPECT_EQ(FrozenDocumentContext::imageKey("pdf", nullptr),
            FrozenDocumentContext::imageKey("pdf", std::make_shared<hxc::Data>()));
}

// The document is required by this form of safeInit even when the font source is valid. The
// one-argument form in the last test accepts having none.
TEST(FrozenDocumentContext, SafeInitRefusesAMissingDocument) {
  FrozenDocumentContext context;
  auto const error = context.safeInit(std::make_shared<FakeFontSource>(), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "FrozenDocumentContext::safeInit: no frozen document");
}

// Guards against dereferencing a missing back-end font: the run's text and place are still
// recorded, without a font name.
TEST(FrozenDocumentContext, RunWithoutBackendFontIsRecordedWithoutFontName) {
  // The source does find the font; only the step that makes a back-end font from it returns null,
  // so this covers a failure after a successful lookup.
  class RefusingContext final : public FrozenDocumentContext {
  public:
    std::shared_ptr<hxt::NodeContextFont> createBackendFontForOutputFont(
        std::shared_ptr<hxt::OutputFont> const&) override {
      return nullptr;
    }
  };
  auto const source = std::make_shared<FakeFontSource>();
  OutputFontId const serif = source->add("serif", OutputFontNamespace::Native, 10.0);
  auto const frozen = std::make_shared<FrozenDocument>();
  RefusingContext context;
  ASSERT_FALSE(context.safeInit(source, frozen));
  // The node draws straight into the context without a page, because freezePage offers no way to
  // pass in this subclass.
  word({U'q'}, 4.0, serif)->callWithContext(context);
  ASSERT_EQ(frozen->words().size(), 1u);
  EXPECT_EQ(frozen->words()[0].characters, std::vector<char32_t>{U'q'});
  EXPECT_EQ(frozen->words()[0].fontName, "");
  // Name and size both come from the back-end font, so the size falls back to 0 although the id
  // asked for 10.
  EXPECT_DOUBLE_EQ(frozen->words()[0].pointSize, 0.0);
}

TEST(FrozenDocumentContext, ContextWithoutDocumentRecordsNothing) {
  FrozenDocumentContext context;
  // Initialising with a null core succeeds and leaves the context without a document. Every
  // recording call below must then return without touching one.
  ASSERT_FALSE(context.safeInit(std::shared_ptr<hxt::NodeContextCore>()));
  context.outputRule(1.0, 2.0, hxc::Colour::black());
  context.outputImage("png", hxc::Size(), bytes("x"), hxc::Rect(), 0);
  // The begin and end are balanced, so this pair reaches the point where a finished picture would
  // be stored, and not just the early exit for a stray end.
  context.beginPicture();
  context.endPicture();
  EXPECT_EQ(context.document(), nullptr);
}

} // namespace
