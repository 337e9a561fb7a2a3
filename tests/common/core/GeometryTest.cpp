// Tests of points, sizes and rectangles: arithmetic, binary and JSON forms, the fitting helpers
// and the reader of the platform's text form.
#include "common/core/Geometry.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "JSONTestSupport.h"
#include "common/core/Reader.h"
#include "common/core/Writer.h"
#include "tests/common/TestSupport.h"

namespace hxc {
namespace {

using hxc::test::LimitedWriter;

using test::dictionary;
using test::integer;
using test::messageOf;
using test::printed;
using test::real;
using test::text;

// Expected bytes made by shifting the bit pattern, lowest byte first, so they come out the same
// whatever the byte order of the host. For example 1.0 has the bits 3FF0000000000000 and gives six
// zero bytes, then F0 and 3F.
std::vector<uint8_t> littleEndianDoubles(std::initializer_list<double> values) {
  std::vector<uint8_t> bytes;
  for (double value : values) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
      bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
  }
  return bytes;
}

TEST(Geometry, RectangleExtremesAndContainment) {
  Rect square(0, 0, 10, 10);
  // Both the lower and the upper edges belong to the rectangle.
  EXPECT_TRUE(square.containsPoint(Point(0, 0)));
  EXPECT_TRUE(square.containsPoint(Point(10, 10)));
  EXPECT_TRUE(square.containsPoint(Point(5, 10)));
  EXPECT_FALSE(square.containsPoint(Point(10.000001, 5)));

  // Negative sizes are kept as given and extend towards smaller coordinates: from 10 with width -4
  // the range is 6 to 10, and the centre is 10 - 4 / 2 = 8. Code using the origin as the minimum
  // would be wrong for such a rectangle.
  Rect flipped(10, 10, -4, -4);
  EXPECT_EQ(flipped.minx(), 6);
  EXPECT_EQ(flipped.maxx(), 10);
  EXPECT_EQ(flipped.miny(), 6);
  EXPECT_EQ(flipped.maxy(), 10);
  EXPECT_TRUE(flipped.containsPoint(Point(8, 8)));
  EXPECT_EQ(flipped.centre(), Point(8, 8));

  // Scaling multiplies the origin as well as the size, so the rectangle moves away from zero.
  EXPECT_EQ(Rect(1, 2, 3, 4).scaled(2), Rect(2, 4, 6, 8));
  EXPECT_EQ(Rect::a4MediaBox(), Rect(0, 0, 595.276, 841.89));
  EXPECT_EQ(Point(1, 1).distanceTo(Point(4, 5)), 5.0);
  // NaN is unequal to itself, and the comparison keeps that rule: two rectangles built alike still
  // differ.
  EXPECT_NE(Rect(std::nan(""), 0, 0, 0), Rect(std::nan(""), 0, 0, 0));
  EXPECT_EQ(EBorderComponents::MaxYEdge | EBorderComponents::MinYEdge | EBorderComponents::MinXEdge | EBorderComponents::MaxXEdge,
            EBorderComponents::All);
}

TEST(Geometry, FitsSizesProportionally) {
  struct Case {
    Size size, bounds, expected;
  };
  // Sizes that fit are not enlarged, as 50 by 50 shows. In the last row the width fit scales 400
  // by 300 to 100 by 75; 75 exceeds 50, so a second step multiplies the width by 50 / 75, giving
  // about 66.67 by 50.
  Case const cases[] = {
      {{200, 100}, {100, 100}, {100, 50}},
      {{100, 200}, {100, 100}, {50, 100}},
      {{50, 50}, {100, 100}, {50, 50}},
      {{400, 300}, {100, 50}, {100.0 * 50 / 75, 50}}, // wide but still too tall after the width fit
  };
  for (auto const& c : cases) {
    EXPECT_EQ(SizeForProportionalScalingInto(c.size, c.bounds), c.expected);
  }
  // Half the spare room goes on each side: (10 - 4) / 2 = 3 and (10 - 2) / 2 = 4, added to the
  // origin 10, 20.
  EXPECT_EQ(CentredRectWithinRect(Size(4, 2), Rect(10, 20, 10, 10)), Rect(13, 24, 4, 2));
}

TEST(Geometry, BinaryFormsAreLittleEndianDoublesSizeFirst) {
  LimitedWriter writer;
  ASSERT_EQ(Rect(1, 2, 3, 4).serialiseTo(writer), nullptr);
  // The constructor takes x, y, width, height, but the stream holds width, height, x, y. Changing
  // this order would make data already written unreadable.
  EXPECT_EQ(writer.bytes, littleEndianDoubles({3, 4, 1, 2}));

  BytesReader reader;
  (void)reader.safeInit(writer.bytes.data(), writer.bytes.size());
  Rect back;
  ASSERT_EQ(back.initWithReader(reader), nullptr);
  EXPECT_EQ(back, Rect(1, 2, 3, 4));
  // The reader must have used all 32 bytes, no more and no fewer, so that a value stored after a
  // rectangle would be read from the right place.
  EXPECT_TRUE(reader.eof());
}

TEST(Geometry, BinaryFailuresNameTheField) {
  struct WriteCase {
    size_t capacity;
    std::string message;
  };
  // Fields take eight bytes each: width from 0, height from 8, x from 16, y from 24. A capacity of
  // 12 therefore fails halfway through the height, and 31 lacks the last byte of y. Each level
  // puts its own prefix before the message of the level below.
  WriteCase const writes[] = {
      {0, "Rect::serialiseTo: unable to write size: Size::serialiseTo: unable to write width"},
      {12, "Rect::serialiseTo: unable to write size: Size::serialiseTo: unable to write height"},
      {16, "Rect::serialiseTo: unable to write point: Point::serialiseTo: unable to write x"},
      {31, "Rect::serialiseTo: unable to write point: Point::serialiseTo: unable to write y"},
  };
  for (auto const& c : writes) {
    LimitedWriter writer(c.capacity);
    EXPECT_EQ(messageOf(Rect(1, 2, 3, 4).serialiseTo(writer)), c.message);
  }
  std::vector<uint8_t> bytes = littleEndianDoubles({3, 4, 1, 2});
  struct ReadCase {
    size_t available;
    std::string message;
  };
  // With 8 bytes the width is complete and the height has none; with 20 the size is complete and x
  // is cut after four bytes.
  ReadCase const reads[] = {
      {7, "Rect::initWithReader: unable to read size: Size::initWithReader: unable to read width"},
      {8, "Rect::initWithReader: unable to read size: Size::initWithReader: unable to read height"},
      {20, "Rect::initWithReader: unable to read point: Point::initWithReader: unable to read x"},
      {24, "Rect::initWithReader: unable to read point: Point::initWithReader: unable to read y"},
  };
  for (auto const& c : reads) {
    BytesReader reader;
    (void)reader.safeInit(bytes.data(), c.available);
    Rect rect;
    EXPECT_EQ(messageOf(rect.initWithReader(reader)), c.message);
  }
}

TEST(Geometry, JSONFormsHoldDoublesUnderFixedKeys) {
  // Whole numbers keep a decimal part in print, and the rectangle is one flat dictionary, not a
  // nested point and size.
  EXPECT_EQ(printed(Point(1, 2.5).jsonRepresentation()), "{\n  \"x\": 1.0,\n  \"y\": 2.5\n}");
  EXPECT_EQ(printed(Rect(1, 2, 3, 4).jsonRepresentation()), "{\n  \"h\": 4.0,\n  \"w\": 3.0,\n  \"x\": 1.0,\n  \"y\": 2.0\n}");

  Point point;
  // An integer is accepted where a double is expected.
  ASSERT_EQ(point.initWithJSONRepresentation(dictionary({{"x", integer(3)}, {"y", real(-0.5)}})), nullptr);
  EXPECT_EQ(point, Point(3, -0.5));
  Rect rect;
  ASSERT_EQ(rect.initWithJSONRepresentation(Rect(1, 2, 3, 4).jsonRepresentation()), nullptr);
  EXPECT_EQ(rect, Rect(1, 2, 3, 4));
}

TEST(Geometry, JSONReadingStopsAtTheFirstFailedField) {
  // Started at 7 so that fields written by the call can be told from those left alone.
  Point point(7, 7);
  EXPECT_EQ(messageOf(point.initWithJSONRepresentation(dictionary({{"x", real(1)}}))),
            "Point::initWithJSONRepresentation: failed to deserialise y: JSON data does not contain key 'y'.");
  EXPECT_EQ(point, Point(1, 0)); // x stored, the failed y stored as zero

  point = Point(7, 7);
  EXPECT_EQ(messageOf(point.initWithJSONRepresentation(dictionary({{"x", text("1")}, {"y", real(2)}}))),
            "Point::initWithJSONRepresentation: failed to deserialise x: Could not parse value for x into a number.");
  // x failed and became zero; y still has its old 7 because reading stopped before it, although
  // the data held a valid y.
  EXPECT_EQ(point, Point(0, 7));

  struct Case {
    test::Tree json;
    std::string message;
    Rect after;
  };
  // A rectangle changes in halves, unlike a lone point. With y missing, the x already read is not
  // stored and the origin stays 9, 9. With h missing, the origin 1, 2 is stored, but w = 3 is
  // dropped and the size stays 9, 9. A caller must not rely on the old value surviving an error.
  Case const cases[] = {
      {dictionary({{"y", real(2)}, {"w", real(3)}, {"h", real(4)}}),
       "Rect::initWithJSONRepresentation: failed to deserialise x: JSON data does not contain key 'x'.", Rect(9, 9, 9, 9)},
      {dictionary({{"x", real(1)}, {"w", real(3)}, {"h", real(4)}}),
       "Rect::initWithJSONRepresentation: failed to deserialise y: JSON data does not contain key 'y'.", Rect(9, 9, 9, 9)},
      {dictionary({{"x", real(1)}, {"y", real(2)}, {"h", real(4)}}),
       "Rect::initWithJSONRepresentation: failed to deserialise w: JSON data does not contain key 'w'.", Rect(1, 2, 9, 9)},
      {dictionary({{"x", real(1)}, {"y", real(2)}, {"w", real(3)}}),
       "Rect::initWithJSONRepresentation: failed to deserialise h: JSON data does not contain key 'h'.", Rect(1, 2, 9, 9)},
      {test::array({}), "Rect::initWithJSONRepresentation: failed to deserialise x: Failed to parse object as a dictionary.",
       Rect(9, 9, 9, 9)},
  };
  for (auto const& c : cases) {
    Rect rect(9, 9, 9, 9);
    EXPECT_EQ(messageOf(rect.initWithJSONRepresentation(c.json)), c.message);
    EXPECT_EQ(rect, c.after);
  }
}

TEST(Geometry, RectFromStringReadsThePlatformTextForm) {
  struct Case {
    char const* text;
    Rect expected;
  };
  // Signs, exponents and a missing leading digit are accepted, and text after the fourth number is
  // ignored. Missing numbers become zero, so "{{1, 2}}" has an empty size, and text without
  // numbers gives Rect() with no error to tell it from a real zero rectangle. Numbers too large
  // for a double become infinite with their sign; 1e-400 is too small and becomes 0.
  Case const cases[] = {
      {"{{3, 7}, {45, 87}}", Rect(3, 7, 45, 87)},
      {"{{-10.5, 2e2}, {+1.25, .5}}", Rect(-10.5, 200, 1.25, 0.5)},
      {"{{1,2},{3,4}} 5", Rect(1, 2, 3, 4)},
      {"{{1, 2}}", Rect(1, 2, 0, 0)},
      {"", Rect()},
      {"none", Rect()},
      {"{{1e400, -1e400}, {1e-400, 4}}", Rect(HUGE_VAL, -HUGE_VAL, 0, 4)},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(RectFromString(String(c.text)), c.expected) << c.text;
  }
}

} // namespace
} // namespace hxc
