// Tests of the internal quantities: registers and code tables in both modes and register ranges,
// the last item of the current list, paragraph shapes and penalty arrays, font parameters and
// character dimensions read from font objects (never growing a font's parameters), the host's
// read-only commands, and the errors for quantities that are not numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tex/engine/InputTestSupport.h"
#include "tests/tex/fonts/TypesetFontTestSupport.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/host/ReadonlyCommand.h"

namespace {

using hxt::HXTexCore;
using hxt::test::InputCore;

// A core reading text followed by \relax; value(level) scans an integer, dimension or glue.
struct Quantity {
  explicit Quantity(bool unicodeMode = false, bool extendedMode = true) : t(unicodeMode, extendedMode) {}
  int32_t integer(std::string const& text) {
    t.pushInputText(text + "\\relax");
    t.core->scan_int();
    return t.st().cur_val;
  }
  int32_t dimension(std::string const& text) {
    t.pushInputText(text + "\\relax");
    t.core->scan_normal_dimen();
    return t.st().cur_val;
  }
  // Defines \name as the font identifier of internal font f.
  void defineFont(char const* name, int32_t f) {
    int32_t const p = t.csNamed(name);
    t.core->eq_type(p) = hxt::set_font;
    t.core->equiv(p) = f;
    t.core->eq_level(p) = hxt::level_one;
  }
  InputCore t;
};

TEST(InternalQuantities, RegistersAndCodeTablesFollowTheModes) {
  struct Case {
    bool unicodeMode;
    bool extendedMode;
    char const* text;
    int32_t value;
    bool error;
  };
  std::vector<Case> const cases = {
      {false, true, "\\count5", 7, false},
      {false, true, "\\count300", 0, false}, // an element not made yet
      {false, false, "\\count300", 7, true}, // "Bad register code", then \count0... of register 0
      {true, true, "\\catcode1000", hxt::other_char, false},
      {false, true, "\\catcode1000", hxt::other_char, true}, // code 0 after the error
      {false, true, "\\catcode`\\a", hxt::letter, false},
      {false, true, "\\delcode255", -1, false},
      {true, true, "\\delcode65535", -1, false},
      {false, true, "\\mathcode`\\a", 0x7100 + 'a', false},
  };
  for (Case const& c : cases) {
    Quantity q(c.unicodeMode, c.extendedMode);
    q.t.core->count(5) = 7;
    q.t.core->count(0) = 7;
    q.t.core->cat_code(0) = hxt::other_char;
    EXPECT_EQ(q.integer(c.text), c.value) << c.text;
    EXPECT_EQ(q.t.log().find("! ") != std::string::npos, c.error) << c.text << q.t.log();
  }
}

TEST(InternalQuantities, TokenListsAndFontsAreNoNumbers) {
  Quantity q;
  EXPECT_EQ(q.integer("\\everypar"), 0);
  EXPECT_NE(q.t.log().find("! Missing number, treated as zero.\n"), std::string::npos);

  // For \the they are values of their own: an empty register is a null list.
  Quantity the;
  the.t.pushInputText("\\toks300\\relax");
  the.t.core->get_x_token();
  the.t.core->scan_something_internal(hxt::tok_val, false);
  EXPECT_EQ(the.t.st().cur_val_level, hxt::tok_val);
  EXPECT_EQ(the.t.st().cur_val, hxt::null);

  Quantity font;
  font.t.pushInputText("\\nullfont\\relax");
  font.t.core->get_x_token();
  font.t.core->scan_something_internal(hxt::tok_val, false);
  EXPECT_EQ(font.t.st().cur_val_level, hxt::ident_val);
  EXPECT_EQ(font.t.st().cur_val, hxt::font_id_base + hxt::null_font);
}

TEST(InternalQuantities, QuantitiesOfTheWrongModeOrKindGiveZero) {
  // \spacefactor outside horizontal mode.
  Quantity aux;
  EXPECT_EQ(aux.integer("\\spacefactor"), 0);
  EXPECT_NE(aux.t.log().find("! Improper \\spacefactor.\n"), std::string::npos) << aux.t.log();
  EXPECT_NE(aux.t.log().find("You can refer to \\spacefactor only in horizontal mode;"), std::string::npos);

  // A command that is no quantity at all (as \the\hskip would give).
  Quantity other;
  other.t.pushInputText("\\relax");
  other.t.st().cur_cmd = hxt::hskip;
  other.t.st().cur_chr = hxt::skip_code;
  other.t.core->scan_something_internal(hxt::tok_val, false);
  EXPECT_EQ(other.t.st().cur_val, 0);
  EXPECT_EQ(other.t.st().cur_val_level, hxt::int_val);
  EXPECT_NE(other.t.log().find("! You can't use `\\hskip' after \\the.\n"), std::string::npos)
      << other.t.log();
}

TEST(InternalQuantities, ExpressionsAreInternalQuantitiesOfTheirLevel) {
  Quantity q;
  EXPECT_EQ(q.integer("\\numexpr 2*3+1"), 7);
  EXPECT_EQ(q.dimension("\\dimexpr 1pt*3/4"), 49152);
  // A glue expression read as an integer is coerced through its width.
  EXPECT_EQ(q.integer("\\glueexpr 5sp plus 1fil"), 5);
  Quantity glue;
  glue.t.pushInputText("\\glueexpr 1pt plus 2fil\\relax");
  glue.t.core->scan_glue(hxt::glue_val);
  int32_t const g = glue.t.st().cur_val;
  EXPECT_EQ(glue.t.core->width(g), 65536);
  EXPECT_EQ(glue.t.core->stretch(g), 2 * 65536);
  EXPECT_EQ(glue.t.core->stretch_order(g), hxt::fil);
  EXPECT_EQ(glue.t.log().find("not supported yet"), std::string::npos) << glue.t.log();
}

TEST(InternalQuantities, LastItemsReadTheTailOfTheCurrentList) {
  struct Case {
    char const* name;
    int32_t mode;
    int32_t node; // 0 an empty list; else the node type at the tail
    bool endMAfter; // a math node of subtype end_M_code after it
    int32_t value;
  };
  std::vector<Case> const cases = {
      {"lastnodetype", hxt::vmode, 0, false, -1},
      {"lastnodetype", 0, hxt::penalty_node, false, -1}, // inside \write
      {"lastpenalty", hxt::vmode, 0, false, 77},         // the page builder's last_penalty
      {"lastnodetype", hxt::vmode, hxt::penalty_node, false, hxt::penalty_node + 1},
      {"lastpenalty", hxt::vmode, hxt::penalty_node, false, 50},
      {"lastkern", -hxt::hmode, hxt::kern_node, true, 300},
      {"lastnodetype", hxt::hmode, hxt::kern_node, true, hxt::kern_node + 1},
      {"lastpenalty", hxt::hmode, hxt::kern_node, false, 0},
  };
  for (Case const& c : cases) {
    Quantity q;
    HXTexCore& core = *q.t.core;
    q.t.st().last_penalty = 77;
    q.t.st().last_node_type = -1; // as the page builder starts
    if (c.mode != hxt::vmode) {
      core.head() = core.get_avail();
      core.tail() = core.head();
    }
    core.mode() = static_cast<int16_t>(c.mode);
    if (c.node == hxt::penalty_node) {
      core.link(core.tail()) = core.new_penalty(50);
      core.tail() = core.link(core.tail());
    } else if (c.node == hxt::kern_node) {
      core.link(core.tail()) = core.new_kern(300);
      core.tail() = core.link(core.tail());
    }
    if (c.endMAfter) {
      core.link(core.tail()) = core.new_math(0, hxt::end_M_code);
      core.tail() = core.link(core.tail());
    }
    EXPECT_EQ(q.integer(std::string("\\") + c.name), c.value) << c.name << " " << c.mode;
  }
}

TEST(InternalQuantities, LastSkipIsMathGlueInMathAndThePagesGlueOnAnEmptyList) {
  Quantity math;
  HXTexCore& core = *math.t.core;
  core.head() = core.get_avail();
  core.mode() = static_cast<int16_t>(hxt::mmode);
  int32_t const spec = core.new_spec(hxt::zero_glue);
  core.width(spec) = 65536;
  core.link(core.head()) = core.new_glue(spec);
  core.subtype(core.link(core.head())) = hxt::mu_glue;
  core.tail() = core.link(core.head());
  math.t.pushInputText("\\lastskip\\relax");
  core.get_x_token();
  core.scan_something_internal(hxt::mu_val, false);
  EXPECT_EQ(math.t.st().cur_val_level, hxt::mu_val);
  EXPECT_EQ(math.t.st().cur_val, spec);

  for (bool glueSet : {false, true}) {
    Quantity page;
    HXTexCore& c = *page.t.core;
    int32_t const pageGlue = c.new_spec(hxt::zero_glue);
    page.t.st().last_glue = glueSet ? pageGlue : hxt::max_halfword;
    page.t.pushInputText("\\lastskip\\relax");
    c.get_x_token();
    c.scan_something_internal(hxt::glue_val, false);
    EXPECT_EQ(page.t.st().cur_val, glueSet ? pageGlue : hxt::zero_glue);
  }
}

TEST(InternalQuantities, ShapeDimensionsStayOnTheLastLine) {
  Quantity q;
  HXTexCore& core = *q.t.core;
  // Two lines: (indent 1pt, length 10pt), (indent 2pt, length 20pt).
  int32_t const shape = core.get_node(5);
  core.info(shape) = 2;
  core.mem(shape + 1).sc = 1 * 65536;
  core.mem(shape + 2).sc = 10 * 65536;
  core.mem(shape + 3).sc = 2 * 65536;
  core.mem(shape + 4).sc = 20 * 65536;
  core.par_shape_ptr() = shape;
  // \interlinepenalties with three entries.
  int32_t const penalties = core.get_node(5);
  core.mem(penalties + 1).cint = 3;
  core.mem(penalties + 2).cint = 100;
  core.mem(penalties + 3).cint = 200;
  core.mem(penalties + 4).cint = 300;
  core.equiv(hxt::inter_line_penalties_loc) = penalties;

  struct Case {
    char const* text;
    int32_t value;
  };
  std::vector<Case> const cases = {
      {"\\parshape", 2},
      {"\\parshapedimen3", 2 * 65536},
      {"\\parshapedimen4", 20 * 65536},
      {"\\parshapedimen5", 2 * 65536},
      {"\\parshapeindent0", 0},
      {"\\parshapelength9", 20 * 65536},
      {"\\parshapeindent1", 65536},
      {"\\interlinepenalties5", 300},
      {"\\interlinepenalties0", 3},
      {"\\interlinepenalties-1", 0},
      {"\\clubpenalties2", 0}, // no array
  };
  for (Case const& c : cases) {
    EXPECT_EQ(q.integer(c.text), c.value) << c.text;
  }
  EXPECT_EQ(q.t.log().find("! "), std::string::npos) << q.t.log();
}

// A font object behind internal font 1 for the font quantities.
struct FontQuantity : Quantity {
  FontQuantity() : Quantity(true) {
    t.core->_typesetFontManager = tree.manager;
    tree.manager->setTexFontIdentifier(1, hxt::test::ManagerTree::identifier("tiny", -1000));
    font = tree.manager->fontWithTexIndex(1);
    defineFont("tiny", 1);
  }
  hxt::test::ManagerTree tree;
  std::shared_ptr<hxt::TypesetFont> font;
};

// A \fontdimen read past a font's parameters lengthens the most recently loaded font, as in
// TeX (a package that makes a text font a math symbol font reads \fontdimen22 to get there);
// for an older font it is the error and reads 0.
TEST(InternalQuantities, FontDimenReadsGrowOnlyTheNewestFont) {
  FontQuantity q;
  ASSERT_TRUE(q.font);
  q.t.core->font_id_text(1) = q.t.core->text(q.t.csNamed("tiny"));
  int64_t const count = q.font->numberOfParameters();
  ASSERT_LT(count, 22);
  EXPECT_EQ(q.dimension("\\fontdimen6\\tiny"), q.font->getParameter(6));

  q.t.st().font_ptr = 2; // a font loaded after it
  EXPECT_EQ(q.dimension("\\fontdimen22\\tiny"), 0);
  EXPECT_NE(q.t.log().find("! Font \\tiny has only " + std::to_string(count) + " fontdimen parameters.\n"),
            std::string::npos)
      << q.t.log();
  EXPECT_EQ(q.font->numberOfParameters(), count);

  q.t.st().font_ptr = 1; // the newest font
  std::size_t const errors = q.t.log().size();
  EXPECT_EQ(q.dimension("\\fontdimen22\\tiny"), 0);
  EXPECT_EQ(q.font->numberOfParameters(), 22);
  EXPECT_EQ(q.t.log().find("! ", errors), std::string::npos) << q.t.log();
  // A number below 1 is an error whatever the font, and reads nothing.
  EXPECT_EQ(q.dimension("\\fontdimen0\\tiny"), 0);
  EXPECT_NE(q.t.log().find("! Font \\tiny has only 22 fontdimen parameters.\n", errors), std::string::npos)
      << q.t.log();
  EXPECT_EQ(q.font->numberOfParameters(), 22);
  // em and ex are the quad and the x-height of the current font.
  q.t.core->cur_font() = 1;
  EXPECT_EQ(q.dimension("2em"), 2 * q.font->getParameter(6));
  EXPECT_EQ(q.dimension("1ex"), q.font->getParameter(5));
}

TEST(InternalQuantities, CharacterDimensionsComeFromTheFontObject) {
  FontQuantity q;
  ASSERT_TRUE(q.font);
  auto const& a = q.font->texMetricsForCharacter('A');
  struct Case {
    char const* text;
    int64_t value;
  };
  std::vector<Case> const cases = {
      {"\\fontcharwd\\tiny`A", a.width},
      {"\\fontcharht\\tiny`A", a.height},
      {"\\fontchardp\\tiny`A", a.depth},
      {"\\fontcharic\\tiny`A", a.italicCorrection},
      {"\\fontcharwd\\tiny 300", 0}, // outside the font's characters
      {"\\fontcharwd\\nullfont`A", 0},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(q.dimension(c.text), c.value) << c.text;
  }
  EXPECT_NE(a.width, 0);
}

// Records the values it is given and answers a dimension.
class RecordingCommand : public hxt::ReadonlyCommand {
public:
  hxc::String commandName() override { return hxc::String("recording"); }
  std::vector<int32_t> requiredParameters() override { return {0, 1, 2, 9}; }
  uint64_t execute(std::vector<int32_t> const& parameters) override {
    seen = parameters;
    return result(-12345, kLevelDimension);
  }
  std::vector<int32_t> seen;
};

TEST(InternalQuantities, ReadonlyCommandsScanTheirArgumentsInOrder) {
  Quantity q;
  auto command = std::make_shared<RecordingCommand>();
  q.t.core->_readonlyCommandsByCode[6] = command;
  q.t.pushInputText("\\nullfont 5 `A\\relax");
  q.t.st().cur_cmd = hxt::last_item;
  q.t.st().cur_chr = 6;
  q.t.core->scan_something_internal(hxt::dimen_val, false);
  EXPECT_EQ(command->seen, (std::vector<int32_t>{hxt::null_font, 5, 'A'}));
  EXPECT_EQ(q.t.st().cur_val, -12345);
  EXPECT_EQ(q.t.st().cur_val_level, hxt::dimen_val);

  // Where an integer is wanted the dimension counts its scaled points; negated on request.
  q.t.pushInputText("\\nullfont 5 `A\\relax");
  q.t.st().cur_cmd = hxt::last_item;
  q.t.st().cur_chr = 6;
  q.t.core->scan_something_internal(hxt::int_val, true);
  EXPECT_EQ(q.t.st().cur_val, 12345);
  EXPECT_EQ(q.t.st().cur_val_level, hxt::int_val);

  // A code with no command registered gives 0.
  q.t.st().cur_cmd = hxt::last_item;
  q.t.st().cur_chr = 7;
  q.t.core->scan_something_internal(hxt::int_val, false);
  EXPECT_EQ(q.t.st().cur_val, 0);
}

TEST(InternalQuantities, GlueConversionsKeepReferenceCountsBalanced) {
  Quantity q;
  HXTexCore& core = *q.t.core;
  int32_t const spec = core.new_spec(hxt::zero_glue);
  core.width(spec) = 3 * 65536;
  core.stretch(spec) = 65536;
  core.stretch_order(spec) = hxt::fill;
  core.mu_skip(0) = spec;
  int32_t const refs = core.glue_ref_count(spec);
  struct Case {
    char const* text;
    int32_t value;
  };
  std::vector<Case> const cases = {
      {"\\gluestretchorder\\muskip0", hxt::fill}, // with "Incompatible glue units"
      {"\\gluestretch\\mutoglue\\muskip0", 65536},
      {"\\mutoglue\\muskip0", 3 * 65536},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(q.integer(c.text), c.value) << c.text;
    EXPECT_EQ(core.glue_ref_count(spec), refs) << c.text;
  }
}

} // namespace
