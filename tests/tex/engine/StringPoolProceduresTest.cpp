// Tests of HXTexCore's string-pool procedures in both character modes: the started pool, string
// making and dropping, comparisons, host strings in and out, and the pool's ceiling in a run.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/common/TestSupport.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/constants/Modes.h"
#include "tex/engine/constants/Nodes.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"

namespace {

// Starts an engine core far enough to hold its string pool, then runs the pool procedures on it
// and checks string numbers, lengths and the two end pointers. The character mode is chosen first,
// by initStateBlocks; get_strings_started follows. Numbering depends on that mode: built-in
// strings begin at 256 in eight-bit mode and at 65535 in Unicode mode, so checks that run in
// Unicode mode add stringPoolShift() to a kStr constant. A new string takes the number in str_ptr,
// and its characters go in at pool_ptr.
std::shared_ptr<hxt::HXTexCore> startedCore(bool unicodeMode) {
  auto core = std::make_shared<hxt::HXTexCore>();
  EXPECT_EQ(core->initStateBlocks(unicodeMode), nullptr);
  EXPECT_TRUE(core->get_strings_started());
  return core;
}

std::string text(hxt::HXTexCore& core, int32_t s) {
  return core.getStringPoolString(s).getStdString();
}

TEST(HXTexCoreStringPool, EightBitModeStartsWithPrintableCharacterStrings) {
  auto core = startedCore(false);
  // 256 character strings and 1148 built-in ones take the numbers 0 to 1403, so 1404 is the next
  // free number.
  EXPECT_EQ(core->str_ptr(), 1404);
  // 95 printable characters of one entry, 33 of three (^^@ .. ^^_ and ^^?), 128 of four.
  EXPECT_EQ(core->pool_ptr(), 95 + 33 * 3 + 128 * 4 + hxt::kBuiltinStringCharacters);
  struct Case {
    int32_t s;
    char const* expected;
  };
  // Unprintable characters are stored in TeX's ^^ form. 10 is written with the character 64 higher
  // (74, J), 127 with the one 64 lower (63, ?), and from 128 on two lowercase hex digits follow,
  // as in ^^ff for 255.
  Case const cases[] = {
      {10, "^^J"},   {13, "^^M"},  {127, "^^?"},  {128, "^^80"},        {255, "^^ff"},
      {65, "A"},     {0, "^^@"},   {32, " "},     {256, ".1"},          {hxt::kStrBufferSize, "buffer size"},
      {338, ""},     {1402, "displaywidowpenalties"}, {1403, "ifincsname"},
      {1404, "???"}, {-1, "???"}, // numbers that name no string yet
  };
  for (Case const& c : cases) {
    EXPECT_EQ(text(*core, c.s), c.expected) << c.s;
  }
  // Lengths count the stored ^^ form, so the single character 10 has length 3.
  EXPECT_EQ(core->length(10), 3);
  EXPECT_EQ(core->length(128), 4);
  EXPECT_EQ(core->stringPoolShift(), 0);
  EXPECT_EQ(core->largestLegalCharacterCode(), 255);
  EXPECT_EQ(core->nonChar(), 258);
}

TEST(HXTexCoreStringPool, UnicodeModeCharactersTakeNoPoolSpace) {
  auto core = startedCore(true);
  // Numbers below 65535 stand for the characters themselves and 65535 is the first built-in
  // string, which makes 66683 the next free number.
  EXPECT_EQ(core->str_ptr(), 65535 + 1148);
  EXPECT_EQ(core->pool_ptr(), hxt::kBuiltinStringCharacters);
  EXPECT_EQ(core->getStringPoolString(955), hxc::String(char32_t{0x3bb}));
  EXPECT_EQ(text(*core, 65535), ".1");
  EXPECT_EQ(text(*core, hxt::kStrBufferSize + core->stringPoolShift()), "buffer size");
  EXPECT_EQ(text(*core, hxt::kStrDisplaywidowpenalties + core->stringPoolShift()),
            "displaywidowpenalties");
  // 65535 - 256: the shift takes a built-in's eight-bit number to its Unicode one, as 257 to 65536
  // for kStrBufferSize.
  EXPECT_EQ(core->stringPoolShift(), 65279);
  EXPECT_EQ(core->length(955), 1);
  // Compares addresses, not values: in Unicode mode string 65535 uses slot 0 of the array of
  // starts, since the characters below it need no start.
  EXPECT_EQ(&core->stringStartPointer(65535), &core->stringPool().stringStart(0));
  struct Limit {
    int32_t actual, expected;
  };
  // The codes that must differ from a real character lie above 65535 in this mode. crCode and
  // nonChar share the value 65538.
  for (Limit l : {Limit{core->largestLegalCharacterCode(), 65535}, Limit{core->illegalCharacterCode(), 65536},
                  Limit{core->spanCode(), 65537}, Limit{core->crCode(), 65538},
                  Limit{core->crCrCode(), 65539}, Limit{core->nonChar(), 65538}}) {
    EXPECT_EQ(l.actual, l.expected);
  }
}

TEST(HXTexCoreStringPool, MakeStringTwiceGivesAnEmptyStringAndFlushDropsIt) {
  for (bool unicodeMode : {false, true}) {
    auto core = startedCore(unicodeMode);
    core->str_room(2);
    core->append_char('a');
    core->append_char('b');
    int32_t const first = core->make_string();
    // Nothing was appended since the last make_string, so this closes an empty string that still
    // uses up a number.
    int32_t const second = core->make_string();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(text(*core, first), "ab");
    EXPECT_EQ(core->length(second), 0);
    EXPECT_EQ(core->stringStartPointer(second), core->stringStartPointer(first) + 2);
    int32_t const poolEnd = core->pool_ptr();
    // Dropping a string sets pool_ptr back to that string's start. The empty one gives back no
    // characters; the second flush gives back the two of "ab".
    core->flush_string();
    EXPECT_EQ(core->str_ptr(), second);
    EXPECT_EQ(core->pool_ptr(), poolEnd);
    core->flush_string();
    EXPECT_EQ(core->str_ptr(), first);
    EXPECT_EQ(core->pool_ptr(), poolEnd - 2);
  }
}

TEST(HXTexCoreStringPool, PathsBecomeBytesInEightBitModeAndCharactersInUnicodeMode) {
  hxc::String const path("/tmp/caf\xc3\xa9.tex"); // the e with acute is two UTF-8 bytes
  auto narrow = startedCore(false);
  int32_t const s8 = narrow->insertPathStringIntoStringPool(path);
  // Eight characters stand before the accented e, so its bytes are entries 8 and 9: 8 + 2 + 4 =
  // 14. As one character in Unicode mode it gives 8 + 1 + 4 = 13.
  EXPECT_EQ(narrow->length(s8), 14);
  EXPECT_EQ(narrow->stringPool().poolCharacter(narrow->stringStartPointer(s8) + 8), 0xc3u);
  auto wide = startedCore(true);
  int32_t const s16 = wide->insertPathStringIntoStringPool(path);
  EXPECT_EQ(wide->length(s16), 13);
  EXPECT_EQ(wide->getStringPoolString(s16), path);
  EXPECT_EQ(wide->insertStringIntoStringPool(hxc::String(""), std::nullopt), s16 + 1);
  EXPECT_EQ(wide->length(s16 + 1), 0);
}

TEST(HXTexCoreStringPool, FailedEncodingIsReportedAndKeepsTheBytesProduced) {
  auto core = startedCore(false);
  hxc::test::CerrCapture capture;
  // ASCII has no accented e, so the conversion stops after "ab"; a string is made from that part
  // all the same, and the failure shows only on the error stream.
  int32_t const s = core->insertStringIntoStringPool(hxc::String("ab\xc3\xa9"), hxc::Encoding::ASCII);
  EXPECT_EQ(text(*core, s), "ab");
  EXPECT_EQ(capture.text(), "insertStringIntoStringPool() failed when inserting 'ab\xc3\xa9' with encoding 5\n");
}

TEST(HXTexCoreStringPool, ComparisonsWithTheBufferAndOtherStrings) {
  for (bool unicodeMode : {false, true}) {
    auto core = startedCore(unicodeMode);
    core->_lineInput = std::make_shared<hxt::LineInput>();
    // Seven entries: "relax" fills 1 to 5, and the lambda at 6 is the last one, so a comparison at
    // 7 starts just past the end.
    core->_lineInput->buffer = {'x', 'r', 'e', 'l', 'a', 'x', 0x3bb};
    int32_t const shift = core->stringPoolShift();
    EXPECT_TRUE(core->str_eq_buf(hxt::kStrRelax + shift, 1));
    EXPECT_FALSE(core->str_eq_buf(hxt::kStrRelax + shift, 0));
    // A string that would run past the end of the buffer does not match.
    EXPECT_FALSE(core->str_eq_buf(hxt::kStrRelax + shift, 3));
    EXPECT_FALSE(core->str_eq_buf(hxt::kStrRelax + shift, 100));
    // The copy gets a number of its own, so equality has to come from the characters and not from
    // the numbers.
    int32_t const copy = core->insertStringIntoStringPool(hxc::String("relax"), std::nullopt);
    EXPECT_TRUE(core->str_eq_str(copy, hxt::kStrRelax + shift));
    EXPECT_FALSE(core->str_eq_str(copy, hxt::kStrRead + shift));
    EXPECT_FALSE(core->str_eq_str(copy, hxt::kStrLower + shift)) << "same length, other text";
    if (unicodeMode) {
      // The inserted lambda has a pool entry while string 0x3bb has none; the comparison has to
      // work between the two kinds.
      int32_t const lambda = core->insertStringIntoStringPool(hxc::String(char32_t{0x3bb}), std::nullopt);
      EXPECT_TRUE(core->str_eq_str(lambda, 0x3bb)) << "a character equals its one-character string";
      EXPECT_TRUE(core->str_eq_buf(0x3bb, 6));
      EXPECT_FALSE(core->str_eq_buf(0x3bb, 7));
    } else {
      int32_t const a = core->insertStringIntoStringPool(hxc::String("A"), std::nullopt);
      EXPECT_TRUE(core->str_eq_str(a, 'A'));
    }
  }
}

TEST(HXTexCoreStringPool, TopStringIsTheStringBeingBuilt) {
  auto core = startedCore(true);
  EXPECT_EQ(core->getStringPoolTopString().length(), 0u);
  core->str_room(2);
  core->append_char(0x3bb);
  core->append_char('!');
  EXPECT_EQ(core->getStringPoolTopString(), hxc::String("\xce\xbb!"));
  // Counts pool entries, not UTF-8 bytes: the lambda is two bytes in the text above but one entry
  // here.
  EXPECT_EQ(core->cur_length(), 2);
}

TEST(HXTexCoreStringPool, TokensToStringRecordsItsStringAndRestoresTheSelector) {
  auto core = startedCore(false);
  int32_t const p = 1000;
  core->link(p) = hxt::null; // the reference count node of an empty token list
  // A known selector is set beforehand, so that the check after the call can tell it was put back.
  core->st().selector = hxt::log_only;
  int32_t const s = core->tokens_to_string(p);
  EXPECT_EQ(s, 1404);
  EXPECT_EQ(core->st().last_tokens_string, s);
  EXPECT_EQ(core->st().selector, hxt::log_only);
  EXPECT_EQ(core->length(s), 0);
}

TEST(HXTexCoreStringPool, PassingTheCeilingEndsTheRunAsAFatalError) {
  auto core = startedCore(false);
  core->_exitPointArmed = true; // stands for a run's exit point
  hxc::test::CerrCapture capture;
  // The ceiling itself is out of reach: kCeiling - 5 plus 5 gives exactly kCeiling and is already
  // refused. Only the pointer is moved, so the test needs no huge pool.
  core->pool_ptr() = static_cast<int32_t>(hxt::StringPool::kCeiling) - 5;
  EXPECT_THROW(core->str_room(5), hxt::TexExitSignal);
  EXPECT_EQ(capture.text(), ""); // TeX's capacity error, not a line of the error stream
  EXPECT_EQ(core->st().history, hxt::fatal_error_stop);
  core->_exitPointArmed = false;
}

} // namespace
