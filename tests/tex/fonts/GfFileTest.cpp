// Tests of hxt::GfFile: paint commands built in the test, bounds of the character box, the
// refused files, and a GF made by pktogf from a PK font of the distribution against gftype -i.
#include "tex/fonts/GfFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/core/Data.h"
#include "tests/tex/fonts/FontPeerSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The preamble, then the test's commands.
Bytes gf(Bytes const& commands) {
  Bytes bytes{247, 131, 1, 'x'};
  bytes.insert(bytes.end(), commands.begin(), commands.end());
  return bytes;
}

// boc1 for code 65 with the box 2..5 by 5..7 (width 4, height 3).
Bytes const kBoc1 = {68, 65, 3, 5, 2, 7};

struct Loaded {
  hxt::GfFile file;
  std::shared_ptr<hxc::BaseError<>> error;
};

std::unique_ptr<Loaded> load(Bytes const& bytes) {
  auto loaded = std::make_unique<Loaded>();
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(bytes.data(), bytes.size()));
  loaded->error = loaded->file.init(reader);
  return loaded;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (Bytes const& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// The glyph as rows of '*' and '.', top row first.
std::string picture(hxt::GfGlyph const& glyph) {
  std::string rows;
  for (uint64_t y = glyph.height(); y-- > 0;) {
    for (uint64_t x = 0; x < glyph.width(); ++x) {
      rows += glyph.filledAt(x, y) ? '*' : '.';
    }
    rows += '\n';
  }
  return rows;
}

TEST(GfFile, PaintsRowsFromTheTopWithAlternatingColours) {
  // boc1 for code 65 with the box 2..5 by 5..9 (height 5).
  Bytes const tall = {68, 65, 3, 5, 4, 9};
  struct Case {
    char const* name;
    Bytes boc;
    Bytes commands;
    char const* picture;
  } const cases[] = {
      {"paint_2 twice: white then black", kBoc1, {2, 2, 69}, "..**\n....\n....\n"},
      {"new_row_1 starts one column in, black", kBoc1, {4, 75, 2, 69}, "....\n.**.\n....\n"},
      {"skip0 moves one row down, white", kBoc1, {0, 4, 70, 1, 1, 69}, "****\n.*..\n....\n"},
      {"paint1 of 0 only switches the colour", kBoc1, {64, 0, 64, 2, 69}, "**..\n....\n....\n"},
      {"new_row_0 twice reaches the bottom row", kBoc1, {74, 1, 74, 2, 69}, "....\n*...\n**..\n"},
      {"skip1 of 2 moves three rows down", tall, {1, 3, 71, 2, 1, 1, 69}, ".***\n....\n....\n.*..\n....\n"},
  };
  for (auto const& c : cases) {
    auto const loaded = load(gf(concat({c.boc, c.commands})));
    ASSERT_FALSE(loaded->error) << c.name << ": " << loaded->error;
    auto const glyph = loaded->file.glyphForChar(65);
    ASSERT_TRUE(glyph) << c.name;
    EXPECT_EQ(glyph->width(), 4u);
    EXPECT_EQ(glyph->minM(), 2);
    EXPECT_EQ(glyph->minN(), 5);
    EXPECT_EQ(picture(*glyph), c.picture) << c.name;
  }
  EXPECT_EQ(load(gf(concat({kBoc1, {69}})))->file.glyphForChar(65)->height(), 3u);
}

TEST(GfFile, KeepsTheLastGlyphPerCodeAndThePostambleResolutions) {
  Bytes const post = {248, 0, 0, 0, 0, 0, 0xA0, 0, 0, 0, 0, 0, 0,
                      0, 1, 0, 0, 0, 2, 0, 0, // hppp = 1, vppp = 2 pixels per point
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto const loaded = load(gf(concat({kBoc1, {4, 69}, kBoc1, {1, 1, 69}, post, {249, 1, 2, 3, 223, 223}})));
  ASSERT_FALSE(loaded->error) << loaded->error;
  EXPECT_EQ(picture(*loaded->file.glyphForChar(65)), ".*..\n....\n....\n");
  EXPECT_EQ(loaded->file.glyphForChar(66), nullptr);
  EXPECT_EQ(loaded->file.horizontalPixelPerPoint(), 0.99626401);
  EXPECT_EQ(loaded->file.verticalPixelPerPoint(), 2 * 0.99626401);
  EXPECT_EQ(loaded->file.glyphs().size(), 1u);
}

TEST(GfFile, RefusesMalformedFilesWithTheirMessages) {
  // Paints that would land outside the character box are refused: the reader writes one bit at a
  // time and would otherwise write outside the bitmap (the suite also runs under ASan).
  struct Case {
    char const* name;
    Bytes bytes;
    char const* message;
  } const cases[] = {
      {"no preamble", {248, 131}, "Did not find preamble at beginning of file"},
      {"wrong identification", {247, 130, 0}, "identification byte wrong"},
      {"unknown command", gf({252}), "unknown command"},
      {"second preamble", gf({247}), "misplaced preamble"},
      {"paint before any boc", gf({3}), "paint outside the character box"},
      {"paint past the right edge", gf(concat({kBoc1, {5}})), "paint outside the character box"},
      {"new_row past the right edge", gf(concat({kBoc1, {74 + 9, 1}})), "paint outside the character box"},
      {"skip below the bottom row", gf(concat({kBoc1, {71, 5, 1}})), "paint outside the character box"},
      {"paint after eoc", gf(concat({kBoc1, {69, 2}})), "paint outside the character box"},
      {"paint3 of 16 million pixels", gf(concat({kBoc1, {66, 0xFF, 0xFF, 0xFF}})), "paint outside the character box"},
      {"box of 2^32 by 2^32 pixels",
       gf({67, 0, 0, 0, 65, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0x7F,
           0xFF, 0xFF, 0xFF}),
       "character box too large"},
  };
  for (auto const& c : cases) {
    auto const loaded = load(c.bytes);
    ASSERT_TRUE(loaded->error) << c.name;
    EXPECT_EQ(loaded->error->message.getStdString(), c.message) << c.name;
  }
}

TEST(GfFile, AcceptsHarmlessOddities) {
  // Specials, no_op, character locators, a white paint of 0, an eoc without boc, a file without
  // postamble: none of them changes a glyph.
  auto const loaded = load(gf(concat({{69, 239, 2, 'a', 'b', 243, 1, 2, 3, 4, 244}, kBoc1,
                                      {64, 0, 2, 69, 245, 65, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0,
                                       246, 65, 7, 0, 0, 0, 4, 0, 0, 0, 0}})));
  ASSERT_FALSE(loaded->error) << loaded->error;
  EXPECT_EQ(loaded->file.glyphs().size(), 1u);
  EXPECT_EQ(picture(*loaded->file.glyphForChar(65)), "**..\n....\n....\n");
  EXPECT_EQ(loaded->file.horizontalPixelPerPoint(), 0.0);
  EXPECT_FALSE(loaded->file.glyphForChar(65)->filledAt(4, 0));
  EXPECT_FALSE(loaded->file.glyphForChar(65)->filledAt(0, 3));
}

// ---- A GF font made from the distribution's PK font, against gftype -i ----

using Pixels = std::set<std::pair<int64_t, int64_t>>; // black (m, n)

// Per character, the black pixels of gftype's pictures. A picture opens with the lower left
// corner of its top left pixel, (m, n + 1) for the pixel in row n.
std::map<uint64_t, Pixels> gftypePictures(std::string const& text) {
  std::map<uint64_t, Pixels> pictures;
  std::regex const begin(R"(beginning of char (\d+))");
  std::regex const corner(R"(^\.<--This pixel's lower left corner is at \((-?\d+),(-?\d+)\))");
  std::istringstream lines(text);
  std::string line;
  Pixels* current = nullptr;
  int64_t m0 = 0, row = 0, top = 0;
  bool inPicture = false;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, begin)) {
      current = &pictures[std::stoull(match[1])];
      inPicture = false;
    } else if (current != nullptr && std::regex_search(line, match, corner)) {
      m0 = std::stoll(match[1]);
      top = std::stoll(match[2]) - 1;
      row = 0;
      inPicture = true;
    } else if (inPicture && line.rfind(".<--", 0) == 0) {
      inPicture = false;
    } else if (inPicture) {
      for (size_t x = 0; x < line.size(); ++x) {
        if (line[x] == '*') {
          current->insert({m0 + int64_t(x), top - row});
        }
      }
      ++row;
    }
  }
  return pictures;
}

TEST(GfFile, BitmapsEqualGftypesForAGfMadeFromAPkFont) {
  std::string const pk = hxt::test::kpsewhich("cmr10.600pk");
  if (pk.empty() || !hxt::test::haveProgram("pktogf") || !hxt::test::haveProgram("gftype")) {
    GTEST_SKIP() << "no PK font of cmr10 at 600dpi, or pktogf or gftype missing";
  }
  std::string const gfPath = std::filesystem::temp_directory_path() / ("cmr10-" + std::to_string(getpid()) + ".gf");
  hxt::test::commandOutput("pktogf '" + pk + "' '" + gfPath + "' >/dev/null 2>&1");
  std::string const listing = hxt::test::commandOutput("gftype -i '" + gfPath + "' 2>/dev/null");
  auto const data = hxt::test::readFileData(gfPath);
  std::filesystem::remove(gfPath);
  ASSERT_TRUE(data);

  hxc::DataReader reader;
  reader.initWithData(data);
  hxt::GfFile file;
  ASSERT_FALSE(file.init(reader));
  std::map<uint64_t, Pixels> const expected = gftypePictures(listing);
  ASSERT_EQ(file.glyphs().size(), expected.size());
  ASSERT_EQ(expected.size(), 128u);
  for (auto const& [code, glyph] : file.glyphs()) {
    Pixels ours;
    for (uint64_t y = 0; y < glyph->height(); ++y) {
      for (uint64_t x = 0; x < glyph->width(); ++x) {
        if (glyph->filledAt(x, y)) {
          ours.insert({glyph->minM() + int64_t(x), glyph->minN() + int64_t(y)});
        }
      }
    }
    ASSERT_TRUE(expected.count(code)) << code;
    EXPECT_EQ(ours, expected.at(code)) << "character " << code;
  }
  // 600 pixels per inch.
  EXPECT_NEAR(file.horizontalPixelPerPoint(), 600 / 72.27 * 0.99626401, 1e-4);
}

} // namespace
