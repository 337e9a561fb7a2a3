// Tests of hxt::ColourStack: stack behaviour, diagnostics on misuse, and its binary form byte for
// byte, with the error of every field when the input or the sink ends inside it.
#include "tex/nodes/ColourStack.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/nodes/NodeFormLayout.h"

namespace {

using hxt::test::FormLayout;
using hxt::test::primitive;

// The returned error pointer is null on success. A failed write marks the test as failed but still
// hands back the bytes written so far.
std::vector<uint8_t> writeStack(hxt::ColourStack const& stack) {
  hxc::test::LimitedWriter writer;
  EXPECT_FALSE(stack.serialiseTo(writer));
  return writer.bytes;
}

// Returns the read error, or null on success, and checks nothing itself, so each caller must
// assert the outcome it expects.
std::shared_ptr<hxc::BaseError<>> readStack(hxt::ColourStack& stack, std::vector<uint8_t> const& bytes) {
  auto data = std::make_shared<hxc::Data>(bytes.data(), bytes.size());
  hxc::DataReader reader;
  reader.initWithData(data);
  return stack.initWithReader(reader);
}

// A concrete colour's form: the semantic flag 0, then red, green, blue, alpha.
std::vector<uint8_t> colourBytes(double r, double g, double b, double a) {
  // With the flag and four little-endian doubles a colour takes 1 + 4 * 8 = 33 bytes, a size the
  // truncation test's offsets depend on.
  std::vector<uint8_t> bytes{0};
  for (double component : {r, g, b, a}) {
    auto const more = hxt::test::littleEndian(component);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

TEST(ColourStack, PushPopAndCurrentFollowTheTop) {
  hxt::ColourStack stack;
  hxc::Colour const red(1, 0, 0), blue(0, 0, 1);
  stack.pushColour(red);
  stack.pushColour(blue);
  EXPECT_EQ(stack.currentColour(), blue);
  stack.popColour();
  EXPECT_EQ(stack.currentColour(), red);
  stack.setBackground(blue);
  EXPECT_FALSE(stack.backgroundClear());
  EXPECT_EQ(stack.backgroundColour(), blue);
  stack.clearBackground();
  EXPECT_TRUE(stack.backgroundClear());
  // The background is already clear here, so what this step adds is that the one remaining colour,
  // red, goes too.
  stack.reset();
  EXPECT_TRUE(stack.colours().empty());
  EXPECT_TRUE(stack.backgroundClear());
}

// A document may pop more colours than it pushed: the run must go on, with one line each.
TEST(ColourStack, PopAndCurrentOnAnEmptyStackWriteALineAndChangeNothing) {
  hxt::ColourStack stack;
  hxc::test::CerrCapture capture;
  // The empty pop must return normally; its only trace is one line on the error stream.
  stack.popColour();
  EXPECT_EQ(capture.text(), "ColourStack::popColour: colourstack size is 0\n");
  // With nothing pushed the current colour falls back to black. The capture accumulates, so the
  // next check expects the line of the pop and that of this call.
  EXPECT_EQ(stack.currentColour(), hxc::Colour::black());
  EXPECT_EQ(capture.text(), "ColourStack::popColour: colourstack size is 0\n"
                            "ColourStack::popColour: colourstack size is 0\n");
  EXPECT_TRUE(stack.colours().empty());
}

// The form as the snapshot format fixes it, built independently of the code, with the outer
// message of every field.
FormLayout expectedLayout() {
  std::string const r = "ColourStack::initWithReader: unable to read ";
  std::string const w = "ColourStack::serialiseTo: unable to write ";
  // Entries run from the bottom of the stack to the top: black was pushed first and comes first.
  // The fields take 1 + 33 + 8 + 33 + 33 = 108 bytes.
  return primitive<uint8_t>(1, r + "backgroundSet flag", w + "backgroundSet flag") +
         FormLayout{{colourBytes(0, 1, 0, 0.5), r + "background colour", w + "background colour"}} +
         primitive<uint64_t>(2, r + "colour stack size", w + "colour stack size") +
         FormLayout{{colourBytes(0, 0, 0, 1), r + "colour stack entry", w + "colour stack entry"},
                    {colourBytes(1, 0, 0, 1), r + "colour stack entry", w + "colour stack entry"}};
}

// Holds the same values as expectedLayout; change both together, or the byte comparison and the
// truncation test fail.
hxt::ColourStack sampleStack() {
  hxt::ColourStack stack;
  stack.pushColour(hxc::Colour(0, 0, 0, 1));
  stack.pushColour(hxc::Colour(1, 0, 0, 1));
  stack.setBackground(hxc::Colour(0, 1, 0, 0.5));
  return stack;
}

TEST(ColourStack, BinaryFormMatchesTheStoredLayoutAndRoundTrips) {
  hxt::ColourStack const stack = sampleStack();
  std::vector<uint8_t> const bytes = writeStack(stack);
  EXPECT_EQ(bytes, hxt::test::bytesOf(expectedLayout()));
  hxt::ColourStack restored;
  ASSERT_FALSE(readStack(restored, bytes));
  // Equality looks at the colours and background but not at the stamp, since the restored stack
  // has a stamp of its own.
  EXPECT_TRUE(restored == stack);

  // A cleared background keeps its colour in the form.
  hxt::ColourStack cleared = sampleStack();
  // Only the flag byte at offset 0 turns to 0. The background colour is still written after it, so
  // the form keeps its length and the later fields their offsets.
  cleared.clearBackground();
  std::vector<uint8_t> const clearedBytes = writeStack(cleared);
  EXPECT_EQ(clearedBytes[0], 0);
  hxt::ColourStack readCleared;
  ASSERT_FALSE(readStack(readCleared, clearedBytes));
  EXPECT_TRUE(readCleared.backgroundClear());
  EXPECT_EQ(readCleared.backgroundColour(), hxc::Colour(0, 1, 0, 0.5));
}

TEST(ColourStack, EveryTruncationFailsWithItsFieldAndLeavesTheStackUnchanged) {
  FormLayout const layout = expectedLayout();
  std::vector<uint8_t> const bytes = hxt::test::bytesOf(layout);
  // Stops short of the full length, which would succeed. Length 0 fails in the flag, 1 to 33 in
  // the background colour, 34 to 41 in the count, 42 to 74 in the first entry and 75 to 107 in the
  // second.
  for (size_t length = 0; length < bytes.size(); ++length) {
    hxt::ColourStack stack;
    // Starts with a colour that the sample lacks, so a reader that emptied or half filled the
    // stack before failing would be noticed.
    stack.pushColour(hxc::Colour(0.5));
    hxt::ColourStack const before = stack;
    auto const error = readStack(stack, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)));
    ASSERT_TRUE(error) << length;
    std::string const message = error->message.getStdString();
    // rfind with position 0 tests for a prefix: the message has to begin with the field's text,
    // and whatever follows it is left open.
    EXPECT_EQ(message.rfind(hxt::test::fieldAtOffset(layout, length).readError, 0), 0u)
        << length << ": " << message;
    EXPECT_TRUE(stack == before) << length;

    // The writer takes length bytes and then refuses, so the write breaks off in the same field as
    // the read above.
    hxc::test::LimitedWriter writer(length);
    auto const writeError = sampleStack().serialiseTo(writer);
    ASSERT_TRUE(writeError) << length;
    EXPECT_EQ(writeError->message.getStdString().rfind(hxt::test::fieldAtOffset(layout, length).writeError, 0), 0u)
        << length << ": " << writeError->message;
  }
}

// A damaged count must fail when the input runs out, not allocate for the count.
TEST(ColourStack, AHugeCountFailsWithoutAllocating) {
  std::vector<uint8_t> bytes{0};
  auto const colour = colourBytes(0, 0, 0, 1);
  bytes.insert(bytes.end(), colour.begin(), colour.end());
  // The count becomes 2^64 - 1 while a single entry follows. The count itself reads well, the
  // first entry too, and the second finds no input, which is why the expected message names an
  // entry and not the count.
  auto const count = hxt::test::littleEndian(~uint64_t(0));
  bytes.insert(bytes.end(), count.begin(), count.end());
  bytes.insert(bytes.end(), colour.begin(), colour.end());
  hxt::ColourStack stack;
  auto const error = readStack(stack, bytes);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message.getStdString().rfind("ColourStack::initWithReader: unable to read colour stack entry", 0), 0u);
}

} // namespace

namespace {

TEST(NamedColours, TableHoldsTheGreysAndTheDvipsNamesInAnyCase) {
  struct Case {
    char const* name;
    hxc::Colour colour;
  };
  Case const cases[] = {
      {"black", hxc::Colour(0.0)},
      {"White", hxc::Colour(1.0)},
      {"GRAY", hxc::Colour(0.5)},
      {"red", hxc::Colour::CMYK(0, 1, 1, 0)},
      {"Green", hxc::Colour::CMYK(1, 0, 1, 0)},
      {"blue", hxc::Colour::CMYK(1, 1, 0, 0)},
      {"GreenYellow", hxc::Colour::CMYK(0.15, 0, 0.69, 0)},
      {"MidnightBlue", hxc::Colour::CMYK(0.98, 0.13, 0, 0.43)},
      {"tan", hxc::Colour::CMYK(0.14, 0.42, 0.56, 0)},
  };
  for (Case const& c : cases) {
    hxc::Colour colour;
    EXPECT_TRUE(hxt::ColourStack::interpretNamedColourConstant(c.name, colour)) << c.name;
    EXPECT_EQ(colour, c.colour) << c.name;
  }
  // Four different components, so that a failed lookup writing to any of them would show in the
  // check after the loop.
  hxc::Colour untouched(0.1, 0.2, 0.3, 0.4);
  // Names must match in full apart from case: "red " with its trailing space is not trimmed, and
  // "grey" is unknown although "GRAY" is found above.
  for (char const* unknown : {"nosuchcolour", "", "red ", "rgb", "grey"}) {
    EXPECT_FALSE(hxt::ColourStack::interpretNamedColourConstant(unknown, untouched)) << unknown;
  }
  EXPECT_EQ(untouched, hxc::Colour(0.1, 0.2, 0.3, 0.4));

  std::map<hxc::String, hxc::Colour> dvips;
  hxt::addDviPsNames(dvips);
  EXPECT_EQ(dvips.size(), 65u);
  for (auto const& [name, colour] : dvips) {
    // Keys are held in lower case; one spelt "GreenYellow" would fail here.
    EXPECT_EQ(name, name.lowercase());
    EXPECT_EQ(colour.alpha(), 1.0) << name.getStdString();
  }
}

// The table is built once, whichever of several threads arrives first.
TEST(NamedColoursThreads, FirstLookupsFromSeveralThreadsAgree) {
  std::vector<std::thread> threads;
  // Sized before the first thread starts, so no element moves while a thread holds a reference to
  // the vector. Each thread writes its own element, which needs no lock.
  std::vector<hxc::Colour> seen(8);
  for (std::size_t index = 0; index < seen.size(); ++index) {
    // The index is captured by value because the loop goes on changing it. The lookup's result is
    // dropped; a failure shows as a wrong colour after the joins.
    threads.emplace_back([&seen, index] { (void)hxt::ColourStack::interpretNamedColourConstant("Orange", seen[index]); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (hxc::Colour const& colour : seen) {
    EXPECT_EQ(colour, hxc::Colour::CMYK(0, 0.61, 0.87, 0));
  }
}

// Whoever keeps what it worked out from the current colour asks the stamp whether it still
// holds: every change of the colours gives a stamp no stack had before, a copy keeps its
// source's, and what changes no colour (an empty pop, a failed read, the background) keeps it.
TEST(ColourStack, EveryChangeOfTheColoursGivesANewStampAndACopyKeepsIt) {
  hxt::ColourStack stack;
  hxt::ColourStack other;
  std::vector<uint8_t> const bytes = writeStack(sampleStack());
  std::vector<uint64_t> seen = {stack.stamp()};
  // Compares with every stamp seen so far, not just the last, and then records the new one. Call
  // it once after each change, as a second call without a change would fail.
  auto const changed = [&](char const* what) {
    for (uint64_t const earlier : seen) {
      EXPECT_NE(stack.stamp(), earlier) << what;
    }
    seen.push_back(stack.stamp());
  };
  // Compares with the last recorded stamp, so it is valid only while that one belongs to this
  // stack.
  auto const unchanged = [&](char const* what) { EXPECT_EQ(stack.stamp(), seen.back()) << what; };
  stack.popColour();
  unchanged("an empty pop");
  stack.pushColour(hxc::Colour(1, 0, 0));
  changed("push");
  other.pushColour(hxc::Colour(1, 0, 0));
  EXPECT_NE(other.stamp(), stack.stamp()) << "the same push on another stack";
  // Later stamps of the first stack must differ from this one as well. The next check has to be
  // changed(), because the last recorded stamp is now the other stack's.
  seen.push_back(other.stamp());
  stack.pushColour(hxc::Colour(1, 0, 0));
  changed("the same colour pushed again");
  stack.setBackground(hxc::Colour(0, 1, 0));
  stack.clearBackground();
  unchanged("the background");
  stack.popColour();
  changed("pop");
  hxt::ColourStack const copy = stack;
  EXPECT_EQ(copy.stamp(), stack.stamp());
  // Three bytes hold the flag and the start of the background colour, so the read fails before it
  // reaches any stack entry.
  EXPECT_TRUE(readStack(stack, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3)));
  unchanged("a failed read");
  ASSERT_FALSE(readStack(stack, bytes));
  changed("a read");
  stack.reset();
  changed("reset");
  // Assignment brings back the copy's older stamp along with its colours. That stamp is already in
  // the seen list, so changed() would fail here and the two are compared directly.
  stack = copy;
  EXPECT_EQ(stack.stamp(), copy.stamp());
}

} // namespace
