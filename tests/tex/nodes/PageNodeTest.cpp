// Pages: PDF coordinates, drawing order, the save/restore consistency check on hand-built pages
// and the binary form of pages and their records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/output/RecordingNodeContext.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/ConsistencyTestContext.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/TransformNode.h"
#include "tex/nodes/WordNode.h"

namespace hxt {
namespace {

// Gives Push a scale by 2 and OutOfLine a move by (5, 5); Pop takes no matrix. The pairing tests
// count pushes and pops, so these matrices only have to be valid, not meaningful.
std::shared_ptr<TransformNode> pageTransformNode(TransformNodeType type) {
  auto node = std::make_shared<TransformNode>();
  switch (type) {
  case TransformNodeType::Push:
    (void)node->initPush(Transform::createScale(2.0, 2.0));
    break;
  case TransformNodeType::Pop:
    (void)node->initPop();
    break;
  case TransformNodeType::OutOfLine:
    (void)node->initOutOfLineTransform(Transform::createTranslation(5.0, 5.0));
    break;
  }
  return node;
}

std::shared_ptr<CharNode> pageCharNode(char32_t character) {
  auto node = std::make_shared<CharNode>();
  (void)node->safeInit(character, test::texFontId("cmr10"), hxc::Colour::black(), hxc::Size(5, 7));
  return node;
}

// Goes through serialiseTo, which puts a 4-byte node id ahead of the node's own fields, the form
// readNode needs. EXPECT does not stop the helper, so after a failed write the bytes written so
// far still come back and the calling test goes on with them.
std::vector<uint8_t> bytesOf(Node const& node) {
  hxc::test::LimitedWriter writer;
  EXPECT_EQ(node.serialiseTo(writer), nullptr);
  return writer.bytes;
}

// The reader gets a pointer and a length, so the vector has to stay alive until the read is over.
// The node's class is chosen from the id in the bytes. The tests expect one half of the pair to be
// null: the error after a good read, the node after a failed one.
std::pair<std::shared_ptr<Node>, std::shared_ptr<hxc::BaseError<>>> readNode(std::vector<uint8_t> const& bytes) {
  hxc::BytesReader reader;
  (void)reader.safeInit(bytes.data(), bytes.size());
  return Node::deserialiseFromReader(reader);
}

// PDF measures y upwards from the bottom edge, so a point becomes height - y. A rectangle must
// also give up its own height, because its origin moves from the top corner to the bottom one: on
// an 800 high page y = 50 with height 20 gives 750 for the point and 800 - 50 - 20 = 730 for the
// rectangle.
TEST(PageNode, ConvertsPageCoordinatesToPDFByFlippingYOverThePageHeight) {
  struct Case {
    hxc::Size page;
    hxc::Rect in;
    hxc::Point pointOut;
    hxc::Rect rectOut;
  };
  // The third row shows that nothing is clamped: on a page of height 0 the results are simply
  // negative, -4 and -4 - 2 = -6. In the last row the rectangle has no height, so point and
  // rectangle land on the same y.
  Case const cases[] = {
      {{600, 800}, {10, 50, 100, 20}, {10, 750}, {10, 730, 100, 20}},
      {{600, 800}, {0, 0, 600, 800}, {0, 800}, {0, 0, 600, 800}},
      {{0, 0}, {3, 4, 1, 2}, {3, -4}, {3, -6, 1, 2}},
      {{595.276, 841.89}, {72, 841.89, 10, 0}, {72, 0}, {72, 0, 10, 0}},
  };
  for (Case const& c : cases) {
    PageNode page;
    page.setPageSize(c.page);
    EXPECT_EQ(page.convertPagePointToPDF(c.in.origin), c.pointOut);
    EXPECT_EQ(page.convertPageRectToPDF(c.in), c.rectOut);
  }
}

// The skip draws nothing but moves the origin down by 12, which is why the rule is recorded at
// (0,12). The preamble comes before the page's own save, so the restore at the end does not undo
// it. A null core is enough here because no child needs a font.
TEST(PageNode, DrawsItsPreambleThenItsContentAsABox) {
  PageNode page;
  page.addNode(std::make_shared<SkipNode>(0.0, 12.0));
  page.addNode(std::make_shared<RuleNode>(4.0, 1.0, hxc::Colour::black()));
  test::RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  page.callWithContext(context);
  EXPECT_EQ(context.lines, (std::vector<std::string>{"preamble", "save", "rule 4x1 @(0,12)", "restore"}));
}

TEST(PageNode, ConsistencyFollowsThePairingOfPushAndPopOnHandBuiltPages) {
  using T = TransformNodeType;
  struct Case {
    char const* name;
    std::vector<std::shared_ptr<Node>> content;
    // Pushes minus pops over the whole page. It is signed because a lone pop takes it to -1.
    std::int64_t depth;
  };
  // Puts the nodes one box deeper. The save and restore that a box makes for itself cancel out, so
  // wrapping alone must not change the depth.
  auto inner = [](std::vector<std::shared_ptr<Node>> nodes) {
    auto box = std::make_shared<HBox>();
    for (auto const& node : nodes) box->addNode(node);
    return box;
  };
  // The count runs across box borders: a push inside a box and a pop after that box still add up
  // to 0 and pass as consistent. An out-of-line transform is neither a push nor a pop and leaves
  // the depth alone.
  Case const cases[] = {
      {"empty page", {}, 0},
      {"boxes, characters and rules",
       {inner({pageCharNode(U'a'), std::make_shared<SkipNode>(5.0, 0.0), pageCharNode(U'b')}),
        std::make_shared<RuleNode>(10.0, 0.4, hxc::Colour::black()), inner({inner({})})},
       0},
      {"push then pop", {pageTransformNode(T::Push), pageCharNode(U'x'), pageTransformNode(T::Pop)}, 0},
      {"push without pop", {pageTransformNode(T::Push), pageCharNode(U'x')}, 1},
      {"pop without push", {pageCharNode(U'x'), pageTransformNode(T::Pop)}, -1},
      {"two pushes, one pop", {pageTransformNode(T::Push), pageTransformNode(T::Push), pageTransformNode(T::Pop)}, 1},
      {"push in a box, pop after it", {inner({pageTransformNode(T::Push)}), pageTransformNode(T::Pop)}, 0},
      {"out-of-line only", {pageTransformNode(T::OutOfLine)}, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    PageNode page;
    page.setPageSize(hxc::Size(100, 100));
    for (auto const& node : c.content) page.addNode(node);
    ConsistencyTestContext context;
    ASSERT_EQ(context.safeInit(nullptr), nullptr);
    hxc::test::CerrCapture cerr; // a pop past the bottom is reported by the context
    page.callWithContext(context);
    EXPECT_EQ(context.saveDepth(), c.depth);
    // The page's own verdict has to agree with the depth counted above. Either sign counts as
    // inconsistent, so 1 and -1 both give true.
    EXPECT_EQ(page.pageInconsistent(), c.depth != 0);
  }
}

TEST(PageNode, ConsistencyContextNeverDrawsAndMakesPlainBackendFonts) {
  ConsistencyTestContext context;
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  EXPECT_EQ(context.cacheId(), 4u);
  EXPECT_EQ(context.outputFontManager(), nullptr);
  // The backend font must hand back the very output font it was made from, compared by pointer,
  // although this context has no font manager and never draws with it.
  auto fontObject = std::make_shared<test::TestFont>();
  std::shared_ptr<OutputFont> font = test::opaqueFont(fontObject);
  std::shared_ptr<NodeContextFont> backend = context.createBackendFontForOutputFont(font);
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->outputFont(), font);
  // Without a core there is no table: nothing is made or remembered.
  EXPECT_EQ(context.backendFontForOutputFont(font), nullptr);
  // It only counts saves: its transforms stay the identity, its state stack still moves.
  context.translateContext(5.0, 7.0);
  context.pushTransform(Transform::createScale(2.0, 3.0));
  context.concatOutOfLineTransform(Transform::createRotation(0.5));
  EXPECT_EQ(context.currentContextTransformation(), Transform());
  // The stack starts with one entry, so a single push makes two; the translation and the
  // out-of-line transform add none. The pop then brings saveDepth back to 0.
  EXPECT_EQ(context.stateStackDepth(), 2u);
  context.popTransform();
  EXPECT_EQ(context.saveDepth(), 0);
}

TEST(PageNode, DefaultPageSerialisesToItsDocumentedBytes) {
  // The first four bytes are the node id 3, low byte first. The fifth is the leading byte of the
  // background colour, which takes 33 bytes in all: this one and four doubles.
  std::vector<uint8_t> expected = {3, 0, 0, 0, 0};
  auto appendDouble = [&](double value) {
    // Copies the double's exact bits in the byte order of the machine, so the expectation holds
    // where that order is the one the format uses.
    uint8_t raw[8];
    std::memcpy(raw, &value, 8);
    expected.insert(expected.end(), raw, raw + 8);
  };
  // The default background has 1.0 in all four channels; the two zeros after it are the width and
  // height of a page whose size was never set. The whole page comes to 4 + 33 + 16 + 32 = 85
  // bytes.
  for (int channel = 0; channel < 4; ++channel) appendDouble(1.0);
  appendDouble(0.0);
  appendDouble(0.0);
  expected.insert(expected.end(), 4 * 8, 0); // three record counts and the child count
  EXPECT_EQ(bytesOf(PageNode()), expected);
}

TEST(PageNode, GotoRectWritesRectSizeFirstAndItsTypeAsEightBytes) {
  GotoRect rect{hxc::Rect(10, 20, 30, 40), hxc::String("https://example.org"), GotoRectType::GotoHref};
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(rect.serialiseTo(writer), nullptr);
  // Four doubles for the rectangle, an 8-byte length, the 19 bytes of the string and 8 bytes for
  // the type.
  ASSERT_EQ(writer.bytes.size(), 32u + 8u + 19u + 8u);
  double fields[4];
  std::memcpy(fields, writer.bytes.data(), 32);
  // Width and height, 30 and 40, come before the origin, 10 and 20, the reverse of the
  // constructor's order. Reading them back in constructor order would swap size and position
  // without any error.
  EXPECT_EQ(fields[0], 30.0);
  EXPECT_EQ(fields[1], 40.0);
  EXPECT_EQ(fields[2], 10.0);
  EXPECT_EQ(fields[3], 20.0);
  // GotoHref is stored as 1 with the low byte first, so the first of the eight bytes holds it.
  EXPECT_EQ(std::vector<uint8_t>(writer.bytes.end() - 8, writer.bytes.end()),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

// Holds two of each record kind, so a swapped order shows, and a box with children between a push
// and a pop, so nesting is covered. Each call builds a new page with the same content; tests that
// measure one page and write another rely on both having the same length.
std::shared_ptr<PageNode> richPage() {
  auto page = std::make_shared<PageNode>();
  page->setPageSize(hxc::Size(612, 792));
  page->setBackgroundColour(hxc::Colour(0.9, 0.8, 0.7, 0.5));
  page->addSyncRect(SyncRect{72, 100.5, 300, 12, 1, 42});
  // Extreme field values: a negative left edge, a NaN base and the largest 32-bit number. None of
  // them may be refused or altered on the way through the binary form.
  page->addSyncRect(SyncRect{-1, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0xFFFFFFFF, 0});
  page->addGotoRect(GotoRect{hxc::Rect(1, 2, 3, 4), hxc::String("sec:intro"), GotoRectType::GotoDestination});
  page->addGotoRect(GotoRect{hxc::Rect(5, 6, 7, 8), hxc::String("https://zendri.example/ü?a=1"), GotoRectType::GotoHref});
  page->addDestination(NamedDestination{hxc::Point(0, 10), hxc::String("page.1")});
  page->addDestination(NamedDestination{hxc::Point(3, 4), hxc::String("Ωmega")});
  auto box = std::make_shared<HBox>();
  box->addNode(pageCharNode(U'T'));
  box->addNode(std::make_shared<SkipNode>(3.5, -2.0));
  auto word = std::make_shared<WordNode>();
  (void)word->safeInit({U'A', U'B', U'C'}, hxc::Size(20, 8), test::texFontId("ptmr"), hxc::Colour(0.5));
  box->addNode(word);
  page->addNode(pageTransformNode(TransformNodeType::Push));
  page->addNode(box);
  page->addNode(pageTransformNode(TransformNodeType::Pop));
  page->addNode(std::make_shared<RuleNode>(100, 0.4, hxc::Colour(1, 0, 0)));
  return page;
}

TEST(PageNode, SerialisedPageReadsBackWithEveryRecordAndChildInOrder) {
  std::shared_ptr<PageNode> page = richPage();
  std::vector<uint8_t> bytes = bytesOf(*page);
  auto [node, error] = readNode(bytes);
  ASSERT_EQ(error, nullptr);
  auto read = std::dynamic_pointer_cast<PageNode>(node);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->pageSize(), page->pageSize());
  EXPECT_EQ(read->backgroundColour(), page->backgroundColour());
  EXPECT_EQ(read->gotoRects(), page->gotoRects());
  EXPECT_EQ(read->destinationPoints(), page->destinationPoints());
  ASSERT_EQ(read->syncRects().size(), 2u);
  EXPECT_EQ(read->syncRects()[0], page->syncRects()[0]);
  // NaN is not equal to itself, so this record cannot be compared as a whole like the first one.
  // Its other fields are covered by the byte comparison at the end.
  EXPECT_TRUE(std::isnan(read->syncRects()[1].base));
  ASSERT_EQ(read->nodes().size(), page->nodes().size());
  // Compares only the kind of each direct child. What the children hold is checked by the text and
  // the bytes below.
  for (std::size_t index = 0; index < page->nodes().size(); ++index) {
    EXPECT_EQ(read->nodes()[index]->serialisationId(), page->nodes()[index]->serialisationId());
  }
  hxc::String text, readText;
  page->appendCharactersTo(text);
  read->appendCharactersTo(readText);
  EXPECT_EQ(readText, text);
  // Bit for bit, NaN included: writing what was read gives the same bytes.
  EXPECT_EQ(bytesOf(*read), bytes);
}

TEST(PageNode, BadGotoTypeFailsThePageReadWithTheChainedError) {
  PageNode page;
  page.addGotoRect(GotoRect{hxc::Rect(0, 0, 1, 1), hxc::String("x"), GotoRectType::GotoHref});
  std::vector<uint8_t> bytes = bytesOf(page);
  // The type is the last 8 bytes before the empty destination list and child count.
  std::size_t const typeOffset = bytes.size() - 16 - 8;
  // Proves that the offset really points at the type, here GotoHref stored as 1, before the byte
  // is damaged. If the layout changed, the test would stop here and not corrupt some other field.
  ASSERT_EQ(bytes[typeOffset], 1);
  // With the other seven bytes at zero the type now reads as 2, which matches no known kind.
  bytes[typeOffset] = 2;
  auto [node, error] = readNode(bytes);
  EXPECT_EQ(node, nullptr);
  ASSERT_NE(error, nullptr);
  // The page puts its own context in front of the record's message, so the text names both the
  // level that gave up and the cause.
  EXPECT_EQ(error->message, "PageNode::initWithReader: unable to deserialise goto rect: "
                            "GotoRect::initWithReader: bad value for type integer");
}

// Every cut of a valid page must fail cleanly, never read past the input or hand back a node.
TEST(PageNode, EveryTruncationOfAPageFailsWithoutANode) {
  std::vector<uint8_t> const bytes = bytesOf(*richPage());
  // Starts at 0, where even the node id is missing, and stops one byte short of the full page, the
  // only length that may succeed.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    // Copies the cut into a vector of its own, so the bytes after it are not lying behind the
    // buffer for a reader that runs too far.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    auto [node, error] = readNode(cut);
    ASSERT_EQ(node, nullptr) << "length " << length;
    ASSERT_NE(error, nullptr) << "length " << length;
  }
}

TEST(PageNode, RefusedBytesStopTheWriteWithTheFieldsError) {
  std::size_t const total = bytesOf(*richPage()).size();
  struct Case {
    std::size_t capacity;
    char const* prefix;
  };
  // The capacities follow the layout: 4 bytes of id, 33 of colour, 16 of page size, 8 of sync
  // count and two sync rectangles of 40 bytes each. Each sum lets everything before a field
  // through and refuses that field. The last row refuses only the final byte, which belongs to a
  // child, so the error comes from the box code that writes the children.
  Case const cases[] = {
      {4, "PageNode::serialiseNodeTo: unable to write background colour: "},
      {4 + 33, "PageNode::serialiseNodeTo: unable to write page size: "},
      {4 + 33 + 16, "PageNode::serialiseNodeTo: unable to sync rect count"},
      {4 + 33 + 16 + 8, "PageNode::serialiseNodeTo: unable to write sync rect: SyncRect::serialiseTo: unable to write left"},
      {4 + 33 + 16 + 8 + 80, "PageNode::serialiseNodeTo: unable to serialise goto rect count"},
      {total - 1, "VBox::serialiseNodeTo: unable to write node"},
  };
  for (Case const& c : cases) {
    hxc::test::LimitedWriter writer(c.capacity);
    auto error = richPage()->serialiseTo(writer);
    ASSERT_NE(error, nullptr) << c.capacity;
    // rfind with position 0 can only match at the very start, so this asks whether the message
    // begins with the prefix. The rest of the text is left open.
    EXPECT_EQ(error->message.getStdString().rfind(c.prefix, 0), 0u) << error->message.getStdString();
  }
}

TEST(PageNode, DamagedRecordCountFailsWhenTheInputEnds) {
  std::vector<uint8_t> bytes = bytesOf(PageNode());
  std::size_t const syncCountOffset = 4 + 33 + 16;
  // The damaged count sits at offset 53 of 85 bytes, so 24 bytes follow it, fewer than the 40 a
  // single sync rectangle needs. The read must therefore fail on the first record and not try to
  // make room for the count it was told.
  std::memset(bytes.data() + syncCountOffset, 0xFF, 8); // 2^64 - 1 sync rectangles
  auto [node, error] = readNode(bytes);
  EXPECT_EQ(node, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString().rfind("PageNode::initWithReader: unable to read sync rect: ", 0), 0u);
}

} // namespace
} // namespace hxt
