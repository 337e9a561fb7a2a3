// Tests of hxt::coregraphics::Type1FontProgram: subsets of a real Type 1 font (Computer
// Modern Roman from the TeX distribution, as PFB and as the PFA made of it) load in FreeType
// with every kept glyph's outline and advance unchanged; .notdef and the components of seac
// glyphs are kept; of Latin Modern's many Subrs only those the kept glyphs call stay, their
// hinted outlines unchanged; a subset's own encoding names its glyphs alone; damaged fonts
// are errors, not crashes.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TYPE1_TABLES_H
#include <gtest/gtest.h>

#include "platform/coregraphics/Type1FontProgram.h"

namespace hxt::coregraphics {

namespace {

std::string type1TestFile(char const* path = "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb") {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The text and binary segments of a PFB file (the trailer's text left out).
struct Type1TestParts {
  std::string clear;
  std::string cipher;
};

Type1TestParts type1TestSplit(std::string const& pfb) {
  Type1TestParts parts;
  size_t index = 0;
  while (index + 6 <= pfb.size() && pfb[index + 1] != 3) {
    size_t length = 0;
    for (int byte = 3; byte >= 0; --byte) {
      length = length * 256 + static_cast<unsigned char>(pfb[index + 2 + size_t(byte)]);
    }
    std::string const body = pfb.substr(index + 6, length);
    if (pfb[index + 1] == 2) {
      parts.cipher += body;
    } else if (parts.cipher.empty()) {
      parts.clear += body;
    }
    index += 6 + length;
  }
  return parts;
}

std::string type1TestSegment(int type, std::string const& body) {
  std::string segment = {char(0x80), char(type)};
  for (int byte = 0; byte < 4; ++byte) {
    segment += char((body.size() >> (8 * byte)) & 0xFF);
  }
  return segment + body;
}

// The PFB with its decrypted private part edited.
std::string type1TestEdited(std::string const& pfb, std::function<void(std::string&)> const& edit) {
  Type1TestParts const parts = type1TestSplit(pfb);
  std::string plain = Type1FontProgram::decrypt(parts.cipher, Type1FontProgram::kEexecKey);
  edit(plain);
  std::string const trailer = std::string(512, '0') + "\ncleartomark\n";
  return type1TestSegment(1, parts.clear) +
         type1TestSegment(2, Type1FontProgram::encrypt(plain, Type1FontProgram::kEexecKey)) +
         type1TestSegment(1, trailer) + std::string{char(0x80), char(3)};
}

// The PFA form of a PFB: the encrypted part in hexadecimal lines.
std::string type1TestPFA(std::string const& pfb) {
  Type1TestParts const parts = type1TestSplit(pfb);
  std::string pfa = parts.clear;
  static char const kDigits[] = "0123456789abcdef";
  for (size_t index = 0; index < parts.cipher.size(); ++index) {
    auto const byte = static_cast<unsigned char>(parts.cipher[index]);
    pfa += kDigits[byte >> 4];
    pfa += kDigits[byte & 0xF];
    if (index % 32 == 31) {
      pfa += '\n';
    }
  }
  for (int line = 0; line < 8; ++line) {
    pfa += "\n" + std::string(64, '0');
  }
  return pfa + "\ncleartomark\n";
}

// Adds the glyph `name` with the charstring `plain` (not yet encrypted) first in CharStrings.
void type1TestAddGlyph(std::string& privatePart, std::string const& name, std::string const& plain) {
  std::string const cipher = Type1FontProgram::encrypt(std::string(4, '\0') + plain,
                                                       Type1FontProgram::kCharStringKey);
  size_t const begin = privatePart.find("dup begin\n", privatePart.find("/CharStrings")) + 10;
  privatePart.insert(begin, "/" + name + " " + std::to_string(cipher.size()) + " RD " + cipher + " ND\n");
  // The declared count is only a size hint; it is left as it is.
}

// An accented A made with seac: the base A (StandardEncoding 65) and the ring (202).
std::string type1TestSeacCharString() {
  return std::string{char(139), char(249), char(102), char(13),  // 0 722 hsbw
                     char(139), char(139), char(139), char(204), char(247), char(94),
                     char(12),  char(6)};                       // 0 0 0 65 202 seac
}

struct Type1TestOutline {
  bool loaded = false;
  std::vector<long> coordinates;
  std::vector<char> tags;
  std::vector<short> contours;
  long advance = 0;
  bool operator==(Type1TestOutline const&) const = default;
};

class Type1TestFace {
public:
  explicit Type1TestFace(std::string const& bytes) : _bytes(bytes) {
    if (FT_Init_FreeType(&_library) == 0 &&
        FT_New_Memory_Face(_library, reinterpret_cast<FT_Byte const*>(_bytes.data()),
                           FT_Long(_bytes.size()), 0, &_face) != 0) {
      _face = nullptr;
    }
  }
  ~Type1TestFace() {
    if (_face != nullptr) {
      FT_Done_Face(_face);
    }
    FT_Done_FreeType(_library);
  }
  Type1TestFace(Type1TestFace const&) = delete;
  Type1TestFace& operator=(Type1TestFace const&) = delete;

  [[nodiscard]] bool loaded() const { return _face != nullptr; }
  [[nodiscard]] long glyphCount() const { return _face->num_glyphs; }
  [[nodiscard]] std::string postScriptName() const { return FT_Get_Postscript_Name(_face); }

  // In font units unhinted, or hinted by FreeType's PostScript hinter at `pixels` a side.
  [[nodiscard]] Type1TestOutline outline(std::string const& name, unsigned pixels = 0) const {
    Type1TestOutline result;
    FT_UInt const index = FT_Get_Name_Index(_face, name.c_str());
    if ((index == 0 && name != ".notdef") ||
        (pixels > 0 && FT_Set_Pixel_Sizes(_face, 0, pixels) != 0) ||
        FT_Load_Glyph(_face, index, pixels > 0 ? FT_LOAD_NO_BITMAP : FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
      return result;
    }
    FT_Outline const& outline = _face->glyph->outline;
    result.loaded = true;
    for (int point = 0; point < outline.n_points; ++point) {
      result.coordinates.push_back(outline.points[point].x);
      result.coordinates.push_back(outline.points[point].y);
      result.tags.push_back(char(outline.tags[point] & 3));
    }
    result.contours.assign(outline.contours, outline.contours + outline.n_contours);
    result.advance = _face->glyph->metrics.horiAdvance;
    return result;
  }

  // The font's own encoding as FreeType reads it: code to glyph name.
  [[nodiscard]] std::map<unsigned long, std::string> encoding() const {
    std::map<unsigned long, std::string> result;
    for (int charmap = 0; charmap < _face->num_charmaps; ++charmap) {
      if (_face->charmaps[charmap]->encoding == FT_ENCODING_ADOBE_CUSTOM ||
          _face->charmaps[charmap]->encoding == FT_ENCODING_ADOBE_STANDARD) {
        FT_Set_Charmap(_face, _face->charmaps[charmap]);
        FT_UInt glyph = 0;
        for (FT_ULong code = FT_Get_First_Char(_face, &glyph); glyph != 0;
             code = FT_Get_Next_Char(_face, code, &glyph)) {
          char name[64] = "";
          (void)FT_Get_Glyph_Name(_face, glyph, name, sizeof name);
          result[code] = name;
        }
        break;
      }
    }
    return result;
  }

  // The Subrs as FreeType read them (decrypted, without their leading bytes).
  [[nodiscard]] std::vector<std::string> subrs() const {
    std::vector<std::string> result;
    FT_Int count = 0;
    if (FT_Get_PS_Font_Value(_face, PS_DICT_NUM_SUBRS, 0, &count, sizeof count) < 0) {
      return result;
    }
    for (FT_Int index = 0; index < count; ++index) {
      FT_Long const size = FT_Get_PS_Font_Value(_face, PS_DICT_SUBR, FT_UInt(index), nullptr, 0);
      std::string subr(size_t(std::max<FT_Long>(size, 0)), '\0');
      if (size > 0) {
        (void)FT_Get_PS_Font_Value(_face, PS_DICT_SUBR, FT_UInt(index), subr.data(), size);
      }
      result.push_back(std::move(subr));
    }
    return result;
  }

private:
  std::string _bytes;
  FT_Library _library = nullptr;
  FT_Face _face = nullptr;
};

} // namespace

TEST(Type1FontProgram, SubsetsLoadWithTheKeptGlyphsUnchangedFromPFBAndPFA) {
  std::string const pfb = type1TestFile();
  if (pfb.empty()) {
    GTEST_SKIP() << "the TeX distribution's cmr10.pfb is needed";
  }
  std::set<std::string> const asked = {"A", "b", "fi", "ff", "quoteright", "parenleft", "notaglyph"};
  Type1TestFace const original(pfb);
  ASSERT_TRUE(original.loaded());
  std::string firstSubset;
  for (std::string const& file : {pfb, type1TestPFA(pfb)}) {
    auto [font, error] = Type1FontProgram::parse(file);
    ASSERT_EQ(error, nullptr) << error;
    EXPECT_EQ(font->fontName(), "CMR10");
    EXPECT_EQ(font->glyphNames().size(), size_t(original.glyphCount()));
    Type1FontProgram::Subset const subset = font->subset(asked, "ABCDEF");
    EXPECT_EQ(subset.glyphs,
              (std::set<std::string>{".notdef", "A", "b", "fi", "ff", "quoteright", "parenleft"}));
    EXPECT_EQ(subset.length1 + subset.length2 + subset.length3, subset.bytes.size());
    EXPECT_EQ(subset.bytes.substr(subset.length1 + subset.length2, 65), std::string(64, '0') + "\n");
    EXPECT_EQ(subset.bytes.substr(subset.length1 - 18, 18), "currentfile eexec\n");
    EXPECT_LT(subset.bytes.size(), pfb.size());
    // The PFA and the PFB give the same subset, byte for byte.
    if (firstSubset.empty()) {
      firstSubset = subset.bytes;
    } else {
      EXPECT_EQ(subset.bytes, firstSubset);
    }
    Type1TestFace const loaded(subset.bytes);
    ASSERT_TRUE(loaded.loaded()) << "FreeType refuses the subset";
    EXPECT_EQ(loaded.postScriptName(), "ABCDEF+CMR10");
    EXPECT_EQ(loaded.glyphCount(), long(subset.glyphs.size()));
    for (std::string const& name : subset.glyphs) {
      Type1TestOutline const kept = loaded.outline(name);
      EXPECT_TRUE(kept.loaded) << name;
      EXPECT_EQ(kept, original.outline(name)) << name;
    }
    EXPECT_FALSE(loaded.outline("B").loaded) << "a glyph not asked for is left out";
  }
}

// A subset carried the font's whole built-in encoding, some 130 "dup <code> /<name> put" lines
// naming glyphs it no longer has: about a kilobyte compressed in every Computer Modern subset.
TEST(Type1FontProgram, SubsetsKeepOnlyTheirGlyphsInTheFontsOwnEncoding) {
  struct Case {
    char const* path;
    bool ownEncoding; // false: StandardEncoding, the clear text stays as it is
  };
  Case const cases[] = {
      {"/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb", true},  // "dup 0 /Gamma put"
      {"/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmmi10.pfb", true},
      {"/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb", true},                        // "dup 32/space put"
      {"/usr/share/texlive/texmf-dist/fonts/type1/urw/times/utmr8a.pfb", false},
  };
  std::set<std::string> const asked = {"A", "b", "fi", "quoteright", "alpha", "Gamma"};
  for (Case const& c : cases) {
    std::string const pfb = type1TestFile(c.path);
    if (pfb.empty()) {
      continue; // not every distribution has every font
    }
    auto [font, error] = Type1FontProgram::parse(pfb);
    ASSERT_EQ(error, nullptr) << c.path << ": " << error;
    Type1FontProgram::Subset const subset = font->subset(asked, "ABCDEF");
    Type1TestFace const original(pfb);
    Type1TestFace const loaded(subset.bytes);
    ASSERT_TRUE(loaded.loaded()) << c.path << ": FreeType refuses the subset";
    std::map<unsigned long, std::string> expected;
    for (auto const& [code, name] : original.encoding()) {
      if (subset.glyphs.contains(name)) {
        expected[code] = name;
      }
    }
    EXPECT_FALSE(expected.empty()) << c.path;
    EXPECT_EQ(loaded.encoding(), expected) << c.path;
    std::string const clear = subset.bytes.substr(0, subset.length1);
    if (c.ownEncoding) {
      EXPECT_EQ(clear.find("/B put"), std::string::npos) << c.path << ": an entry of a glyph left out";
      EXPECT_NE(clear.find("readonly def"), std::string::npos) << c.path;
    } else {
      EXPECT_EQ(subset.length1, type1TestSplit(pfb).clear.size() + 7) << c.path << ": only the tag is added";
    }
  }

  // An encoding whose "def" never comes is not one to edit: the clear text stays whole.
  std::string unclosed = type1TestPFA(type1TestFile());
  if (unclosed.size() > 1000) {
    size_t const close = unclosed.find("readonly def", unclosed.find("/Encoding"));
    unclosed.replace(close, 12, "readonly   ");
    auto [font, error] = Type1FontProgram::parse(unclosed);
    ASSERT_EQ(error, nullptr) << error;
    Type1FontProgram::Subset const subset = font->subset(asked, "ABCDEF");
    EXPECT_EQ(subset.length1, unclosed.find("eexec") + 6 + 7);
  }
}

TEST(Type1FontProgram, SeacComponentsAndNotdefAreKept) {
  std::string const pfb = type1TestFile();
  if (pfb.empty()) {
    GTEST_SKIP() << "the TeX distribution's cmr10.pfb is needed";
  }
  std::string const withSeac = type1TestEdited(pfb, [](std::string& privatePart) {
    type1TestAddGlyph(privatePart, "Aring", type1TestSeacCharString());
  });
  Type1TestFace const original(withSeac);
  ASSERT_TRUE(original.loaded());
  Type1TestOutline const accented = original.outline("Aring");
  ASSERT_TRUE(accented.loaded);
  EXPECT_EQ(accented.contours.size(), original.outline("A").contours.size() +
                                          original.outline("ring").contours.size());

  auto [font, error] = Type1FontProgram::parse(withSeac);
  ASSERT_EQ(error, nullptr) << error;
  for (std::set<std::string> const& asked :
       {std::set<std::string>{"Aring"}, std::set<std::string>{}, std::set<std::string>{"Aring", "ring"}}) {
    Type1FontProgram::Subset const subset = font->subset(asked, "");
    std::set<std::string> expected = {".notdef"};
    if (asked.count("Aring") != 0) {
      expected.insert({"Aring", "A", "ring"});
    }
    EXPECT_EQ(subset.glyphs, expected);
    Type1TestFace const loaded(subset.bytes);
    ASSERT_TRUE(loaded.loaded());
    EXPECT_EQ(loaded.postScriptName(), "CMR10") << "no tag, no renaming";
    for (std::string const& name : expected) {
      EXPECT_EQ(loaded.outline(name), original.outline(name)) << name;
    }
  }
}

// Latin Modern calls a Subr of hints for nearly every glyph (hint replacement, through
// OtherSubr 3) and holds hundreds of them: a subset keeps those its glyphs call and Subrs 0 to
// 3 under their numbers, so the kept glyphs' outlines are the same hinted at any size. A call
// whose Subr is computed keeps every Subr as it was.
TEST(Type1FontProgram, SubsetsKeepTheSubrsTheirGlyphsCallAndHintTheSame) {
  std::string const pfb = type1TestFile("/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb");
  if (pfb.empty()) {
    GTEST_SKIP() << "Latin Modern's lmr10.pfb (fonts-lmodern) is needed";
  }
  Type1TestFace const original(pfb);
  ASSERT_TRUE(original.loaded());
  std::vector<std::string> const originalSubrs = original.subrs();
  ASSERT_GT(originalSubrs.size(), 800u);
  auto [font, error] = Type1FontProgram::parse(pfb);
  ASSERT_EQ(error, nullptr) << error;
  std::set<std::string> const asked = {"a", "g", "fi", "A", "Q", "comma", "eight", "aring"};
  Type1FontProgram::Subset const subset = font->subset(asked, "ABCDEF");
  Type1TestFace const loaded(subset.bytes);
  ASSERT_TRUE(loaded.loaded()) << "FreeType refuses the subset";
  // Sparse Subrs read in FreeType as empty ones where nothing is set (or, past a size, as the
  // list of those set): each set one is one of the font's, and Subrs 0 to 3 come first.
  std::vector<std::string> const subrs = loaded.subrs();
  ASSERT_GE(subrs.size(), 4u);
  EXPECT_LT(subrs.size(), originalSubrs.size());
  size_t set = 0;
  for (size_t index = 0; index < subrs.size(); ++index) {
    if (index < 4) {
      EXPECT_EQ(subrs[index], originalSubrs[index]) << "Subr " << index << " always stays";
    }
    if (!subrs[index].empty()) {
      ++set;
      EXPECT_NE(std::find(originalSubrs.begin(), originalSubrs.end(), subrs[index]), originalSubrs.end()) << index;
    }
  }
  EXPECT_LT(set, 100u) << "only the Subrs the glyphs call";
  EXPECT_LT(subset.bytes.size(), pfb.size() / 8);
  for (std::string const& name : subset.glyphs) {
    EXPECT_EQ(loaded.outline(name), original.outline(name)) << name;
    for (unsigned const pixels : {9u, 13u, 17u, 24u, 40u}) {
      Type1TestOutline const hinted = loaded.outline(name, pixels);
      EXPECT_TRUE(hinted.loaded) << name;
      EXPECT_EQ(hinted, original.outline(name, pixels)) << name << " at " << pixels << " pixels";
    }
  }

  // 10 2 div callsubr: Subr 5, as a number no constant gives.
  std::string const computed = type1TestEdited(pfb, [](std::string& privatePart) {
    type1TestAddGlyph(privatePart, "computed",
                      std::string{char(139), char(247), char(0x88), char(13),       // 0 500 hsbw
                                  char(149), char(141), char(12), char(12), char(10), // 10 2 div callsubr
                                  char(14)});                                        // endchar
  });
  auto [withComputed, computedError] = Type1FontProgram::parse(computed);
  ASSERT_EQ(computedError, nullptr) << computedError;
  Type1TestFace const computedSubset(withComputed->subset({"computed", "a"}, "ABCDEF").bytes);
  ASSERT_TRUE(computedSubset.loaded());
  EXPECT_EQ(computedSubset.subrs(), originalSubrs);
}

TEST(Type1FontProgram, DamagedFontsAreErrors) {
  std::string const pfb = type1TestFile();
  if (pfb.empty()) {
    GTEST_SKIP() << "the TeX distribution's cmr10.pfb is needed";
  }
  struct Case {
    char const* what;
    std::string file;
    char const* message;
  };
  Case const cases[] = {
      {"empty", std::string(), "no eexec part"},
      {"not a font", "%!PS\n/Times findfont 12 scalefont setfont\n", "no eexec part"},
      {"cut in the middle", pfb.substr(0, pfb.size() / 2), "a PFB segment is cut short"},
      {"a bad segment type", type1TestSegment(1, "%!FontType1\ncurrentfile eexec\n") +
                                 std::string{char(0x80), char(7), 0, 0, 0, 0},
       "a PFB segment is damaged"},
      {"no encrypted part", type1TestSegment(1, "/FontName /X def currentfile eexec\n"),
       "the encrypted part is missing"},
      {"no CharStrings",
       type1TestEdited(pfb, [](std::string& p) { p.replace(p.find("/CharStrings"), 12, "/CharThings!"); }),
       "no CharStrings"},
      {"a charstring longer than the font",
       type1TestEdited(pfb, [](std::string& p) { p.replace(p.find("/.notdef 9 "), 11, "/.notdef 99999999 "); }),
       "the charstring of /.notdef is cut short"},
      {"a charstring without its length",
       type1TestEdited(pfb, [](std::string& p) { p.replace(p.find("/.notdef 9 "), 11, "/.notdef RD "); }),
       "the charstring of /.notdef has no length"},
      {"a number running past the charstring's end",
       type1TestEdited(pfb, [](std::string& p) {
         type1TestAddGlyph(p, "broken", std::string{char(139), char(255), char(1), char(2)});
       }),
       "the charstring of /broken runs past its end"},
  };
  for (Case const& test : cases) {
    auto [font, error] = Type1FontProgram::parse(test.file);
    ASSERT_NE(error, nullptr) << test.what;
    EXPECT_NE(error->message.getStdString().find(test.message), std::string::npos) << test.what << ": " << error;
    EXPECT_EQ(font, nullptr);
  }
}

} // namespace hxt::coregraphics
