// Tests of hxc::String's storages: UTF-8 validation and codec steps, construction, copy on
// write, the mutation table, iteration over every storage kind and out-of-text safety.
#include "common/core/String.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "common/core/EncodingReader.h"
#include "common/core/EncodingWriter.h"
#include "common/core/ExactType.h"
#include "common/core/SingleCharacterStorage.h"
#include "common/core/Streams.h"
#include "common/core/SubstringStorage.h"
#include "tests/common/TestSupport.h"

namespace {

using hxc::test::CerrCapture;

using hxc::String;

// Reads the text through length() and at() alone, so comparing its result tests indexed reading.
// It also shows values that UTF-8 output cannot carry, such as a lone surrogate.
std::u32string stringCodepointsOf(String const& text) {
  std::u32string result;
  for (uint64_t i = 0; i < text.length(); ++i) {
    result.push_back(text.at(i));
  }
  return result;
}

String fromBytes(std::string const& bytes) { return String(bytes); }

template <typename Kind>
bool holds(String const& text) {
  return isExactly<Kind>(text.getStorage());
}

// Offset and length count code points, not bytes: offset 1 and length 2 on "€éyz" give "éy". The
// window is laid over whatever storage the text holds at this moment, so hint the text first to
// choose the kind underneath.
String substringOf(String const& text, uint64_t offset, uint64_t length) {
  auto storage = std::make_shared<hxc::SubstringStorage>();
  storage->safeInit(text.getStorage(), offset, length);
  return String(storage);
}

TEST(String, EmptyFormsHoldNoStorage) {
  // A null pointer, even with a length of 5, counts as empty text. An empty String has no storage
  // at all, yet utf8Ptr() must still return a readable "" so that callers can pass it on without a
  // check.
  std::vector<String> empties = {String(), String(static_cast<char const*>(nullptr)), String(""),
                                 String(std::string()), String("abc", 0),
                                 String(static_cast<char const*>(nullptr), 5)};
  for (String& empty : empties) {
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_EQ(empty.getStorage(), nullptr);
    ASSERT_NE(empty.utf8Ptr(), nullptr);
    EXPECT_STREQ(empty.utf8Ptr(), "");
    EXPECT_EQ(empty.getStdString(), "");
  }
  // The length is an upper bound for a char pointer: reading stops at the NUL after "ab", so the
  // largest uint64_t gives 2. Text from a std::string keeps its NULs instead, as the "a\0b" case
  // of the next test shows.
  EXPECT_EQ(String("ab\0cd", static_cast<uint64_t>(-1)).length(), 2u);
}

TEST(String, UTF8ValidationFollowsStructureOnly) {
  struct Case {
    std::string bytes;
    bool valid;
    std::u32string codepoints;
  };
  // An invalid case has no code points, and its size is also the expected count. So one bad
  // sequence voids the whole text: "abcdefgh\xE9xyz" must count 0, not the 8 good characters
  // before the byte that lacks its continuation.
  std::vector<Case> const cases = {
      {"abc", true, U"abc"},
      {std::string("a\0b", 3), true, std::u32string(U"a\0b", 3)},
      {"\xC3\xA9", true, U"\u00E9"},
      {"\xE2\x82\xAC", true, U"\u20AC"},
      {"\xF0\x9F\x98\x80", true, U"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
      // Accepted forms that strict decoders refuse: overlong NUL, surrogates, values > U+10FFFF.
      {"\xC0\x80", true, std::u32string(1, U'\0')},
      {"\xED\xA0\x80", true, std::u32string(1, char32_t(0xD800))},
      {"\xF7\xBF\xBF\xBF", true, std::u32string(1, char32_t(0x1FFFFF))},
      {"\xE2", false, U""},
      {"ab\xE2\x82", false, U""},
      {"\x80", false, U""},
      {"\xC3\x41", false, U""},
      {"\xF8\x88\x80\x80\x80", false, U""},
      {"\xFF", false, U""},
      {"abcdefgh\xE9xyz", false, U""},
  };
  for (Case const& c : cases) {
    // Loading invalid bytes logs to cerr. The capture must live until the end of the loop body,
    // because both the constructor and loadDataToUTF8Storage() load the bytes.
    CerrCapture quiet;
    String text = fromBytes(c.bytes);
    EXPECT_EQ(stringCodepointsOf(text), c.codepoints) << testing::PrintToString(c.bytes);
    auto [count, valid] =
        hxc::UTF8StringStorage::countCharactersAndValidate(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(valid, c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(count, c.codepoints.size()) << testing::PrintToString(c.bytes);
    String copy;
    // The constructor has no way to report bad input and just gives empty text; a caller that
    // needs to know must use this return value.
    EXPECT_EQ(copy.loadDataToUTF8Storage(c.bytes.data(), c.bytes.size()), c.valid);
  }
}

TEST(String, InvalidUTF8LogsEveryByteAndGivesEmpty) {
  CerrCapture capture;
  // The literal is split because a hex escape takes in every hex digit that follows, and 'b' is
  // one. The log lists the bytes in decimal, so 0xE9 appears as 233.
  String text = fromBytes("a\xE9" "b");
  EXPECT_EQ(text.length(), 0u);
  EXPECT_EQ(text.getStorage(), nullptr);
  EXPECT_EQ(capture.text(), "start\n  97\n  233\n  98\n"
                            "String::loadDataToUTF8Storage: loading from invalid UTF-8, "
                            "setting empty string\n");
}

TEST(String, DecodingStepIsArithmeticAndBounded) {
  struct Case {
    std::string bytes;
    int result;
    uint32_t usv;
    size_t consumed;
  };
  // Result 0 is a decoded value, 1 an empty buffer and 2 a sequence cut short, where consumed is
  // the length the lead byte asks for: E2 82 gives 3 although only 2 bytes exist. Markers are
  // subtracted, not masked off: C3 41 gives (0xC3 - 0xC0) * 64 + (0x41 - 0x80) = 192 - 63 = 0x81.
  // Validation is therefore a separate step that has to come first.
  std::vector<Case> const cases = {
      {"", 1, 0, 0},
      {"A", 0, 0x41, 1},
      {"\xC0\x80", 0, 0, 2},
      {"\xED\xA0\x80", 0, 0xD800, 3},
      {"\xC3\x41", 0, 0x81, 2}, // continuation bytes are not checked
      {"\xF8\x88\x80\x80\x80", 0, 0x200000, 5},
      {"\xFC\x84\x80\x80\x80\x80", 0, 0x4000000, 6},
      {"\xE2\x82", 2, 0, 3},
      {"\xF0", 2, 0, 4},
      {"\x80", 0, 0x80, 1},
  };
  for (Case const& c : cases) {
    // Start values that no case expects, so the zeros expected for empty and cut-off input prove
    // that both outputs are written on failure too.
    char32_t usv = 123;
    size_t consumed = 99;
    int result = hxc::EncodingReader::readUTF8UsvFromBuf(
        reinterpret_cast<uint8_t const*>(c.bytes.data()), c.bytes.size(), usv, consumed);
    EXPECT_EQ(result, c.result) << testing::PrintToString(c.bytes);
    EXPECT_EQ(static_cast<uint32_t>(usv), c.usv) << testing::PrintToString(c.bytes);
    EXPECT_EQ(consumed, c.consumed) << testing::PrintToString(c.bytes);
  }
}

TEST(String, EncodingStepRefusesSurrogatesAndBeyondUnicode) {
  struct Case {
    char32_t codepoint;
    int result;
    std::string bytes;
  };
  // The values sit on the edges where the byte count changes (0x7FF is the last with two bytes,
  // 0xFFFF the last with three) and on both ends of the surrogate range. Result 1 means refused,
  // with no bytes written.
  std::vector<Case> const cases = {
      {0x41, 0, "A"},
      {0x0, 0, std::string(1, '\0')},
      {0xE9, 0, "\xC3\xA9"},
      {0x7FF, 0, "\xDF\xBF"},
      {0x20AC, 0, "\xE2\x82\xAC"},
      {0xFFFF, 0, "\xEF\xBF\xBF"},
      {0x1F600, 0, "\xF0\x9F\x98\x80"},
      {0x10FFFF, 0, "\xF4\x8F\xBF\xBF"},
      {0xD800, 1, ""},
      {0xDFFF, 1, ""},
      {0x110000, 1, ""},
      {0xFFFFFFFF, 1, ""},
  };
  for (Case const& c : cases) {
    uint8_t buffer[4] = {};
    // A refused code point must set this to 0, since the comparison below takes its length from
    // it.
    size_t written = 77;
    EXPECT_EQ(hxc::EncodingWriter::writeUTF8ToBuffer(buffer, c.codepoint, written), c.result);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), written), c.bytes);
  }
}

// Peer check: the code points of well-formed UTF-8 agree with iconv's UTF-32 output.
TEST(String, DecodingAgreesWithIconvOnWellFormedText) {
  std::string const text = "plain \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xE4\xB8\xAD"
                           "\xEF\xBF\xBD \xF4\x8F\xBF\xBF end";
  // A writable array, because mkstemp() puts the chosen name in place of the X characters.
  char path[] = "/tmp/hxc-string-test-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  std::string command = std::string("iconv -f UTF-8 -t UTF-32LE ") + path + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::u32string expected;
  unsigned char unit[4];
  while (fread(unit, 1, 4, pipe) == 4) {
    // The command names little-endian output, so the lowest byte comes first and no byte order
    // mark precedes the text. The top byte is widened to unsigned before its shift, as shifting
    // into the sign bit of an int must be avoided.
    expected.push_back(char32_t(unit[0] | unit[1] << 8 | unit[2] << 16 | uint32_t(unit[3]) << 24));
  }
  int status = pclose(pipe);
  unlink(path);
  // A missing iconv makes the shell return a non-zero status, and the test is skipped. An iconv
  // that runs but disagrees still fails below.
  if (status != 0 || expected.empty()) {
    GTEST_SKIP() << "iconv is not available";
  }
  String decoded(text);
  EXPECT_EQ(stringCodepointsOf(decoded), expected);
  // The same comparison is made again after conversion to UTF-32, so both storage forms are
  // checked against the outside decoder.
  decoded.hint(String::RandomAccess);
  EXPECT_EQ(stringCodepointsOf(decoded), expected);
  EXPECT_EQ(decoded.getStdString(), text);
}

TEST(String, NumbersGiveDecimalText) {
  EXPECT_EQ(String(-42).getStdString(), "-42");
  EXPECT_EQ(String(0).getStdString(), "0");
  // The smallest int and long long have no positive counterpart, so formatting must not negate
  // them in their own type. Further down, 4000000000u is above INT_MAX and would come out negative
  // if it were taken as an int.
  EXPECT_EQ(String(INT_MIN).getStdString(), "-2147483648");
  EXPECT_EQ(String(LLONG_MIN).getStdString(), "-9223372036854775808");
  EXPECT_EQ(String(ULLONG_MAX).getStdString(), "18446744073709551615");
  EXPECT_EQ(String(18446744073709551615UL).getStdString(), "18446744073709551615");
  EXPECT_EQ(String(4000000000u).getStdString(), "4000000000");
  EXPECT_EQ(String(-7L).getStdString(), "-7");
  EXPECT_TRUE(holds<hxc::UTF8StringStorage>(String(12)));
}

TEST(String, DoubleDropsTrailingZerosOfFixedSixDecimals) {
  struct Case {
    double value;
    char const* text;
  };
  // The rule works on the "%f" text: 2.0 is "2.000000", loses its zeros and then the bare point.
  // Zeros before the point stay, as in "100". 1.0e-7 rounds to "0.000000" and ends as "0",
  // 0.0000006 rounds up to "0.000001", and negative zero keeps its sign.
  Case const cases[] = {
      {2.0, "2"},
      {2.5, "2.5"},
      {100.0, "100"},
      {0.1, "0.1"},
      {1.0e-7, "0"},
      {-0.5, "-0.5"},
      {-0.0, "-0"},
      {1.0e20, "100000000000000000000"},
      {0.0000006, "0.000001"},
      {123.456789, "123.456789"},
      {1.0 / 0.0, "inf"},
      {-1.0 / 0.0, "-inf"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(String(c.value).getStdString(), c.text) << c.value;
  }
  EXPECT_EQ(String(DBL_MAX).length(), 309u);
  // Must agree with the system formatter in the POSIX locale, the rule's definition.
  for (double value : {3.14159265, 1e15 + 0.3, 2.675, 1.0 / 3.0, -1234.5}) {
    // Large enough for any double: DBL_MAX has 309 digits before the point, and a sign, the point
    // and six decimals add 8 more.
    char text[400];
    std::snprintf(text, sizeof(text), "%f", value);
    std::string expected(text);
    // "%f" prints a point for these finite values, so the search stops there at the latest and
    // cannot eat zeros of the whole part.
    expected.erase(expected.find_last_not_of('0') + 1);
    if (expected.back() == '.') {
      expected.pop_back();
    }
    EXPECT_EQ(String(value).getStdString(), expected);
  }
}

TEST(String, CodepointConstructorHoldsUncheckedValueInUTF32) {
  // A char32_t is taken as a character and not as a number: 0x41 gives "A", not "65".
  String text(char32_t(0x41));
  EXPECT_TRUE(holds<hxc::UTF32StringStorage>(text));
  EXPECT_EQ(text.getStdString(), "A");
  EXPECT_EQ(String(char32_t(0x110000)).length(), 1u);
}

TEST(String, HintSwitchesStorageKindAndKeepsText) {
  String text("h\xC3\xA9llo \xE2\x82\xAC");
  std::u32string const expected = U"h\u00E9llo \u20AC";
  EXPECT_TRUE(holds<hxc::UTF8StringStorage>(text));
  text.hint(String::RandomAccess);
  EXPECT_TRUE(holds<hxc::UTF32StringStorage>(text));
  // When the text is already held in UTF-32, the getter hands out that same storage and makes no
  // copy.
  EXPECT_EQ(text.getU32Storage(), text.getStorage());
  EXPECT_EQ(stringCodepointsOf(text), expected);
  text.hint(String::Compact);
  EXPECT_TRUE(holds<hxc::UTF8StringStorage>(text));
  text.hint(String::Mutable);
  // Asking for bytes replaces the text's own storage with a UTF-8 one, as the next checks show.
  // The pointer belongs to that storage, so it stays the same only as long as the text is neither
  // changed nor converted.
  char const* bytes = text.utf8Ptr();
  EXPECT_STREQ(bytes, "h\xC3\xA9llo \xE2\x82\xAC");
  EXPECT_EQ(text.getU8Storage(), text.getStorage());
  EXPECT_EQ(text.utf8Ptr(), bytes); // converted once only
  // A value that names no hint must leave the storage alone, which the unchanged pointer proves.
  text.hint(static_cast<String::Hint>(9));
  EXPECT_EQ(text.utf8Ptr(), bytes);
  EXPECT_EQ(stringCodepointsOf(text), expected);
}

TEST(String, CopyOnWriteLeavesOtherCopiesUnchanged) {
  String original("abc");
  String copy(original);
  // Copying a String shares its storage; the cost of a real copy is put off until one side is
  // changed.
  EXPECT_EQ(copy.getStorage(), original.getStorage());
  copy.appendCharacter(U'd');
  EXPECT_EQ(original.getStdString(), "abc");
  EXPECT_EQ(copy.getStdString(), "abcd");
  EXPECT_TRUE(holds<hxc::UTF32StringStorage>(copy));
  EXPECT_TRUE(holds<hxc::UTF8StringStorage>(original));

  // A UTF-32 storage shared by two Strings is copied too.
  String shared = copy;
  // The writable operator[] must part from the shared storage before it gives out a reference, or
  // the assignment would show in copy as well.
  shared[0] = U'X';
  EXPECT_EQ(copy.getStdString(), "abcd");
  EXPECT_EQ(shared.getStdString(), "Xbcd");

  String empty;
  empty.appendString(original);
  // Appending to an empty String just takes over the other's storage. From then on the two share
  // it, so the appends below check that a change on either side stays there.
  EXPECT_EQ(empty.getStorage(), original.getStorage());
  empty.appendCharacter(U'!');
  EXPECT_EQ(original.getStdString(), "abc");
  original.appendCharacter(U'?');
  EXPECT_EQ(empty.getStdString(), "abc!");
  EXPECT_EQ(original.getStdString(), "abc?");

  std::shared_ptr<hxc::StringStorage> before = original.getStorage();
  // Appending nothing must neither convert nor copy: the storage pointer stays the same.
  original.appendString(String());
  EXPECT_EQ(original.getStorage(), before);
}

TEST(String, MutationsFollowTheTable) {
  struct Case {
    char const* name;
    std::function<void(String&)> mutate;
    char const* expected;
  };
  // Positions and lengths count code points: erase(2, 3) takes c, d and e out of "abcdefg" and
  // leaves "abfg". Position 7, just past the last letter, is allowed for inserting and for erasing
  // nothing.
  std::vector<Case> const cases = {
      {"erase", [](String& s) { s.erase(2, 3); }, "abfg"},
      {"eraseFromIndex", [](String& s) { s.eraseFromIndex(5); }, "abcde"},
      {"eraseFromIndex end", [](String& s) { s.eraseFromIndex(7); }, "abcdefg"},
      {"eraseToIndex", [](String& s) { s.eraseToIndex(2); }, "cdefg"},
      {"replace", [](String& s) { s.replace(1, 2, String("XYZ")); }, "aXYZdefg"},
      {"replace at end", [](String& s) { s.replace(7, 0, String("\xC3\xA9")); },
       "abcdefg\xC3\xA9"},
      {"replace empty", [](String& s) { s.replace(2, 2, String()); }, "abefg"},
      {"insert multibyte", [](String& s) { s.replace(3, 0, String("\xC3\xA9\xE2\x82\xAC")); },
       "abc\xC3\xA9\xE2\x82\xAC" "defg"},
      {"replace with substring",
       [](String& s) { s.replace(0, 1, substringOf(String("\xE2\x82\xAC\xC3\xA9yz"), 1, 2)); },
       "\xC3\xA9ybcdefg"},
      {"replace with utf32", [](String& s) { s.replace(6, 1, String(char32_t(0x1F600))); },
       "abcdef\xF0\x9F\x98\x80"},
      {"replaceRange", [](String& s) { s.replaceRangeWithString(hxc::Range(6, 1), String("!")); },
       "abcdef!"},
      {"appendString", [](String& s) { s.appendString(String(char32_t(0x1F600))); },
       "abcdefg\xF0\x9F\x98\x80"},
      {"appendCharacter", [](String& s) { s.appendCharacter(U'\u00E9'); }, "abcdefg\xC3\xA9"},
      {"append self", [](String& s) { s.appendString(s); }, "abcdefgabcdefg"},
  };
  for (Case const& c : cases) {
    // Each case starts once from UTF-8 and once from UTF-32. Both must end in UTF-32, even where
    // the text does not change, as with eraseFromIndex(7).
    for (bool utf32 : {false, true}) {
      String text("abcdefg");
      if (utf32) {
        text.hint(String::Mutable);
      }
      c.mutate(text);
      EXPECT_EQ(text.getStdString(), c.expected) << c.name;
      EXPECT_TRUE(holds<hxc::UTF32StringStorage>(text)) << c.name;
    }
  }

  String all("abcdefg");
  // Text emptied by a mutation keeps its storage, unlike a String built empty. Code that tests for
  // emptiness must therefore look at length(), not at a null storage.
  all.replace(0, 7, String());
  EXPECT_EQ(all.length(), 0u);
  EXPECT_TRUE(holds<hxc::UTF32StringStorage>(all));
  EXPECT_STREQ(all.utf8Ptr(), "");
}

TEST(String, ReplaceWithItselfReadsUnchangedSource) {
  String text("ab");
  // The argument is the text being changed, so its old content must be read in full: "ab" replaces
  // 'a' and 'b' follows, giving "abb". The second text starts in UTF-32, where no conversion sets
  // source and target apart.
  text.replace(0, 1, text);
  EXPECT_EQ(text.getStdString(), "abb");
  String mutableText("ab");
  mutableText.hint(String::Mutable);
  mutableText.replaceRangeWithString(hxc::Range(1, 1), mutableText);
  EXPECT_EQ(mutableText.getStdString(), "aab");
}

TEST(StringDeathTest, ReplaceBeyondTextPanics) {
  std::string const message = "Panic called with error: "
                              "UTF32StringStorage::replaceCodepointsInRange: out of range";
  String text("abcdef");
  // EXPECT_EXIT runs its statement in a child process, so the text here is still "abcdef" for each
  // following line.
  EXPECT_EXIT(text.erase(5, 3), testing::ExitedWithCode(1), message);
  // Regression: these used to wrap the unsigned range arithmetic past the check.
  EXPECT_EXIT(text.erase(7, 0), testing::ExitedWithCode(1), message);
  // Start plus length wraps here: 2 + UINT64_MAX is 1, which would look like an end inside the
  // text. The check must not rely on that sum.
  EXPECT_EXIT(text.erase(2, UINT64_MAX), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(text.eraseFromIndex(8), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(text.eraseToIndex(9), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(text.replaceRangeWithString(hxc::Range(-1, 1), String("x")),
              testing::ExitedWithCode(1), message);
  // Writing through operator[] has no position past the end and panics, while at() just returns 0
  // there.
  EXPECT_EXIT(text[6] = U'x', testing::ExitedWithCode(1), "Panic called with error: String::");
}

TEST(StringDeathTest, ImmutableStoragesRefuseReplacement) {
  hxc::SingleCharacterStorage single(U'a');
  hxc::StringStorageIterator begin = single.beginIterator();
  // Even an empty range is refused. The expected message is a regular expression, hence the
  // escaped parentheses.
  EXPECT_EXIT(single.replaceCodepointsInRange(hxc::Range(), begin, begin, single),
              testing::ExitedWithCode(1),
              "Panic called with error: SingleCharacterStorage::replaceCodepointsInRange\\(\\): \n");
  hxc::SubstringStorage substring;
  // This window was never given a base by safeInit(), so there is nothing to change and it must
  // panic instead of using a null pointer.
  EXPECT_EXIT(substring.replaceCodepointsInRange(hxc::Range(), begin, begin, single),
              testing::ExitedWithCode(1), "Panic called with error: Cannot mutate a null storage");
}

// The storage kinds a text can be held in, built from the same code points.
std::vector<std::pair<std::string, String>> allKinds(std::string const& utf8) {
  String u8(utf8);
  String u32(utf8);
  u32.hint(String::RandomAccess);
  std::vector<std::pair<std::string, String>> kinds = {{"utf8", u8}, {"utf32", u32}};
  // The text is wrapped as "€<...>" so that a window on it starts after a three-byte character and
  // ends before another one. Mixing up bytes and code points, or ignoring a window's bounds, then
  // shows as a wrong character.
  String prefixed8("\xE2\x82\xAC<");
  prefixed8.appendString(u8);
  prefixed8.appendCharacter(U'>');
  // The appends left the text in UTF-32, and this copy keeps that storage. It must be taken before
  // the Compact hint, which moves only prefixed8 to UTF-8.
  String prefixed32 = prefixed8;
  prefixed8.hint(String::Compact);
  kinds.emplace_back("substring of utf8", substringOf(prefixed8, 2, u8.length()));
  kinds.emplace_back("substring of utf32", substringOf(prefixed32, 2, u8.length()));
  // For "abc" the outer window on "€<abc>" is "<abc>" (offset 1, length 5), and the inner one
  // takes offset 1 and length 3 of that.
  kinds.emplace_back("substring of substring",
                     substringOf(substringOf(prefixed8, 1, u8.length() + 2), 1, u8.length()));
  return kinds;
}

TEST(String, AtAgreesAcrossStorageKinds) {
  std::string const text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  std::u32string const expected = U"a\u00E9\u20AC\U0001F600z";
  for (auto& [entryName, kind] : allKinds(text)) {
    std::string const& name = entryName; // lambdas cannot capture a binding
    EXPECT_EQ(kind.length(), expected.size()) << name;
    EXPECT_EQ(stringCodepointsOf(kind), expected) << name;
    EXPECT_EQ(kind.getStdString(), text) << name;
    // Reads at or beyond the end give 0 and never touch memory outside the storage.
    EXPECT_EQ(kind.at(expected.size()), 0u) << name;
    // In a window at offset 2, adding this index wraps to 1, a valid place in the base. The index
    // must be checked against the window's length before the offset is added.
    EXPECT_EQ(kind.at(UINT64_MAX), 0u) << name;
    std::u32string iterated;
    kind.iterateOverCodepoints(hxc::Range(0, kind.length()), [&](uint64_t offset, char32_t c) {
      EXPECT_EQ(offset, iterated.size());
      iterated.push_back(c);
      return true;
    });
    EXPECT_EQ(iterated, expected) << name;
  }
  EXPECT_EQ(String().at(0), 0u);
}

// Regression: at() on UTF-8 text walked from the start to the index, so a reader going through
// a text by index (the highlighter over a reloaded file) took steps growing with the square of
// the text: a 200 kB file froze the window for half a minute. Each read is now a bounded number
// of steps from an indexed code point or from the previous read, whatever the order, also
// through a window on the text and for an iterator's long jump; ASCII text takes none.
TEST(String, ReadingUTF8TextByIndexTakesBoundedStepsPerRead) {
  std::string bytes;
  std::u32string expected;
  for (int i = 0; i < 5000; ++i) {
    static char const* const pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n"};
    static char32_t const codepoints[] = {U'a', U'\u00E9', U'\u20AC', U'\U0001F600', U'\n'};
    // Mixes characters of one to four bytes irregularly, so a byte position cannot be computed
    // from an index.
    int const piece = (i * 7 + i / 3) % 5;
    bytes += pieces[piece];
    expected.push_back(codepoints[piece]);
  }
  uint64_t const n = expected.size();
  uint64_t const stride = hxc::UTF8StringStorage::kLookupStride;
  // Budgets for n = 5000. In order, n steps make the index and about one more serves each read:
  // 10,000, where walking from the start would take some 12.5 million. Scattered reads get up to a
  // stride each; the multiplier moves 761 places at a time modulo 5000 and, having no common
  // factor with it, visits each index once.
  struct Order {
    char const* name;
    std::function<uint64_t(uint64_t)> index;
    uint64_t mostSteps; // over the whole read, the index's making included
  } const orders[] = {
      {"forward", [](uint64_t k) { return k; }, 2 * n},
      {"backward", [n](uint64_t k) { return n - 1 - k; }, 2 * n},
      {"scattered", [n](uint64_t k) { return k * 2654435761u % n; }, n + stride * n},
  };
  for (Order const& order : orders) {
    String const text(bytes); // a fresh storage: no index, no previous read
    ASSERT_TRUE(holds<hxc::UTF8StringStorage>(text));
    String const window = substringOf(text, 0, n);
    for (String const* read : {&text, &window}) {
      // The counter runs on for the whole thread, so only differences mean anything. The window is
      // read after the text and over the same storage, and must keep within the same budget.
      uint64_t const before = hxc::UTF8StringStorage::lookupStepsOnThisThread();
      for (uint64_t k = 0; k < n; ++k) {
        uint64_t const index = order.index(k);
        ASSERT_EQ(read->at(index), expected[index]) << order.name << " at " << index;
      }
      EXPECT_LE(hxc::UTF8StringStorage::lookupStepsOnThisThread() - before, order.mostSteps) << order.name;
    }
  }

  String const text(bytes);
  hxc::StringStorage const& storage = *text.getStorage();
  uint64_t const before = hxc::UTF8StringStorage::lookupStepsOnThisThread();
  // Five starts, 0 to 3988, each make one long iterator jump and one read through a new window.
  // The limit allows n steps for making the index and 20 strides for these ten lookups.
  for (uint64_t start = 0; start + 100 < n; start += 997) {
    hxc::StringStorageIterator iterator = storage.beginIterator();
    storage.advanceIterator(iterator, static_cast<int64_t>(start + 100));
    EXPECT_EQ(iterator.currentCodepoint, expected[start + 100]) << start;
    EXPECT_EQ(substringOf(text, start, 50).at(7), expected[start + 7]) << start;
  }
  EXPECT_LE(hxc::UTF8StringStorage::lookupStepsOnThisThread() - before, n + 20 * stride);

  String const ascii(std::string(100000, 'x') + "y");
  uint64_t const asciiBefore = hxc::UTF8StringStorage::lookupStepsOnThisThread();
  EXPECT_EQ(ascii.at(100000), U'y');
  EXPECT_EQ(ascii.at(99999), U'x');
  // In pure ASCII the code point index is the byte offset, so the count must not move at all, not
  // even for making an index.
  EXPECT_EQ(hxc::UTF8StringStorage::lookupStepsOnThisThread(), asciiBefore);
}

TEST(String, StorageIteratorsMoveBothWaysAndStopAtEnds) {
  for (auto& [entryName, kind] : allKinds("a\xC3\xA9\xE2\x82\xAC")) {
    std::string const& name = entryName; // lambdas cannot capture a binding
    hxc::StringStorage const& storage = *kind.getStorage();
    hxc::StringStorageIterator it = storage.beginIterator();
    EXPECT_EQ(it.currentCodepoint, U'a') << name;
    storage.advanceIterator(it, 2);
    EXPECT_EQ(it.currentCodepoint, U'\u20AC') << name;
    storage.advanceIterator(it, -1);
    EXPECT_EQ(it.index, 1u) << name;
    EXPECT_EQ(it.currentCodepoint, U'\u00E9') << name;
    // Moves are cut to the text: +100 from index 1 stops at 3, the end, and -100 returns to 0 and
    // must load 'a' again. In the window kinds the stops are the window's own ends, although the
    // base goes on at both sides.
    storage.advanceIterator(it, 100);
    EXPECT_EQ(it.index, 3u) << name;
    EXPECT_FALSE(it != storage.endIterator()) << name;
    storage.advanceIterator(it, -100);
    EXPECT_EQ(it.index, 0u) << name;
    EXPECT_EQ(it.currentCodepoint, U'a') << name;
  }
}

TEST(String, IterateOverCodepointsReportsOffsetsAndStopsEarly) {
  for (auto& [entryName, kind] : allKinds("abcdef")) {
    std::string const& name = entryName; // lambdas cannot capture a binding
    std::vector<std::pair<uint64_t, char32_t>> calls;
    // Reported offsets count from the start of the range, not of the text: 'c' at index 2 is
    // reported as 0.
    kind.iterateOverCodepoints(hxc::Range(2, 3), [&](uint64_t offset, char32_t c) {
      calls.emplace_back(offset, c);
      return true;
    });
    std::vector<std::pair<uint64_t, char32_t>> const expected = {{0, U'c'}, {1, U'd'}, {2, U'e'}};
    EXPECT_EQ(calls, expected) << name;
    int count = 0;
    kind.iterateOverCodepoints(hxc::Range(2, 3), [&](uint64_t, char32_t) {
      ++count;
      return false;
    });
    EXPECT_EQ(count, 1) << name;
    // A range reaching beyond the text is cut to it.
    calls.clear();
    kind.iterateOverCodepoints(hxc::Range(4, 100), [&](uint64_t offset, char32_t c) {
      calls.emplace_back(offset, c);
      return true;
    });
    std::vector<std::pair<uint64_t, char32_t>> const tail = {{0, U'e'}, {1, U'f'}};
    EXPECT_EQ(calls, tail) << name;
    // A range that starts past the end is cut to nothing, so the callback must not run.
    kind.iterateOverCodepoints(hxc::Range(9, 1), [&](uint64_t, char32_t) {
      ADD_FAILURE() << name;
      return true;
    });
  }
  String().iterateOverCodepoints(hxc::Range(0, 5), [](uint64_t, char32_t) {
    ADD_FAILURE();
    return true;
  });
  std::function<bool(uint64_t, char32_t)> none;
  // An empty std::function throws when it is called, and the exception must reach the caller. The
  // text needs a character in range for the call to happen.
  EXPECT_THROW(String("x").iterateOverCodepoints(hxc::Range(0, 1), none), std::bad_function_call);
}

// Regression: a substring window beyond its base must not read past the base.
TEST(String, SubstringBeyondBaseIsCutToBase) {
  String base("abc");
  String window = substringOf(base, 1, 10);
  EXPECT_EQ(window.length(), 2u);
  EXPECT_EQ(window.getStdString(), "bc");
  EXPECT_EQ(substringOf(base, 5, 1).length(), 0u);
  String inner = substringOf(base, 1, 1);
  // The request is cut to the inner window's single character. Since chains are flattened onto the
  // base, cutting to the base alone would wrongly give "bc".
  EXPECT_EQ(substringOf(inner, 0, 5).getStdString(), "b");
  auto outer = std::make_shared<hxc::SubstringStorage>();
  outer->safeInit(inner.getStorage(), 0, 1);
  EXPECT_EQ(outer->base(), base.getStorage()); // chains stay one deep
  // The offsets add up when a window is laid on a window: 1 from inner plus 0 here.
  EXPECT_EQ(outer->offset(), 1u);
}

// Surrogates and values beyond U+10FFFF become U+FFFD in UTF-8 form, keeping the storage
// consistent: the byte count and the code-point count agree with the bytes.
TEST(String, UnencodableCodepointsBecomeReplacementCharacter) {
  String text("a");
  text.appendCharacter(char32_t(0xD800));
  text.appendCharacter(char32_t(0x110000));
  text.appendCharacter(U'b');
  std::shared_ptr<hxc::UTF8StringStorage> utf8 = text.getU8Storage();
  // False reports that some values had to be replaced. It also shows that getU8Storage() left the
  // text's own UTF-32 storage, with the original values, in place.
  EXPECT_FALSE(hxc::UTF8StringStorage().loadFromStorage(*text.getStorage()));
  std::string const expected = "a\xEF\xBF\xBD\xEF\xBF\xBD" "b";
  // Each replacement takes three bytes, so the size is 1 + 3 + 3 + 1 = 8 for 4 code points, with
  // the terminator after them and not counted.
  EXPECT_EQ(std::string(utf8->ptr(), utf8->storageSize()), expected);
  EXPECT_EQ(utf8->ptr()[utf8->storageSize()], '\0');
  EXPECT_EQ(utf8->length(), 4u);
  EXPECT_EQ(text.getStdString(), expected);
  // Up to here only the encoded copies held replacements. Compact makes the loss lasting, because
  // the UTF-8 form becomes the text itself.
  text.hint(String::Compact);
  EXPECT_EQ(stringCodepointsOf(text), U"a\uFFFD\uFFFDb");

  // The decoded surrogate of ED A0 80 takes the same road on its way back out.
  String surrogate("\xED\xA0\x80");
  surrogate.hint(String::Mutable);
  EXPECT_EQ(surrogate.getStdString(), "\xEF\xBF\xBD");
}

TEST(String, UTF32LoadersKeepTheTerminator) {
  hxc::UTF32StringStorage storage;
  EXPECT_EQ(storage.length(), 0u);
  EXPECT_EQ(storage.data()[0], 0u);
  EXPECT_TRUE(storage.loadFromUTF8Data("x\xC3\xA9", 3));
  EXPECT_EQ(storage.length(), 2u);
  EXPECT_EQ(storage.data()[2], 0u);
  // The sequence is cut short and loading fails. Only the terminator at the reported length is
  // checked afterwards, as readers of data() depend on it even after a failure.
  EXPECT_FALSE(storage.loadFromUTF8Data("x\xE2\x82", 3));
  EXPECT_EQ(storage.data()[storage.length()], 0u);
  char32_t const values[] = {1, 2, 3};
  EXPECT_TRUE(storage.loadFromUTF32Data(3, values));
  // codepoints() includes the terminator, so three loaded values give four elements, while
  // length() leaves it out.
  EXPECT_EQ(storage.codepoints(), (std::vector<char32_t>{1, 2, 3, 0}));
}

TEST(String, LargeTextRoundTripsThroughBothForms) {
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    text += "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ";
  }
  String string(text);
  // Each piece is 12 bytes but 6 code points, the space included, so the text has 30,000. The last
  // one is a space, which puts the emoji at length() - 2.
  EXPECT_EQ(string.length(), 5000u * 6);
  string.hint(String::Mutable);
  string.hint(String::Compact);
  EXPECT_EQ(string.getStdString(), text);
  EXPECT_EQ(string.at(string.length() - 2), U'\U0001F600');
}

TEST(String, DirectorySeparatorIsSlash) {
  EXPECT_EQ(String::directorySeparatorString().getStdString(), "/");
  EXPECT_EQ(String::kDirectorySeparatorCharacter, U'/');
  // Each call returns a reference to the same object, so callers may keep the reference between
  // calls.
  EXPECT_EQ(&String::directorySeparatorString(), &String::directorySeparatorString());
}

} // namespace
