// Boxes and the nodes inside them: drawing order and advances through a recording context,
// pruning, growing widths and the characters of a subtree.
#include "tex/nodes/VBox.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/common/TestSupport.h"
#include "tests/tex/nodes/NodeFormLayout.h"
#include "tests/tex/output/RecordingNodeContext.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/ImageNode.h"
#include "tex/nodes/PictureNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/TransformNode.h"
#include "tex/nodes/WordNode.h"
#include "tex/output/NodeContextCore.h"

namespace hxt {
namespace {

OutputFontId vboxTexFont(char const* name) {
  return OutputFontId(OutputFontNamespace::TeX, BackendFontIdentifier(name, "", 10, 0));
}

// Adds the font, colour and size each character run was drawn with.
class CharacterRecordingContext : public test::RecordingNodeContext {
public:
  // The base class has to run first, because it appends the line that the details are then added
  // to. In the other order they would end up on the line of the previous drawing call.
  void implementOutputCharacters(char32_t const* characters, std::uint64_t count,
                                 std::shared_ptr<NodeContextFont> const& font,
                                 hxc::Colour const& colour, hxc::Size const& size) override {
    RecordingNodeContext::implementOutputCharacters(characters, count, font, colour, size);
    std::ostringstream details;
    // Red and alpha are enough to tell the runs apart: single characters show 1/1 and the word
    // shows 0/0.5.
    details << " in " << colour.red() << "/" << colour.alpha() << " " << size.width << "x"
            << size.height;
    lines.back() += details.str();
  }
};

// The size given here shows up in the recorded line as 5x6 but does not move the origin: a
// character node advances by nothing, as the drawing and width tests rely on.
std::shared_ptr<CharNode> vboxCharNode(char32_t c, char const* font = "cmr10") {
  auto node = std::make_shared<CharNode>();
  (void)node->safeInit(c, vboxTexFont(font), hxc::Colour(1, 0, 0, 1), hxc::Size(5, 6));
  return node;
}

// Adds the children through addNode, not addNecessaryNode, so a later prune will look at them.
template <typename Box>
std::shared_ptr<Box> vboxOf(std::vector<std::shared_ptr<Node>> children) {
  auto node = std::make_shared<Box>();
  for (auto& child : children) {
    node->addNode(child);
  }
  return node;
}

// The matrix counts for Push and OutOfLine; for Pop it is ignored.
std::shared_ptr<TransformNode> vboxTransformNode(TransformNodeType type, Transform const& transform = {}) {
  auto node = std::make_shared<TransformNode>();
  if (type == TransformNodeType::Push) {
    node->initPush(transform);
  } else if (type == TransformNodeType::Pop) {
    node->initPop();
  } else {
    node->initOutOfLineTransform(transform);
  }
  return node;
}

class VBoxDrawing : public ::testing::Test {
protected:
  // The core needs the font source and the context needs the core, hence the order. The font cmr10
  // maps only 'b', to 0x3B2, which is 946 in the recorded lines; characters without a mapping come
  // out with their own number, such as 97 for 'a'.
  void SetUp() override {
    auto source = std::make_shared<test::TestFontSource>();
    (void)source->addFont("cmr10", {{'b', 0x3B2}});
    (void)source->addFont("Pt");
    auto core = std::make_shared<NodeContextCore>();
    ASSERT_EQ(core->safeInit(source), nullptr);
    ASSERT_EQ(context.safeInit(core), nullptr);
  }

  CharacterRecordingContext context;
};

TEST_F(VBoxDrawing, ChildrenDrawInOrderAndMoveTheOriginByTheirAdvances) {
  auto word = std::make_shared<WordNode>();
  (void)word->safeInit({'h', 'i'}, hxc::Size(20, 9),
                       OutputFontId(OutputFontNamespace::Native, BackendFontIdentifier("Pt", "", 12, 0)),
                       hxc::Colour(0, 0, 1, 0.5));
  // The data is empty because the context records only the extension and the position. The
  // extension is given in capitals and recorded as png.
  auto image = std::make_shared<ImageNode>();
  (void)image->safeInit(std::make_shared<hxc::Data>(), hxc::Size(4, 4), "PNG", hxc::Rect(), 0);
  auto page = vboxOf<VBox>({
      vboxCharNode('a'),
      word,
      std::make_shared<RuleNode>(3, 4, hxc::Colour::black()),
      std::make_shared<SkipNode>(0, 12),
      image,
      vboxTransformNode(TransformNodeType::Push, Transform::createTranslation(100, 0)),
      vboxCharNode('b'),
      vboxTransformNode(TransformNodeType::Pop),
      std::make_shared<PictureNode>(), // no picture: draws nothing
      vboxTransformNode(TransformNodeType::OutOfLine, Transform::createTranslation(0, 1000)),
      vboxOf<GrowingHBox>({vboxCharNode('d'), std::make_shared<SkipNode>(5.5, 0)}),
      vboxCharNode('e'),
  });
  page->callWithContext(context);
  // The word moves the origin to x = 20 and the skip to y = 12; characters, the rule and the image
  // move it by nothing. The push adds 100, so 'b' is at (120,12), and the pop takes that back. The
  // out-of-line transform adds 1000 to y for everything after it. The growing box then advances by
  // its skip, 20 + 5.5 = 25.5, although its own restore has already returned the origin to where
  // the box began.
  EXPECT_EQ(context.lines, (std::vector<std::string>{
                               "save",
                               "chars 97 @(0,0) in 1/1 5x6",
                               "chars 104 105 @(0,0) in 0/0.5 20x9",
                               "rule 3x4 @(20,0)",
                               "image png @(20,12)",
                               "save",
                               "chars 946 @(120,12) in 1/1 5x6", // mapped through its font
                               "restore",
                               "save",
                               "chars 100 @(20,1012) in 1/1 5x6",
                               "restore",
                               "chars 101 @(25.5,1012) in 1/1 5x6", // after the growing box's width
                               "restore",
                           }));
  // The box left the state as it found it; the out-of-line transform outlasts it.
  EXPECT_EQ(context.stateStackDepth(), 1u);
  // The restore covers only the saved state, so the advances of the children are gone from the
  // current transform. The out-of-line transform is kept apart from it.
  EXPECT_EQ(context.currentTransform(), Transform());
  EXPECT_EQ(context.outOfLineTransform(), Transform::createTranslation(0, 1000));
}

TEST_F(VBoxDrawing, EmptyBoxOnlySavesAndRestores) {
  VBox empty;
  empty.callWithContext(context);
  EXPECT_EQ(context.lines, (std::vector<std::string>{"save", "restore"}));
  EXPECT_EQ(empty.nodeWidth(), 0.0);
  EXPECT_EQ(empty.nodeHeight(), 0.0);
  // An empty box counts as unnecessary, which is what lets its parent drop it in prune.
  EXPECT_TRUE(empty.isUnnecessary());
}

TEST_F(VBoxDrawing, TransformNodeOfUnknownTypeDrawsNothing) {
  // Only a damaged snapshot can hold such a node: type 5, then the identity.
  std::vector<uint8_t> body = test::littleEndian<uint32_t>(5);
  // Only the fields of the node are put together, without the node id, because initWithReader
  // starts after it.
  hxc::test::LimitedWriter matrix;
  ASSERT_EQ(Transform().serialiseTo(matrix), nullptr);
  body.insert(body.end(), matrix.bytes.begin(), matrix.bytes.end());
  TransformNode node;
  hxc::BytesReader reader;
  (void)reader.safeInit(body.data(), body.size());
  // The read accepts the unknown type without an error, so it falls to the drawing code to skip
  // such a node.
  ASSERT_EQ(node.initWithReader(reader), nullptr);
  node.callWithContext(context);
  EXPECT_TRUE(context.lines.empty());
}

TEST(VBox, PruneRemovesOnlyUnnecessaryDirectChildren) {
  auto skip = std::make_shared<SkipNode>(1, 0);
  auto outer = vboxOf<VBox>({vboxOf<HBox>({}), skip, vboxOf<VBox>({})});
  outer->prune();
  ASSERT_EQ(outer->nodes().size(), 1u);
  // The skip draws nothing either, yet it moves what follows, so it has to survive while the empty
  // boxes on both sides of it go.
  EXPECT_EQ(outer->nodes()[0], skip);
  EXPECT_FALSE(outer->isUnnecessary()); // a skip is never unnecessary

  // Pruned from the inside out, as the box creator closes boxes: a box holding a box holding
  // only an empty box goes when its parent is pruned.
  auto innermost = vboxOf<HBox>({vboxOf<VBox>({})});
  auto middle = vboxOf<VBox>({innermost});
  auto parent = vboxOf<VBox>({middle, std::make_shared<RuleNode>(1, 1, hxc::Colour::black())});
  // The order matters, since prune looks at direct children only. The first call empties
  // innermost, the second then removes it and leaves middle empty, and only after that can parent
  // drop middle and keep just the rule.
  innermost->prune();
  middle->prune();
  EXPECT_TRUE(middle->isUnnecessary());
  parent->prune();
  ASSERT_EQ(parent->nodes().size(), 1u);
  EXPECT_NE(dynamic_cast<RuleNode*>(parent->nodes()[0].get()), nullptr);
}

// Children added as necessary are never asked; one added otherwise, before or after them, or
// read from a box's form, has the box pruned as usual.
TEST(VBox, PruneAsksOnlyWhenAChildMayBeUnnecessary) {
  auto const skip = std::make_shared<SkipNode>(1, 0);
  auto const necessaryOnly = std::make_shared<VBox>();
  necessaryOnly->addNecessaryNode(skip);
  // The same node is added a second time on purpose: a box does not remove duplicates, so both
  // entries count.
  necessaryOnly->addNecessaryNode(skip);
  necessaryOnly->prune();
  EXPECT_EQ(necessaryOnly->nodes().size(), 2u);
  // Tries both orders, because a necessary child added later must not cancel the need to prune
  // that the empty box brought in, nor may an earlier one hide it.
  for (bool boxFirst : {false, true}) {
    auto const mixed = std::make_shared<VBox>();
    if (boxFirst) {
      mixed->addNode(vboxOf<HBox>({}));
    }
    mixed->addNecessaryNode(skip);
    if (!boxFirst) {
      mixed->addNode(vboxOf<HBox>({}));
    }
    mixed->prune();
    ASSERT_EQ(mixed->nodes().size(), 1u) << boxFirst;
    EXPECT_EQ(mixed->nodes()[0], skip) << boxFirst;
  }
  // Read back, a box with an empty box in it loses it when pruned.
  auto const written = vboxOf<VBox>({vboxOf<HBox>({}), skip});
  hxc::test::LimitedWriter writer;
  // serialiseNodeTo writes the box without its node id, which is exactly what initWithReader
  // expects below. serialiseTo would put the id in front and shift every field.
  ASSERT_EQ(written->serialiseNodeTo(writer), nullptr);
  VBox read;
  hxc::BytesReader reader;
  (void)reader.safeInit(writer.bytes.data(), writer.bytes.size());
  ASSERT_EQ(read.initWithReader(reader), nullptr);
  // Reading alone keeps the empty box; it goes only when prune is called.
  ASSERT_EQ(read.nodes().size(), 2u);
  read.prune();
  ASSERT_EQ(read.nodes().size(), 1u);
  EXPECT_NE(dynamic_cast<SkipNode*>(read.nodes()[0].get()), nullptr);
}

// Refusing null when a node is added keeps it out of the list, so code that walks the children
// does not meet one. The capture has to exist before the call, or the line would go to the real
// error stream.
TEST(VBox, NullNodeIsRefusedWithALine) {
  VBox vbox;
  hxc::test::CerrCapture cerr;
  vbox.addNode(nullptr);
  EXPECT_EQ(cerr.text(), "null node being added to VBox.\n");
  EXPECT_TRUE(vbox.nodes().empty());
}

// Walks the tree depth first and appends to the text it is given, so the leading '>' stays. The
// skip and the rule add nothing, and U+1D400, which lies beyond 16 bits, must come through as one
// character.
TEST(VBox, CharactersOfASubtreeComeInDrawingOrder) {
  auto word = std::make_shared<WordNode>();
  (void)word->safeInit({'b', 0x1D400}, hxc::Size(1, 1), vboxTexFont("x"), hxc::Colour());
  auto tree = vboxOf<VBox>({vboxCharNode('a'), std::make_shared<SkipNode>(1, 1),
                         vboxOf<HBox>({word, std::make_shared<RuleNode>()}), vboxCharNode('c')});
  hxc::String text(">");
  tree->appendCharactersTo(text);
  EXPECT_EQ(text, hxc::String(">ab\U0001D400c"));
}

// The character adds 0 and the skip 5.5. A skip of -1.25 added after the first question gives
// 4.25, so the sum may be neither cached nor cut off at positive widths. Heights are not summed:
// the skip's 3 is left out.
TEST(GrowingHBox, WidthIsTheSumOfItsChildrenAskedAfresh) {
  auto growing = vboxOf<GrowingHBox>({vboxCharNode('x'), std::make_shared<SkipNode>(5.5, 3)});
  EXPECT_EQ(growing->nodeWidth(), 5.5);
  EXPECT_EQ(growing->nodeHeight(), 0.0);
  growing->addNode(std::make_shared<SkipNode>(-1.25, 0));
  EXPECT_EQ(growing->nodeWidth(), 4.25);
  // A plain horizontal box advances by nothing.
  EXPECT_EQ(vboxOf<HBox>({std::make_shared<SkipNode>(5.5, 3)})->nodeWidth(), 0.0);
}

// Lower case at the time of storing lets later code compare the extension without regard to how
// the caller wrote it. No image data is needed for this.
TEST(ImageNode, ExtensionIsStoredInLowerCase) {
  ImageNode image;
  (void)image.safeInit(nullptr, hxc::Size(), "PDF", hxc::Rect(), 0);
  EXPECT_EQ(image.extension(), "pdf");
}

} // namespace
} // namespace hxt
