// Tests of the save stack and grouping: local and global definitions, what unsave restores or
// retains, e-TeX's reassignments, \aftergroup entries, the limits of the stack and of nesting,
// tracing in and out of statistics mode, and e-TeX's warnings about groups and conditionals
// that end in another file.
#include <gtest/gtest.h>

#include <string>

#include "tests/tex/engine/EquivalentsTestSupport.h"

namespace {

using hxt::test::EquivalentsCore;

// \count1 lies in the integer part of the equivalents table, so the tests assign it with
// eq_word_define and geq_word_define and read its level through xeq_level, while an active
// character such as ~ goes through eq_define and eq_level.
constexpr int32_t kCount1 = hxt::count_base + 1;

bool saveStackContains(std::string const& text, std::string const& part) {
  return text.find(part) != std::string::npos;
}

TEST(HXTexCoreSaveStack, LocalDefinitionIsRestoredWhenTheGroupEnds) {
  for (bool const extended : {false, true}) {
    EquivalentsCore c(false, extended);
    auto& core = *c.core;
    int32_t const p = hxt::active_base + '~';
    // Made outside any group, hence at level_one; the definition after new_save_level belongs to
    // level 2 and has to save 'a' before it writes 'b'.
    core.eq_define(p, hxt::char_given, 'a');
    core.new_save_level(hxt::simple_group);
    EXPECT_EQ(c.st().cur_level, 2);
    EXPECT_EQ(c.st().cur_group, hxt::simple_group);
    core.eq_define(p, hxt::char_given, 'b');
    EXPECT_EQ(core.equiv(p), 'b');
    EXPECT_EQ(core.eq_level(p), 2);
    core.unsave();
    EXPECT_EQ(core.equiv(p), 'a') << extended;
    EXPECT_EQ(core.eq_level(p), hxt::level_one);
    EXPECT_EQ(c.st().cur_level, hxt::level_one);
    EXPECT_EQ(c.st().cur_group, hxt::bottom_level);
    // Back at 0: the group's boundary and the saved meaning have both been popped.
    EXPECT_EQ(c.st().save_ptr, 0);
  }
}

TEST(HXTexCoreSaveStack, NameFirstDefinedInAGroupIsUndefinedAfterIt) {
  EquivalentsCore c(true);
  auto& core = *c.core;
  int32_t const p = c.lookup("fresh");
  core.new_save_level(hxt::semi_simple_group);
  core.eq_define(p, hxt::char_given, 'x');
  // There is no earlier meaning to put back, so unsave must return the entry to undefined at
  // level_zero; level_one would mark it as defined outside all groups.
  core.unsave();
  EXPECT_EQ(core.eq_type(p), hxt::undefined_cs);
  EXPECT_EQ(core.eq_level(p), hxt::level_zero);
  EXPECT_EQ(core.equiv(p), hxt::null);
}

TEST(HXTexCoreSaveStack, ReassigningTheSameValuePushesNothingOnlyInExtendedMode) {
  for (bool const extended : {false, true}) {
    EquivalentsCore c(false, extended);
    auto& core = *c.core;
    core.eq_word_define(kCount1, 3);
    core.new_save_level(hxt::simple_group);
    // Taken after new_save_level, so that the boundary it pushes is not counted in the difference.
    int32_t const before = c.st().save_ptr;
    core.eq_word_define(kCount1, 3);
    // Without extended mode, an assignment at a deeper level pushes two entries, the old word and
    // a record of where it belongs. Extended mode sees 3 assigned over 3 and leaves both the stack
    // and the level alone.
    EXPECT_EQ(c.st().save_ptr - before, extended ? 0 : 2);
    core.unsave();
    EXPECT_EQ(core.count(1), 3);
    EXPECT_EQ(core.xeq_level(kCount1), hxt::level_one);
  }
}

TEST(HXTexCoreSaveStack, GlobalAssignmentInsideAGroupOutlivesIt) {
  EquivalentsCore c(false);
  auto& core = *c.core;
  c.st().statsMode = true;
  core.tracing_restores() = 1;
  core.eq_word_define(kCount1, 3);
  core.new_save_level(hxt::simple_group);
  core.eq_word_define(kCount1, 4);
  // The local 4 has saved the 3 of level_one; the global 5 now sets the level back to level_one.
  // unsave finds that level at the location, so it keeps 5 and discards the 3. Had the level still
  // been 2, it would have put the 3 back.
  core.geq_word_define(kCount1, 5);
  core.unsave();
  EXPECT_EQ(core.count(1), 5);
  EXPECT_TRUE(saveStackContains(c.log(), "{retaining ")) << c.log();
  // The same for a meaning below int_base: the saved word is dropped, the global one stays.
  int32_t const p = hxt::active_base + '~';
  core.new_save_level(hxt::simple_group);
  core.eq_define(p, hxt::char_given, 'b');
  core.geq_define(p, hxt::char_given, 'c');
  core.unsave();
  EXPECT_EQ(core.equiv(p), 'c');
  EXPECT_EQ(core.eq_level(p), hxt::level_one);
}

TEST(HXTexCoreSaveStack, TracingNeedsStatisticsMode) {
  for (bool const stats : {false, true}) {
    EquivalentsCore c(false);
    auto& core = *c.core;
    c.st().statsMode = stats;
    core.tracing_assigns() = 1;
    core.tracing_groups() = 1;
    core.tracing_restores() = 1;
    core.eq_word_define(kCount1, 3);
    core.new_save_level(hxt::simple_group);
    core.eq_word_define(kCount1, 3);
    // The repeated 3 above gives the "{reassigning " line and saves nothing, so it is this change
    // to 4 that gives unsave a value to restore.
    core.eq_word_define(kCount1, 4);
    core.unsave();
    std::string const log = c.log();
    if (stats) {
      EXPECT_TRUE(saveStackContains(log, "{changing "));
      EXPECT_TRUE(saveStackContains(log, "{into "));
      EXPECT_TRUE(saveStackContains(log, "{reassigning "));
      EXPECT_TRUE(saveStackContains(log, "{entering "));
      EXPECT_TRUE(saveStackContains(log, "{leaving "));
      EXPECT_TRUE(saveStackContains(log, "{restoring ")) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

TEST(HXTexCoreSaveStack, AftergroupTokensAreSavedOnlyInsideGroups) {
  EquivalentsCore c(false);
  auto& core = *c.core;
  core.save_for_after(hxt::cs_token_flag + 5);
  // At the outermost level no unsave will follow to hand the token back, so nothing is stored.
  EXPECT_EQ(c.st().save_ptr, 0);
  core.new_save_level(hxt::simple_group);
  int32_t const before = c.st().save_ptr;
  core.save_for_after(hxt::cs_token_flag + 5);
  // save_ptr names the next free entry, so the token lands at index before, as a single entry with
  // the token itself in the index field.
  EXPECT_EQ(c.st().save_ptr, before + 1);
  EXPECT_EQ(core.save_type(before), hxt::insert_token);
  EXPECT_EQ(core.save_index(before), hxt::cs_token_flag + 5);
}

TEST(HXTexCoreSaveStack, LaterAftergroupTokensGoInFrontOfTheFirstListInExtendedMode) {
  EquivalentsCore c(false, true);
  auto& core = *c.core;
  core.new_save_level(hxt::simple_group);
  int32_t const a = hxt::left_brace_token + 'x'; // a brace, to see align_state move
  int32_t const b = hxt::cs_token_flag + 7;
  core.save_for_after(a);
  core.save_for_after(b);
  // An arbitrary mark: unsave puts tokens back by way of cur_tok and must leave the caller's value
  // in place.
  c.st().cur_tok = 42;
  c.st().align_state = 1000000;
  core.unsave();
  // b went back first (as its own input level); a was then put in front of that list, so the
  // input reads a, then b.
  EXPECT_EQ(core.info(core.loc()), a);
  // start has to move along with loc, or the added token would lie outside the list that is freed
  // once it has been read.
  EXPECT_EQ(core.start(), core.loc());
  // Reading the brace again will add 1 to align_state, so putting it back takes 1 off beforehand.
  EXPECT_EQ(c.st().align_state, 1000000 - 1);
  EXPECT_EQ(c.st().cur_tok, 42);
}

TEST(HXTexCoreSaveStack, The1023rdNestedGroupEndsTheRun) {
  EquivalentsCore c(false);
  auto& core = *c.core;
  // cur_level starts at 1, so 1022 groups bring it to 1023, the highest level accepted.
  for (int i = 0; i < 1022; ++i) {
    core.new_save_level(hxt::simple_group);
  }
  EXPECT_EQ(c.st().cur_level, 1023);
  int const code = c.exitCodeOf([&] { core.new_save_level(hxt::simple_group); });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(saveStackContains(c.log(), "! TeX capacity exceeded, sorry [grouping levels=1023]."))
      << c.log();
}

TEST(HXTexCoreSaveStack, StackGrowsGeometricallyAndStopsAtSaveSize) {
  EquivalentsCore c(false, false);
  auto& core = *c.core;
  core.new_save_level(hxt::simple_group);
  for (int32_t n = 0; n < 256; ++n) {
    core.eq_word_define(hxt::count_base + n, n + 1);
  }
  // One entry for the boundary and two for each of the 256 registers: 1 + 512 = 513.
  EXPECT_EQ(c.st().save_ptr, 1 + 2 * 256);
  EXPECT_GE(core._state->save_stack.size(), static_cast<size_t>(c.st().max_save_stack) + 8);
  core.unsave();
  EXPECT_EQ(core.count(255), 0);

  // With a save_size of 200000 the check accepts 199993 and ends the run at 199994. The pointer is
  // set by hand with no entries pushed below it, so nothing may be popped from here on.
  c.st().save_ptr = hxt::save_size - 7;
  core.check_full_save_stack();
  EXPECT_EQ(c.st().max_save_stack, hxt::save_size - 7);
  c.st().save_ptr = hxt::save_size - 6;
  EXPECT_EQ(c.exitCodeOf([&] { core.check_full_save_stack(); }), 1);
  EXPECT_TRUE(saveStackContains(c.log(), "[save size=200000]")) << c.log();
}

TEST(HXTexCoreSaveStack, UnsaveAtLevelOneIsAConfusion) {
  EquivalentsCore c(false);
  EXPECT_EQ(c.exitCodeOf([&] { c.core->unsave(); }), 1);
  EXPECT_TRUE(saveStackContains(c.log(), "! This can't happen (curlevel).")) << c.log();
}

TEST(HXTexCoreSaveStack, GroupEndingInAnotherFileWarnsOnlyWhenTracingNesting) {
  for (int32_t const nesting : {0, 1}) {
    EquivalentsCore c(false);
    auto& core = *c.core;
    core.tracing_nesting() = nesting;
    core._state->inputFileStack.assign(2, hxt::InputFileRecord{});
    core._state->input_stack.assign(1, hxt::in_state_record{});
    c.st().in_open = 1;
    c.st().input_ptr = 0;
    // The input state is built by hand: a file being read, not a token list, at the level of the
    // second record, with a name in the range of real files.
    core.state() = hxt::mid_line;
    core.index() = 1;
    core.name() = hxt::kFirstFileName + 3; // a real file
    core.new_save_level(hxt::simple_group);
    // The group was begun in the file now at level 1.
    core._state->inputFileStack[1].grp_stack = c.st().cur_boundary;
    core.unsave();
    std::string const log = c.log();
    if (nesting > 0) {
      EXPECT_TRUE(saveStackContains(log, "Warning: end of ")) << log;
      EXPECT_TRUE(saveStackContains(log, " of a different file\n")) << log;
      EXPECT_EQ(c.st().history, hxt::warning_issued);
    } else {
      EXPECT_EQ(log, "");
      EXPECT_EQ(c.st().history, hxt::spotless);
    }
    // With or without the warning, the file's record moves out to the enclosing boundary, here 0
    // because no group is left.
    EXPECT_EQ(core._state->inputFileStack[1].grp_stack, 0);
  }
}

TEST(HXTexCoreSaveStack, FileEndingInsideAConditionalReportsItsLine) {
  EquivalentsCore c(false);
  auto& core = *c.core;
  core._state->inputFileStack.assign(2, hxt::InputFileRecord{});
  c.st().in_open = 1;
  // One open \iftrue, entered on line 3, whose enclosing conditional is none.
  int32_t const node = core.get_node(hxt::if_node_size);
  // The null link ends the walk over open conditionals after this one.
  core.link(node) = hxt::null;
  c.st().cond_ptr = node;
  c.st().cur_if = hxt::if_true_code;
  c.st().if_limit = hxt::else_code;
  c.st().if_line = 3;
  core.file_warning();
  // The conditional's name (print_cmd_chr) sits between these two pieces.
  EXPECT_TRUE(saveStackContains(c.log(), "Warning: end of file when ")) << c.log();
  EXPECT_TRUE(saveStackContains(c.log(), " entered on line 3 is incomplete\n")) << c.log();
  // file_warning steps outward through the conditionals by changing these variables themselves, so
  // it must put them back for the run to go on.
  EXPECT_EQ(c.st().cond_ptr, node);
  EXPECT_EQ(c.st().if_line, 3);
}

} // namespace
