// Tests of hxt::TypesetFontIdentifier: cache-key ordering, text form, binary form with its error
// texts, and the font specification parser.
#include "tex/fonts/TypesetFontIdentifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"

namespace {

using hxt::TypesetFontIdentifier;

// Checks identifiers by building them in memory and sending them through comparison, the binary
// form and the specification parser. identifier and coloured make the values;
// typesetFontIdentifierWritten gives the bytes, which tests cut short, patch or hand back to
// typesetFontIdentifierReadError, where an empty text means success. The failure tests are tables
// of byte counts, each ending inside or just before the field its message must name. The parser
// tests run with the error stream captured, since a bad colour is reported there and not to the
// caller.
TypesetFontIdentifier identifier(char const* name, int64_t size, int32_t variant = 0,
                                 char const* path = "") {
  TypesetFontIdentifier id;
  id.fontName = name;
  id.size = size;
  id.variant = variant;
  id.fontPath = path;
  return id;
}

// With flag false the colour is still stored, which lets a test show that an unflagged colour is
// ignored.
TypesetFontIdentifier coloured(TypesetFontIdentifier id, hxc::Colour colour, bool flag = true) {
  id.overrideColour = colour;
  id.hasOverrideColour = flag;
  return id;
}

std::shared_ptr<hxc::Data> typesetFontIdentifierWritten(TypesetFontIdentifier const& id) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  EXPECT_EQ(id.serialiseTo(writer), nullptr);
  return data;
}

// The target is the caller's object, so a test can look at the fields that were read before a
// failure.
std::string typesetFontIdentifierReadError(hxc::Data const& bytes, TypesetFontIdentifier& into) {
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(bytes));
  auto error = into.initWithReader(reader);
  return error ? error->message.getStdString() : "";
}

// Where two fields compete, the lower-ranked one points the other way, so only the named field can
// give the expected order: "zzz" at size 1 must sort before "aaa" at size 2. The negative size
// would sort last if it were compared as unsigned.
TEST(TypesetFontIdentifier, OrdersBySizePathVariantColourFlagColourThenName) {
  hxc::Colour const red(1, 0, 0), blue(0, 0, 1);
  struct Case {
    char const* what;
    TypesetFontIdentifier smaller, larger;
  };
  std::vector<Case> const cases{
      {"size before name", identifier("zzz", 1), identifier("aaa", 2)},
      {"negative sizes signed", identifier("a", -1000), identifier("a", 5)},
      {"path before variant", identifier("a", 1, 3, "a.otf"), identifier("a", 1, 0, "bb.otf")},
      {"variant before flag", coloured(identifier("a", 1, 0), red), identifier("a", 1, 1)},
      {"flag before name", identifier("z", 1), coloured(identifier("a", 1), red)},
      {"colour before name", coloured(identifier("z", 1), blue), coloured(identifier("a", 1), red)},
      {"name last", identifier("a", 1), identifier("b", 1)},
  };
  for (Case const& c : cases) {
    EXPECT_TRUE(c.smaller < c.larger) << c.what;
    // Both directions are checked because a comparison that answered true either way would break a
    // map keyed by identifiers.
    EXPECT_FALSE(c.larger < c.smaller) << c.what;
    EXPECT_NE(c.smaller, c.larger) << c.what;
  }
}

TEST(TypesetFontIdentifier, ColourCountsOnlyWhenBothFlagsAreSet) {
  TypesetFontIdentifier const plain = identifier("Font", 10);
  EXPECT_EQ(coloured(plain, hxc::Colour(1, 0, 0), false), coloured(plain, hxc::Colour(0, 1, 0), false));
  EXPECT_NE(coloured(plain, hxc::Colour(1, 0, 0)), coloured(plain, hxc::Colour(0, 1, 0)));
  // Here one flag is set and the other is not, so the two differ whatever colour the plain one
  // holds.
  EXPECT_NE(plain, coloured(plain, hxc::Colour(1, 0, 0)));
}

TEST(TypesetFontIdentifier, TextFormIsNameAtSizeWithLineBreak) {
  std::ostringstream text;
  text << identifier("cmr10", 655360);
  // The line break is part of the text, so a message that adds its own ends in a blank line.
  EXPECT_EQ(text.str(), "cmr10 @ 655360\n");
  // 655360 scaled points are 10 TeX points, about 9.9626 big points.
  EXPECT_DOUBLE_EQ(identifier("x", 655360).pointSize(), 655360 * 1.5201782378580227e-05);
}

TEST(TypesetFontIdentifier, RoundTripDropsThePath) {
  for (TypesetFontIdentifier const& original :
       {identifier("Latin Modern Roman", 655360, 3), coloured(identifier("ü", -1000, 1), hxc::Colour(0.25, 0.5, 1, 0.5)),
        identifier("LMRoman10-Regular", 1, 2, "fonts/lm.otf")}) {
    // Starting from stale values shows that the reader overwrites each field and clears the path
    // instead of leaving the old one.
    TypesetFontIdentifier read = identifier("stale", 7, 1, "stale.otf");
    EXPECT_EQ(typesetFontIdentifierReadError(*typesetFontIdentifierWritten(original), read), "");
    EXPECT_EQ(read.fontPath, hxc::String());
    // Equality must fail for the one original that has a path, since the path is part of the
    // comparison but not of the bytes.
    EXPECT_EQ(read == original, original.fontPath.length() == 0);
    TypesetFontIdentifier withPath = read;
    // Putting the path back must restore equality, which proves that nothing else was lost.
    withPath.fontPath = original.fontPath;
    EXPECT_EQ(withPath, original);
    EXPECT_EQ(read.hasOverrideColour, original.hasOverrideColour);
  }
}

TEST(TypesetFontIdentifier, ReadFailuresNameTheField) {
  TypesetFontIdentifier const original = coloured(identifier("cmr", 5, 2), hxc::Colour(1, 0, 0));
  hxc::Data const full = *typesetFontIdentifierWritten(original);
  // Name 8 + 3 bytes, flag 1, colour 33, size 8, variant 8.
  struct Case {
    // Bytes left of the 61. 4 ends inside the name's length, 11 = 8 + 3 leaves no flag, 20 ends 8
    // bytes into the colour, 45 = 12 + 33 leaves no size, and 53 = 45 + 8 leaves no variant.
    uint64_t keep;
    std::string message;
  };
  std::vector<Case> const cases{
      {4, "TypesetFontIdentifier::initWithReader: unable to deserialise the font name: "},
      {11, "TypesetFontIdentifier::initWithReader: unable to deserialise the override colour flag"},
      {20, "TypesetFontIdentifier::initWithReader: unable to deserialise the override colour: "},
      {45, "TypesetFontIdentifier::initWithReader: unable to deserialise the font size"},
      {53, "TypesetFontIdentifier::initWithReader: unable to sdeerialise the font variant"},
  };
  // The cuts below hold only for this layout, so a change in its length stops the test here.
  ASSERT_EQ(full.size(), 61u);
  for (Case const& c : cases) {
    TypesetFontIdentifier read;
    std::string const message = typesetFontIdentifierReadError(hxc::Data(full.ptr(), c.keep), read);
    // Only the start is compared, because messages ending in ": " go on with the text of the inner
    // error.
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.keep;
  }
}

// Valid variants are 0 to 3; the cases are the first value above, one below, and the largest
// 32-bit value.
TEST(TypesetFontIdentifier, VariantOutsideTheFourFailsAndKeepsEarlierFields) {
  for (int32_t bad : {4, -1, 0x7FFFFFFF}) {
    hxc::Data bytes = *typesetFontIdentifierWritten(identifier("cmr10", 42, 0));
    int64_t const stored = bad;
    // The variant is the last 8 bytes, so overwriting them leaves the other fields intact. It is
    // stored 64 bits wide, and -1 is widened with its sign.
    std::memcpy(bytes.ptr() + bytes.size() - 8, &stored, 8);
    TypesetFontIdentifier read;
    EXPECT_EQ(typesetFontIdentifierReadError(bytes, read), "TypesetFontIdentifier::initWithReader: read bad font variant");
    // A failed read does not roll back: name and size come before the variant and stay set.
    EXPECT_EQ(read.fontName, "cmr10");
    EXPECT_EQ(read.size, 42);
  }
}

TEST(TypesetFontIdentifier, WriteFailuresNameTheField) {
  TypesetFontIdentifier const id = coloured(identifier("cmr", 5, 2), hxc::Colour(1, 0, 0));
  struct Case {
    // Capacity 11 holds just the name and 12 the name and flag, so the next field is the one that
    // fails. 3 is too small even for the name's length.
    size_t capacity;
    std::string message;
  };
  std::vector<Case> const cases{
      {3, "TypesetFontIdentifier::serialiseTo: unable to serialise the font name: "},
      {11, "TypesetFontIdentifier::serialiseTo: unable to serialise the override colour flag"},
      {12, "TypesetFontIdentifier::serialiseTo: unable to serialise the override colour: "},
      {45, "TypesetFontIdentifier::serialiseTo: unable to serialise the font size"},
      {53, "TypesetFontIdentifier::serialiseTo: unable to serialise the font variant"},
  };
  for (Case const& c : cases) {
    hxc::test::LimitedWriter writer(c.capacity);
    auto error = id.serialiseTo(writer);
    ASSERT_NE(error, nullptr) << c.capacity;
    EXPECT_EQ(error->message.getStdString().substr(0, c.message.size()), c.message) << c.capacity;
  }
}

// ---- parseFontIdentifier ----

TEST(ParseFontIdentifier, ParsesPathNameSuffixesAndOptions) {
  hxc::Colour const red(1, 0, 0);
  struct Case {
    char const* specification;
    // Blanks around the whole specification are dropped, but one before a slash or colon stays:
    // "Name /B" gives "Name ". For a bracketed path the name is its last component, extension
    // included.
    char const* name;
    char const* path;
    // Italic counts 1 and bold 2, so "/BI" gives 3. A later suffix replaces an earlier one instead
    // of adding to it: "/B/I" gives 1. Unknown and empty suffixes change nothing, so "/ x /b/"
    // gives 2.
    int32_t variant;
    bool coloured;
    // Six digits give an opaque colour and eight add alpha, 80 being 128/255. The last valid
    // colour wins. The key must be lower case, though blanks around it are allowed.
    hxc::Colour colour;
  };
  std::vector<Case> const cases{
      {"cmr10", "cmr10", "", 0, false, {}},
      {"  cmr10 \n", "cmr10", "", 0, false, {}},
      {"Latin Modern Roman/B/I", "Latin Modern Roman", "", 1, false, {}},
      {"Latin Modern Roman/BI", "Latin Modern Roman", "", 3, false, {}},
      {"Font/ib/I", "Font", "", 1, false, {}},
      {"Font/ x /b/", "Font", "", 2, false, {}},
      {"[fonts/lm.otf]/I:color=FF0000", "lm.otf", "fonts/lm.otf", 1, true, red},
      {"[fonts/lmroman]", "lmroman", "", 0, false, {}},
      // The unbalanced bracket stays in the remainder, whose slash still starts the suffixes.
      {"[fonts/lm.otf", "[fonts", "", 0, false, {}},
      {"Name :color=00ff0080", "Name ", "", 0, true, hxc::Colour(0, 1, 0, 128.0 / 255.0)},
      {"Name:color=00FF00; color = 0000FF ;x=y", "Name", "", 0, true, hxc::Colour(0, 0, 1)},
      {"Name:color", "Name", "", 0, false, {}},
      {"Name:color=", "Name", "", 0, false, {}},
      {"Name:COLOR=FF0000;size=3", "Name", "", 0, false, {}},
      {"Name /B:color=FF0000", "Name ", "", 2, true, red},
      {"[a/b.ttf]extra/B", "b.ttf", "a/b.ttf", 2, false, {}},
  };
  for (Case const& c : cases) {
    hxc::test::CerrCapture capture;
    TypesetFontIdentifier const id = hxt::parseFontIdentifier(c.specification);
    EXPECT_EQ(id.fontName, c.name) << c.specification;
    EXPECT_EQ(id.fontPath, c.path) << c.specification;
    EXPECT_EQ(id.variant, c.variant) << c.specification;
    // The specification carries no size, and even a "size=3" option leaves 0.
    EXPECT_EQ(id.size, 0) << c.specification;
    EXPECT_EQ(id.hasOverrideColour, c.coloured) << c.specification;
    if (c.coloured) {
      EXPECT_EQ(id.overrideColour, c.colour) << c.specification;
    }
    // Unknown options and a colour without a value are passed over silently.
    EXPECT_EQ(capture.text(), "") << c.specification;
  }
}

TEST(ParseFontIdentifier, BadColourWritesOneLineAndKeepsTheEarlierColour) {
  hxc::test::CerrCapture capture;
  TypesetFontIdentifier const id = hxt::parseFontIdentifier("Name:color=FF0000;color=nothex");
  EXPECT_TRUE(id.hasOverrideColour);
  EXPECT_EQ(id.overrideColour, hxc::Colour(1, 0, 0));
  std::string const text = capture.text();
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("NativeFontManager::parseFontSpecIdentifier: error parsing colour: ", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(ParseFontIdentifier, SpecificationsDifferingOnlyInColourAreDifferentFonts) {
  hxc::test::CerrCapture capture;
  EXPECT_NE(hxt::parseFontIdentifier("F:color=FF0000"), hxt::parseFontIdentifier("F:color=00FF00"));
  // A colour that cannot be parsed leaves the flag unset, so the result equals the plain font.
  EXPECT_EQ(hxt::parseFontIdentifier("F"), hxt::parseFontIdentifier("F:color=zz"));
}

} // namespace
