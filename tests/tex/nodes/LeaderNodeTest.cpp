// The node that holds the copies of a leader box: it draws, call for call and to the last bit of
// every position, as the children it stands for would in a box (so the screen and the PDF do
// not change), tells its characters once per copy, and reads back what it wrote; the box
// creator folds two equal copies into it and counts further ones.
#include "tex/nodes/LeaderNode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/nodes/NodeFormLayout.h"
#include "tests/tex/output/RecordingNodeContext.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/VBox.h"
#include "tex/output/NodeContextCore.h"

namespace hxt {
namespace {

// Records as RecordingNodeContext does, and adds every drawing call's origin to the last bit, so
// that a sum of moves made in another order would show.
class ExactRecordingContext : public test::RecordingNodeContext {
public:
  void outputRule(double width, double height, hxc::Colour const& colour) override {
    RecordingNodeContext::outputRule(width, height, colour);
    lines.back() += exactOrigin();
  }
  void implementOutputCharacters(char32_t const* characters, std::uint64_t count,
                                 std::shared_ptr<NodeContextFont> const& font, hxc::Colour const& colour,
                                 hxc::Size const& size) override {
    RecordingNodeContext::implementOutputCharacters(characters, count, font, colour, size);
    lines.back() += exactOrigin();
  }

private:
  std::string exactOrigin() const {
    Vector2D const origin = currentContextTransformation().transformVector(Vector2D{0.0, 0.0});
    char text[80];
    std::snprintf(text, sizeof text, " exactly %a %a", origin.x, origin.y);
    return text;
  }
};

std::shared_ptr<CharNode> leaderCharacter(char32_t c) {
  auto node = std::make_shared<CharNode>();
  (void)node->safeInit(c, OutputFontId(OutputFontNamespace::TeX, BackendFontIdentifier("cmr10", "", 10, 0)),
                       hxc::Colour(0, 0, 0, 1), hxc::Size(5, 6));
  return node;
}

template <typename Box>
std::shared_ptr<Box> leaderBoxOf(std::vector<std::shared_ptr<Node>> const& children) {
  auto box = std::make_shared<Box>();
  for (auto const& child : children) {
    box->addNode(child);
  }
  return box;
}

class LeaderNodeDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    auto source = std::make_shared<test::TestFontSource>();
    (void)source->addFont("cmr10");
    _core = std::make_shared<NodeContextCore>();
    ASSERT_EQ(_core->safeInit(source), nullptr);
  }

  std::vector<std::string> drawn(Node const& node) {
    ExactRecordingContext context;
    EXPECT_EQ(context.safeInit(_core), nullptr);
    node.callWithContext(context);
    return context.lines;
  }

private:
  std::shared_ptr<NodeContextCore> _core;
};

// The leaders in a box, then a character: drawn exactly as the box of the copies and skips
// (pruned, as the box creator leaves them) with the character after them.
TEST_F(LeaderNodeDrawing, DrawsAsTheChildrenItStandsFor) {
  struct Case {
    char const* name;
    std::shared_ptr<Node> copy;
    bool necessary;
    double stepWidth;
    double stepHeight;
  };
  auto dot = leaderBoxOf<HBox>({std::make_shared<SkipNode>(0.37, 0), leaderCharacter('.'),
                                std::make_shared<RuleNode>(0.1, 0.2, hxc::Colour::black())});
  auto vertical = leaderBoxOf<VBox>({std::make_shared<SkipNode>(0, 1.3), std::make_shared<RuleNode>(3, 0.4, hxc::Colour::black())});
  Case const cases[] = {
      // A step that is no round number: a sum of a thousand of them differs from their product.
      {"dots", dot, true, 0.1 + 0.2, 0},
      {"a vertical box", vertical, true, 0, 1.0 / 3.0},
      {"an empty box", std::make_shared<HBox>(), false, 1.5201782378580227e-05, 0},
  };
  for (Case const& c : cases) {
    for (uint64_t count : {uint64_t(2), uint64_t(3), uint64_t(1000)}) {
      SCOPED_TRACE(std::string(c.name) + " x" + std::to_string(count));
      std::vector<std::shared_ptr<Node>> children;
      for (uint64_t index = 0; index < count; ++index) {
        if (index > 0) {
          children.push_back(std::make_shared<SkipNode>(c.stepWidth, c.stepHeight));
        }
        if (c.necessary) {
          children.push_back(c.copy);
        }
      }
      children.push_back(leaderCharacter('x'));
      auto const flat = leaderBoxOf<HBox>(children);
      auto const folded = leaderBoxOf<HBox>(
          {std::make_shared<LeaderNode>(c.necessary ? c.copy : nullptr, count, c.stepWidth, c.stepHeight),
           leaderCharacter('x')});
      std::vector<std::string> const expected = drawn(*flat);
      EXPECT_EQ(drawn(*folded), expected);
      // As the last child of its box too, where no advance follows.
      auto const last = leaderBoxOf<HBox>(
          {std::make_shared<LeaderNode>(c.necessary ? c.copy : nullptr, count, c.stepWidth, c.stepHeight)});
      children.pop_back();
      EXPECT_EQ(drawn(*last), drawn(*leaderBoxOf<HBox>(children)));
      hxc::String flatText;
      hxc::String foldedText;
      flat->appendCharactersTo(flatText);
      folded->appendCharactersTo(foldedText);
      EXPECT_EQ(foldedText, flatText);
    }
  }
}

std::vector<uint8_t> leaderForm(Node const& node) {
  hxc::test::LimitedWriter writer;
  EXPECT_EQ(node.serialiseTo(writer), nullptr);
  return writer.bytes;
}

std::pair<std::shared_ptr<Node>, std::shared_ptr<hxc::BaseError<>>> leaderRead(std::vector<uint8_t> const& bytes) {
  hxc::BytesReader reader;
  (void)reader.safeInit(bytes.data(), bytes.size());
  return Node::deserialiseFromReader(reader);
}

// The stored form reads back the same node; a damaged count is refused rather than drawn a
// damaged number of times, and a truncated form fails.
TEST(LeaderNode, ReadsBackWhatItWroteAndRefusesBadCounts) {
  auto const copy = leaderBoxOf<HBox>({leaderCharacter('.')});
  for (auto const& node : {std::make_shared<LeaderNode>(copy, 7, 2.5, 0), std::make_shared<LeaderNode>(nullptr, 2, 0, 1.25)}) {
    std::vector<uint8_t> const form = leaderForm(*node);
    auto [back, error] = leaderRead(form);
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_EQ(back->serialisationId(), NodeSerialisationId::Leaders);
    EXPECT_EQ(leaderForm(*back), form);
    for (size_t length = 4; length < form.size(); ++length) {
      EXPECT_NE(leaderRead(std::vector<uint8_t>(form.begin(), form.begin() + length)).second, nullptr) << length;
    }
  }
  struct Case {
    uint64_t count;
    uint8_t hasCopy;
  };
  for (Case const c : {Case{0, 1}, Case{LeaderNode::kMostCopies + 1, 1}, Case{1, 0}, Case{5, 2}}) {
    std::vector<uint8_t> form = test::littleEndian<uint32_t>(uint32_t(NodeSerialisationId::Leaders));
    for (int shift = 0; shift < 64; shift += 8) {
      form.push_back(static_cast<uint8_t>(c.count >> shift));
    }
    form.resize(form.size() + 16, 0); // the step
    form.push_back(c.hasCopy);
    std::vector<uint8_t> const body = leaderForm(*copy);
    form.insert(form.end(), body.begin(), body.end());
    EXPECT_EQ(leaderRead(form).second->message.getStdString(), "LeaderNode::initWithReader: bad count") << c.count;
  }
}

// The box creator folds a box, a skip and an equal box into one node, and counts further copies
// of the same step; anything else it leaves as it is.
TEST(LeaderNode, TheBoxCreatorFoldsOnlyEqualCopiesAStepApart) {
  struct Case {
    char const* name;
    bool sameSecond; // the second copy draws as the first
    bool skip;       // a skip between them
    bool folds;
  };
  for (Case const c : {Case{"equal copies", true, true, true}, Case{"different copies", false, true, false},
                       Case{"no skip between", true, false, false}}) {
    SCOPED_TRACE(c.name);
    BoxCreator creator;
    (void)creator.init(BoxCreator::ErrorCallback([](hxc::String const&) {}));
    creator.startPage();
    auto const copy = [](char32_t c) { return leaderBoxOf<HBox>({leaderCharacter(c)}); };
    creator.addNode(std::make_shared<RuleNode>(1, 1, hxc::Colour::black()));
    creator.addNode(copy('.'));
    if (c.skip) {
      creator.addSpacer(2.5, 0);
    }
    creator.addNode(copy(c.sameSecond ? '.' : ','));
    size_t const children = creator.receivingBoxChildCount();
    EXPECT_EQ(creator.foldLeaderCopies(), c.folds);
    if (!c.folds) {
      EXPECT_EQ(creator.receivingBoxChildCount(), children);
      EXPECT_FALSE(creator.addLeaderCopy(2.5, 0));
      continue;
    }
    EXPECT_EQ(creator.receivingBoxChildCount(), 2u);
    EXPECT_FALSE(creator.addLeaderCopy(2.5000001, 0));
    EXPECT_FALSE(creator.addLeaderCopy(2.5, 1));
    EXPECT_TRUE(creator.addLeaderCopy(2.5, 0));
    auto const& nodes = creator.pageStack().back()->nodes();
    ASSERT_EQ(nodes.back()->serialisationId(), NodeSerialisationId::Leaders);
    EXPECT_EQ(static_cast<LeaderNode const&>(*nodes.back()).count(), 3u);
  }
}

} // namespace
} // namespace hxt
