// Tests of TeX--XeT's list reversal on its own (a display reaches it only through the last
// line of a paragraph, compared with pdftex by tests/engine/plain-inputs/82): just_copy's
// shallow copies of each node kind and just_reverse's reversal, edge node and LR markers.
#include <gtest/gtest.h>

#include <vector>

#include "tests/tex/engine/MemoryTestSupport.h"
#include "tests/tex/engine/PrintingTestSupport.h"
#include "tex/host/HXTexCore.h"

namespace {

using hxt::HXTexCore;
using hxt::null;

class RightToLeftReversal : public ::testing::Test {
protected:
  void SetUp() override {
    hxt::test::setUpInitexMemory(core);
    core.st().statsMode = true;
  }
  // A character node of font 1 (no font need be loaded: nothing here measures it).
  int32_t character(int32_t c) {
    int32_t const p = core.get_avail();
    core.font(p) = 1;
    core.character(p) = static_cast<uint16_t>(c);
    return p;
  }
  // Links the nodes in order and answers the first.
  int32_t list(std::vector<int32_t> const& nodes) {
    for (size_t k = 0; k + 1 < nodes.size(); ++k) {
      core.link(nodes[k]) = nodes[k + 1];
    }
    core.link(nodes.back()) = null;
    return nodes.front();
  }
  hxt::test::LoggingCore logging{false};
  HXTexCore& core = *logging.core;
};

TEST_F(RightToLeftReversal, JustCopyKeepsWhatHasWidthAndSharesNothingItFrees) {
  int32_t const used = core.st().var_used;
  int32_t const dynUsed = core.st().dyn_used;
  core.file_id() = 4;
  core.st().line = 17;
  int32_t const box = core.new_null_box();
  core.width(box) = 30;
  core.shift_amount(box) = 2;
  core.list_ptr(box) = core.new_kern(5);
  int32_t const lig = core.new_ligature(1, 'f', null);
  core.lig_ptr(lig) = character('f');
  int32_t const leaders = core.new_glue(hxt::fil_glue);
  core.subtype(leaders) = hxt::a_leaders;
  core.leader_ptr(leaders) = core.new_rule();
  int32_t const word = core.newNativeWordNode(1, 3);
  for (unsigned long i = 0; i < 3; ++i) {
    core.nativeWordNodeChar(word, i) = static_cast<int32_t>('a' + i);
  }
  int32_t const source = list({character('x'), core.new_penalty(5), box, core.new_disc(), lig,
                               leaders, core.new_math(7, hxt::begin_L_code), word});
  int32_t const end = core.new_kern(1);

  core.st().line = 99; // copies keep the source position of the boxes they copy
  core.just_copy(source, hxt::temp_head, end);
  std::vector<int32_t> copies;
  for (int32_t p = core.link(hxt::temp_head); p != end; p = core.link(p)) {
    copies.push_back(p);
  }
  ASSERT_EQ(copies.size(), 6u); // the penalty and the discretionary are left out
  EXPECT_TRUE(core.is_char_node(copies[0]));
  EXPECT_EQ(core.character(copies[0]), 'x');
  EXPECT_EQ(core.type(copies[1]), hxt::hlist_node);
  EXPECT_EQ(core.width(copies[1]), 30);
  EXPECT_EQ(core.shift_amount(copies[1]), 2);
  EXPECT_EQ(core.list_ptr(copies[1]), null);
  EXPECT_NE(core.list_ptr(box), null); // the copied box keeps its list
  EXPECT_EQ(core.syncFileId(copies[1]), 4);
  EXPECT_EQ(core.syncLineNumber(copies[1]), 17);
  EXPECT_TRUE(core.is_char_node(copies[2])); // the ligature as its character
  EXPECT_EQ(core.character(copies[2]), 'f');
  EXPECT_EQ(core.type(copies[3]), hxt::glue_node);
  EXPECT_EQ(core.subtype(copies[3]), hxt::a_leaders);
  EXPECT_EQ(core.glue_ptr(copies[3]), hxt::fil_glue);
  EXPECT_EQ(core.leader_ptr(copies[3]), null);
  EXPECT_EQ(core.type(copies[4]), hxt::math_node);
  EXPECT_EQ(core.width(copies[4]), 7);
  EXPECT_EQ(core.nativeWordNodeStringLength(copies[5]), 3);
  EXPECT_EQ(core.nativeWordNodeChar(copies[5], 2), 'c');

  // Copies and source are freed apart without touching each other.
  core.flush_node_list(core.link(hxt::temp_head));
  core.flush_node_list(source);
  EXPECT_EQ(core.glue_ref_count(hxt::fil_glue), null + 1);
  EXPECT_EQ(core.st().var_used, used);
  EXPECT_EQ(core.st().dyn_used, dynUsed);
}

TEST_F(RightToLeftReversal, JustReverseTurnsCharactersAroundBehindAnEdge) {
  core.st().cur_dir = hxt::left_to_right;
  int32_t const start = core.new_math(0, hxt::begin_R_code);
  core.link(start) = list({character('a'), character('b'), character('c')});
  core.link(hxt::temp_head) = null; // the segment is copied first
  core.just_reverse(start);
  EXPECT_EQ(core.st().cur_dir, hxt::right_to_left);
  std::vector<int32_t> codes;
  int32_t p = core.link(hxt::temp_head);
  for (; core.is_char_node(p); p = core.link(p)) {
    codes.push_back(core.character(p));
  }
  EXPECT_EQ(codes, (std::vector<int32_t>{'c', 'b', 'a'}));
  ASSERT_EQ(core.type(p), hxt::edge_node);
  EXPECT_EQ(core.subtype(p), hxt::left_to_right);
  EXPECT_EQ(core.width(p), 0);
  EXPECT_EQ(core.link(p), null);
  EXPECT_EQ(core.character(core.link(core.link(start))), 'b'); // the original list is intact
}

// An end marker without its begin marker on the LR stack becomes a kern of its width and counts
// an LR problem; markers inside the segment change sides (begin becomes end); the end marker of
// the segment's own begin marker (pushed before the reversal) ends it, the rest of the list
// following the edge unreversed.
TEST_F(RightToLeftReversal, JustReverseMatchesEndMarkersOnTheLRStack) {
  core.st().cur_dir = hxt::left_to_right;
  core.st().LR_problems = 0;
  core.st().LR_ptr = core.get_avail();
  core.info(core.st().LR_ptr) = hxt::end_R_code;
  int32_t const start = core.new_math(0, hxt::begin_R_code);
  int32_t const stray = core.new_math(3, hxt::end_L_code);
  int32_t const beginL = core.new_math(4, hxt::begin_L_code);
  int32_t const endL = core.new_math(5, hxt::end_L_code);
  int32_t const rest = character('z');
  core.link(start) = list({character('a'), stray, beginL, character('b'), endL,
                           core.new_math(6, hxt::end_R_code), rest});
  // With a list already at temp_head the segment is taken over (and that list freed).
  core.link(hxt::temp_head) = core.new_kern(0);
  core.just_reverse(start);
  EXPECT_EQ(core.link(start), null);
  EXPECT_EQ(core.st().LR_problems, 1);
  EXPECT_EQ(core.st().LR_ptr, null);
  std::vector<int32_t> const expected = {endL, -'b', beginL, stray, -'a'};
  int32_t p = core.link(hxt::temp_head);
  for (int32_t const e : expected) {
    ASSERT_NE(p, null);
    if (e < 0) {
      EXPECT_EQ(core.character(p), -e);
    } else {
      EXPECT_EQ(p, e);
    }
    p = core.link(p);
  }
  EXPECT_EQ(core.type(stray), hxt::kern_node);
  EXPECT_EQ(core.width(stray), 3);
  EXPECT_EQ(core.subtype(beginL), hxt::end_L_code);
  EXPECT_EQ(core.subtype(endL), hxt::begin_L_code);
  ASSERT_EQ(core.type(p), hxt::edge_node);
  EXPECT_EQ(core.subtype(p), hxt::left_to_right);
  EXPECT_EQ(core.width(p), 6); // the width of the end marker that closed the segment
  EXPECT_EQ(core.link(p), rest);
}

} // namespace
