// Tests of the one-byte string storage: a text held one byte per code point reads exactly as the
// same text held in UTF-32 (every reader of hxc::String), edits in place while the new code points
// fit, and widens to UTF-32 once when one does not.
#include "common/core/Latin1StringStorage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/core/ExactType.h"
#include "common/core/String.h"
#include "common/core/SubstringStorage.h"

namespace {

using hxc::String;

// Tells which concrete storage class a text uses, something that comparing contents cannot show.
// An empty text may have a null storage, so the tests below exempt it before they ask.
template <typename Kind>
bool holds(String const& text) {
  return hxc::isExactly<Kind>(text.getStorage());
}

// Loads the code points directly as UTF-32. The result is the reference against which the one-byte
// form is compared.
String utf32Of(std::u32string const& codepoints) {
  String text;
  text.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  return text;
}

// The text held one byte per code point, as a loaded document is.
String narrowOf(std::u32string const& codepoints) {
  // The text passes through its UTF-8 bytes first, because a string loaded as UTF-32 already has a
  // random-access storage and the hint would leave it as it is. The hint then chooses one byte or
  // UTF-32 by the code points it finds.
  String text = String(utf32Of(codepoints).getStdString());
  text.hint(String::RandomAccess);
  return text;
}

// Collects the text through the iteration callback, whose true result asks for the next code
// point. Comparing the collected values does not depend on which storage either text has.
std::u32string codepointsOf(String const& text) {
  std::u32string result;
  text.iterateOverCodepoints(hxc::Range(0, text.length()), [&](uint64_t, char32_t c) {
    result.push_back(c);
    return true;
  });
  return result;
}

// Every code point here is below 0x100, because the reader test asserts one-byte storage for each
// text that is not empty. The last text has U+0080 and U+00FF, the two ends of the range that fits
// a byte but is not ASCII.
std::u32string const kTexts[] = {
    U"",
    U"a",
    U"plain ASCII text\nwith two lines\r\n",
    U"caf\u00E9 na\u00EFve \u00FF\u00A0\u0080 \u00C9t\u00E9",
};

TEST(Latin1StringStorage, RandomAccessHoldsOneBytePerCodePointOnlyWhenEveryOneFits) {
  EXPECT_TRUE(holds<hxc::Latin1StringStorage>(narrowOf(U"caf\u00E9")));
  EXPECT_EQ(narrowOf(U"").getStorage(), nullptr);
  // U+0100 is the first value that no longer fits a byte. U+2005C has the low byte 0x5C, a
  // backslash, so a conversion that merely cut off the high bits would show up as a wrong
  // character.
  for (std::u32string const wide : {U"\u20AC", U"a\u0100", U"x\U0002005C"}) {
    String text = narrowOf(wide);
    EXPECT_TRUE(holds<hxc::UTF32StringStorage>(text));
    EXPECT_EQ(codepointsOf(text), wide);
  }
  // A random-access kind already held stays as it is.
  String wide = utf32Of(U"abc");
  // Holding the pointer keeps the old storage alive, so a new storage cannot reuse its address and
  // make the comparison below pass by chance.
  std::shared_ptr<hxc::StringStorage> const before = wide.getStorage();
  wide.hint(String::RandomAccess);
  EXPECT_EQ(wide.getStorage(), before);
  String narrow = narrowOf(U"abc");
  std::shared_ptr<hxc::StringStorage> const same = narrow.getStorage();
  narrow.hint(String::RandomAccess);
  EXPECT_EQ(narrow.getStorage(), same);
  // Mutable still means UTF-32.
  narrow.hint(String::Mutable);
  EXPECT_TRUE(holds<hxc::UTF32StringStorage>(narrow));
  EXPECT_EQ(codepointsOf(narrow), U"abc");
}

TEST(Latin1StringStorage, EveryReaderGivesWhatUTF32Gives) {
  for (std::u32string const& codepoints : kTexts) {
    String const narrow = narrowOf(codepoints);
    String const wide = utf32Of(codepoints);
    SCOPED_TRACE(wide.getStdString());
    // The empty text is let through because it has no storage object whose kind could be checked.
    ASSERT_TRUE(codepoints.empty() || holds<hxc::Latin1StringStorage>(narrow));
    uint64_t const n = codepoints.size();
    ASSERT_EQ(narrow.length(), n);
    // The index runs to n + 1, two positions past the last code point, so both kinds must also
    // agree on what at() gives outside the text.
    for (uint64_t i = 0; i <= n + 1; ++i) {
      EXPECT_EQ(narrow.at(i), wide.at(i)) << i;
    }
    EXPECT_EQ(codepointsOf(narrow), codepoints);
    EXPECT_TRUE(narrow == wide);
    EXPECT_TRUE(wide == narrow);
    // Neither text may sort before the other, which ties the ordering to the equality checked
    // above.
    EXPECT_FALSE(narrow < wide || wide < narrow);
    EXPECT_EQ(narrow.fnvHash(), wide.fnvHash());
    EXPECT_EQ(narrow.getStdString(), wide.getStdString());
    String copy = narrow;
    EXPECT_STREQ(copy.utf8Ptr(), wide.getStdString().c_str());
    EXPECT_EQ(narrow == wide.getStdString().c_str(), true);
    EXPECT_EQ(narrow.uppercase().getStdString(), wide.uppercase().getStdString());
    EXPECT_EQ(narrow.lineRanges().size(), wide.lineRanges().size());
    EXPECT_EQ(narrow.lineForIndex(n), wide.lineForIndex(n));
    EXPECT_EQ(narrow.findCharacter(U'\u00E9'), wide.findCharacter(U'\u00E9'));
    // The needles cover an ASCII letter, a pair with a non-ASCII letter that occurs in the last
    // text, a euro sign that no one-byte text can contain, and a line break.
    for (String const& needle : {String("e"), String("t\xC3\xA9"), String("\xE2\x82\xAC"), String("\n")}) {
      EXPECT_EQ(narrow.findSubstring(needle), wide.findSubstring(needle));
      EXPECT_EQ(narrow.splitOnSeparator(needle).size(), wide.splitOnSeparator(needle).size());
      EXPECT_EQ(narrow.stringByReplacingAllOccurences(needle, String("\xC2\xA7")).getStdString(),
                wide.stringByReplacingAllOccurences(needle, String("\xC2\xA7")).getStdString());
    }
    std::vector<hxc::Range> const found = narrow.findRangesOfRegex(String("[a-z]+"));
    EXPECT_EQ(found, wide.findRangesOfRegex(String("[a-z]+")));
    // Windows onto the text, and windows of windows.
    for (uint64_t from = 0; from <= n; ++from) {
      // Near the end of the text the count asks for more than is left, and from == n starts a
      // window at the very end. Both kinds must treat such windows alike.
      for (uint64_t count : {uint64_t(0), uint64_t(1), uint64_t(3), n}) {
        String const mine = narrow.substring(from, count);
        String const theirs = wide.substring(from, count);
        EXPECT_EQ(codepointsOf(mine), codepointsOf(theirs));
        EXPECT_EQ(mine.at(0), theirs.at(0));
        // For a window of full length this is the position just after it, where the underlying
        // text may still have a character.
        EXPECT_EQ(mine.at(count), theirs.at(count));
        EXPECT_TRUE(mine == theirs);
        EXPECT_EQ(mine.fnvHash(), theirs.fnvHash());
        EXPECT_EQ(mine.getStdString(), theirs.getStdString());
        EXPECT_EQ(narrow.hasPrefix(mine), wide.hasPrefix(theirs));
        EXPECT_EQ(narrow.hasSuffix(mine), wide.hasSuffix(theirs));
        EXPECT_EQ(narrow.findSubstring(mine), wide.findSubstring(theirs));
        EXPECT_EQ(codepointsOf(mine.substring(1, 2)), codepointsOf(theirs.substring(1, 2)));
      }
    }
    String array = narrow;
    hxc::CodepointArray const codes = array.randomAccessArray();
    ASSERT_EQ(codes.length(), n);
    // narrow() is expected to be null only for the empty text; otherwise it shows that the array
    // reads the one-byte form.
    EXPECT_EQ(codes.narrow() != nullptr, n != 0);
    for (uint64_t i = 0; i < n; ++i) {
      EXPECT_EQ(codes[i], codepoints[i]);
    }
    EXPECT_EQ(array.getStorage(), narrow.getStorage()); // read in place, not copied
  }
}

// Runs each edit on a one-byte text and on a UTF-32 reference. The contents must agree afterwards,
// and the expected storage kind follows from the code points of the result.
TEST(Latin1StringStorage, EditsStayNarrowWhileTheyFitAndWidenOnceOtherwise) {
  struct Case {
    char const* name;
    std::function<void(String&)> edit;
  };
  std::vector<Case> const cases = {
      {"insert at start", [](String& s) { s.replace(0, 0, String("\xC3\xA9")); }},
      {"insert in middle", [](String& s) { s.replace(2, 0, String("xy")); }},
      {"replace same length", [](String& s) { s.replace(1, 2, String("\xC3\xBF!")); }},
      {"replace longer", [](String& s) { s.replaceRangeWithString(hxc::Range(1, 1), String("long run")); }},
      {"replace shorter", [](String& s) { s.replace(0, 3, String("z")); }},
      {"append", [](String& s) { s.appendString(String(" tail \xC3\xA9")); }},
      {"append character", [](String& s) { s.appendCharacter(U'\u00E9'); }},
      {"append self", [](String& s) { s.appendString(s); }},
      {"replace with self", [](String& s) { s.replace(1, 0, s); }},
      {"replace with own window", [](String& s) { s.replace(0, 1, s.substring(2, 2)); }},
      {"erase", [](String& s) { s.erase(1, 2); }},
      {"erase from", [](String& s) { s.eraseFromIndex(2); }},
      {"erase to", [](String& s) { s.eraseToIndex(3); }},
      {"erase all", [](String& s) { s.erase(0, s.length()); }},
      {"insert euro", [](String& s) { s.replace(1, 0, String("\xE2\x82\xAC")); }},
      {"append wide character", [](String& s) { s.appendCharacter(U'\U0002005C'); }},
      {"replace at end with wide", [](String& s) { s.replace(s.length(), 0, utf32Of(U"\u0100\U0002005C")); }},
      {"wide then narrow", [](String& s) {
         // The first edit widens the text. The second inserts a character that would fit a byte,
         // but U+0100 is still in the text, so UTF-32 remains the expected kind.
         s.appendCharacter(U'\u0100');
         s.replace(0, 1, String("\xC3\xA9"));
       }},
      {"writable index", [](String& s) { s[0] = U'Q'; }},
  };
  for (Case const& c : cases) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shared ? " (shared)" : ""));
      std::u32string const start = U"ab\u00E9de\u00FF";
      String narrow = narrowOf(start);
      String reference = utf32Of(start);
      // The copy is made before the edit, so in the shared round an edit that wrote into the
      // common storage would change other as well.
      String other = shared ? narrow : String();
      c.edit(narrow);
      c.edit(reference);
      EXPECT_EQ(codepointsOf(narrow), codepointsOf(reference));
      EXPECT_TRUE(narrow == reference);
      EXPECT_EQ(narrow.getStdString(), reference.getStdString());
      bool fits = true;
      // Whether the text fits is judged on the whole result, not on the inserted part.
      for (char32_t ch : codepointsOf(reference)) {
        fits = fits && ch < 0x100;
      }
      // Writing through the index is the exception: UTF-32 is expected although Q fits a byte. The
      // case is recognised by its name, so renaming it in the table would break this test.
      bool const writable = std::string(c.name) == "writable index";
      // "erase all" leaves an empty text, for which no storage kind is required.
      if (reference.length() != 0) {
        EXPECT_TRUE(fits && !writable ? holds<hxc::Latin1StringStorage>(narrow)
                                      : holds<hxc::UTF32StringStorage>(narrow));
      }
      if (shared) {
        EXPECT_EQ(codepointsOf(other), start); // the copy that shared it is untouched
        EXPECT_TRUE(holds<hxc::Latin1StringStorage>(other));
      }
    }
  }
}

// The address compared is that of the storage object. It must survive a replacement of equal
// length, an append that grows the text from 11 to 12 code points, and an erase at the front.
TEST(Latin1StringStorage, AnEditOfASoleOwnerIsInPlace) {
  String text = narrowOf(U"hello world");
  // Not held by a shared pointer here: that would share it.
  hxc::StringStorage const* const storage = text.getStorage().get();
  text.replace(5, 1, String("\xC3\xA9"));
  EXPECT_EQ(text.getStorage().get(), storage);
  text.appendCharacter(U'!');
  EXPECT_EQ(text.getStorage().get(), storage);
  text.erase(0, 1);
  EXPECT_EQ(text.getStorage().get(), storage);
  EXPECT_EQ(text.getStdString(), "ello\xC3\xA9world!");
}

// The message names the UTF-32 storage although the text is held in one byte per code point, so a
// caller sees the same panic for both. EXPECT_EXIT runs each statement in a child process, so text
// keeps its six code points throughout.
TEST(Latin1StringStorageDeathTest, AnEditBeyondTheTextPanicsAsForEveryKind) {
  std::string const message = "Panic called with error: "
                              "UTF32StringStorage::replaceCodepointsInRange: out of range";
  String text = narrowOf(U"abcdef");
  // The range would end at 5 + 3 = 8, past the length of 6.
  EXPECT_EXIT(text.erase(5, 3), testing::ExitedWithCode(1), message);
  // Position 6 would be an append, but 7 lies outside the text. The euro sign would also need
  // widening, and the edit must still end in the same panic.
  EXPECT_EXIT(text.replace(7, 0, String("\xE2\x82\xAC")), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(text.replaceRangeWithString(hxc::Range(-1, 1), String("x")), testing::ExitedWithCode(1),
              message);
}

} // namespace
