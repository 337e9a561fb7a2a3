// Tests of hxt::TFMFile: on TFM files built in the test (what it keeps, refuses and how it
// scales), and on the distribution's fonts against tftopl and TeX itself.
#include "tex/fonts/TFMFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>

#include "common/core/Data.h"
#include "tests/tex/fonts/FontPeerSupport.h"
#include "tests/tex/fonts/TFMTestBuilder.h"
#include "tests/tex/fonts/TftoplFont.h"

namespace {

using hxt::LigKernInstruction;
using hxt::TFMFile;
using hxt::test::TFMBuilder;
// One design unit as a fix_word, the TFM format's number with 20 fraction bits: 0x00100000, so
// kOne / 2 is half the design size.
constexpr int32_t kOne = TFMBuilder::kOne;

// The outcome of one load. The file pointer is set even when the load is refused, so a test must
// look at ok before it relies on the file's contents.
struct TFMLoaded {
  std::shared_ptr<TFMFile> file;
  bool ok = false;
  std::string reason;
};

// Serialises the builder to bytes and parses them as a real file would be, so each test exercises
// the reader and not only the accessors. The reason is copied whatever the outcome.
TFMLoaded tfmFileLoad(TFMBuilder const& builder) {
  TFMLoaded result;
  result.file = std::make_shared<TFMFile>();
  hxc::DataReader reader;
  reader.initWithData(builder.data());
  result.ok = result.file->initWithReader(reader);
  result.reason = result.file->failureReason();
  return result;
}

// The default font covers A and B; this adds C with width index 1, height index 1, depth index 0
// and no tag. The last code and the char_info list must grow together, since the file needs one
// entry for each code in its range.
TFMBuilder threeCharacters() {
  TFMBuilder b;
  b.ec = 'C';
  b.charInfo.push_back({1, 0x10, 0, 0});
  return b;
}

TEST(TFMFile, KeepsRawDimensionsParametersAndRange) {
  TFMLoaded const loaded = tfmFileLoad(TFMBuilder());
  ASSERT_TRUE(loaded.ok) << loaded.reason;
  TFMFile const& file = *loaded.file;
  EXPECT_EQ(file.firstCharacter(), uint32_t('A'));
  EXPECT_EQ(file.lastCharacter(), uint32_t('B'));
  // The design size is held in scaled points, 65536 to the point, so 655360 is 10pt; the
  // dimensions below stay unscaled fix_words relative to it.
  EXPECT_EQ(file.designSize(), 655360);
  hxt::TFMCharacter const& a = file.character('A');
  EXPECT_TRUE(a.characterExists());
  EXPECT_EQ(a.width(), kOne / 2);
  EXPECT_EQ(a.height(), kOne * 7 / 10);
  EXPECT_EQ(a.depth(), kOne / 5);
  EXPECT_EQ(a.nextCharacter(), hxt::kInvalidCharacterCode);
  // C lies past the last character, yet asking for it is allowed and yields a character that does
  // not exist.
  EXPECT_FALSE(file.character('C').characterExists());
  EXPECT_EQ(file.numberOfParameters(), 7u);
  EXPECT_EQ(file.parameterAtIndex(2), kOne / 3);
  // Parameters are numbered from 1, as in \fontdimen. With seven of them, both 0 and 8 are outside
  // the table and answer 0 instead of reading a neighbour.
  EXPECT_EQ(file.parameterAtIndex(0), 0);
  EXPECT_EQ(file.parameterAtIndex(8), 0);
  EXPECT_EQ(file.rightBoundaryCharacter(), TFMFile::rightBoundaryCharacterDoesNotExist());
}

// One row of the table test: an edit applied to a fresh default builder, and a fragment the
// refusal reason must contain.
struct Case {
  char const* name;
  std::function<void(TFMBuilder&)> change;
  char const* reason; // empty: the file loads
};

// Every corrupt file is refused with a reason, without reading outside the tables (the suite
// also runs under AddressSanitizer).
TEST(TFMFile, RefusesCorruptFilesAndAcceptsTheirSoundNeighbours) {
  std::vector<Case> const cases = {
      {"design size exactly 1pt", [](TFMBuilder& b) { b.designSize = kOne; }, ""},
      // The fault: 65535 (one unit below 1pt) would be taken for a usable design size.
      {"design size 65535", [](TFMBuilder& b) { b.designSize = 0x000FFFF0; }, "design size"},
      {"negative design size", [](TFMBuilder& b) { b.designSize = -10 * kOne; }, "design size"},
      {"length one word too long", [](TFMBuilder& b) { b.lengthAdjustment = 1; }, "declared length"},
      {"length one word too short", [](TFMBuilder& b) { b.lengthAdjustment = -1; }, "declared length"},
      {"trailing bytes after the declared length", [](TFMBuilder& b) { b.trailingBytes = 7; }, ""},
      // The fault: a truncated file used to load with its missing bytes taken as zeros.
      {"file cut short by one byte", [](TFMBuilder& b) { b.cutBytes = 1; }, "file ends"},
      {"header of one word", [](TFMBuilder& b) { b.lh = 1; }, "header"},
      {"longer header", [](TFMBuilder& b) { b.lh = 18; }, ""},
      {"last character above 255", [](TFMBuilder& b) { b.bc = 255; b.ec = 256; }, "character range"},
      {"empty range 1..0", [](TFMBuilder& b) { b.bc = 1; b.ec = 0; b.charInfo.clear(); }, ""},
      {"width index past the table", [](TFMBuilder& b) { b.info('A')[0] = 3; }, "char_info index"},
      {"height index past the table", [](TFMBuilder& b) { b.info('A')[1] = 0x21; }, "char_info index"},
      {"italic index past the table", [](TFMBuilder& b) { b.info('A')[2] = 4; }, "char_info index"},
      {"absent character with wild indices", [](TFMBuilder& b) { b.info('A') = {0, 0xFF, 0xFF, 0xFF}; }, ""},
      // The fault: a word of 16 design units or more was turned into a dimension unchecked.
      {"width of 16 design units", [](TFMBuilder& b) { b.widths[1] = 16 * kOne; }, "fix_word"},
      {"width of -16 design units", [](TFMBuilder& b) { b.widths[1] = -16 * kOne; }, ""},
      {"parameter out of range", [](TFMBuilder& b) { b.parameters[1] = 0x7FFFFFFF; }, "fix_word"},
      {"slant of any size", [](TFMBuilder& b) { b.parameters[0] = 0x7FFFFFFF; }, ""},
      {"kern out of range",
       [](TFMBuilder& b) {
         // The four char_info bytes are the width index, height and depth nibbles, italic index
         // times 4 plus tag, and remainder. Here tag 1 with remainder 0 starts a lig/kern program
         // at step 0. That step's 128s mean stop and kern, and its kern of 0x10000000 is 256
         // design units, far beyond the limit of 16.
         b.info('A') = {1, 0x11, 1, 0};
         b.ligKern = {{128, 'B', 128, 0}};
         b.kerns = {0x10000000};
       },
       "fix_word"},
      {"kern index past the kern table",
       [](TFMBuilder& b) {
         // The step asks for kern 256 * (128 - 128) + 1 = 1, while the table holds only kern 0.
         b.info('A') = {1, 0x11, 1, 0};
         b.ligKern = {{128, 'B', 128, 1}};
         b.kerns = {kOne / 10};
       },
       "kern index"},
      {"program start past the lig/kern table",
       [](TFMBuilder& b) {
         // The remainder sends A's program to step 1, but the table has a single step, number 0.
         b.info('A') = {1, 0x11, 1, 1};
         b.ligKern = {{128, 'B', 0, 'B'}};
       },
       "program start"},
      {"redirected start past the lig/kern table",
       [](TFMBuilder& b) {
         // A first skip byte above 128 redirects the start to 256 * 0 + 9 = 9, so the check must
         // be applied to the redirected start as well as to the remainder.
         b.info('A') = {1, 0x11, 1, 0};
         b.ligKern = {{200, 0, 0, 9}};
       },
       "program start"},
      {"skip past the end of the lig/kern table",
       [](TFMBuilder& b) {
         // A skip of 5 from step 0 continues at step 0 + 5 + 1 = 6, outside a table of one step.
         b.info('A') = {1, 0x11, 1, 0};
         b.ligKern = {{5, 'B', 0, 'B'}};
       },
       "skips past"},
      {"extensible index past the table", [](TFMBuilder& b) { b.info('A') = {1, 0x11, 3, 0}; }, "extensible index"},
      {"recipe with top 0 and an existing repeat",
       [](TFMBuilder& b) {
         // Tag 3 makes the remainder an index into the recipes. Zeros for top, middle and bottom
         // mean that there is no such piece, so only the repeated piece B has to exist.
         b.info('A') = {1, 0x11, 3, 0};
         b.extensibles = {{0, 0, 0, 'B'}};
       },
       ""},
      {"recipe naming an absent piece",
       [](TFMBuilder& b) {
         // The same recipe with a top piece that is not 0: Z is then really used, and it lies
         // outside the font's range.
         b.info('A') = {1, 0x11, 3, 0};
         b.extensibles = {{'Z', 0, 0, 'B'}};
       },
       "absent character"},
      {"ligature character absent",
       [](TFMBuilder& b) {
         b.info('A') = {1, 0x11, 1, 0};
         b.ligKern = {{128, 'B', 0, 'Z'}};
       },
       "absent character"},
      {"next-larger chain A -> B -> A",
       [](TFMBuilder& b) {
         // Tag 2 makes the remainder the next larger character, so A leads to B and B leads back
         // to A.
         b.info('A') = {1, 0x11, 2, 'B'};
         b.info('B') = {2, 0x10, 2, 'A'};
       },
       "cycle"},
      {"next-larger chain ending at an absent character", [](TFMBuilder& b) { b.info('A') = {1, 0x11, 2, 'Z'}; }, ""},
      // The fault: a cycle that does not pass through its start used to be walked forever.
      {"next-larger chain A -> B -> C -> B",
       [](TFMBuilder& b) {
         // The assignment replaces the whole builder, so it has to come before the edits to
         // char_info. The walk from A goes B, C, B, C and never meets A again, so comparing only
         // with the starting character would not end it.
         b = threeCharacters();
         b.info('A') = {1, 0x11, 2, 'B'};
         b.info('B') = {2, 0x10, 2, 'C'};
         b.info('C') = {1, 0x10, 2, 'B'};
       },
       "cycle"},
      {"ligature A B =:| A loops",
       [](TFMBuilder& b) {
         // Operation 1 keeps the right character: A B becomes the ligature A followed by the kept
         // B, which is the same pair again.
         b.info('A') = {1, 0x11, 1, 0};
         b.ligKern = {{128, 'B', 1, 'A'}};
       },
       "loops"},
      {"ligatures A B |=: C and A C |=: B loop",
       [](TFMBuilder& b) {
         // Operation 2 keeps the left character, so A B becomes A C, and the second step turns
         // that back into A B. The skip byte 0 on the first step lets the program go on to the
         // second.
         b = threeCharacters();
         b.info('A') = {1, 0x11, 1, 0};
         b.ligKern = {{0, 'B', 2, 'C'}, {128, 'C', 2, 'B'}};
       },
       "loops"},
      {"ligature A B =: A ends",
       [](TFMBuilder& b) {
         // Operation 0 keeps neither character. A B shrinks to a single A, so the same step cannot
         // apply to its own result.
         b.info('A') = {1, 0x11, 1, 0};
         b.ligKern = {{128, 'B', 0, 'A'}};
       },
       ""},
      // A B -> A C B, then C B -> C A B past C: A B again.
      {"ligatures A B |=:| C and C B |=:|> A loop",
       [](TFMBuilder& b) {
         // Operation 7 is 4 + 2 + 1: pass over one character, keep the left, keep the right. The
         // loop runs through two characters' programs, A's at step 0 and C's at step 1, so
         // examining either program alone would not reveal it.
         b = threeCharacters();
         b.info('A') = {1, 0x11, 1, 0};
         b.info('C') = {1, 0x10, 1, 1};
         b.ligKern = {{128, 'B', 3, 'C'}, {128, 'B', 7, 'A'}};
       },
       "loops"},
      {"ligature A B |=:| C with C B kerned ends",
       [](TFMBuilder& b) {
         // A B becomes A C B. A's program stops after its only step and has nothing for C, and C B
         // merely gets a kern, which inserts no character, so processing comes to an end.
         b = threeCharacters();
         b.info('A') = {1, 0x11, 1, 0};
         b.info('C') = {1, 0x10, 1, 1};
         b.ligKern = {{128, 'B', 3, 'C'}, {128, 'B', 128, 0}};
         b.kerns = {kOne / 10};
       },
       ""},
      {"left-boundary program that loops",
       [](TFMBuilder& b) {
         // The last step starts the boundary program at step 1, where boundary then B
         // gives boundary then B again.
         b.ligKern = {{128, 'A', 1, 'B'}, {128, 'B', 2, 'B'}, {255, 0, 0, 1}};
       },
       "loops"},
  };
  // Each row starts from a new builder, so no edit leaks into the next one. EXPECT is used rather
  // than ASSERT so that one failing row does not hide the rest.
  for (Case const& c : cases) {
    TFMBuilder builder;
    c.change(builder);
    TFMLoaded const loaded = tfmFileLoad(builder);
    if (*c.reason == '\0') {
      EXPECT_TRUE(loaded.ok) << c.name << ": " << loaded.reason;
    } else {
      EXPECT_FALSE(loaded.ok) << c.name;
      // The reason is matched as a substring: the right check must have refused the file, while
      // the wording around the fragment stays free.
      EXPECT_NE(loaded.reason.find(c.reason), std::string::npos) << c.name << ": " << loaded.reason;
    }
  }
}

// A loaded program is a flat list of the steps that can be reached: the redirection is resolved,
// the skipped step is gone, and a default instruction closes the list.
TEST(TFMFile, BuildsProgramsWithRedirectionStopsAndLigatureFlags) {
  TFMBuilder b = threeCharacters();
  // A enters at step 0, which redirects to step 2. Step 3 has skip 1, so the next step is 3 + 1 +
  // 1 = 5, and step 4 must not appear in the expected list.
  b.info('A') = {1, 0x11, 1, 0};
  b.info('B') = {2, 0x10, 1, 1};
  b.ligKern = {
      {200, 0, 0, 2},           // 0: A's program starts at 256 * 0 + 2
      {128, 'C', 2, 'A'},       // 1: B: |=: with C gives A, stop
      {0, 'B', 1, 'C'},         // 2: A: =:| with B gives C
      {1, 'C', 128, 0},         // 3: A: kern with C, skip one step
      {128, 'A', 11, 'B'},      // 4: skipped
      {128, 'A', 5, 'C'},       // 5: A: =:|> with A gives C, stop
  };
  b.kerns = {-kOne / 8};
  TFMLoaded const loaded = tfmFileLoad(b);
  ASSERT_TRUE(loaded.ok) << loaded.reason;
  // The flags follow the operation byte: 1 sets the second argument (right character kept), 2 sets
  // the third (left kept), and 5 is 4 + 1, right kept with one character passed over.
  std::vector<LigKernInstruction> const expected = {
      LigKernInstruction(U'B', true, false, U'C', 0),
      LigKernInstruction(U'C', int64_t(-kOne / 8)),
      LigKernInstruction(U'A', true, false, U'C', 1),
      LigKernInstruction(),
  };
  EXPECT_EQ(loaded.file->character('A').ligKernProgram(), expected);
  std::vector<LigKernInstruction> const bProgram = {LigKernInstruction(U'C', false, true, U'A', 0),
                                                    LigKernInstruction()};
  EXPECT_EQ(loaded.file->character('B').ligKernProgram(), bProgram);
}

TEST(TFMFile, ReadsBoundaryCharactersFromTheEndsOfTheLigKernTable) {
  TFMBuilder b;
  b.info('A') = {1, 0x11, 1, 1};
  // A skip byte of 255 is special at both ends of the table. In the first step it names the right
  // boundary character, here 32; in the last it gives the start of the left boundary program, 256
  // * 0 + 1 = 1, the step A's program also uses.
  b.ligKern = {{255, 32, 0, 0}, {128, 'B', 128, 0}, {255, 0, 0, 1}};
  b.kerns = {kOne / 16};
  TFMLoaded const loaded = tfmFileLoad(b);
  ASSERT_TRUE(loaded.ok) << loaded.reason;
  EXPECT_EQ(loaded.file->rightBoundaryCharacter(), 32u);
  std::vector<LigKernInstruction> const left = {LigKernInstruction(U'B', int64_t(kOne / 16)),
                                                LigKernInstruction()};
  EXPECT_EQ(loaded.file->leftBoundaryCharacterInstructions(), left);

  hxt::TexCharacterMetrics const boundary =
      loaded.file->getCharacterMetrics(hxt::kLeftBoundaryCharacterCode, 655360);
  EXPECT_TRUE(boundary.exists);
  // The program holds the kern and the closing default instruction, hence two. This must hold
  // before element 0 is read; the kern is a sixteenth of 655360, which is 40960.
  ASSERT_EQ(boundary.ligKernProgram.size(), 2u);
  EXPECT_EQ(boundary.ligKernProgram[0].kerningAdjustment(), 40960);
  // The right boundary character 32 is absent from the font: default metrics.
  EXPECT_FALSE(loaded.file->getCharacterMetrics(hxt::kRightBoundaryCharacterCode, 655360).exists);
}

TEST(TFMFile, ScalesFixWordsAsTeXDoes) {
  TFMLoaded const loaded = tfmFileLoad(TFMBuilder());
  ASSERT_TRUE(loaded.ok);
  TFMFile const& file = *loaded.file;
  // Words are fix_words and sizes are scaled points, where a negative size is a magnification in
  // thousandths of the design size. 0x00055555 at 786432 (12pt) comes to 262143.75 and is expected
  // as 262143, so the fraction is dropped, not rounded.
  struct {
    int64_t word;
    int64_t size;
    int64_t expected;
  } const cases[] = {
      {0x00100000, 655360, 655360},  {int32_t(0xFFF00000), 655360, -655360},
      {0x00080000, 655360, 327680},  {0x01000000, 655360, 16777216},
      {0x00100000, -1000, 655360},   {0x00100000, -2000, 1310720},
      {0x00100000, 0, 0},            {0x00055555, 786432, 262143},
      {0x00100000, 134217728, 134217728}, // 2048pt, beyond where TeX's halving works
  };
  for (auto const& c : cases) {
    EXPECT_EQ(file.scaleValue(c.word, c.size), c.expected) << c.word << " at " << c.size;
  }
  // Minus 2000 means twice the 10pt design size, 1310720. Zero and positive sizes are already
  // scaled points and pass through unchanged.
  EXPECT_EQ(file.effectiveFontSize(-1000), 655360);
  EXPECT_EQ(file.effectiveFontSize(-2000), 1310720);
  EXPECT_EQ(file.effectiveFontSize(0), 0);
  EXPECT_EQ(file.effectiveFontSize(123456), 123456);
}

TEST(TFMFile, AnswersDefaultMetricsOutsideTheFont) {
  TFMLoaded const loaded = tfmFileLoad(TFMBuilder());
  ASSERT_TRUE(loaded.ok);
  // Four ways to miss: beyond the byte range, just past the last character, before the first one,
  // and the right boundary of a font that declares none.
  for (char32_t code : {char32_t(256), char32_t('C'), char32_t(0), hxt::kRightBoundaryCharacterCode}) {
    hxt::TexCharacterMetrics const metrics = loaded.file->getCharacterMetrics(code, 655360);
    EXPECT_FALSE(metrics.exists) << uint32_t(code);
    EXPECT_EQ(metrics.width, 0);
    EXPECT_EQ(metrics.nextCharacter, hxt::kInvalidCharacterCode);
  }
  // A negative size is resolved here too: at -1000 the width is half of 655360, 327680.
  hxt::TexCharacterMetrics const a = loaded.file->getCharacterMetrics('A', -1000);
  EXPECT_TRUE(a.exists);
  EXPECT_EQ(a.width, 327680);
}

TEST(TFMFile, InitNullMakesTeXsNullFont) {
  TFMFile file;
  EXPECT_TRUE(file.initNull());
  // First 1 and last 0 form an empty range, so the null font has no characters, though it still
  // has seven parameters. The boundary value 256 lies outside the byte codes and so stands for
  // none.
  EXPECT_EQ(file.firstCharacter(), 1u);
  EXPECT_EQ(file.lastCharacter(), 0u);
  EXPECT_EQ(file.designSize(), 0);
  EXPECT_EQ(file.numberOfParameters(), 7u);
  EXPECT_EQ(file.rightBoundaryCharacter(), 256u);
}

// ---- The distribution's fonts ----

std::shared_ptr<TFMFile> loadPath(std::string const& path, std::string* reason = nullptr) {
  auto data = hxt::test::readFileData(path);
  // An unreadable file gives null without touching the caller's reason; a file that was read but
  // refused gives null with the reason filled in.
  if (!data) {
    return nullptr;
  }
  hxc::DataReader reader;
  reader.initWithData(data);
  auto file = std::make_shared<TFMFile>();
  bool const ok = file->initWithReader(reader);
  if (reason != nullptr) {
    *reason = file->failureReason();
  }
  return ok ? file : nullptr;
}

// Compares everything tftopl prints about the font with what the file holds.
void expectSameAsTftopl(std::string const& fontName) {
  std::string const path = hxt::test::kpsewhich(fontName + ".tfm");
  // A failed ASSERT returns from this helper only, so the calling test goes on to its next font.
  ASSERT_FALSE(path.empty()) << fontName;
  std::string reason;
  std::shared_ptr<TFMFile> const file = loadPath(path, &reason);
  ASSERT_TRUE(file) << fontName << ": " << reason;
  auto const peer = hxt::test::TftoplFont::fromPropertyList(hxt::test::parsePropertyList(
      hxt::test::commandOutput("tftopl -charcode-format=octal '" + path + "' 2>/dev/null")));
  // If the command printed nothing usable there is nothing to compare with; stopping here also
  // protects the indexing by character code further down.
  ASSERT_FALSE(peer.characters.empty());

  // The peer holds the design size as a fix_word with 20 fraction bits and the file holds scaled
  // points with 16, hence the shift: 10485760 >> 4 = 655360.
  EXPECT_EQ(file->designSize(), peer.designSize >> 4) << fontName;
  ASSERT_EQ(file->numberOfParameters(), peer.parameters.size()) << fontName;
  for (auto const& [number, value] : peer.parameters) {
    long long const expected = number == 1 ? value >> 4 : value; // the slant is kept in 2^-16
    EXPECT_EQ(file->parameterAtIndex(uint64_t(number)), expected) << fontName << " parameter " << number;
  }
  // The two sides mark a missing boundary character differently, 256 here and -1 in the peer, so
  // ours is translated before the comparison.
  long long const boundary =
      file->rightBoundaryCharacter() == 256 ? -1 : (long long)file->rightBoundaryCharacter();
  EXPECT_EQ(boundary, peer.boundaryChar) << fontName;
  EXPECT_EQ(file->leftBoundaryCharacterInstructions(), peer.program(hxt::test::TftoplFont::kBoundaryLabel))
      << fontName;

  for (uint32_t code = 0; code < 256; ++code) {
    hxt::TFMCharacter const& ours = file->character(code);
    hxt::test::TftoplCharacter const& theirs = peer.characters[code];
    ASSERT_EQ(ours.characterExists(), theirs.exists) << fontName << " " << code;
    if (!theirs.exists) {
      continue;
    }
    EXPECT_EQ(ours.width(), theirs.width) << fontName << " " << code;
    EXPECT_EQ(ours.height(), theirs.height) << fontName << " " << code;
    EXPECT_EQ(ours.depth(), theirs.depth) << fontName << " " << code;
    EXPECT_EQ(ours.italicCorrection(), theirs.italic) << fontName << " " << code;
    // Comparing the two truth values catches a tag missing on our side as well as one that should
    // not be there.
    EXPECT_EQ(ours.tag() == hxt::CharacterTag::CharList, theirs.nextLarger >= 0) << fontName << " " << code;
    if (theirs.nextLarger >= 0) {
      EXPECT_EQ(ours.nextCharacter(), char32_t(theirs.nextLarger)) << fontName << " " << code;
    }
    EXPECT_EQ(ours.tag() == hxt::CharacterTag::Extensible, theirs.extensible) << fontName << " " << code;
    // Recipes and programs are compared for every existing character, tagged or not, so stray data
    // on an untagged one also fails.
    EXPECT_EQ(ours.recipe(), theirs.recipe) << fontName << " " << code;
    EXPECT_EQ(ours.ligKernProgram(), peer.program(int(code))) << fontName << " " << code;
  }
}

bool peersMissing() { return !hxt::test::haveProgram("tftopl") || hxt::test::kpsewhich("cmr10.tfm").empty(); }
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the test running.
#define SKIP_WITHOUT_PEERS()                                                                       \
  if (peersMissing()) {                                                                            \
    GTEST_SKIP() << "tftopl or the TeX fonts are not installed";                                  \
  }

TEST(TFMFile, MetricsEqualTftoplsForTextMathAndExtendedFonts) {
  SKIP_WITHOUT_PEERS();
  for (char const* font : {"cmr10", "cmmi10", "cmex10", "ecrm1000"}) {
    expectSameAsTftopl(font);
  }
}

TEST(TFMFile, KeepsEveryCharlistAndRecipeOfCmex10AndTheBoundaryOfEcrm1000) {
  SKIP_WITHOUT_PEERS();
  std::shared_ptr<TFMFile> const cmex = loadPath(hxt::test::kpsewhich("cmex10.tfm"));
  ASSERT_TRUE(cmex);
  int charlists = 0, recipes = 0;
  // Each comparison adds 0 or 1, so the sums count the tagged characters among all 256 codes.
  for (uint32_t code = 0; code < 256; ++code) {
    charlists += cmex->character(code).tag() == hxt::CharacterTag::CharList;
    recipes += cmex->character(code).tag() == hxt::CharacterTag::Extensible;
  }
  EXPECT_EQ(charlists, 74);
  EXPECT_EQ(recipes, 28);
  // ecrm1000 also carries bytes after its declared length, which must not stop it loading.
  std::shared_ptr<TFMFile> const ecrm = loadPath(hxt::test::kpsewhich("ecrm1000.tfm"));
  ASSERT_TRUE(ecrm);
  EXPECT_EQ(ecrm->rightBoundaryCharacter(), 027u);
}

TEST(TFMFile, LoadsEveryComputerModernAndAmsFont) {
  SKIP_WITHOUT_PEERS();
  std::filesystem::path const cm = std::filesystem::path(hxt::test::kpsewhich("cmr10.tfm")).parent_path();
  // The AMS fonts are expected in a folder beside the one where cmr10.tfm was found; the assertion
  // stops the test before iterating over a folder that is not there.
  std::filesystem::path const ams = cm.parent_path() / "amsfonts";
  ASSERT_TRUE(std::filesystem::is_directory(ams)) << ams;
  int loaded = 0;
  for (std::filesystem::path const& folder : {cm, ams}) {
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".tfm") {
        continue;
      }
      std::string reason;
      EXPECT_TRUE(loadPath(entry.path().string(), &reason)) << entry.path() << ": " << reason;
      ++loaded;
    }
  }
  // Without a lower bound, folders with hardly any fonts in them would let the test pass having
  // checked next to nothing.
  EXPECT_GT(loaded, 100);
}

// Scaled dimensions, kerns and parameters equal those TeX itself computes at odd sizes.
TEST(TFMFile, ScaledMetricsEqualTeXsAtSeveralSizes) {
  SKIP_WITHOUT_PEERS();
  if (!hxt::test::haveProgram("tex")) {
    GTEST_SKIP() << "tex is not installed";
  }
  // Each entry states one size twice, in TeX's syntax and as our argument: 13.7pt is 13.7 * 65536
  // = 897843 after dropping the fraction, and scaled 1440 is -1440.
  struct Size {
    char const* tex;
    int64_t size;
  } const sizes[] = {{"at 13.7pt", 897843}, {"scaled 1440", -1440}, {"at 5pt", 327680},
                     {"at 1000pt", 65536000}};
  // The process id in the name keeps test processes running at the same time from overwriting or
  // removing each other's files.
  std::string const folder = std::filesystem::temp_directory_path() / ("tfm-peer-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // With -ini no format is loaded, and braces do not yet delimit groups; they need these category
  // codes before the boxes and messages below can be read.
  std::string source = "\\catcode`\\{=1 \\catcode`\\}=2\n";
  for (Size const& size : sizes) {
    source += std::string("\\font\\x=cmr10 ") + size.tex +
              " \\setbox0\\hbox{\\x A}\\message{<<\\the\\wd0,\\the\\ht0,\\the\\fontdimen2\\x,"
              "\\the\\fontdimen6\\x>>}\\setbox0\\hbox{\\x AV}\\message{<<\\the\\wd0>>}\n";
  }
  source += "\\end\n";
  {
    // The temporary stream is closed at the end of this statement, so the source is completely on
    // disk before TeX starts.
    std::ofstream(folder + "/scaled.tex") << source;
  }
  std::string const output = hxt::test::commandOutput(
      "cd '" + folder + "' && tex -ini -interaction=nonstopmode scaled.tex 2>/dev/null");
  std::filesystem::remove_all(folder);

  std::vector<int64_t> teXValues;
  for (size_t at = output.find("<<"); at != std::string::npos; at = output.find("<<", at + 2)) {
    // Each message lies between << and >>, which separates the values from the rest of TeX's
    // terminal output. Commas and the letters of pt become blanks, so "1.5pt,2.0pt" reads as two
    // numbers.
    std::string text = output.substr(at + 2, output.find(">>", at) - at - 2);
    for (char& c : text) {
      c = (c == ',' || c == 'p' || c == 't') ? ' ' : c;
    }
    std::istringstream values(text);
    std::string value;
    while (values >> value) {
      // TeX prints a dimension with enough decimals to identify its scaled-point value, so
      // multiplying by 65536 and rounding to the nearest integer recovers it exactly. Truncating
      // could land one unit too low.
      teXValues.push_back(std::llround(std::stod(value) * 65536.0));
    }
  }
  std::shared_ptr<TFMFile> const file = loadPath(hxt::test::kpsewhich("cmr10.tfm"));
  ASSERT_TRUE(file);
  std::vector<int64_t> ours;
  // The order must mirror the messages: width and height of A, parameters 2 and 6, then the width
  // of the box AV.
  for (Size const& size : sizes) {
    hxt::TexCharacterMetrics const a = file->getCharacterMetrics('A', size.size);
    hxt::TexCharacterMetrics const v = file->getCharacterMetrics('V', size.size);
    ours.push_back(a.width);
    ours.push_back(a.height);
    ours.push_back(file->scaleValue(file->parameterAtIndex(2), size.size));
    ours.push_back(file->scaleValue(file->parameterAtIndex(6), size.size));
    // The kern is added after scaling, as a separate term beside the two widths. Scaling the sum
    // of the raw values instead could differ from TeX by a unit, because each scaling drops its
    // own fraction.
    ours.push_back(a.width + a.ligKernInstructionForFollowingChar('V').kerningAdjustment() + v.width);
  }
  // Comparing whole vectors also checks the count, five values for each of the four sizes, so a
  // message missing from TeX's output fails too.
  EXPECT_EQ(ours, teXValues) << output;
}

} // namespace
