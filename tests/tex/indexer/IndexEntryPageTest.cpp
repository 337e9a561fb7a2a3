// Page numbers of index entries: parsing (arabic, both roman cases, letters, compound pages,
// numbers past the 64-bit range), ordering, succession and the text forms of roman numerals.
#include "tex/indexer/IndexEntryPage.h"

#include <gtest/gtest.h>

#include <string>

#include "tex/indexer/IndexText.h"

namespace hxt {
namespace {

// "kind:value" pieces joined by "-", or "invalid".
std::string describe(IndexEntryPage const& page) {
  if (!page.valid) {
    return "invalid";
  }
  std::string text;
  for (IndexEntryPageComponent const& component : page.components) {
    text += (text.empty() ? "" : "-") + std::to_string(component.kind) + ":" +
            std::to_string(component.value);
  }
  return text;
}

IndexEntryPage page(char const* text) {
  return IndexEntryPage::parsePage(hxc::String(text));
}

TEST(IndexEntryPage, ParsesArabicRomanAndCompoundPages) {
  struct Case {
    char const* text;
    char const* parsed;
  };
  Case const cases[] = {
      {"xiv", "1:14"},
      {"XIV", "2:14"},
      {"iiii", "1:4"},
      {"d", "1:500"},
      {"mcmxciv", "1:1994"},
      {"0012", "0:12"},
      {"12a", "invalid"},
      {"x2", "invalid"},
      {"Xi", "invalid"}, // mixed case is neither kind of roman
      {"3-12", "0:3-0:12"},
      // An empty field is no page, as makeindex has it: -5 is not page 5.
      {"3--12", "invalid"},
      {"-5", "invalid"},
      {"5-", "invalid"},
      {"ii-3", "1:2-0:3"},
      // A field that begins with a letter that is no roman numeral is that letter (glossaries
      // writes "Z" for a cross reference; appendix sections are A-1).
      {"a", "3:97"},
      {"ab", "3:97"},
      {"A-1", "4:65-0:1"},
      {"1-2-3-4-5-6-7-8-9-10", "0:1-0:2-0:3-0:4-0:5-0:6-0:7-0:8-0:9-0:10"},
      {"1-2-3-4-5-6-7-8-9-10-11", "invalid"}, // ten fields at most
      {"9223372036854775807", "0:9223372036854775807"},
      // Past the 64-bit range a page is not a number we can compare or follow.
      {"9223372036854775808", "invalid"},
      {"99999999999999999999", "invalid"},
      {"--", "invalid"},
      {"", "invalid"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(describe(page(c.text)), c.parsed) << c.text;
  }
}

// A style's compositor and precedence, and makeindex's reasons for a page it refuses (checked
// against makeindex 2.16).
TEST(IndexEntryPage, ReadsTheStylesCompositorAndPrecedence) {
  struct Case {
    char const* text;
    char const* compositor;
    char const* precedence;
    char const* parsed;
    char const* error;
  };
  Case const cases[] = {
      {"2.1", ".", "rnaRA", "0:2-0:1", ""},
      {"A.1", ".", "rnaRA", "4:65-0:1", ""},
      {"1..2", "..", "rnaRA", "0:1-0:2", ""},
      {"2-1", ".", "rnaRA", "invalid", "Illegal Arabic digit: position 2 in 2-1."},
      {"1..2", ".", "rnaRA", "invalid", "Illegal page number .2 or page_precedence rnaRA."},
      {"1.", ".", "rnaRA", "invalid", "Illegal page number  or page_precedence rnaRA."},
      {"i", "-", "na", "3:105", ""}, // roman numerals not named: a letter
      {"I", "-", "na", "invalid", "Illegal page number I or page_precedence na."},
      {"12a", "-", "rnaRA", "invalid", "Illegal Arabic digit: position 3 in 12a."},
      {"1-1a", "-", "rnaRA", "invalid", "Illegal Arabic digit: position 2 in 1a."},
      {"iV", "-", "rnaRA", "invalid", "Illegal Roman number: position 2 in iV."},
      {"-5", "-", "rnaRA", "invalid", "Illegal page number -5 or page_precedence rnaRA."},
      {"*", "-", "rnaRA", "invalid", "Illegal page number * or page_precedence rnaRA."},
  };
  for (Case const& c : cases) {
    hxc::String error;
    std::u32string const text = codepointsOf(hxc::String(c.text));
    IndexEntryPage const parsed =
        IndexEntryPage::parsePage(text, codepointsOf(hxc::String(c.compositor)),
                                  codepointsOf(hxc::String(c.precedence)), &error);
    EXPECT_EQ(describe(parsed), c.parsed) << c.text;
    EXPECT_EQ(error.getStdString(), c.error) << c.text;
  }
  // The precedence orders the kinds.
  auto ranked = [](char const* text, char32_t const* precedence) {
    return IndexEntryPage::parsePage(codepointsOf(hxc::String(text)), U"-", precedence);
  };
  EXPECT_TRUE(ranked("I", U"Rn") < ranked("1", U"Rn"));
  EXPECT_TRUE(ranked("1", U"nR") < ranked("I", U"nR"));
}

TEST(IndexEntryPage, OrdersByPagePrecedenceAndPrefixesFirst) {
  struct Case {
    char const* a;
    char const* b;
    bool aFirst;
    bool bFirst;
  };
  Case const cases[] = {
      // The default precedence: lower-case roman, arabic, lower-case letters, upper-case roman,
      // upper-case letters.
      {"iv", "IV", true, false},    {"1", "IV", true, false}, {"iv", "1", true, false},
      {"1", "a", true, false},      {"a", "I", true, false},  {"I", "A", true, false},
      {"2", "2-1", true, false},    {"2", "10", true, false}, {"3-2", "3-2", false, false},
      {"ii-5", "2-1", true, false},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(page(c.a) < page(c.b), c.aFirst) << c.a << " " << c.b;
    EXPECT_EQ(page(c.b) < page(c.a), c.bFirst) << c.a << " " << c.b;
  }
  EXPECT_TRUE(page("0012") == page("12"));
  EXPECT_FALSE(page("12") == page("XII"));
}

TEST(IndexEntryPage, FollowsWithinTheSameLeadingFields) {
  struct Case {
    char const* next;
    char const* previous;
    bool follows;
  };
  Case const cases[] = {
      {"13", "12", true},
      {"ix", "8", false}, // different kinds
      {"ix", "viii", true},
      {"3-5", "2-4", false}, // the fields before the last must be the same
      {"2-5", "2-4", true},
      {"f", "e", true},
      {"5", "3-4", false},  // different lengths
      {"12", "12", false},
      {"11", "12", false},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(page(c.next).follows(page(c.previous)), c.follows)
        << c.next << " after " << c.previous;
  }
  // The largest value has no successor; adding one would overflow.
  IndexEntryPage last = page("9223372036854775807");
  IndexEntryPage wrapped = last;
  wrapped.components.back().value = std::numeric_limits<int64_t>::min();
  EXPECT_FALSE(wrapped.follows(last));
}

TEST(IndexEntryPage, RomanTextForms) {
  struct Case {
    int32_t kind;
    int64_t value;
    char const* text;
  };
  Case const cases[] = {
      {IndexEntryPageComponent::LowerRoman, 1994, "mcmxciv"},
      {IndexEntryPageComponent::UpperRoman, 1994, "MCMXCIV"},
      {IndexEntryPageComponent::LowerRoman, 3999, "mmmcmxcix"},
      {IndexEntryPageComponent::LowerRoman, 4000, "mmmm+"},
      {IndexEntryPageComponent::UpperRoman, 4000, "MMMM+"},
      {IndexEntryPageComponent::LowerRoman, -1, "mmmm+"},
      {IndexEntryPageComponent::LowerRoman, 0, ""},
      {IndexEntryPageComponent::LowerRoman, 4, "iv"},
      {IndexEntryPageComponent::Arabic, 1994, "1994"},
  };
  for (Case const& c : cases) {
    IndexEntryPageComponent const component{c.kind, c.value};
    EXPECT_EQ(component.stringVersion().getStdString(), c.text) << c.value;
  }
  EXPECT_EQ(page("ii-3-IV").stringVersion().getStdString(), "ii-3-IV");
  // "iiii" reads as 4 and is written back the usual way.
  EXPECT_EQ(page("iiii").stringVersion().getStdString(), "iv");
}

TEST(IndexEntryPage, RomanValueReadsPairsLeftToRight) {
  struct Case {
    char const* text;
    int64_t value;
  };
  Case const cases[] = {{"iv", 4},   {"ix", 9}, {"xl", 40}, {"cm", 900}, {"mcmxciv", 1994},
                        {"iiii", 4}, {"vx", 5}, {"", 0},    {"im", 999}};
  for (Case const& c : cases) {
    EXPECT_EQ(parseLowerRoman(hxc::String(c.text)), c.value) << c.text;
  }
}

} // namespace
} // namespace hxt
