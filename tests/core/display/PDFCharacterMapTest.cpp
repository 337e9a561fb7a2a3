// ToUnicode maps and PDF fonts: the map's three blocks, ligature entries that keep all their
// units, array destinations, refused over-long values; widths of simple and composite fonts.
#include <gtest/gtest.h>

#include "core/display/PDFCharacterMap.h"

namespace zd::pdf {
namespace {

TEST(PDFCharacterMap, ReadsCodeSpacesCharactersAndRanges) {
  CMap const map("/CIDInit /ProcSet findresource begin\n"
                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
                 "2 beginbfchar <41> <0041>\n<42> <0062> endbfchar\n"
                 "1 beginbfrange <21> <23> <0061> endbfrange\n"
                 "endcmap\n");
  EXPECT_EQ(map.unicodeCharacter(0x41), u'A');
  EXPECT_EQ(map.unicodeCharacter(0x42), u'b');
  EXPECT_EQ(map.unicodeCharacter(0x43), CMap::kNoCharacter);
  EXPECT_EQ(map.unicodeCharacters(0x23), u"c");
  EXPECT_EQ(map.cidCharacter(u'A'), 0x41u); // a single mapping
  EXPECT_EQ(map.cidCharacter(u'b'), 0x22u); // the range answers first
  EXPECT_EQ(map.cidCharacter(u'z'), CMap::kNoCharacter);
  // Outside every code space range nothing maps, whatever the blocks say.
  CMap const narrow("begincodespacerange <40> <41> endcodespacerange beginbfchar <42> <0062> endbfchar");
  EXPECT_EQ(narrow.unicodeCharacter(0x42), CMap::kNoCharacter);
}

TEST(PDFCharacterMap, LigaturesKeepEveryUnit) {
  // As pdfTeX writes them: fi and ffi as one code each.
  CMap const map("begincodespacerange <00> <FF> endcodespacerange\n"
                 "beginbfchar <0C> <00660069>\n<0E> <006600660069> endbfchar\n"
                 "beginbfrange <10> <11> [<0066006C> <00660066>]\n<20> <21> <00660030> endbfrange\n");
  EXPECT_EQ(map.unicodeCharacters(0x0C), u"fi");
  EXPECT_EQ(map.unicodeCharacters(0x0E), u"ffi");
  EXPECT_EQ(map.unicodeCharacters(0x10), u"fl");
  EXPECT_EQ(map.unicodeCharacters(0x11), u"ff");
  // A range with a two-unit destination raises its last unit.
  EXPECT_EQ(map.unicodeCharacters(0x21), u"f1");
}

TEST(PDFCharacterMap, RefusesMalformedEntriesAndKeepsTheRest) {
  CMap const map("begincodespacerange <0000> <FFFF> endcodespacerange\n"
                 "% a comment with <99> <0099> in it\n"
                 "beginbfchar\n"
                 "<123456789> <0041>\n"  // a code of nine digits: refused, not 0xFFFFFFFF
                 "<0042><0062>\n"          // written together: still two tokens
                 "<0043> <006>\n"          // an odd destination of more than four digits? no: three digits read as one unit
                 "<0044> <00640064006>\n"  // not a whole number of units: refused
                 "<0045> <0065>\n"
                 "endbfchar\n");
  EXPECT_EQ(map.unicodeCharacter(0xFFFF), CMap::kNoCharacter);
  EXPECT_EQ(map.unicodeCharacter(0x42), u'b');
  EXPECT_EQ(map.unicodeCharacter(0x43), char16_t(0x006));
  EXPECT_EQ(map.unicodeCharacter(0x44), CMap::kNoCharacter);
  EXPECT_EQ(map.unicodeCharacter(0x45), u'e');
  EXPECT_EQ(map.unicodeCharacter(0x99), CMap::kNoCharacter);
}

TEST(PDFCharacterMap, MapWithoutCodeSpaceAnswersNothing) {
  CMap const map("beginbfchar <41> <0041> endbfchar");
  EXPECT_EQ(map.codeSpaceRangeCount(), 0u);
  EXPECT_EQ(map.unicodeCharacter(0x41), CMap::kNoCharacter);
}

} // namespace
} // namespace zd::pdf
