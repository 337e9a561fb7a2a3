// The node drawing context: the transform stack, unbalanced restores, character output through
// the output-font source and the per-kind back-end font tables of the context core.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/tex/output/RecordingNodeContext.h"
#include "tex/nodes/RuleNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/VBox.h"
#include "tex/output/NodeContextCore.h"

namespace hxt {
namespace {

using test::RecordingNodeContext;
using test::TestFontSource;
using test::texFontId;

// The core reports a failed set-up through its return value. The check is an EXPECT because an
// ASSERT returns without a value and so cannot stand in a function that returns one. On failure
// the test is marked as failed but still receives the core.
std::shared_ptr<NodeContextCore> makeCore(std::shared_ptr<NodeContextFontSource> source) {
  auto core = std::make_shared<NodeContextCore>();
  EXPECT_EQ(core->safeInit(std::move(source)), nullptr);
  return core;
}

// Maps the point (0, 0) through the combined drawing frame, which for plain translations leaves
// exactly their sum. The out-of-line transform is included, so this shows where something drawn at
// the origin would land, not just what the top of the stack holds.
Vector2D originOf(NodeContext const& context) {
  return context.currentContextTransformation().transformVector(Vector2D{0.0, 0.0});
}

// The bottom frame can't be popped away: the depth stays 1 and the frame starts again as identity,
// so the translation by (7, 3) is lost rather than kept. The recorded "restore" shows that the
// request still reaches the back end although the stack had nothing to give back.
TEST(NodeContext, RestoreWithoutSaveReportsAndRestartsFromIdentity) {
  RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  context.translateContext(7.0, 3.0);
  // The capture begins after set-up and translation, so the text compared below holds what
  // restoreState writes and nothing from earlier calls.
  hxc::test::CerrCapture cerr;
  context.restoreState();
  EXPECT_EQ(cerr.text(), "State stack not large enough, ignoring request to pop last frame\n");
  EXPECT_EQ(context.stateStackDepth(), 1u);
  EXPECT_EQ(context.currentTransform(), Transform());
  EXPECT_EQ(context.lines, std::vector<std::string>{"restore"});
}

// A push saves the frame and then multiplies the new transform in from the right. The pop brings
// back the saved frame itself, so exact equality can be asked for; undoing a rotation by its
// inverse could leave rounding errors. The recorded lines show that a push and a pop reach the
// back end as an ordinary save and restore.
TEST(NodeContext, PushThenPopLeavesTheCurrentTransformAsBefore) {
  RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  context.translateContext(2.0, 4.0);
  Transform const before = context.currentTransform();
  context.pushTransform(Transform::createRotation(0.5));
  EXPECT_NE(context.currentTransform(), before);
  EXPECT_EQ(context.currentTransform(), before * Transform::createRotation(0.5));
  context.popTransform();
  EXPECT_EQ(context.currentTransform(), before);
  EXPECT_EQ(context.lines, (std::vector<std::string>{"save", "restore"}));
}

// The out-of-line transform lives beside the stack, not in its frames. Set between a save and a
// restore, it is still there afterwards, while a translation made in the same place would be
// undone.
TEST(NodeContext, OutOfLineTransformOutlastsTheBoxThatSetIt) {
  RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  context.saveState();
  context.concatOutOfLineTransform(Transform::createTranslation(100.0, 0.0));
  context.restoreState();
  EXPECT_EQ(context.outOfLineTransform(), Transform::createTranslation(100.0, 0.0));
  context.translateContext(1.0, 2.0);
  // current × out-of-line: the out-of-line part applies first.
  Vector2D origin = originOf(context);
  // Traced: (0, 0) goes to (100, 0) through the out-of-line part and then to (101, 2) through the
  // translation. Two translations add up the same in either order, so these numbers prove that
  // both parts take part; the order itself matters in the rotation and scale case of the
  // bit-for-bit test.
  EXPECT_DOUBLE_EQ(origin.x, 101.0);
  EXPECT_DOUBLE_EQ(origin.y, 2.0);
}

TEST(NodeContext, TranslationsInsideABoxAddUpAndTheBoxUndoesThem) {
  RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  context.saveState();
  context.translateContext(10.0, 0.0);
  context.translateContext(0.0, 5.0);
  EXPECT_DOUBLE_EQ(originOf(context).x, 10.0);
  EXPECT_DOUBLE_EQ(originOf(context).y, 5.0);
  context.restoreState();
  EXPECT_EQ(context.currentContextTransformation(), Transform());

  // The same through nodes: a box moves its origin by each child's advance.
  VBox box;
  box.addNode(std::make_shared<SkipNode>(10.0, 0.0));
  box.addNode(std::make_shared<SkipNode>(0.0, 5.0));
  box.addNode(std::make_shared<RuleNode>(3.0, 1.0, hxc::Colour::black()));
  // The save and restore made by hand above have been recorded too, so the list is emptied before
  // the box draws.
  context.lines.clear();
  box.callWithContext(context);
  // The two skips advance the origin by (10, 0) and (0, 5), so the rule lands at (10, 5). One save
  // and one restore surround all the children, and the skips themselves draw nothing.
  EXPECT_EQ(context.lines, (std::vector<std::string>{"save", "rule 3x1 @(10,5)", "restore"}));
  EXPECT_EQ(context.stateStackDepth(), 1u);
}

// Moving the origin and reading the drawing frame take shortcuts for ordinary matrices; they
// must give the full products' bits, negative zeros and infinities included.
TEST(NodeContext, TheDrawingFrameIsTheFullProductBitForBit) {
  double const inf = std::numeric_limits<double>::infinity();
  struct Case {
    char const* what;
    Transform frame;
    Transform outOfLine;
  };
  // The nine numbers of a matrix are given row by row, so the third and sixth are the translation
  // column and the last three the bottom row. Each case has a property that a shortcut could get
  // wrong: a sign of zero that an addition may drop, an infinity that turns into NaN when
  // multiplied by zero, or a bottom row that a translation must not ignore.
  Case const cases[] = {
      {"identity", Transform(), Transform()},
      {"a rotation", Transform::createRotation(0.3), Transform()},
      {"negative zeros in the linear part", Transform(-0.0, 1.0, 0.0, 1.0, -0.0, 0.0, 0.0, 0.0, 1.0), Transform()},
      {"a negative zero in the column", Transform(1.0, 0.0, -0.0, 0.0, 1.0, -0.0, 0.0, 0.0, 1.0), Transform()},
      {"an infinity", Transform(inf, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0), Transform()},
      {"a bottom row not 0 0 1", Transform(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.5, -0.0, 2.0), Transform()},
      {"an out-of-line scale", Transform::createRotation(0.3), Transform::createScale(2.0, -0.0)},
      {"an out-of-line identity made of a product", Transform(),
       Transform::createScale(-1.0, 1.0) * Transform::createScale(-1.0, 1.0)},
  };
  auto const bits = [](Transform const& t) {
    return std::vector<double>{t.xx(), t.xy(), t.xw(), t.yx(), t.yy(), t.yw(), t.wx(), t.wy(), t.ww()};
  };
  // Bytes are compared, not values: with == a negative zero equals a positive one, which would
  // hide a lost sign, and NaN differs from itself, which would fail the infinity case even when
  // both sides agree.
  auto const same = [&](Transform const& a, Transform const& b) {
    std::vector<double> const x = bits(a);
    std::vector<double> const y = bits(b);
    for (size_t i = 0; i < x.size(); ++i) {
      if (std::memcmp(&x[i], &y[i], sizeof(double)) != 0) {
        return false;
      }
    }
    return true;
  };
  for (Case const& test : cases) {
    RecordingNodeContext context;
    ASSERT_EQ(context.safeInit(nullptr), nullptr);
    // A new context starts with an out-of-line identity, so concatenating sets it. The expected
    // products below read it back from the context, which keeps the check on how the two parts are
    // combined and not on how the out-of-line part was stored.
    context.concatOutOfLineTransform(test.outOfLine);
    context.overwriteTransform(test.frame);
    Transform expected = test.frame;
    EXPECT_TRUE(same(context.currentContextTransformation(), expected * context.outOfLineTransform())) << test.what;
    // The steps build on one another, in the context and in the expected value alike. From the
    // identity, x goes 3.5, 3.5, 1e300, 1e300, the large step swallowing what came before and the
    // 0.25 after it, while y goes -2, -2, 5, 5. The negative zeros must leave the same bits as a
    // full product would.
    for (auto const& [dx, dy] : {std::pair{3.5, -2.0}, std::pair{-0.0, 0.0}, std::pair{1e300, 7.0}, std::pair{0.25, -0.0}}) {
      context.translateContext(dx, dy);
      expected = expected.translated(dx, dy);
      EXPECT_TRUE(same(context.currentTransform(), expected)) << test.what;
      EXPECT_TRUE(same(context.currentContextTransformation(), expected * context.outOfLineTransform()))
          << test.what;
    }
  }
}

// A second safeInit drops both the saved frame and the out-of-line scale. Without that, the depth
// would be 2 and a reused context would go on drawing at double size.
TEST(NodeContext, InitialisingAgainLeavesOneIdentityFrame) {
  RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  context.saveState();
  context.concatOutOfLineTransform(Transform::createScale(2.0, 2.0));
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  EXPECT_EQ(context.stateStackDepth(), 1u);
  EXPECT_EQ(context.currentContextTransformation(), Transform());
}

// Having no core is a permitted state, used by the tests here that need only the transform stack.
// Characters are then dropped without a message, unlike an unknown font in a context that has a
// core, which is reported.
TEST(NodeContext, ContextWithoutCoreIgnoresCharactersSilently) {
  RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  char32_t const text[] = {U'a', U'b'};
  hxc::test::CerrCapture cerr;
  context.outputCharacters(text, 2, texFontId("cmr10"), hxc::Colour::black(), hxc::Size(5, 5));
  EXPECT_TRUE(context.lines.empty());
  EXPECT_EQ(cerr.text(), "");
  EXPECT_EQ(context.backendFontForOutputFont(nullptr), nullptr);
}

// Codes are looked up in the output font's own table: 11 becomes 0xFB00, printed as 64256, and 65
// becomes 0x391, printed as 913. The code 66 has no entry and passes through unchanged.
TEST(NodeContext, CharactersAreMappedThroughTheirOutputFont) {
  auto source = std::make_shared<TestFontSource>();
  std::shared_ptr<OutputFont> font = source->addFont("cmr10", {{11, 0xFB00}, {65, 0x391}});
  auto core = makeCore(source);
  RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(core), nullptr);
  char32_t const codes[] = {11, 65, 66};
  context.translateContext(4.0, 8.0);
  context.outputCharacters(codes, 3, texFontId("cmr10"), hxc::Colour::black(), hxc::Size(5, 5));
  EXPECT_EQ(context.lines, std::vector<std::string>{"chars 64256 913 66 @(4,8)"});
  ASSERT_NE(context.lastFont, nullptr);
  EXPECT_EQ(context.lastFont->outputFont(), font);

  // An empty word still reaches the context, as an empty run.
  context.outputCharacters(nullptr, 0, texFontId("cmr10"), hxc::Colour::black(), hxc::Size(5, 5));
  EXPECT_EQ(context.lines.back(), "chars @(4,8)");
}

// The context remembers a few fonts, the one found last tried first: characters that go round
// more fonts than it remembers, and back and forth between two, each still draw in their own.
TEST(NodeContext, CharactersInManyFontsEachDrawInTheirOwn) {
  auto source = std::make_shared<TestFontSource>();
  std::vector<std::shared_ptr<OutputFont>> fonts;
  for (int index = 0; index < 11; ++index) {
    fonts.push_back(source->addFont(("font" + std::to_string(index)).c_str()));
  }
  auto core = makeCore(source);
  RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(core), nullptr);
  // The first eleven draws visit each font once. The rest return to the first font after all the
  // others, repeat a font at once (0, 0 and 1, 1), swing between 10 and 3, and come back to fonts
  // not used for a while. A remembered entry matched to the wrong id would show as a wrong font in
  // one of these 22 draws.
  std::vector<int> const order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 10, 3, 10, 3, 9, 1, 1, 5, 0};
  for (int const index : order) {
    char32_t const code = U'a' + static_cast<char32_t>(index);
    context.outputCharacters(&code, 1, texFontId(("font" + std::to_string(index)).c_str()), hxc::Colour::black(),
                             hxc::Size());
    ASSERT_NE(context.lastFont, nullptr);
    // Objects are compared, not names, so the back-end font must have been made from the very
    // output font that the source handed out.
    EXPECT_EQ(context.lastFont->outputFont(), fonts[static_cast<std::size_t>(index)]) << "font" << index;
  }
  EXPECT_EQ(context.lines.size(), order.size());
  // Each font's back-end font is made once, however often the remembered ones give way.
  EXPECT_EQ(context.fontsMade, 11);
}

TEST(NodeContext, UnknownFontIdIsReportedAndDrawsNothing) {
  auto core = makeCore(std::make_shared<TestFontSource>());
  RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(core), nullptr);
  char32_t const code = U'x';
  hxc::test::CerrCapture cerr;
  context.outputCharacters(&code, 1, texFontId("missing"), hxc::Colour::black(), hxc::Size());
  // The whole message is compared, so changing its wording or the way a font id is printed means
  // changing this text as well.
  EXPECT_EQ(cerr.text(), "NodeContext::outputCharacter: failed to find the font with id: OutputFontId(TeX, )\n");
  EXPECT_TRUE(context.lines.empty());
}

// The number given to a context picks the core's table: 2 for the first two contexts, 3 for the
// last. Contexts with equal numbers share back-end fonts and must therefore be able to use each
// other's.
TEST(NodeContext, SameKindSharesBackendFontsAndOtherKindsDoNot) {
  auto source = std::make_shared<TestFontSource>();
  std::shared_ptr<OutputFont> font = source->addFont("ptmr");
  auto core = makeCore(source);
  RecordingNodeContext first(2), second(2), other(3);
  for (RecordingNodeContext* context : {&first, &second, &other}) {
    ASSERT_EQ(context->safeInit(core), nullptr);
  }
  std::shared_ptr<NodeContextFont> a = first.backendFontForOutputFont(font);
  std::shared_ptr<NodeContextFont> b = second.backendFontForOutputFont(font);
  std::shared_ptr<NodeContextFont> c = other.backendFontForOutputFont(font);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // The sum is checked because the font may be made by either of the two; here the first one asks
  // first, and the second finds the finished entry.
  EXPECT_EQ(first.fontsMade + second.fontsMade, 1);
  EXPECT_EQ(other.fontsMade, 1);
  EXPECT_EQ(core->fontTableForCacheId(2), core->fontTableForCacheId(2));
  EXPECT_NE(core->fontTableForCacheId(2), core->fontTableForCacheId(3));
}

// Regression: a failed back-end font was recorded under the output font's address without
// holding the font, so once that font was freed a new font at the same address would have found
// the stale null entry and never been drawn. The entry now keeps its output font alive.
TEST(NodeContext, FailedBackendFontIsRememberedAndKeepsItsKeyAlive) {
  auto source = std::make_shared<TestFontSource>();
  // A weak pointer, so that watching the font does not itself keep it alive and spoil the last
  // check.
  std::weak_ptr<OutputFont> watched;
  auto core = makeCore(source);
  RecordingNodeContext context(2);
  context.failFontCreation = true;
  ASSERT_EQ(context.safeInit(core), nullptr);
  {
    std::shared_ptr<OutputFont> font = source->addFont("broken");
    watched = font;
    char32_t const code = U'q';
    context.outputCharacters(&code, 1, texFontId("broken"), hxc::Colour::black(), hxc::Size());
    context.outputCharacters(&code, 1, texFontId("broken"), hxc::Colour::black(), hxc::Size());
    source->addFont("broken"); // the source drops the first font object
  }
  // The recorder counts the failed attempt, so 1 after two draws means the failure was remembered
  // and not tried again. The characters still reach the context, with no font: 113 is the code of
  // q.
  EXPECT_EQ(context.fontsMade, 1);
  EXPECT_EQ(context.lines, (std::vector<std::string>{"chars 113 nofont @(0,0)", "chars 113 nofont @(0,0)"}));
  // By now the local pointer is gone and the source holds a different font under this name, so
  // what keeps the first one alive is the entry made while drawing.
  EXPECT_FALSE(watched.expired());
}

TEST(NodeContext, NullPictureDrawsNothing) {
  RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  context.outputPicture(nullptr);
  EXPECT_TRUE(context.lines.empty());
  EXPECT_EQ(context.stateStackDepth(), 1u);
}

// Contexts of one kind on several threads, as the viewer draws while a job writes the PDF: each
// back-end font is made once and every thread receives that same object.
TEST(NodeContextCoreThreads, ConcurrentContextsMakeEachBackendFontOnce) {
  auto source = std::make_shared<TestFontSource>();
  std::vector<std::shared_ptr<OutputFont>> fonts;
  for (int index = 0; index < 8; ++index) {
    fonts.push_back(source->addFont(("f" + std::to_string(index)).c_str()));
  }
  auto core = makeCore(source);
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<RecordingNodeContext>> contexts;
  // The outer vector gets its full size before a thread starts. Each thread then writes to its own
  // row, so the rows need no lock and are never moved while in use.
  std::vector<std::vector<std::shared_ptr<NodeContextFont>>> seen(kThreads);
  for (int index = 0; index < kThreads; ++index) {
    contexts.push_back(std::make_unique<RecordingNodeContext>(2));
    ASSERT_EQ(contexts.back()->safeInit(core), nullptr);
  }
  std::vector<std::thread> threads;
  for (int index = 0; index < kThreads; ++index) {
    // The index is captured by value because the loop changes it while threads are already
    // running. Everything else is captured by reference and must outlive the joins below.
    threads.emplace_back([&, index] {
      for (int round = 0; round < 50; ++round) {
        for (std::size_t font = 0; font < fonts.size(); ++font) {
          // Each thread starts at a different font, so different entries are asked for at the same
          // moment: thread 0 begins with f0 and thread 3 with f3. The remainder wraps round, as in
          // (6 + 3) % 8 = 1.
          std::size_t const pick = (font + static_cast<std::size_t>(index)) % fonts.size();
          auto backend = contexts[index]->backendFontForOutputFont(fonts[pick]);
          // The first round is the one in which fonts get made, so its results are kept. The later
          // 49 rounds repeat the lookups while other threads may still be adding entries.
          if (round == 0) {
            seen[index].resize(fonts.size());
            seen[index][pick] = backend;
          }
        }
      }
    });
  }
  // The joins must come before the counts and rows are read, since neither is guarded by a lock in
  // this test.
  for (std::thread& thread : threads) {
    thread.join();
  }
  int made = 0;
  for (auto const& context : contexts) {
    made += context->fontsMade;
  }
  // The sum over all contexts equals the number of fonts; which thread made which font is left
  // open.
  EXPECT_EQ(made, 8);
  for (int index = 1; index < kThreads; ++index) {
    EXPECT_EQ(seen[index], seen[0]);
  }
  EXPECT_EQ(core->fontTableForCacheId(2)->entryCount(), 8u);
}

} // namespace
} // namespace hxt
