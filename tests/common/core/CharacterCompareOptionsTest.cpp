// Tests of hxc::CharacterCompareOptions and the equivalency tables, against rows of the tables'
// definition and against ICU's independent copy of the Unicode data.
#include "common/core/CharacterCompareOptions.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

using hxc::CharacterCompareOptions;

// Equivalence of two code points is checked in two ways: against hand-picked pairs, and by
// sweeping the Basic Multilingual Plane and comparing with ICU's folding and decompositions. The
// options helper builds the flag combination under test; a false flag means that kind of
// difference is ignored. The hand-picked rows pin down direction and combined flags, and the
// sweeps take one ignored difference at a time and ask about each pair both ways. The sweeps use
// isBMPLetterOrMark to pass over code points that are not letters or marks.
CharacterCompareOptions options(bool caseSensitive, bool diacriticSensitive, bool widthSensitive) {
  CharacterCompareOptions result;
  result.caseSensitive = caseSensitive;
  result.diacriticSensitive = diacriticSensitive;
  result.widthSensitive = widthSensitive;
  return result;
}

// U_GET_GC_MASK yields a single bit for the code point's general category, so one AND tests it
// against all letter and mark categories together. Digits, punctuation and symbols give false.
bool isBMPLetterOrMark(UChar32 c) {
  return c <= 0xFFFF && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

TEST(CharacterCompareOptions, DefaultOptionsMatchOnlyIdenticalCodepoints) {
  CharacterCompareOptions const exact;
  EXPECT_TRUE(exact.caseSensitive && exact.diacriticSensitive && exact.widthSensitive);
  EXPECT_TRUE(exact.areEquivalent(U'a', U'a'));
  // The value lies above U+10FFFF, so this shows that identical values match even when they are
  // not Unicode code points.
  EXPECT_TRUE(exact.areEquivalent(0x12345678, 0x12345678));
  EXPECT_FALSE(exact.areEquivalent(U'a', U'A'));
  EXPECT_FALSE(exact.areEquivalent(U'\u00E9', U'e'));
}

TEST(CharacterCompareOptions, PairsFollowTheTablesTheOptionsAllow) {
  struct Case {
    bool caseSensitive, diacriticSensitive, widthSensitive;
    char32_t first, second;
    bool expected;
  };
  // The order of first and second matters, because equivalence is not symmetric under combined
  // options. Ignoring diacritics and width, U+00E1 matches U+FF41 but U+FF41 does not match
  // U+00E1. Ignoring case and diacritics, U+0130 matches i but i does not match U+0130. Rows that
  // swap a pair are therefore separate cases, not repeats.
  Case const cases[] = {
      {false, true, true, U'a', U'A', true},
      {false, true, true, U'\u017F', U's', true},
      {false, true, true, U'\u017F', U'S', true},
      {false, true, true, U'\u212A', U'K', true},
      {false, true, true, U'\u00DF', U'\u1E9E', true},
      {false, true, true, U'\u03C3', U'\u03C2', true},
      {false, true, true, U'\u00E0', U'A', false}, // only in the case-and-diacritic table
      {false, true, true, U'\u0131', U'I', false},
      {false, true, true, U'i', U'\u0130', false},
      {true, false, true, U'\u00C0', U'A', true},
      {true, false, true, U'\u00E9', U'e', true},
      {true, false, true, U'e', U'\u00E9', true},
      {true, false, true, U'\u0340', U'\u0300', true},
      {true, false, true, U'\u00E9', U'E', false},
      {true, true, false, U'\uFF21', U'A', true},
      {true, true, false, U'\uFF41', U'a', true},
      {true, true, false, U'\uFFA1', U'\u1100', true},
      {true, true, false, U'\u1100', U'\uFFA1', true},
      {true, true, false, U'\uFF41', U'A', false},
      {false, false, true, U'\u00E0', U'A', true},
      {false, false, true, U'\u00E9', U'E', true},
      {false, false, true, U'\u0130', U'i', true},
      {false, false, true, U'i', U'\u0130', false},
      {false, false, true, U'\u0131', U'I', false},
      {false, true, false, U'A', U'\uFF41', true},
      {false, true, false, U'\uFF41', U'A', true},
      {true, false, false, U'\u00E1', U'\uFF41', true},
      {true, false, false, U'\uFF41', U'\u00E1', false},
      {false, false, false, U'\u00E0', U'A', true},
      {false, false, false, U'\u00E1', U'\uFF41', true},
      {false, false, false, U'\uFF41', U'\u00E1', false},
      {false, false, false, U'\uFF41', U'A', true},
      {false, false, false, U'a', U'b', false},
      // Canonical equivalents match under any option.
      {true, true, false, U'\u212A', U'K', true},
      {true, false, true, U'\uF900', U'\u8C48', true},
      // Outside the Basic Multilingual Plane nothing is in a table.
      {false, false, false, U'\U00010400', U'\U00010428', false},
  };
  // The failure message prints the three flags as digits, so "options 011" means only case was
  // ignored.
  for (Case const& c : cases) {
    EXPECT_EQ(options(c.caseSensitive, c.diacriticSensitive, c.widthSensitive)
                  .areEquivalent(c.first, c.second),
              c.expected)
        << "options " << c.caseSensitive << c.diacriticSensitive << c.widthSensitive << " U+"
        << std::hex << static_cast<uint32_t>(c.first) << " U+" << static_cast<uint32_t>(c.second);
  }
}

// These lookups go to the tables directly, without the options in between. The first argument is
// the key, so a row present one way may be absent the other way, as with 0x00E1 and 0xFF41.
TEST(CharacterCompareOptions, NamedTablesHoldTheirTellingRows) {
  EXPECT_TRUE(hxc::kCharacterCaseDiacriticEquivalencyTable.contains(0x00E0, 0x0041));
  EXPECT_TRUE(hxc::kCharacterCaseDiacriticEquivalencyTable.contains(0x0130, 0x0069));
  EXPECT_TRUE(hxc::kCharacterCaseDiacriticWidthEquivalencyTable.contains(0xFF41, 0x0041));
  EXPECT_TRUE(hxc::kCharacterCaseWidthEquivalencyTable.contains(0x0041, 0xFF41));
  EXPECT_TRUE(hxc::kCharacterCaseWidthEquivalencyTable.contains(0xFF41, 0x0041));
  EXPECT_TRUE(hxc::kCharacterDiacriticWidthEquivalencyTable.contains(0x00E1, 0xFF41));
  EXPECT_FALSE(hxc::kCharacterDiacriticWidthEquivalencyTable.contains(0xFF41, 0x00E1));
  EXPECT_TRUE(hxc::kCharacterCaseEquivalencyTable.contains(0x212A, 0x004B));
  EXPECT_TRUE(hxc::kCharacterDiacriticEquivalencyTable.contains(0x212A, 0x004B));
  EXPECT_TRUE(hxc::kCharacterWidthEquivalencyTable.contains(0x212A, 0x004B));
  EXPECT_TRUE(hxc::kCharacterWidthEquivalencyTable.contains(0xFFA1, 0x1100));
  // The dotless and dotted i pairs must be missing from all seven tables in the directions asked
  // here. The opposite direction, 0x0130 to 0x0069, does exist in the case-and-diacritic table, as
  // checked above.
  for (auto const* table :
       {&hxc::kCharacterCaseDiacriticEquivalencyTable, &hxc::kCharacterCaseDiacriticWidthEquivalencyTable,
        &hxc::kCharacterCaseWidthEquivalencyTable, &hxc::kCharacterDiacriticWidthEquivalencyTable,
        &hxc::kCharacterCaseEquivalencyTable, &hxc::kCharacterDiacriticEquivalencyTable,
        &hxc::kCharacterWidthEquivalencyTable}) {
    EXPECT_GT(table->size(), 0u);
    EXPECT_FALSE(table->contains(0x0131, 0x0049));
    EXPECT_FALSE(table->contains(0x0069, 0x0130));
  }
}

// Every BMP letter or mark that ICU case-folds to another one is case-equivalent to it, both
// ways, and not to the code point after its fold unless that folds the same.
TEST(CharacterCompareOptions, CaseEquivalenceAgreesWithICUSimpleFolding) {
  CharacterCompareOptions const ignoreCase = options(false, true, true);
  int failures = 0;
  // The sweep stops after ten failures, so a badly broken table does not flood the log.
  for (UChar32 c = 0; c <= 0xFFFF && failures < 10; ++c) {
    UChar32 const folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    // Code points that fold to themselves have no pair to test, and both ends must be letters or
    // marks in the plane the tables cover.
    if (folded == c || !isBMPLetterOrMark(c) || !isBMPLetterOrMark(folded)) {
      continue;
    }
    if (!ignoreCase.areEquivalent(c, folded) || !ignoreCase.areEquivalent(folded, c)) {
      ++failures;
      ADD_FAILURE() << "U+" << std::hex << c << " and its fold U+" << folded;
    }
    // This is the near-miss check, without which a table that matched everything would pass. For A
    // the fold is U+0061, so A must not match U+0062, which folds to itself.
    if (ignoreCase.areEquivalent(c, folded + 1) && u_foldCase(folded + 1, U_FOLD_CASE_DEFAULT) != folded) {
      ++failures;
      ADD_FAILURE() << "U+" << std::hex << c << " matches U+" << folded + 1;
    }
  }
}

// Every BMP letter whose canonical decomposition is a base letter and marks is diacritic-
// equivalent to that base, both ways.
TEST(CharacterCompareOptions, DiacriticEquivalenceAgreesWithICUDecomposition) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Normalizer2 const* nfd = icu::Normalizer2::getNFDInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  CharacterCompareOptions const ignoreDiacritics = options(true, false, true);
  int failures = 0;
  int checked = 0;
  for (UChar32 c = 0; c <= 0xFFFF && failures < 10; ++c) {
    if (!isBMPLetterOrMark(c)) {
      continue;
    }
    // For U+00E9 the canonical decomposition is e followed by U+0301, so the base is e and the
    // rest is a mark.
    icu::UnicodeString const decomposed = nfd->normalize(icu::UnicodeString(c), status);
    UChar32 const base = decomposed.char32At(0);
    bool marksOnly = true;
    // The index moves by whole code points, starting after the first, so a surrogate pair is never
    // split. If the decomposition is a single code point, the loop does not run and marksOnly
    // stays true; U+212A, which becomes plain K, is therefore checked too.
    for (int32_t i = decomposed.moveIndex32(0, 1); i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
      marksOnly = marksOnly && (U_GET_GC_MASK(decomposed.char32At(i)) & U_GC_M_MASK) != 0;
    }
    // Hangul syllables decompose into letters (jamo), not into a base and marks.
    if (base == c || !marksOnly || !isBMPLetterOrMark(base) ||
        (U_GET_GC_MASK(base) & U_GC_M_MASK) != 0) {
      // This also passes over code points without a decomposition, where the base equals c, and
      // marks built from marks, such as U+0344, whose base is itself a mark.
      continue;
    }
    ++checked;
    if (!ignoreDiacritics.areEquivalent(c, base) || !ignoreDiacritics.areEquivalent(base, c)) {
      ++failures;
      ADD_FAILURE() << "U+" << std::hex << c << " and its base U+" << base;
    }
  }
  // The count guards against an empty pass: if the filters above skipped nearly everything, no
  // comparison would fail and the test would prove nothing.
  EXPECT_GT(checked, 1000);
}

// Every BMP letter that ICU gives a <wide> or <narrow> decomposition is width-equivalent to the
// letter it stands for, both ways.
TEST(CharacterCompareOptions, WidthEquivalenceAgreesWithICUDecompositionType) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Normalizer2 const* nfkd = icu::Normalizer2::getNFKDInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  CharacterCompareOptions const ignoreWidth = options(true, true, false);
  int checked = 0;
  for (UChar32 c = 0; c <= 0xFFFF; ++c) {
    // The decomposition type is read from the code point itself, whereas the normalizer below
    // applies decompositions repeatedly until none is left. U+FFA1 is narrow and ends at U+1100,
    // the same pair as in the hand-picked rows.
    int32_t const type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    if (!isBMPLetterOrMark(c) || (type != U_DT_WIDE && type != U_DT_NARROW)) {
      continue;
    }
    icu::UnicodeString const full = nfkd->normalize(icu::UnicodeString(c), status);
    // Results longer than one code point cannot be put to a pairwise comparison. The filters keep
    // letters such as U+FF21, which becomes A, and drop fullwidth digits, which are neither
    // letters nor marks.
    if (full.countChar32() != 1 || !isBMPLetterOrMark(full.char32At(0))) {
      continue;
    }
    ++checked;
    EXPECT_TRUE(ignoreWidth.areEquivalent(c, full.char32At(0))) << std::hex << c;
    EXPECT_TRUE(ignoreWidth.areEquivalent(full.char32At(0), c)) << std::hex << c;
  }
  // As in the diacritic sweep, a minimum count shows that the filters let real pairs through.
  EXPECT_GT(checked, 150);
}

} // namespace
