// PGF colours and colour stops: plain and pattern colours in their stored form, what reading
// does to the pattern, and every truncation and refused byte.
#include "tex/pgf/PGFColour.h"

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

// A null error means success in this code, so null becomes a fixed word that can be compared like
// any message; a call that wrongly succeeds then shows up as a text mismatch instead of a null
// dereference.
std::string message(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error ? error->message.getStdString() : "(success)";
}

// The bytes are copied into a heap block of exactly their size, so a read past the cut leaves the
// allocation instead of landing in a vector's spare capacity. The block is freed on return, so a
// value that kept pointers into it would dangle.
template <typename Value>
std::shared_ptr<hxc::BaseError<>> readInto(Value& value, std::vector<uint8_t> const& bytes) {
  auto owned = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), owned.get());
  hxc::BytesReader reader;
  (void)reader.safeInit(owned.get(), bytes.size());
  return value.initWithReader(reader);
}

// Writes the value, compares with the form, and checks every truncation and every refused byte.
template <typename Value>
void checkForm(Value const& value, test::FormLayout const& form) {
  // The bytes must match the form before the loops run, because the loops use offsets into the
  // form to look up which field a cut falls in.
  std::vector<uint8_t> const bytes = test::bytesOf(form);
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(value.serialiseTo(writer), nullptr);
  ASSERT_EQ(writer.bytes, bytes);
  // The full length is left out, since reading or writing everything succeeds and has no field to
  // blame.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // A new value for each cut keeps what an earlier partial read left behind out of the next one.
    Value damaged;
    EXPECT_EQ(message(readInto(damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut))),
              test::fieldAtOffset(form, cut).readError)
        << "cut at " << cut;
    // A writer with room for cut bytes stops inside the same field as an input cut there, so one
    // offset selects both texts.
    hxc::test::LimitedWriter refusing(cut);
    EXPECT_EQ(message(value.serialiseTo(refusing)), test::fieldAtOffset(form, cut).writeError)
        << "capacity " << cut;
  }
}

std::shared_ptr<PGFPattern> stripes() {
  auto pattern = std::make_shared<PGFPattern>();
  // EXPECT is used because ASSERT returns without a value and so works only in void functions.
  EXPECT_TRUE(pattern->init({0, 0, 4, 4}, {4, 4}, "0 0 moveto 4 4 lineto stroke", false));
  return pattern;
}

TEST(PGFColour, PlainColourWritesNoPatternThenTheColour) {
  PGFColour const plain(hxc::Colour(0.25, 0.5, 0.75, 0.5));
  EXPECT_EQ(plain.type(), 0);
  checkForm(plain, test::pgfColourForm(std::nullopt, {0.25, 0.5, 0.75, 0.5}));
}

TEST(PGFColour, PatternColourReadsBackAsANewEqualPattern) {
  PGFColour const source(stripes(), hxc::Colour(1, 0, 0));
  EXPECT_EQ(source.type(), 1);
  // The colour was made from three components, and the form expects 1 as its alpha.
  checkForm(source, test::pgfColourForm(test::patternForm(false, {4, 4}, "0 0 moveto 4 4 lineto stroke",
                                                          {0, 0, 4, 4}),
                                        {1, 0, 0, 1}));
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(source.serialiseTo(writer), nullptr);
  PGFColour back;
  ASSERT_EQ(readInto(back, writer.bytes), nullptr);
  ASSERT_NE(back.pattern(), nullptr);
  // The pointers differ while the contents match, so the equality of the two colours below cannot
  // rest on pointer identity.
  EXPECT_NE(back.pattern(), source.pattern());
  EXPECT_EQ(*back.pattern(), *source.pattern());
  EXPECT_EQ(back, source);
}

TEST(PGFColour, ReadingAPlainColourDropsTheHeldPattern) {
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(PGFColour(hxc::Colour(0.5)).serialiseTo(writer), nullptr);
  // Starting with a pattern makes the null check below prove that reading cleared it.
  PGFColour colour(stripes(), hxc::Colour::black());
  ASSERT_EQ(readInto(colour, writer.bytes), nullptr);
  EXPECT_EQ(colour.pattern(), nullptr);
  EXPECT_EQ(colour.colour(), hxc::Colour(0.5));
}

// A pattern that fails to read (here: a zero step) is not installed half-read.
TEST(PGFColour, APatternThatFailsToReadLeavesNoPattern) {
  std::vector<uint8_t> const bytes =
      test::bytesOf(test::pgfColourForm(test::patternForm(false, {0, 4}, "x", {0, 0, 1, 1}), {0, 0, 0, 1}));
  // The colour already holds a good pattern, so the last check covers both patterns: the refused
  // one is not installed and the old one is not kept.
  PGFColour colour(stripes(), hxc::Colour::black());
  EXPECT_EQ(message(readInto(colour, bytes)), "PGFColour::initWithReader: failed to deserialise pattern");
  EXPECT_EQ(colour.pattern(), nullptr);
}

TEST(PGFColourStop, DefaultIsBlackAtZeroAndTheFormIsCoordinateThenColour) {
  PGFColourStop const defaultStop;
  EXPECT_EQ(defaultStop.coordinate(), 0.0);
  EXPECT_EQ(defaultStop.colour(), hxc::Colour::black());
  // Coordinates are not limited to 0 ... 1; 37.5 is stored and read back as it is.
  PGFColourStop const stop(37.5, hxc::Colour(0, 1, 0, 0.25));
  checkForm(stop, test::stopForm(37.5, {0, 1, 0, 0.25}));
  hxc::test::LimitedWriter writer;
  ASSERT_EQ(stop.serialiseTo(writer), nullptr);
  PGFColourStop back;
  ASSERT_EQ(readInto(back, writer.bytes), nullptr);
  EXPECT_EQ(back, stop);
}

} // namespace
} // namespace hxt
