// Tests of hxt::TypesetFont's parameter table and its snapshot form, over a minimal font, and of
// the shared metric records.
#include "tex/fonts/TypesetFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tex/fonts/OutputFontDescription.h"
#include "tex/host/SavedImage.h"
#include "tests/common/TestSupport.h"

namespace {

// A font of three parameters (10, 20, 30) and one character 'A' 655360 wide and high.
class ThreeParameterFont final : public hxt::TypesetFont {
public:
  hxt::LigKernInstruction ligKernInstructionForCharacterPair(char32_t, char32_t) override { return {}; }
  hxt::CharacterTag tagForCharacter(char32_t) override { return hxt::CharacterTag::None; }
  bool canHandleWordMetrics() override { return false; }
  hxt::TexWordMetrics metricsForWord(std::vector<char32_t> const&) override { return {}; }
  hxt::CharacterInsets insetsForCharacter(char32_t) override { return {}; }
  char32_t nextCharacterInList(char32_t) override { return hxt::kInvalidCharacterCode; }
  hxt::ExtensibleRecipe recipeForCharacter(char32_t) override { return {}; }
  // Must agree with texMetricsForCharacter: 'A' is the one character with metrics of its own, and
  // every other code gets the shared defaults.
  bool characterExists(char32_t c) override { return c == U'A'; }
  hxt::TexCharacterMetrics const& texMetricsForCharacter(char32_t c) override {
    return c == U'A' ? _a : hxt::TexCharacterMetrics::defaultMetrics();
  }
  char32_t firstCharacter() const override { return U'A'; }
  char32_t lastCharacter() const override { return U'A'; }
  int64_t designSize() const override { return 655360; }
  int32_t rightBoundaryCharacter() const override { return -1; }
  bool hasLeftBoundary() const override { return false; }
  // Fills parameters 1 to 3 with 10, 20 and 30. Slot 0 is left alone, and the tests expect it to
  // read as 0.
  void loadDefaultParameters() override {
    for (uint64_t n = 1; n <= 3; ++n) {
      EXPECT_TRUE(setParameter(n, int64_t(n) * 10));
    }
  }
  hxt::OutputFontDescription outputFontDescription() override {
    return {resolvedFontIdentifier(), hxt::OutputFontNamespace::TeX};
  }

private:
  // Held as a member because texMetricsForCharacter returns a reference, which stays valid as long
  // as the font does. The lambda runs once for each font constructed.
  hxt::TexCharacterMetrics _a = [] {
    hxt::TexCharacterMetrics metrics;
    metrics.exists = true;
    metrics.width = 655360;
    metrics.height = 655360;
    return metrics;
  }();
};

// Gives each test its own font, initialised and then reset, so it starts from the three defaults.
// The check on init is an EXPECT because a gtest ASSERT cannot be used in a function that returns
// a value.
std::shared_ptr<ThreeParameterFont> typesetFontMakeFont() {
  auto font = std::make_shared<ThreeParameterFont>();
  hxt::TypesetFontIdentifier id;
  id.fontName = "three";
  id.size = 655360;
  EXPECT_EQ(font->init(id), nullptr);
  font->resetForRun();
  return font;
}

// Restores from a copy of the bytes and turns the result into text: empty on success, otherwise
// the error message. Comparing with "" therefore prints the message when a restore fails
// unexpectedly.
std::string restoreError(hxt::TypesetFont& font, hxc::Data const& bytes) {
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(bytes));
  auto error = font.restoreFrom(reader);
  return error ? error->message.getStdString() : "";
}

// Builds the snapshot form by hand: an 8-byte slot count, then 8 bytes for each slot from slot 0
// on, all in the machine's byte order. The count is passed separately so that a test can store one
// that disagrees with the slots.
hxc::Data tableBytes(std::vector<int64_t> const& slots, uint64_t storedCount) {
  hxc::Data bytes;
  bytes.appendBytes(&storedCount, 8);
  for (int64_t slot : slots) {
    bytes.appendBytes(&slot, 8);
  }
  return bytes;
}

TEST(TypesetFont, InitKeepsTheIdentifierAndDefaultsFillTheTable) {
  auto font = typesetFontMakeFont();
  EXPECT_EQ(font->resolvedFontIdentifier().fontName, "three");
  EXPECT_EQ(font->numberOfParameters(), 3);
  EXPECT_EQ(font->getParameter(0), 0);
  EXPECT_EQ(font->getParameter(2), 20);
  // 655360 is 10 TeX points of 65536 units each. At 72.27 TeX points to 72 PostScript points, that
  // is about 9.963.
  EXPECT_NEAR(font->postscriptCharacterAdvance(U'A'), 72.0 / 72.27 * 10, 1e-9);
  // 'B' does not exist in this font, so its height comes from the default metrics.
  EXPECT_DOUBLE_EQ(font->postscriptCharacterHeight(U'B'), 0.0);
}

// Reading a parameter the font lacks used to grow the table to that number: a read of
// parameter 2,000,000,000 allocated 16 GB.
TEST(TypesetFont, ReadingAParameterNeverGrowsTheTable) {
  auto font = typesetFontMakeFont();
  // One number just past the table, one huge, and the largest possible, for which n + 1 would wrap
  // round to 0.
  for (uint64_t n : {uint64_t(7), uint64_t(2000000000), UINT64_MAX}) {
    EXPECT_EQ(font->getParameter(n), 0) << n;
    EXPECT_EQ(font->numberOfParameters(), 3) << n;
  }
}

TEST(TypesetFont, SettingGrowsTheTableButRefusesAbsurdNumbers) {
  auto font = typesetFontMakeFont();
  // Growing from 3 to 7 parameters also creates 4, 5 and 6, which must read as 0.
  EXPECT_TRUE(font->setParameter(7, -5));
  EXPECT_EQ(font->numberOfParameters(), 7);
  EXPECT_EQ(font->getParameter(5), 0);
  EXPECT_EQ(font->getParameter(7), -5);
  // A refused number must leave the table as it was, still at 7 parameters.
  EXPECT_FALSE(font->setParameter(2000000000, 1));
  EXPECT_EQ(font->numberOfParameters(), 7);
  // Resetting drops the parameters added since and loads the defaults again.
  font->resetForRun();
  EXPECT_EQ(font->numberOfParameters(), 3);
  EXPECT_EQ(font->getParameter(7), 0);
}

TEST(TypesetFont, SnapshotRoundTripRestoresTheTable) {
  auto font = typesetFontMakeFont();
  EXPECT_TRUE(font->setParameter(5, 99));
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  ASSERT_EQ(font->serialiseTo(writer), nullptr);
  // The stored count is 6 for five parameters because slot 0 is written too. Slot 4 is the zero
  // left by growing from 3 to 5.
  EXPECT_EQ(*data, tableBytes({0, 10, 20, 30, 0, 99}, 6));

  auto other = typesetFontMakeFont();
  // Makes the target larger than the snapshot, so the restore has to shrink the table from 9 to 5
  // as well as overwrite it.
  EXPECT_TRUE(other->setParameter(9, 1));
  EXPECT_EQ(restoreError(*other, *data), "");
  EXPECT_EQ(other->numberOfParameters(), 5);
  EXPECT_EQ(other->getParameter(5), 99);
  EXPECT_EQ(other->getParameter(9), 0);
}

// The stored size used to size the table before any entry was read, so a corrupt count
// allocated whatever it said.
TEST(TypesetFont, CorruptTableSizeFailsWithoutAllocating) {
  auto font = typesetFontMakeFont();
  // The count claims 2^60 slots but only two follow, so the restore stores 7 and 8 and fails on
  // the third.
  EXPECT_EQ(restoreError(*font, tableBytes({7, 8}, uint64_t(1) << 60)),
            "TypesetFont::restoreFrom: unable to read parameter entry");
  // The slots read are overwritten, the others keep their values.
  EXPECT_EQ(font->getParameter(0), 7);
  EXPECT_EQ(font->getParameter(1), 8);
  EXPECT_EQ(font->getParameter(2), 20);
  // Two bytes are too few for the 8-byte count, so the failure comes before any entry.
  EXPECT_EQ(restoreError(*font, hxc::Data("\x01\x02", 2)),
            "TypesetFont::restoreFrom: unable to read parameter table size");
}

// A snapshot image is read a block of entries at a time: a table of expl3's size round-trips
// through one, and an image cut short inside the table keeps the whole entries before the cut,
// as other readers do.
TEST(TypesetFont, SnapshotImageCarriesALargeTableAndACutOneKeepsWhatWasRead) {
  auto font = typesetFontMakeFont();
  int64_t const last = 5000;
  for (int64_t n = 1; n <= last; ++n) {
    // Even parameters are positive and odd ones negative, and no two are equal, so an entry
    // restored to the wrong slot shows up.
    ASSERT_TRUE(font->setParameter(uint64_t(n), n % 2 == 0 ? n * 1000 : -n));
  }
  hxt::SavedImage image;
  hxt::SavedImageWriter writer(image);
  ASSERT_EQ(font->serialiseTo(writer), nullptr);
  writer.finish();
  {
    auto other = typesetFontMakeFont();
    hxt::SavedImageReader reader(image);
    ASSERT_EQ(other->restoreFrom(reader), nullptr);
    EXPECT_EQ(other->numberOfParameters(), last);
    EXPECT_EQ(other->getParameter(1), -1);
    EXPECT_EQ(other->getParameter(4000), 4000000);
    EXPECT_EQ(other->getParameter(uint64_t(last)), last * 1000);
    // Reading in blocks must still consume exactly the table, with nothing left over.
    EXPECT_TRUE(reader.eof());
  }
  // The stored count, then 700 entries and half of the next.
  std::vector<uint8_t> bytes(8 + 700 * 8 + 4);
  // Copies the first 5612 bytes of the full image, whose stored count still promises 5001 slots.
  hxt::SavedImageReader whole(image);
  ASSERT_TRUE(whole.readData(bytes.data(), bytes.size()));
  hxt::SavedImage cut;
  hxt::SavedImageWriter cutWriter(cut);
  ASSERT_TRUE(cutWriter.writeData(bytes.data(), bytes.size()));
  cutWriter.finish();
  auto other = typesetFontMakeFont();
  hxt::SavedImageReader reader(cut);
  auto const error = other->restoreFrom(reader);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "TypesetFont::restoreFrom: unable to read parameter entry");
  // The 700 whole entries are slots 0 to 699, so parameter 699 is the last one kept. Parameter 700
  // was cut in half and is not stored.
  EXPECT_EQ(other->getParameter(699), -699);
  EXPECT_EQ(other->getParameter(700), 0);
  // The table has grown only as far as the entries read, not to the stored count.
  EXPECT_EQ(other->numberOfParameters(), 699);
}

TEST(TypesetFont, WriteFailuresNameTheField) {
  auto font = typesetFontMakeFont();
  // A capacity of 7 is one byte short of the count. 20 takes the count and one entry, then runs
  // out 4 bytes into the second. The first pair spells out its type so that the second can be
  // given in plain braces.
  for (auto [capacity, message] : {std::pair<size_t, char const*>{7, "TypesetFont::serialiseTo: unable to write parameter table size"},
                                   {20, "TypesetFont::serialiseTo: unable to write parameter entry"}}) {
    hxc::test::LimitedWriter writer(capacity);
    auto error = font->serialiseTo(writer);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, message);
  }
}

TEST(TexCharacterMetrics, FirstInstructionForTheFollowingCharacterOrTheSharedEmptyOne) {
  hxt::TexCharacterMetrics metrics;
  // 'b' appears twice, and the lookup must return the earlier entry, the kern of 100.
  metrics.ligKernProgram = {hxt::LigKernInstruction(U'b', 100), hxt::LigKernInstruction(U'c', 5),
                            hxt::LigKernInstruction(U'b', false, true, U'x', 0)};
  EXPECT_EQ(metrics.ligKernInstructionForFollowingChar(U'b').kerningAdjustment(), 100);
  hxt::LigKernInstruction const& none = metrics.ligKernInstructionForFollowingChar(U'z');
  EXPECT_EQ(none.type(), hxt::LigKernInstruction::None);
  // Comparing addresses shows that a miss returns the one shared empty instruction.
  EXPECT_EQ(&none, &hxt::TexCharacterMetrics::emptyLigKernInstruction());
  // Noted following characters answer alike, codes 64 apart included.
  metrics.ligKernProgram.push_back(hxt::LigKernInstruction(U'b' + 64, 7));
  // Called once the program is complete, so that the entry just added is covered too.
  metrics.noteFollowingCharacters();
  // 'c' + 64 and 'b' + 128 have no entry but equal 'c' and 'b' modulo 64, so they must still come
  // back empty.
  for (char32_t const c : {U'b', U'c', U'z', char32_t(U'b' + 64), char32_t(U'c' + 64), char32_t(U'b' + 128), U'\0'}) {
    hxt::LigKernInstruction const& found = metrics.ligKernInstructionForFollowingChar(c);
    // 0 can stand for "no instruction" here because every kern expected in this loop is nonzero.
    int64_t const expected = c == U'b' ? 100 : c == U'c' ? 5 : c == U'b' + 64 ? 7 : 0;
    EXPECT_EQ(found.kerningAdjustment(), expected) << uint32_t(c);
    EXPECT_EQ(found.type(), expected != 0 ? hxt::LigKernInstruction::Kern : hxt::LigKernInstruction::None)
        << uint32_t(c);
  }
  hxt::TexCharacterMetrics const& defaults = hxt::TexCharacterMetrics::defaultMetrics();
  EXPECT_FALSE(defaults.exists);
  EXPECT_EQ(defaults.nextCharacter, hxt::kInvalidCharacterCode);
}

} // namespace
