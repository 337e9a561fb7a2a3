// The conversion of math lists where the comparison with pdftex cannot reach: the spacing table
// entry by entry, the mu conversions, var_delimiter's choice among cmex10's sizes and its
// extensible delimiters called directly, and the charlist walk's bound against a looping chain
// (which the metric loader refuses, so no font can show it). How formulas are set is compared
// with pdftex by the differential inputs (tests/engine/plain-inputs/85-89).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/fonts/TFMTestBuilder.h"
#include "tex/engine/CharlistWalk.h"
#include "tex/host/HXTexCore.h"

namespace hxt::test {
namespace {

constexpr int32_t pt = 65536;

// An engine after a run that loaded cmsy10 as family 2 and cmex10 as family 3 at all sizes
// (plain TeX's choice) and set \nulldelimiterspace; its tables and memory stay as the run left
// them, so the conversion's procedures can be called directly.
struct MathFonts {
  EngineRunner runner;
  HXTexCore& c = *runner.core;
  std::string log;
  explicit MathFonts(std::string const& extra = "") {
    log = runner
              .run("\\font\\sy=cmsy10 \\font\\ex=cmex10 \\textfont2=\\sy \\scriptfont2=\\sy "
                   "\\scriptscriptfont2=\\sy \\textfont3=\\ex \\scriptfont3=\\ex "
                   "\\scriptscriptfont3=\\ex \\nulldelimiterspace=1.2pt " +
                   extra + " \\end")
              .log;
  }
  // A delimiter field (one word) with the given small and large variants.
  int32_t delimiterField(int32_t smallFam, int32_t smallChar, int32_t largeFam, int32_t largeChar) {
    int32_t const p = c.get_node(small_node_size);
    c.small_fam(p) = static_cast<quarterword>(smallFam);
    c.small_char(p) = static_cast<quarterword>(smallChar);
    c.large_fam(p) = static_cast<quarterword>(largeFam);
    c.large_char(p) = static_cast<quarterword>(largeChar);
    return p;
  }
  // The characters of a delimiter box from top to bottom (one for a single character).
  std::vector<int32_t> pieces(int32_t b) {
    std::vector<int32_t> codes;
    for (int32_t p = c.list_ptr(b); p != null; p = c.link(p)) {
      int32_t const q = c.is_char_node(p) ? p : c.list_ptr(p);
      codes.push_back(c.character(q));
    }
    return codes;
  }
};

bool haveFonts() {
  return !debianFontFolders().empty();
}

TEST(MathConversion, SpacingTableIsTeXs) {
  if (!haveFonts()) {
    GTEST_SKIP() << "the Debian fonts are not installed";
  }
  MathFonts fonts;
  // Rows the left atom, columns the right atom: ord op bin rel open close punct inner.
  char const* const rows[8] = {"02340001", "22*40001", "33**3**3", "44*04004",
                               "00*00000", "02340001", "11*11111", "12341011"};
  for (int32_t l = 0; l < 8; ++l) {
    for (int32_t r = 0; r < 8; ++r) {
      EXPECT_EQ(fonts.c.mathSpacingEntry(ord_noad + l, ord_noad + r), rows[l][r]) << l << " " << r;
    }
  }
}

TEST(MathConversion, MuGlueAndKernsScaleByTheMathUnit) {
  if (!haveFonts()) {
    GTEST_SKIP() << "the Debian fonts are not installed";
  }
  MathFonts fonts;
  HXTexCore& c = fonts.c;
  struct Case {
    char const* what;
    int32_t width, stretch, shrink, stretchOrder, shrinkOrder;
    int32_t m; // one mu
    int32_t width1, stretch1, shrink1;
  } const cases[] = {
      {"one point per mu", 18 * pt, 0, 0, normal, normal, pt, 18 * pt, 0, 0},
      {"finite stretch and shrink scale", 3 * pt, 2 * pt, pt, normal, normal, pt / 2, 3 * pt / 2,
       pt, pt / 2},
      {"infinite orders stay", pt, 3 * pt, 5 * pt, fil, filll, pt / 2, pt / 2, 3 * pt, 5 * pt},
      {"a negative unit rounds its fraction down", 2 * pt, pt, 0, normal, normal, -pt / 4, -pt / 2,
       -pt / 4, 0},
  };
  for (Case const& k : cases) {
    int32_t const g = c.new_spec(zero_glue);
    c.width(g) = k.width;
    c.stretch(g) = k.stretch;
    c.shrink(g) = k.shrink;
    c.stretch_order(g) = static_cast<quarterword>(k.stretchOrder);
    c.shrink_order(g) = static_cast<quarterword>(k.shrinkOrder);
    int32_t const h = c.math_glue(g, k.m);
    EXPECT_EQ(c.width(h), k.width1) << k.what;
    EXPECT_EQ(c.stretch(h), k.stretch1) << k.what;
    EXPECT_EQ(c.shrink(h), k.shrink1) << k.what;
    EXPECT_EQ(c.stretch_order(h), k.stretchOrder) << k.what;
    EXPECT_EQ(c.shrink_order(h), k.shrinkOrder) << k.what;
  }
  // \mkern becomes an explicit kern; other kerns are left alone.
  int32_t const muKern = c.new_kern(3 * pt);
  c.subtype(muKern) = mu_glue;
  c.math_kern(muKern, pt / 2);
  EXPECT_EQ(c.width(muKern), 3 * pt / 2);
  EXPECT_EQ(c.subtype(muKern), explicit_kern);
  int32_t const plainKern = c.new_kern(3 * pt);
  c.math_kern(plainKern, pt / 2);
  EXPECT_EQ(c.width(plainKern), 3 * pt);
  EXPECT_EQ(c.subtype(plainKern), normal);
}

TEST(MathConversion, VarDelimiterClimbsCmexSizesThenBuildsExtensibles) {
  if (!haveFonts()) {
    GTEST_SKIP() << "the Debian fonts are not installed";
  }
  MathFonts fonts;
  HXTexCore& c = fonts.c;
  int32_t const paren = fonts.delimiterField(0, 0, 3, 0); // no small variant; cmex10's (
  int32_t const axis = c.axis_height(text_size);
  // cmex10's left parenthesis: 0 (12pt), 020 (18pt), 022 (24pt), 040 (30pt), then the
  // extensible 060 of top 060 (18pt), bottom 0100 (18pt) and repeated 0102 (6pt).
  struct Case {
    int32_t v;
    std::vector<int32_t> pieces;
    int32_t type;
  } const cases[] = {
      {pt, {0}, hlist_node},
      {12 * pt, {0}, hlist_node},
      {13 * pt, {020}, hlist_node},
      {20 * pt, {022}, hlist_node},
      {30 * pt, {040}, hlist_node},
      {31 * pt, {060, 0100}, vlist_node},
      {37 * pt, {060, 0102, 0100}, vlist_node},
      {50 * pt, {060, 0102, 0102, 0102, 0100}, vlist_node},
  };
  for (Case const& k : cases) {
    int32_t const b = c.var_delimiter(paren, text_size, k.v);
    EXPECT_EQ(c.type(b), k.type) << k.v;
    EXPECT_EQ(fonts.pieces(b), k.pieces) << k.v;
    if (k.type == vlist_node) {
      EXPECT_GE(c.height(b) + c.depth(b), k.v) << k.v;
      EXPECT_EQ(c.width(b), c.hxtexGetCharacterWidth(c.fam_fnt(3), 0102)) << k.v;
    }
    EXPECT_EQ(c.shift_amount(b), c.half(c.height(b) - c.depth(b)) - axis) << k.v;
    c.flush_node_list(b);
  }
  // A field without variants, and a family without fonts: an empty box of
  // \nulldelimiterspace on the axis.
  for (int32_t field : {fonts.delimiterField(0, 0, 0, 0), fonts.delimiterField(9, 0, 9, 0)}) {
    int32_t const b = c.var_delimiter(field, text_size, 20 * pt);
    EXPECT_EQ(c.list_ptr(b), null);
    EXPECT_EQ(c.width(b), 78643); // 1.2pt
    EXPECT_EQ(c.shift_amount(b), -axis);
    c.flush_node_list(b);
  }
}

// Fault guarded: a charlist that returns to an earlier character would walk for ever. The
// loader refuses such fonts, so the bound is shown on the walk itself, and a legitimate chain
// of the longest kind is walked to its end.
TEST(MathConversion, CharlistWalkStopsAtItsBound) {
  int visits = 0;
  walkCharlist('A', [&](int32_t y) {
    ++visits;
    return y == 'A' ? 'B' : 'A'; // A -> B -> A -> ...
  });
  EXPECT_EQ(visits, kCharlistWalkLimit);
  std::vector<int32_t> visited;
  walkCharlist(0, [&](int32_t y) {
    visited.push_back(y);
    return y < 255 ? y + 1 : -1;
  });
  ASSERT_EQ(visited.size(), 256u);
  EXPECT_EQ(visited.back(), 255);
}

// A hand-made extension font whose delimiter sits at the end of a charlist of 200 characters:
// the walk reaches it; the same font with the chain closed into a loop is refused at \font,
// and a delimiter from its family is then the null delimiter.
TEST(MathConversion, LongCharlistIsWalkedAndALoopingOneIsRefused) {
  if (!haveFonts()) {
    GTEST_SKIP() << "the Debian fonts are not installed";
  }
  TFMBuilder chain;
  chain.bc = 1;
  chain.ec = 200;
  chain.heights = {0, TFMBuilder::kOne / 10, TFMBuilder::kOne * 3};
  chain.depths = {0};
  chain.widths = {0, TFMBuilder::kOne / 2};
  chain.charInfo.clear();
  for (uint32_t code = 1; code <= 200; ++code) {
    uint8_t const heightIndex = code == 200 ? 2 : 1;
    chain.charInfo.push_back({1, uint8_t(heightIndex << 4), code < 200 ? uint8_t(2) : uint8_t(0),
                              uint8_t(code < 200 ? code + 1 : 0)});
  }
  TFMBuilder looping = chain;
  looping.info(200) = {1, 0x20, 2, 1}; // 200 -> 1: the chain is a cycle
  std::string const folder = debianFontFolders().front();
  MathFonts fonts;
  fonts.runner.layer->addFile(chain.data(), hxc::String(folder + "/zzchain.tfm"));
  fonts.runner.layer->addFile(looping.data(), hxc::String(folder + "/zzloop.tfm"));
  std::string const log =
      fonts.runner
          .run("\\font\\sy=cmsy10 \\textfont2=\\sy \\font\\a=zzchain \\textfont4=\\a "
               "\\font\\b=zzloop \\textfont5=\\b \\nulldelimiterspace=1.2pt \\end")
          .log;
  EXPECT_NE(log.find("! Font \\b=zzloop not loadable: Bad metric (TFM) file."), std::string::npos)
      << log;
  HXTexCore& c = fonts.c;
  int32_t const b = c.var_delimiter(fonts.delimiterField(4, 1, 0, 0), text_size, 20 * pt);
  EXPECT_EQ(fonts.pieces(b), std::vector<int32_t>{200});
  EXPECT_EQ(c.height(b), 30 * pt);
  int32_t const none = c.var_delimiter(fonts.delimiterField(5, 1, 0, 0), text_size, 20 * pt);
  EXPECT_EQ(c.list_ptr(none), null);
  EXPECT_EQ(c.width(none), 78643);
}

} // namespace
} // namespace hxt::test

namespace hxt::test {
namespace {

// In Unicode mode a math character in a font that measures whole words becomes a native word
// node of one character (the nucleus and each script alike); a TFM family font still gives
// character nodes.
TEST(MathConversion, NativeFamilyFontGivesNativeWordNodes) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf") ||
      !haveFonts()) {
    GTEST_SKIP() << "the DejaVu or the Debian TeX fonts are not installed";
  }
  EngineRunner runner(true);
  std::string const input =
      "\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\$=3 \\catcode`\\^=7 \\showboxdepth=9 "
      "\\showboxbreadth=99\n"
      "\\font\\x=\"DejaVu Serif\" at 10pt \\font\\sy=cmsy10 \\font\\ex=cmex10\n"
      "\\textfont1=\\x \\scriptfont1=\\x \\scriptscriptfont1=\\x \\textfont2=\\sy "
      "\\scriptfont2=\\sy "
      "\\scriptscriptfont2=\\sy \\textfont3=\\ex \\scriptfont3=\\ex \\scriptscriptfont3=\\ex\n"
      "\\setbox1\\hbox{$a^b\\mathchar\"220$}\\showbox1 \\end\n";
  std::string const log = runner.run(input).log;
  EXPECT_NE(log.find(".Native word node 'a'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("..Native word node 'b'\n"), std::string::npos) << log;
  EXPECT_NE(log.find(".\\sy  \n"), std::string::npos) << log; // cmsy10's left arrow, code 32
  EXPECT_EQ(log.find("! "), log.find("! OK.")) << log;
}

} // namespace
} // namespace hxt::test
