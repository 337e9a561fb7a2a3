// Tests of the assignment commands (prefixed_command and what it calls), driven through the
// token reader: each case is INITEX input that do_assignments performs up to a closing \par.
// Messages are the ones pdftex -ini (-etex) writes for the same input unless a comment says why
// the engine differs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tex/engine/InputTestSupport.h"
#include "tests/tex/fonts/TypesetFontTestSupport.h"
#include "tex/fonts/TypesetFont.h"

namespace hxt::test {
namespace {

// An INITEX core with braces, the parameter character and ~ active, as plain TeX has them.
class AssignmentsCore : public InputCore {
public:
  // INITEX itself gives only a few characters a category, so without these four lines a brace
  // would be an ordinary character and no \def, token list or ~ case could be scanned. Extended
  // mode is the default because many cases use \protected, penalty arrays or registers above 255.
  explicit AssignmentsCore(bool unicodeMode = false, bool extendedMode = true)
      : InputCore(unicodeMode, extendedMode) {
    core->cat_code('{') = left_brace;
    core->cat_code('}') = right_brace;
    core->cat_code('#') = mac_param;
    core->cat_code('~') = active_char;
    st().statsMode = true;
  }

  // Performs the assignments in text (one input line) and returns what they wrote to the log.
  std::string run(std::string const& text) {
    // Called for its side effect: it moves the mark past earlier output, so the return value at
    // the end covers this input alone.
    logSinceMark();
    // The closing \par does two jobs. It ends a number still being scanned, as in "\count0=1", and
    // it is a command that do_assignments cannot perform, so the loop stops there.
    pushInputText(text + "\\par");
    int const exitCode = exitCodeOf([&] { core->do_assignments(); });
    // -1 means the call came back normally. A fatal end gives the engine's exit code instead, such
    // as the 1 expected for the oversized shapes further down.
    EXPECT_EQ(exitCode, -1) << text << "\n" << log();
    // If the loop had stopped at an earlier command, part of the text would be unread. Finding
    // \par as the current command shows that the assignments before it were consumed.
    EXPECT_EQ(st().cur_cmd, par_end) << text;
    return logSinceMark();
  }

  // These three read the table entry of a named control sequence: its command type, its value (a
  // pointer for macros and sparse registers) and the group level at which it was set.
  int32_t eqType(char const* name) { return core->eq_type(csNamed(name)); }
  int32_t equivOf(char const* name) { return core->equiv(csNamed(name)); }
  int32_t eqLevel(char const* name) { return core->eq_level(csNamed(name)); }
};

bool contains(std::string const& log, std::string const& text) {
  return log.find(text) != std::string::npos;
}

// The low two prefix bits are added to the plain macro type: \long is 1 and \outer is 2, so
// \long\outer gives call + 3, which is long_outer_call. \global affects the level instead, and
// \protected is recorded in the token list.
TEST(Assignments, PrefixesCombineAndCountOnce) {
  struct Case {
    char const* input;
    char const* name;
    int32_t type;
    int32_t level; // inside one group: 1 global, 2 local
    bool isProtected;
  };
  // \global given twice must not add up to the \protected flag (4 + 4 = 8).
  for (Case const& c : {Case{"\\global\\long\\def\\a{}", "a", long_call, 1, false},
                        Case{"\\global\\global\\def\\b{x}", "b", call, 1, false},
                        Case{"\\protected\\long\\def\\c{}", "c", long_call, 2, true},
                        Case{"\\long\\outer\\edef\\d{}", "d", long_outer_call, 2, false},
                        Case{"\\outer\\xdef\\e{}", "e", outer_call, 1, false}}) {
    SCOPED_TRACE(c.input);
    AssignmentsCore engine;
    // The group makes the level meaningful: at the outermost level a local definition would also
    // be stored with level 1 and could not be told from a global one.
    engine.core->new_save_level(semi_simple_group);
    std::string const log = engine.run(c.input);
    EXPECT_FALSE(contains(log, "! ")) << log;
    EXPECT_EQ(engine.eqType(c.name), c.type);
    EXPECT_EQ(engine.eqLevel(c.name), c.level);
    // A macro's equivalent points at its reference count node, so the first real token is one link
    // further. A protected macro has protected_token there, in front of its parameter text.
    int32_t const first = engine.core->link(engine.equivOf(c.name));
    EXPECT_EQ(engine.core->info(first) == protected_token, c.isProtected);
  }
}

// The first two cases put a macro prefix before a register assignment, which drops the prefix and
// still assigns. In the third, \relax is skipped and the prefix meets the closing \par, which goes
// back to the input, so the final check in run still holds.
TEST(Assignments, IrrelevantPrefixesAreReportedAndTheCommandStillRuns) {
  struct Case {
    bool extended;
    char const* input;
    char const* message;
    char const* help;
    int32_t count0; // \count0 afterwards: the command still runs after the second error
  };
  // The help line of the second error stays the same in extended mode (pdftex adds
  // "or \protected" there); the engine's help texts are its own.
  for (Case const& c :
       {Case{false, "\\long\\count0=1", "! You can't use `\\long' or `\\outer' with `\\count'.",
             "I'll pretend you didn't say \\long or \\outer here.", 1},
        Case{true, "\\protected\\count0=1",
             "! You can't use `\\long' or `\\outer' or `\\protected' with `\\count'.",
             "I'll pretend you didn't say \\long or \\outer here.", 1},
        Case{true, "\\global\\relax\\relax", "! You can't use a prefix with `\\par'.",
             "I'll pretend you didn't say \\long or \\outer or \\global.", 0}}) {
    SCOPED_TRACE(c.input);
    // The extended flag changes the wording of the error: \protected is named in it only when the
    // extensions are on.
    AssignmentsCore engine(false, c.extended);
    std::string const log = engine.run(c.input);
    EXPECT_TRUE(contains(log, c.message)) << log;
    EXPECT_TRUE(contains(log, c.help)) << log;
    EXPECT_EQ(engine.core->count(0), c.count0);
  }
}

// A positive \globaldefs makes plain assignments global, and a negative one cancels both \global
// and the implied global of \gdef. Each half works inside a group and looks at what is left after
// unsave.
TEST(Assignments, GlobaldefsOverridesTheGlobalPrefix) {
  AssignmentsCore engine;
  engine.core->new_save_level(semi_simple_group);
  engine.run("\\globaldefs=1 \\count1=5 \\def\\g{}");
  engine.core->unsave();
  EXPECT_EQ(engine.core->count(1), 5);
  EXPECT_EQ(engine.eqType("g"), call);
  // The assignment to \globaldefs was itself local, because the parameter was still 0 when that
  // command was examined. The group's end therefore restores 0, and the second half starts from a
  // neutral state.
  EXPECT_EQ(engine.core->global_defs(), 0);

  engine.core->new_save_level(semi_simple_group);
  engine.run("\\globaldefs=-1 \\gdef\\h{} \\global\\count2=7");
  engine.core->unsave();
  // With -1 in force the \gdef was local, so leaving the group removes the definition altogether.
  EXPECT_EQ(engine.eqType("h"), undefined_cs);
  EXPECT_EQ(engine.core->count(2), 0);
}

// Each case writes one code and reads the table word back. A refused value is replaced by 0 and
// that 0 is stored, so the old code does not survive: after \catcode`a=16 the letter a has
// category 0.
TEST(Assignments, CodeTablesCheckTheirRanges) {
  struct Case {
    bool unicode;
    char const* input;
    int32_t location; // eqtb position written
    int32_t value;
    char const* message; // "" for none
  };
  // In 8-bit mode "\lccode 256=257" fails twice. The character number 256 is replaced by 0, which
  // is why the expected location is the table's first entry, and then the value 257 is replaced by
  // 0 too. \delcode has an upper limit alone, so -1 is accepted.
  for (Case const& c :
       {Case{true, "\\lccode 256=257", lc_code_base + 256, 257, ""},
        Case{false, "\\lccode 256=257", lc_code_base, 0,
             "! Invalid code (257), should be in the range 0..255."},
        Case{false, "\\delcode`a=-1", del_code_base + 'a', -1, ""},
        Case{false, "\\delcode`a=\"1000000", del_code_base + 'a', 0,
             "! Invalid code (16777216), should be at most 16777215."},
        Case{false, "\\mathcode`a=\"8000", math_code_base + 'a', 32768, ""},
        Case{false, "\\mathcode`a=\"8001", math_code_base + 'a', 0,
             "! Invalid code (32769), should be in the range 0..32768."},
        Case{false, "\\catcode`a=16", cat_code_base + 'a', 0,
             "! Invalid code (16), should be in the range 0..15."},
        Case{false, "\\sfcode`a=-1", sf_code_base + 'a', 0,
             "! Invalid code (-1), should be in the range 0..32767."},
        Case{true, "\\uccode\"101=\"FFFF", uc_code_base + 0x101, 0xFFFF, ""}}) {
    SCOPED_TRACE(c.input);
    AssignmentsCore engine(c.unicode);
    std::string const log = engine.run(c.input);
    EXPECT_EQ(engine.core->eqtb(c.location).cint, c.value);
    if (*c.message == 0) {
      EXPECT_FALSE(contains(log, "! ")) << log;
    } else {
      EXPECT_TRUE(contains(log, c.message)) << log;
      EXPECT_TRUE(contains(log, "I'm going to use 0 instead of that illegal code value.")) << log;
    }
  }
}

TEST(Assignments, IntegerRegistersAdvanceWrapAndOverflowLeavesTheValue) {
  AssignmentsCore engine;
  // pdftex: 7 + 2147483647 wraps to -2147483642.
  std::string log = engine.run("\\count300=7 \\advance\\count300 by 2147483647");
  // With false as last argument the lookup creates nothing: cur_ptr becomes the element of
  // \count300, or null if there is none.
  engine.core->find_sa_element(int_val, 300, false);
  // The pointer is kept for the check after the loop. The element stays in place because the
  // register never becomes zero in between.
  int32_t const p = engine.st().cur_ptr;
  ASSERT_NE(p, null);
  EXPECT_EQ(engine.core->sa_int(p), -2147483642);
  // The third input first stores 16000pt, which fits, and then fails on 32000pt, which is above
  // TeX's largest dimension of just under 16384pt. The stored 16000pt has to remain.
  for (char const* input : {"\\multiply\\count300 by 2147483647", "\\divide\\count300 by 0",
                            "\\dimen0=16000pt \\multiply\\dimen0 2"}) {
    SCOPED_TRACE(input);
    log = engine.run(input);
    EXPECT_TRUE(contains(log, "! Arithmetic overflow.")) << log;
    EXPECT_TRUE(contains(log, "since the result is out of range.")) << log;
  }
  EXPECT_EQ(engine.core->sa_int(p), -2147483642);
  EXPECT_EQ(engine.core->dimen(0), 16000 * 65536);

  // The \par given here is used up by the error; the one that run appends is what ends the loop.
  log = engine.run("\\advance\\par");
  EXPECT_TRUE(contains(log, "! You can't use `\\par' after \\advance.")) << log;
  // \divide rounds toward zero; \dimen and \count parameters take the same paths.
  engine.run("\\count1=-7 \\divide\\count1 2 \\tolerance=5 \\multiply\\tolerance by 3");
  // -7 divided by 2 is -3.5, which becomes -3; rounding downwards would give -4.
  EXPECT_EQ(engine.core->count(1), -3);
  EXPECT_EQ(engine.core->tolerance(), 15);
}

// Stretch and shrink are added separately. Equal orders add up, otherwise the higher order wins
// and the lower one is dropped, unless the higher one has the amount zero.
TEST(Assignments, GlueArithmeticKeepsTheHigherOrder) {
  struct Case {
    char const* input;
    int32_t width, stretch, stretchOrder, shrink, shrinkOrder;
  };
  // Scaled units in one point. Amounts of fil and fill use the same scale, so 2fil is stored as 2
  // * pt with the order kept in a separate field.
  constexpr int32_t pt = 65536;
  // In the first case the widths give 1 + 2 = 3pt, the stretch 2fil beats 3pt, and the shrinks
  // share an order and give 1 + 4 = 5fill. In the third case 0fill has the higher order but no
  // amount, so 1fil stays.
  for (Case const& c :
       {Case{"\\skip1=1pt plus 2fil minus 1fill \\advance\\skip1 by 2pt plus 3pt minus 4fill",
             3 * pt, 2 * pt, fil, 5 * pt, fill},
        Case{"\\skip1=1pt plus 2pt \\advance\\skip1 by 0pt plus 1fil", pt, pt, fil, 0, normal},
        Case{"\\skip1=1pt plus 1fil \\advance\\skip1 by 0pt plus 0fill", pt, pt, fil, 0, normal},
        Case{"\\skip1=1pt plus 2fil minus 3pt \\multiply\\skip1 by 2", 2 * pt, 4 * pt, fil,
             6 * pt, normal},
        Case{"\\skip300=3pt plus 3fil \\divide\\skip300 by 3", pt, pt, fil, 0, normal}}) {
    SCOPED_TRACE(c.input);
    AssignmentsCore engine;
    std::string const log = engine.run(c.input);
    EXPECT_FALSE(contains(log, "! ")) << log;
    int32_t spec = engine.core->skip(1);
    // Registers from 256 up are not in the main table, so the \skip300 case fetches its glue
    // specification from the sparse element.
    if (contains(c.input, "skip300")) {
      engine.core->find_sa_element(glue_val, 300, false);
      ASSERT_NE(engine.st().cur_ptr, null);
      spec = engine.core->sa_ptr(engine.st().cur_ptr);
    }
    EXPECT_EQ(engine.core->width(spec), c.width);
    EXPECT_EQ(engine.core->stretch(spec), c.stretch);
    EXPECT_EQ(engine.core->stretch_order(spec), c.stretchOrder);
    EXPECT_EQ(engine.core->shrink(spec), c.shrink);
    EXPECT_EQ(engine.core->shrink_order(spec), c.shrinkOrder);
  }
}

TEST(Assignments, ZeroGlueIsSharedAndSparseRegistersGoWhenReset) {
  AssignmentsCore engine;
  // Baseline of the variable-size memory in use. The test ends with the same figure, which shows
  // that every specification, element and index node made on the way was given back.
  int32_t const before = engine.st().var_used;
  // The failed \\divide once left the element it made for register 5000 behind.
  engine.run("\\skip5=0pt plus 0fil \\skip300=1pt \\skip300=0pt \\count300=2 \\count300=0 "
             "\\divide\\count5000 by 0");
  // Glue whose three amounts are all zero is replaced by the shared zero_glue, even if an order
  // such as fil was written, so pointer equality is the right test.
  EXPECT_EQ(engine.core->skip(5), zero_glue);
  // An element that returns to its default value and has no other holder is deleted, together with
  // index nodes that become empty. After the last one has gone the root itself is null.
  EXPECT_EQ(engine.st().sa_root[glue_val], null);
  EXPECT_EQ(engine.st().sa_root[int_val], null);
  EXPECT_EQ(engine.st().var_used, before);
}

// Assigning one token register to another copies the pointer and raises the reference count, so
// the lists must be compared by address, not by content.
TEST(Assignments, TokenListsAreSharedEmptiedAndOutputIsBraced) {
  AssignmentsCore engine;
  engine.run("\\toks300={abc}\\toks1=\\toks300 \\everypar\\toks1");
  engine.core->find_sa_element(tok_val, 300, false);
  ASSERT_NE(engine.st().cur_ptr, null);
  int32_t const list = engine.core->sa_ptr(engine.st().cur_ptr);
  EXPECT_EQ(engine.core->toks(1), list);
  EXPECT_EQ(engine.core->equiv(every_par_loc), list);
  EXPECT_EQ(engine.core->token_ref_count(list), 2); // three holders: null counts as one

  // An empty list or an empty register makes the target undefined; the sparse element goes.
  engine.run("\\toks1={}\\toks300=\\toks7");
  EXPECT_EQ(engine.core->eq_type(toks_base + 1), undefined_cs);
  EXPECT_EQ(engine.core->toks(1), null);
  EXPECT_EQ(engine.st().sa_root[tok_val], null);

  // The text of \output is stored with braces around it, so "{x}" becomes three tokens: a left
  // brace, the letter x and a right brace.
  engine.run("\\output={x}");
  std::vector<int32_t> tokens;
  // The walk starts one link after the equivalent, since the first node holds the reference count
  // and no token.
  for (int32_t p = engine.core->link(engine.core->equiv(output_routine_loc)); p != null;
       p = engine.core->link(p)) {
    tokens.push_back(engine.core->info(p));
  }
  EXPECT_EQ(tokens, (std::vector<int32_t>{left_brace_token + '{', letter_token + 'x',
                                          right_brace_token + '}'}));
}

// For a register number up to 255 the new name refers to a fixed table position. From 256 on it
// points at a sparse element, whose address is not known beforehand, so those cases check the
// element's kind.
TEST(Assignments, ShorthandDefinitionsPointAtTheirTargets) {
  struct Case {
    char const* input;
    char const* name;
    int32_t type;
    int32_t equiv; // -1: a sparse element of the kind in sparseKind
    int32_t sparseKind;
  };
  for (Case const& c : {Case{"\\chardef\\c=65", "c", char_given, 65, 0},
                        Case{"\\mathchardef\\m=\"7161", "m", math_given, 0x7161, 0},
                        Case{"\\countdef\\n=5", "n", assign_int, count_base + 5, 0},
                        Case{"\\dimendef\\n=6", "n", assign_dimen, scaled_base + 6, 0},
                        Case{"\\skipdef\\n=7", "n", assign_glue, skip_base + 7, 0},
                        Case{"\\muskipdef\\n=8", "n", assign_mu_glue, mu_skip_base + 8, 0},
                        Case{"\\toksdef\\n=9", "n", assign_toks, toks_base + 9, 0},
                        Case{"\\countdef\\x=300", "x", register_cmd, -1, int_val},
                        Case{"\\muskipdef\\x=32767", "x", register_cmd, -1, mu_val},
                        Case{"\\toksdef\\x=256", "x", toks_register, -1, tok_val}}) {
    SCOPED_TRACE(c.input);
    AssignmentsCore engine;
    std::string const log = engine.run(c.input);
    EXPECT_FALSE(contains(log, "! ")) << log;
    EXPECT_EQ(engine.eqType(c.name), c.type);
    int32_t const e = engine.equivOf(c.name);
    if (c.equiv >= 0) {
      EXPECT_EQ(e, c.equiv);
    } else {
      EXPECT_EQ(engine.core->sa_type(e), c.sparseKind);
      // This reference keeps the element alive although its register still has the default value;
      // without it the name would point at freed memory.
      EXPECT_EQ(engine.core->sa_ref(e), 1); // held by the name alone
    }
  }
}

// Each refused number is replaced by 0. So \x becomes a name for \count0, and "\count256=3" stores
// its 3 in \count0 as well.
TEST(Assignments, RegistersAbove255AreRefusedInCompatibilityMode) {
  AssignmentsCore engine(false, false);
  std::string const log = engine.run("\\countdef\\x=256 \\count256=3");
  EXPECT_TRUE(contains(log, "! Bad register code (256).")) << log;
  EXPECT_TRUE(contains(log, "A register number must be between 0 and 255.")) << log;
  EXPECT_EQ(engine.eqType("x"), assign_int);
  EXPECT_EQ(engine.equivOf("x"), count_base);
  EXPECT_EQ(engine.core->count(0), 3);
  // Compatibility mode must not build any part of the sparse register trees, whatever the kind.
  for (int32_t root : engine.st().sa_root) {
    EXPECT_EQ(root, null);
  }
}

// \let copies the meaning, and for shared objects it must also count the new holder. If it did
// not, redefining one name would free what the other still uses.
TEST(Assignments, LetAndFutureletShareMeanings) {
  AssignmentsCore engine;
  engine.run("\\countdef\\x=300 \\let\\y=\\x \\def\\m{z}\\let\\n= \\m");
  EXPECT_EQ(engine.equivOf("y"), engine.equivOf("x"));
  // Sparse elements count every holder, so two names give 2. Macro token lists count from null, so
  // the two names of \m give 1 below.
  EXPECT_EQ(engine.core->sa_ref(engine.equivOf("x")), 2);
  EXPECT_EQ(engine.equivOf("n"), engine.equivOf("m"));
  EXPECT_EQ(engine.core->token_ref_count(engine.equivOf("m")), 1);
}

// \f takes the meaning of the second token after it, \q, while \p and \q both go back to the input
// in their old order.
TEST(Assignments, FutureletLeavesBothTokensInOrder) {
  AssignmentsCore engine;
  engine.run("\\chardef\\q=7");
  engine.pushInputText("\\futurelet\\f\\p\\q");
  // prefixed_command works on a command that has already been read, so the test reads \futurelet
  // itself. do_assignments would go on past it and consume the two tokens that are checked below.
  engine.core->get_token();
  engine.core->prefixed_command();
  EXPECT_EQ(engine.eqType("f"), char_given);
  EXPECT_EQ(engine.equivOf("f"), 7);
  EXPECT_EQ(engine.nextToken(), cs_token_flag + engine.csNamed("p"));
  EXPECT_EQ(engine.nextToken(), cs_token_flag + engine.csNamed("q"));
}

TEST(Assignments, ShapesAndPenaltyArraysHoldTheirValuesAndAreFreed) {
  AssignmentsCore engine;
  int32_t const before = engine.st().var_used;
  engine.run("\\parshape 2 1pt 2pt 3pt 4pt \\interlinepenalties 3 100 200 300 "
             "\\clubpenalties 2 5 6");
  // The first word holds the number of lines, and the indent and length of each line follow in
  // turn. Two lines thus fill the words shape + 1 to shape + 4 with 1pt to 4pt.
  int32_t const shape = engine.core->par_shape_ptr();
  ASSERT_NE(shape, null);
  EXPECT_EQ(engine.core->info(shape), 2);
  for (int32_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(engine.core->mem(shape + j).sc, j * 65536);
  }
  // Penalty arrays keep their count one word later than \parshape does. The count is at pens + 1
  // and the values start at pens + 2, so the third penalty, 300, is at pens + 4.
  int32_t const pens = engine.core->equiv(inter_line_penalties_loc);
  EXPECT_EQ(engine.core->mem(pens + 1).cint, 3);
  EXPECT_EQ(engine.core->mem(pens + 4).cint, 300);
  int32_t const club = engine.core->equiv(club_penalties_loc);
  EXPECT_EQ(engine.core->mem(club + 3).cint, 6);
  EXPECT_EQ(engine.core->mem(club + 4).cint, 0); // the unused word of an even count
  // A count of zero or below clears the array and stores no new one, and the old node is released,
  // which brings var_used back to the baseline.
  engine.run("\\parshape 0 \\interlinepenalties 0 \\clubpenalties -1");
  EXPECT_EQ(engine.core->par_shape_ptr(), null);
  EXPECT_EQ(engine.st().var_used, before);
}

// Two dimensions per line make 2 * 2000000000 + 1 words, more than a signed 32-bit number can
// hold, so the size must be checked before it is computed in that width.
TEST(Assignments, ShapeCountsBeyondMemoryEndTheRunAsAMemoryOverflow) {
  // Regression: twice a count near 2^31 overflowed the node size (pdftex crashes on this input);
  // such a shape cannot fit main memory, which is what the run now reports.
  for (char const* input : {"\\parshape 2000000000 1pt 2pt", "\\clubpenalties 2147483647 1"}) {
    SCOPED_TRACE(input);
    AssignmentsCore engine;
    // run is not used here because it expects a normal return, whereas these inputs end the engine
    // with exit code 1.
    engine.pushInputText(input);
    EXPECT_EQ(engine.exitCodeOf([&] { engine.core->do_assignments(); }), 1);
    EXPECT_TRUE(contains(engine.log(), "! TeX capacity exceeded, sorry [main memory size="))
        << engine.log();
  }
}

TEST(Assignments, CaseChangeUsesTheFullCharacterCodeAndSparesControlSequences) {
  AssignmentsCore engine(true);
  // Code 0x101 gets 0x100 as its uppercase and is made a letter, and the active ~ gets Z. Both
  // changes would be lost or wrong if the character code were cut to eight bits.
  engine.run("\\uccode\"101=\"100 \\uccode`~=`Z \\catcode\"101=11");
  engine.pushInputText("\\uppercase{\xC4\x81\\x~}");
  engine.core->get_token();
  ASSERT_EQ(engine.st().cur_cmd, case_shift);
  // shift_case reads the braced text, changes the character codes and puts the result back as
  // input, where nextToken picks it up.
  engine.core->shift_case();
  // Only the code changes and the category stays: the letter remains a letter, and the active ~
  // becomes the active character Z, not the letter Z.
  EXPECT_EQ(engine.nextToken(), letter_token + 0x100);
  EXPECT_EQ(engine.nextToken(), cs_token_flag + engine.csNamed("x"));
  EXPECT_EQ(engine.nextToken(), cs_token_flag + active_base + 'Z');
}

// do_assignments forbids \setbox while it runs. The register number and the equals sign are still
// scanned before the error is reported, so the closing \par is the next token.
TEST(Assignments, SetboxAmongPendingAssignmentsIsImproper) {
  AssignmentsCore engine;
  std::string const log = engine.run("\\setbox1=");
  EXPECT_TRUE(contains(log, "! Improper \\setbox.")) << log;
  EXPECT_TRUE(contains(log, "or between \\accent and an accented character.")) << log;
}

TEST(Assignments, PatternsOutsideInitexSkipTheTextAndKeepTheAfterassignmentToken) {
  AssignmentsCore engine;
  engine.core->_format = std::make_shared<hxc::Data>(); // a run from a format, not INITEX
  int32_t const token = cs_token_flag + engine.csNamed("after");
  // Set directly, as \afterassignment would leave it. The failed \patterns must not release this
  // token, because no assignment took place.
  engine.st().after_token = token;
  std::string const log = engine.run("\\patterns{a1b}");
  EXPECT_TRUE(contains(log, "! Patterns can be loaded only by INITEX.")) << log;
  EXPECT_EQ(engine.st().after_token, token);
  // Any other assignment hands the token back to the input.
  engine.pushInputText("\\count1=1 ");
  engine.core->get_x_token();
  engine.core->prefixed_command();
  EXPECT_EQ(engine.st().after_token, 0);
  EXPECT_EQ(engine.nextToken(), token);
}

// A value outside 0 to 3 is reported and ignored. A valid mode must also adjust the selector,
// which decides where output goes: batch mode writes to the log alone, scroll mode to terminal and
// log.
TEST(Assignments, InteractionModesSetTheSelector) {
  AssignmentsCore engine;
  std::string log = engine.run("\\interactionmode=4");
  EXPECT_TRUE(contains(log, "! Bad interaction mode (4).")) << log;
  EXPECT_EQ(engine.st().interaction, nonstop_mode);
  engine.run("\\batchmode");
  EXPECT_EQ(engine.st().interaction, batch_mode);
  EXPECT_EQ(engine.st().selector, log_only);
  engine.run("\\interactionmode=2");
  EXPECT_EQ(engine.st().interaction, scroll_mode);
  EXPECT_EQ(engine.st().selector, term_and_log);
}

TEST(Assignments, ListQuantitiesFollowTheMode) {
  AssignmentsCore engine;
  // \spacefactor comes last because it belongs to horizontal mode. It is refused before any value
  // is read, and the closing \par follows directly.
  std::string log = engine.run("\\prevdepth=5pt \\pagegoal=10pt \\deadcycles=3 \\spacefactor");
  EXPECT_EQ(engine.core->prev_depth(), 5 * 65536);
  EXPECT_EQ(engine.core->page_goal(), 10 * 65536);
  EXPECT_EQ(engine.st().dead_cycles, 3);
  EXPECT_TRUE(contains(log, "! You can't use `\\spacefactor' in vertical mode.")) << log;
  log = engine.run("\\prevgraf=-1");
  EXPECT_TRUE(contains(log, "! Bad \\prevgraf (-1).")) << log;
  log = engine.run("\\prevgraf=4 \\wd300=5pt \\ht7=1pt");
  EXPECT_EQ(engine.core->prev_graf(), 4);
  // A void box takes no dimension, and looking at register 300 made no element.
  EXPECT_EQ(engine.st().sa_root[box_val], null);
}

// A request matches a loaded font by name, area and size. "scaled 2000" means 10pt * 2000 / 1000 =
// 20pt, so both inputs ask for the size that font 1 already has.
TEST(Assignments, FontReusesALoadedFontOfTheSameNameAndSize) {
  // Font 1 is cmr10 (design size 10pt) loaded at 20pt; neither case may load it again.
  AssignmentsCore engine;
  std::vector<TexFontRecord>& fonts = engine.core->_state->fontStack;
  // Resized before the reference below is taken, since growing the vector later could move its
  // records and leave the reference dangling.
  fonts.resize(2);
  TexFontRecord& cmr = fonts[1];
  cmr.font_name = engine.core->insertStringIntoStringPool(hxc::String("cmr10"), std::nullopt);
  cmr.font_area = engine.core->builtin(HXTexCore::BuiltinString{kStrEmpty});
  cmr.font_dsize = 10 * 65536;
  cmr.font_size = 20 * 65536;
  engine.st().font_ptr = 1;
  for (char const* input : {"\\font\\x=cmr10 scaled 2000\\par", "\\font\\y=cmr10 at 20pt\\par"}) {
    SCOPED_TRACE(input);
    engine.logSinceMark();
    // The inputs carry their own \par, so they go in directly and not through run.
    engine.pushInputText(input);
    int32_t const strings = engine.core->str_ptr();
    EXPECT_EQ(engine.exitCodeOf([&] { engine.core->do_assignments(); }), -1);
    EXPECT_FALSE(contains(engine.logSinceMark(), "! "));
    // The scanned name was the newest string and has been dropped again.
    EXPECT_EQ(engine.core->str_ptr(), strings);
    int32_t const identifier = input[6]; // a one-letter name: its text is that character
    EXPECT_EQ(engine.core->eq_type(single_base + identifier), set_font);
    EXPECT_EQ(engine.core->equiv(single_base + identifier), 1);
    // The font remembers the name given to it last, so this is x after the first input and y after
    // the second, although both names select font 1.
    EXPECT_EQ(engine.core->font_id_text(1), identifier);
  }
}

// A font the typeset font manager knows as TeX font 0 (the null font's number).
class FontAssignments : public ::testing::Test {
protected:
  // The manager has to be connected and font 0 registered before the lookup. The engine's own
  // record 0 is needed as well, since it holds the glue cache and the hyphen and skew characters.
  // A failed lookup leaves font null, so each test asserts on it first.
  FontAssignments() {
    engine.core->_typesetFontManager = tree.manager;
    tree.manager->setTexFontIdentifier(null_font, ManagerTree::identifier("tiny", -1000));
    engine.core->_state->fontStack.resize(1);
    font = tree.manager->fontWithTexIndex(null_font);
  }
  ManagerTree tree{false};
  AssignmentsCore engine;
  std::shared_ptr<TypesetFont> font;
};

TEST_F(FontAssignments, FontdimenGrowsTheTableButNotWithoutBound) {
  ASSERT_NE(font, nullptr);
  engine.run("\\fontdimen20\\nullfont=1pt");
  EXPECT_EQ(font->getParameter(20), 65536);
  // Taken after the table has grown to hold parameter 20, so it is the number the error message
  // must quote and the size that the refused request must leave alone.
  int64_t const count = font->numberOfParameters();
  // Regression: a huge parameter number once grew the table to it (gigabytes); it is refused.
  std::string const log = engine.run("\\fontdimen 2000000000\\nullfont=1pt");
  EXPECT_TRUE(contains(log, "! Font \\nullfont has only " + std::to_string(count) +
                                " fontdimen parameters.")) << log;
  EXPECT_EQ(font->numberOfParameters(), count);
}

// As TeX: the error names the font and its number of parameters, and nothing is stored.
TEST_F(FontAssignments, FontdimenBelowOneNamesTheFontAndItsParameters) {
  // Parameters are numbered from 1, so 0 and -1 are both refused. They must neither write a value
  // nor change the size of the table.
  ASSERT_NE(font, nullptr);
  int64_t const count = font->numberOfParameters();
  std::string const message =
      "! Font \\nullfont has only " + std::to_string(count) + " fontdimen parameters.";
  std::string log = engine.run("\\fontdimen0\\nullfont=3pt");
  EXPECT_TRUE(contains(log, message)) << log;
  EXPECT_EQ(font->getParameter(0), 0);
  log = engine.run("\\fontdimen-1\\nullfont=1pt");
  EXPECT_TRUE(contains(log, message)) << log;
  EXPECT_EQ(font->numberOfParameters(), count);
}

TEST_F(FontAssignments, SpaceParametersDropTheCachedInterwordGlue) {
  ASSERT_NE(font, nullptr);
  // A reference, so the later checks see what the engine does to the record. It stays valid
  // because no font is added during the test.
  int32_t& glue = engine.core->_state->fontStack[0].font_glue;
  // A copy of the zero glue stands in for the interword glue that the engine would otherwise have
  // cached for this font.
  glue = engine.core->new_spec(zero_glue);
  // Parameter 5 is the x-height and has no part in the interword space, so the cached glue must
  // survive. Parameter 3, the interword stretch, makes it stale, and the engine has to drop it.
  engine.run("\\fontdimen5\\nullfont=1pt");
  EXPECT_NE(glue, null);
  engine.run("\\fontdimen3\\nullfont=1pt \\hyphenchar\\nullfont=`- \\skewchar\\nullfont=-1");
  EXPECT_EQ(glue, null);
  EXPECT_EQ(engine.core->_state->fontStack[0].hyphen_char, '-');
  EXPECT_EQ(engine.core->_state->fontStack[0].skew_char, -1);
}

} // namespace
} // namespace hxt::test
