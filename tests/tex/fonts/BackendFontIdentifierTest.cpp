// Tests of hxt::BackendFontIdentifier: ordering and binary form with its error texts.
#include "tex/fonts/BackendFontIdentifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"

namespace {

using hxt::BackendFontIdentifier;

std::shared_ptr<hxc::Data> written(BackendFontIdentifier const& id) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  // The check is non-fatal because this helper returns a value, so the data is returned even if
  // writing failed.
  EXPECT_EQ(id.serialiseTo(writer), nullptr);
  return data;
}

// Returns the error's message, or an empty string on success, so that callers can compare either
// outcome as text.
std::string readError(hxc::Data const& bytes, BackendFontIdentifier& into) {
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(bytes));
  auto error = into.restoreFrom(reader);
  return error ? error->message.getStdString() : "";
}

TEST(BackendFontIdentifier, OrdersByNameVariantPathThenSize) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    char const* what;
    BackendFontIdentifier smaller, larger;
  };
  // The initialisers run name, path, size, variant, while the order ranks the variant before the
  // path. In the first three cases the lower-ranked fields point the other way: in "path before
  // size", "a.otf" is less than "bb.otf" although 99 is more than 1.
  std::vector<Case> const cases{
      {"name first", {"A", "z.otf", 99, 3}, {"B", "a.otf", 1, 0}},
      {"variant before path", {"A", "zz.otf", 99, 1}, {"A", "a.otf", 1, 2}},
      {"path before size", {"A", "a.otf", 99, 1}, {"A", "bb.otf", 1, 1}},
      {"size last", {"A", "", 9.5, 0}, {"A", "", 10, 0}},
      {"NaN size after numbers", {"A", "", 1e300, 0}, {"A", "", nan, 0}},
  };
  for (Case const& c : cases) {
    EXPECT_TRUE(c.smaller < c.larger) << c.what;
    // The reverse must be false as well, otherwise an operator that answers true for everything
    // would pass.
    EXPECT_FALSE(c.larger < c.smaller) << c.what;
  }
  // A plain comparison of doubles makes NaN unequal to itself, so this holds only if the
  // identifier's equality treats NaN specially.
  EXPECT_EQ(BackendFontIdentifier("A", "", nan, 0), BackendFontIdentifier("A", "", nan, 0));
}

// Equality is "neither is less", field by field: texts by their characters whatever their
// storage, sizes as the order sees them (NaN level with NaN, the two zeros level).
TEST(BackendFontIdentifier, EqualityAgreesWithTheOrder) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  BackendFontIdentifier const base("cmr10", "/f/cmr10.pfb", 10, 0);
  std::string const name = std::string("cm") + "r10"; // the same text in storage of its own
  std::vector<BackendFontIdentifier> const others{
      base,
      {hxc::String(name), "/f/cmr10.pfb", 10, 0},
      {"cmr10", "/f/cmr10.pfb", 10.0000001, 0},
      {"cmr10", "/f/cmr10.pfb", 10, 1},
      {"cmr10", "/g/cmr10.pfb", 10, 0},
      {"cmr1", "/f/cmr10.pfb", 10, 0},
      {"cmr10", "/f/cmr10.pfb", nan, 0},
      {"A", "", 0.0, 0},
      {"A", "", -0.0, 0},
      {"A", "", nan, 0},
  };
  // Every ordered pair is compared, including each element with itself, which also puts NaN
  // against NaN.
  for (BackendFontIdentifier const& a : others) {
    for (BackendFontIdentifier const& b : others) {
      EXPECT_EQ(a == b, !(a < b) && !(b < a))
          << a.fontName.getStdString() << " " << a.pointSize << " / " << b.fontName.getStdString()
          << " " << b.pointSize;
    }
  }
  // The loop shows only that the two operators agree, not that they are right, so these two pairs
  // are pinned as equal: the same name in other storage, and 0.0 with -0.0. Both rely on the
  // positions in the list above.
  EXPECT_EQ(base, others[1]);
  EXPECT_EQ(others[7], others[8]);
}

TEST(BackendFontIdentifier, RoundTripKeepsEveryField) {
  // The path has a character that takes more than one byte in UTF-8, so a length counted in
  // characters would not bring it back whole. 10.5 is exact in binary.
  BackendFontIdentifier const original("LMRoman10-Bold", "fonts/é.otf", 10.5, 2);
  BackendFontIdentifier read;
  EXPECT_EQ(readError(*written(original), read), "");
  EXPECT_EQ(read, original);
  EXPECT_EQ(read.fontPath, original.fontPath);
}

TEST(BackendFontIdentifier, ReadAndWriteFailuresNameTheField) {
  BackendFontIdentifier const original("ab", "c", 10, 1);
  hxc::Data const full = *written(original);
  // Size 8, name 8 + 2, path 8 + 1, variant 8.
  ASSERT_EQ(full.size(), 35u);
  struct Case {
    uint64_t cut;
    std::string read;
    std::string write;
  };
  // The fields end at bytes 8, 18, 27 and 35, so each cut falls inside a different one: 4 in the
  // size, 12 in the name's length, 20 in the path's length, 30 in the variant.
  std::vector<Case> const cases{
      {4, "BackendFontIdentifier::restoreFrom: unable to read pointSize",
       "BackendFontIdentifier::serialiseTo: unable to write pointSize"},
      {12, "BackendFontIdentifier::restoreFrom: unable to read font name: ",
       "BackendFontIdentifier::serialiseTo: unable to write font name: "},
      {20, "BackendFontIdentifier::restoreFrom: unable to read font path: ",
       "BackendFontIdentifier::serialiseTo: unable to write font path: "},
      {30, "BackendFontIdentifier::restoreFrom: unable to sdeerialise the font variant",
       "BackendFontIdentifier::serialiseTo: unable to serialise the font variant"},
  };
  for (Case const& c : cases) {
    BackendFontIdentifier read;
    std::string const message = readError(hxc::Data(full.ptr(), c.cut), read);
    // Only the start of the message is compared, since the name and path texts end in a colon that
    // further detail may follow. The compared part must match letter for letter.
    EXPECT_EQ(message.substr(0, c.read.size()), c.read) << c.cut;
    // The same cut limits the writer, so writing stops in the same field as reading did.
    hxc::test::LimitedWriter writer(c.cut);
    auto error = original.serialiseTo(writer);
    ASSERT_NE(error, nullptr) << c.cut;
    EXPECT_EQ(error->message.getStdString().substr(0, c.write.size()), c.write) << c.cut;
  }
}

TEST(BackendFontIdentifier, VariantOutsideTheFourFails) {
  // The valid variants are 0 to 3, so 4 is the first value above them and -1 the first below.
  for (int64_t bad : {int64_t(4), int64_t(-1), int64_t(0x100000000)}) {
    hxc::Data bytes = *written(BackendFontIdentifier("A", "", 10, 0));
    // The variant is the last field and takes 8 bytes, so it is replaced from the end whatever the
    // lengths of the texts. memcpy is used because that position need not be aligned for an
    // int64_t.
    std::memcpy(bytes.ptr() + bytes.size() - 8, &bad, 8);
    BackendFontIdentifier read;
    std::string const message = readError(bytes, read);
    if (bad == int64_t(0x100000000)) {
      // Only the low 32 bits are the variant: 0 is regular.
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(message, "BackendFontIdentifier::restoreFrom: read bad font variant");
    }
  }
}

} // namespace
