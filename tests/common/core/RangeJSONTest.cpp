// Tests of the JSON form of hxc::Range.
#include "common/core/RangeJSON.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "JSONTestSupport.h"

namespace hxc {
namespace {

using test::dictionary;
using test::integer;
using test::messageOf;
using test::printed;
using test::real;
using test::text;

// Turns ranges into a JSON dictionary of location and length and back, then checks what the target
// range holds after a failed read. The starting values differ from the expected ones, so an
// untouched field shows.
TEST(RangeJSON, WritesIntegersAndReadsThemBack) {
  Range const ranges[] = {Range(3, 4), Range::kNotFound, Range(0, std::numeric_limits<uint64_t>::max())};
  for (Range const& range : ranges) {
    Range back(99, 99);
    ASSERT_EQ(initWithJSONRepresentation(back, jsonRepresentation(range)), nullptr);
    EXPECT_EQ(back, range);
  }
  // The length's 64 bits are stored as a signed value.
  EXPECT_EQ(printed(jsonRepresentation(Range(0, std::numeric_limits<uint64_t>::max()))),
            "{\n  \"length\": -1,\n  \"location\": 0\n}");
  Range truncated;
  // Real numbers are cut towards zero: 2.9 gives 2, and -0.5 gives 0 where rounding down would
  // give -1.
  ASSERT_EQ(initWithJSONRepresentation(truncated, dictionary({{"location", real(2.9)}, {"length", real(-0.5)}})), nullptr);
  EXPECT_EQ(truncated, Range(2, 0));
}

TEST(RangeJSON, ReadsLengthFirstAndStopsAtTheFirstFailure) {
  Range range(5, 5);
  EXPECT_EQ(messageOf(initWithJSONRepresentation(range, dictionary({{"location", integer(1)}}))),
            "Range::initWithJSONRepresentation: failed to deserialise length: JSON data does not contain key 'length'.");
  // The missing length was set to 0, while location keeps its 5: the 1 in the dictionary was never
  // read.
  EXPECT_EQ(range, Range(5, 0));

  range = Range(5, 5);
  EXPECT_EQ(messageOf(initWithJSONRepresentation(range, dictionary({{"location", text("1")}, {"length", integer(2)}}))),
            "Range::initWithJSONRepresentation: failed to deserialise location: Could not parse value for location into a number.");
  // Length 2 was already stored when location failed and became 0.
  EXPECT_EQ(range, Range(0, 2));
}

} // namespace
} // namespace hxc
