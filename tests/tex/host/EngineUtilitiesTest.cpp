// Tests of the engine's shared helpers: token packing, unit conversions, key=value lists (checked
// against the regular expression they implement), quoted paths and bitmap image sizes.
#include "tex/host/EngineUtilities.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/imageio/TestImages.h"
#include "tex/host/TexUnits.h"

namespace hxt {
namespace {

using imagetest::Bytes;

TEST(EngineUtilities, TokensPackAndUnpack) {
  static_assert(packCmdChrFromToken(12, 65) == 25165889);
  static_assert(unpackCmdFromToken(25165889) == 12 && unpackChrFromToken(25165889) == 65);
  static_assert(packCmdChrFromToken(1, '{') == 2097275);
  static_assert(unpackCmdFromToken(packCmdChrFromToken(15, 65535)) == 15);
  static_assert(!tokenIsCommandSequence(0x1FFFFFE) && tokenIsCommandSequence(0x1FFFFFF));
  static_assert(getCommandSequenceFromToken(0x1FFFFFF) == 0);
  static_assert(getCommandSequenceFromToken(0x1FFFFFF + 211074) == 211074);
  // The command of a negative word is taken from its unsigned bits.
  static_assert(unpackCmdFromToken(-1) == 2047);
  SUCCEED();
}

TEST(EngineUtilities, UnitConversionsGiveTheExactDoubles) {
  EXPECT_EQ(pdfToDvi(72.0), 4736286.72000003);
  EXPECT_EQ(pdfFromDvi(65781.76), 0.9999999999999936);
  EXPECT_EQ(xnoverdIgnoreRemainder(-7, 3, 2), -10); // quotient truncated toward zero
}

using Dictionary = std::map<std::string, std::string>;

TEST(EngineUtilities, KeyValueListsOfSpecials) {
  struct Case {
    std::string text;
    Dictionary expected;
  } const cases[] = {
      {"width=3cm draft", {{"width", "3cm"}, {"draft", ""}}},
      {"file=\"my picture.png\" scale", {{"file", "my picture.png"}, {"scale", ""}}},
      {"a = b", {{"a", "b"}}},
      {"a  =  b", {{"a", ""}, {"b", ""}}},
      {"2cm", {}},
      {"k=1 k=2", {{"k", "2"}}},
      {"a=1,b=2", {{"a", "1,b"}}},          // the comma belongs to keys and values
      {"x=\"\" y", {{"x", ""}, {"y", ""}}}, // an empty quoted value is no value: x is a bare word
      {"key\"=v", {{"key", "v"}}},
      {"q=\"a=b c\"", {{"q", "a=b c"}}},
      {"n=\"open", {{"n", ""}, {"open", ""}}},
      {"color=r\xC3\xA9"
       "d",
       {{"color", "r\xC3\xA9"
                  "d"}}},
      {"under_score draft-mode", {}},
      {"", {}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(extractKeyValueDictionary(c.text), c.expected) << c.text;
  }
}

// The expression the hand-written matcher stands for, applied as the regex library does.
Dictionary dictionaryByRegex(std::string const& text) {
  static std::regex const expression(R"re(([\w\.\-\,]+)"?(\s?=\s?(?:([^"=\s]+)|"([^"]+)"))?)re");
  Dictionary dictionary;
  std::string rest = text;
  std::smatch match;
  while (std::regex_search(rest, match, expression)) {
    if (match[2].matched) {
      dictionary[match[1].str()] = match[3].matched ? match[3].str() : match[4].str();
    } else {
      std::string const word = match[1].str();
      bool letters = true;
      for (char c : word) {
        letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
      }
      if (letters) {
        dictionary[word] = "";
      }
    }
    rest = match.suffix().str();
  }
  return dictionary;
}

// Guards the matcher against drifting from the expression on the odd corners (quotes next to
// keys, blanks around '=', empty and unclosed quotes, line ends).
TEST(EngineUtilities, KeyValueMatcherAgreesWithTheRegularExpression) {
  std::string const alphabet = "ab1_.-,\"= \t\n=\"\xC3";
  std::mt19937 random(20261214);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<size_t> length(0, 14);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) {
      text.push_back(alphabet[pick(random)]);
    }
    ASSERT_EQ(extractKeyValueDictionary(text), dictionaryByRegex(text)) << '[' << text << ']';
  }
}

// Guards against a recursive regex engine running out of stack on a long special text.
TEST(EngineUtilities, KeyValueListOfAHugeQuotedValue) {
  std::string const value(2000000, 'v');
  auto const dictionary = extractKeyValueDictionary("ps=\"" + value + "\" tail");
  ASSERT_EQ(dictionary.size(), 2u);
  EXPECT_EQ(dictionary.at("ps").size(), value.size());
}

TEST(EngineUtilities, PathsWithBlanksAreQuotedAndUnquoted) {
  struct Case {
    char const* path;
    char const* quoted;
    char const* tidy; // what unquoting the quoted form gives back
  } const cases[] = {
      {"/Users/me/My Files/a b.tex", "/Users/me/\"My Files\"/\"a b.tex\"",
       "/Users/me/My Files/a b.tex"},
      {"chapter/one.tex", "chapter/one.tex", "chapter/one.tex"},
      {"//a//b/", "/a/b", "/a/b"},
      {"/", "/", "/"},
      {"", "", ""},
      {"tab\there", "tab\there", "tab\there"}, // only the space character asks for quotes
      {" lead", "\" lead\"", " lead"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(quotePath(c.path), hxc::String(c.quoted)) << c.path;
    EXPECT_EQ(unquotePath(c.quoted), hxc::String(c.tidy)) << c.path;
  }
  struct Unquoting {
    char const* path;
    char const* plain;
  } const unquoting[] = {
      {"/x/\"My Files\"/\"a b.tex\"", "/x/My Files/a b.tex"},
      {"\"a b\".tex", "a b.tex"},
      {"\"\"twice\"\"", "twice"},
      {"\".tex\"", ".tex"},
      {"\"", "\""},
      {"\"ab\".", "\"ab\"."},                       // no extension after the full stop
      {"dir.d/\"x\".tar.gz", "dir.d/\"x\".tar.gz"}, // only the last extension is split off
  };
  for (auto const& c : unquoting) {
    EXPECT_EQ(unquotePath(c.path), hxc::String(c.plain)) << c.path;
  }
}

TEST(EngineUtilities, BitmapSizeAndResolution) {
  using namespace imagetest;
  struct Case {
    char const* name;
    Bytes bytes;
    double vertical, horizontal, width, height;
  } const cases[] = {
      {"PNG without resolution", makePNG(30, 20, std::nullopt), 72, 72, 30, 20},
      {"PNG at 300 by 150 dpi", makePNG(8, 9, PNGResolution{11811, 5906, PNG_RESOLUTION_METER}),
       150, 300, 8, 9},
      {"JPEG at 96 dpi", makeJPEG(5, 7, JFIFDensity{true, 1, 96, 96}), 96, 96, 5, 7},
      {"GIF", makeGIF(3, 4), 72, 72, 3, 4},
  };
  for (auto const& c : cases) {
    hxc::Data const data(c.bytes.data(), c.bytes.size());
    double vertical = 0, horizontal = 0, width = 0, height = 0;
    ASSERT_TRUE(calculateSizeOfBitmappedImage(data, vertical, horizontal, width, height)) << c.name;
    EXPECT_DOUBLE_EQ(vertical, c.vertical) << c.name;
    EXPECT_DOUBLE_EQ(horizontal, c.horizontal) << c.name;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
  }
}

TEST(EngineUtilities, UnreadableBitmapLeavesTheOutputsAlone) {
  Bytes const png = imagetest::makePNG(30, 20, std::nullopt);
  struct Case {
    char const* name;
    Bytes bytes;
    char const* diagnostic;
  } const cases[] = {
      {"no image", Bytes{'h', 'e', 'l', 'l', 'o'},
       "calculateSizeOfBitmappedImage has nil dataRef.\n"},
      {"empty", Bytes{}, "calculateSizeOfBitmappedImage has nil dataRef.\n"},
      {"PNG cut inside its header", Bytes(png.begin(), png.begin() + 20), ""},
  };
  for (auto const& c : cases) {
    hxc::test::CerrCapture cerr;
    hxc::Data const data(c.bytes.data(), c.bytes.size());
    double vertical = -1, horizontal = -1, width = -1, height = -1;
    EXPECT_FALSE(calculateSizeOfBitmappedImage(data, vertical, horizontal, width, height))
        << c.name;
    EXPECT_EQ(vertical + horizontal + width + height, -4) << c.name;
    EXPECT_EQ(cerr.text(), c.diagnostic) << c.name;
  }
}

} // namespace
} // namespace hxt
