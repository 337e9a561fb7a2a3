// The PGF graphics state: frames and their stored form (opacities included), the stack's
// snapshot, copying on save, and popping or asking an empty stack.
#include "tex/pgf/PGFContextStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Reader.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/pgf/PGFFormLayout.h"
#include "tex/pgf/PGFPattern.h"

namespace hxt {
namespace {

std::string stackMessage(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error ? error->message.getStdString() : "(success)";
}

std::vector<uint8_t> write(PGFContextStack const& stack) {
  hxc::test::LimitedWriter writer;
  EXPECT_EQ(stack.serialiseTo(writer), nullptr);
  return writer.bytes;
}

template <typename Value>
std::shared_ptr<hxc::BaseError<>> stackReadInto(Value& value, std::vector<uint8_t> const& bytes) {
  auto owned = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), owned.get());
  hxc::BytesReader reader;
  (void)reader.safeInit(owned.get(), bytes.size());
  return value.initWithReader(reader);
}

std::shared_ptr<PGFPattern> dots() {
  auto pattern = std::make_shared<PGFPattern>();
  EXPECT_TRUE(pattern->init({0, 0, 3, 3}, {3, 3}, "1 1 moveto fill", true));
  return pattern;
}

// Three frames as a picture with a pattern fill, a transparent stroke and a half-built path
// leaves them: the base frame, the picture's frame, and a save inside it.
PGFContextStack threeFrames() {
  PGFContextStack stack;
  stack.init();
  stack.saveState();
  PGFContextFrame* picture = stack.currentFrame();
  picture->fillSet = true;
  picture->fillColour = PGFColour(dots(), hxc::Colour(0.0));
  picture->fillAlpha = 0.5;
  picture->strokeAlpha = 0.25;
  stack.saveState();
  PGFContextFrame* inner = stack.currentFrame();
  inner->strokeSet = true;
  inner->strokeColour = hxc::Colour(1, 0, 0);
  inner->path.moveTo({1, 2});
  inner->path.lineTo({3, 4});
  return stack;
}

test::FormLayout threeFramesForm() {
  test::FormLayout const dotsForm = test::patternForm(true, {3, 3}, "1 1 moveto fill", {0, 0, 3, 3});
  test::FrameForm const base;
  test::FrameForm picture{.fillSet = true,
                          .fillColour = test::pgfColourForm(dotsForm, {0, 0, 0, 1}),
                          .fillAlpha = 0.5,
                          .strokeAlpha = 0.25};
  test::FrameForm inner = picture;
  inner.strokeSet = true;
  inner.strokeColour = {1, 0, 0, 1};
  inner.path = test::pathForm({test::subPathForm({test::componentForm(0, {1, 2}), test::componentForm(1, {3, 4})})},
                              false);
  return test::stackForm({base, picture, inner});
}

TEST(PGFContextFrame, DefaultFrameRoundTrips) {
  PGFContextFrame const defaults;
  EXPECT_EQ(defaults.fillColour.colour(), hxc::Colour::black());
  EXPECT_EQ(defaults.fillColour.type(), 0);
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(defaults.serialiseTo(writer), nullptr);
  EXPECT_EQ(writer.bytes, test::bytesOf(test::frameForm({})));
  PGFContextFrame back;
  back.fillAlpha = 0.1;
  back.path.lineTo({1, 1});
  ASSERT_EQ(stackReadInto(back, writer.bytes), nullptr);
  EXPECT_EQ(back, defaults);
}

// Regression: the snapshot did not carry the opacities, so every restored frame came back fully
// opaque and a picture open across a snapshot lost its transparency.
TEST(PGFContextStack, OpacitiesSurviveASnapshot) {
  PGFContextStack const source = threeFrames();
  PGFContextStack back;
  back.init();
  ASSERT_EQ(stackReadInto(back, write(source)), nullptr);
  ASSERT_EQ(back.frames().size(), 3u);
  EXPECT_EQ(back.frames()[1].fillAlpha, 0.5);
  EXPECT_EQ(back.frames()[1].strokeAlpha, 0.25);
  EXPECT_EQ(back.frames()[2].fillAlpha, 0.5);
  EXPECT_EQ(back.frames()[2].strokeAlpha, 0.25);
  EXPECT_EQ(back.frames(), source.frames());
  // The restored patterns are new objects.
  EXPECT_NE(back.frames()[1].fillColour.pattern(), source.frames()[1].fillColour.pattern());
}

TEST(PGFContextStack, WritesTheCountAndTheFramesBottomFirst) {
  EXPECT_EQ(write(threeFrames()), test::bytesOf(threeFramesForm()));
}

TEST(PGFContextStack, TruncatedInputFailsWithTheFieldsTextAndKeepsTheFramesReadWhole) {
  test::FormLayout const form = threeFramesForm();
  std::vector<uint8_t> const bytes = test::bytesOf(form);
  PGFContextStack const source = threeFrames();
  // Where each frame's bytes end: a cut at or past it keeps that frame.
  std::vector<size_t> frameEnds;
  {
    size_t offset = 0;
    for (auto const& field : form) {
      offset += field.bytes.size();
      if (field.readError.find("failed to read strokeAlpha") != std::string::npos) {
        frameEnds.push_back(offset);
      }
    }
  }
  ASSERT_EQ(frameEnds.size(), 3u);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    PGFContextStack stack = threeFrames();
    stack.saveState();
    auto error = stackReadInto(stack, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_EQ(stackMessage(error), test::fieldAtOffset(form, cut).readError) << "cut at " << cut;
    size_t whole = 0;
    while (whole < frameEnds.size() && frameEnds[whole] <= cut) {
      ++whole;
    }
    // A count that cannot be read keeps all four frames the stack had.
    size_t const expected = cut < 8 ? 4 : whole;
    ASSERT_EQ(stack.frames().size(), expected) << "cut at " << cut;
    if (cut >= 8) {
      EXPECT_TRUE(std::equal(stack.frames().begin(), stack.frames().end(), source.frames().begin()));
    }
  }
}

TEST(PGFContextStack, RefusingSinkFailsWithTheFieldsText) {
  test::FormLayout const form = threeFramesForm();
  std::vector<uint8_t> const bytes = test::bytesOf(form);
  PGFContextStack const stack = threeFrames();
  for (size_t capacity = 0; capacity < bytes.size(); ++capacity) {
    hxc::test::LimitedWriter writer(capacity);
    EXPECT_EQ(stackMessage(stack.serialiseTo(writer)), test::fieldAtOffset(form, capacity).writeError)
        << "capacity " << capacity;
  }
}

TEST(PGFContextStack, SaveCopiesThePathAndSharesThePattern) {
  PGFContextStack stack;
  stack.init();
  stack.currentFrame()->path.moveTo({0, 0});
  stack.currentFrame()->fillColour = PGFColour(dots(), hxc::Colour(0.0));
  stack.saveState();
  stack.currentFrame()->path.lineTo({5, 5});
  ASSERT_EQ(stack.frames().size(), 2u);
  EXPECT_EQ(stack.frames()[0].path.subpathAtIndex(0).components().size(), 1u);
  EXPECT_EQ(stack.frames()[1].path.subpathAtIndex(0).components().size(), 2u);
  EXPECT_EQ(stack.frames()[0].fillColour.pattern(), stack.frames()[1].fillColour.pattern());
  ASSERT_EQ(stack.restoreState(), nullptr);
  EXPECT_EQ(stack.frames().size(), 1u);
}

// Regression: popping more frames than were pushed removed the last of no frames.
TEST(PGFContextStack, PoppingOrAskingAnEmptyStackIsReportedAndChangesNothing) {
  PGFContextStack stack;
  stack.saveState();
  EXPECT_TRUE(stack.frames().empty());
  EXPECT_EQ(stackMessage(stack.restoreState()), "PGFContextStack::restoreState: stack empty");
  EXPECT_TRUE(stack.frames().empty());
  hxc::test::CerrCapture cerr;
  EXPECT_EQ(stack.currentFrame(), nullptr);
  EXPECT_EQ(stack.currentFrame(), nullptr);
  EXPECT_EQ(cerr.text(), "PGFContextStack::currentFrame: stack empty\n"
                         "PGFContextStack::currentFrame: stack empty\n");
  // Balanced words after that still work from a fresh base.
  stack.init();
  EXPECT_NE(stack.currentFrame(), nullptr);
}

} // namespace
} // namespace hxt
