// Tests of HXTexCore's node constructors and list operations: sync stamping of boxes and its
// survival through copies, reference counts of glue and token lists, native word nodes of any
// capacity copied and freed whole, and the internal errors for node types that cannot be copied.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/tex/engine/EngineStackSupport.h"
#include "tests/tex/engine/MemoryTestSupport.h"
#include "tests/tex/engine/PrintingTestSupport.h"
#include "tex/host/HXTexCore.h"

namespace {

using hxt::HXTexCore;

class Nodes : public ::testing::Test {
protected:
  void SetUp() override {
    hxt::test::setUpInitexMemory(core);
    core.st().statsMode = true; // var_used then counts the words in use
  }
  hxt::test::LoggingCore logging{false};
  HXTexCore& core = *logging.core;
};

TEST_F(Nodes, BoxIsStampedWithInputPositionAndCopiesKeepIt) {
  core.file_id() = 3;
  core.st().line = 12;
  int32_t const box = core.new_null_box();
  EXPECT_EQ(core.syncFileId(box), 3);
  EXPECT_EQ(core.syncLineNumber(box), 12);
  EXPECT_EQ(core.type(box), hxt::hlist_node);
  EXPECT_EQ(core.list_ptr(box), hxt::null);
  EXPECT_EQ(core.glue_set(box), 0.0f);
  core.list_ptr(box) = core.new_kern(5);

  core.file_id() = 9;
  core.st().line = 99;
  int32_t const copy = core.copy_node_list(box);
  EXPECT_NE(copy, box);
  EXPECT_EQ(core.syncFileId(copy), 3);
  EXPECT_EQ(core.syncLineNumber(copy), 12);
  ASSERT_NE(core.list_ptr(copy), hxt::null);
  EXPECT_NE(core.list_ptr(copy), core.list_ptr(box));
  EXPECT_EQ(core.width(core.list_ptr(copy)), 5);
}

TEST_F(Nodes, NullListsCopyToNullAndFlushToNothing) {
  int32_t const used = core.st().var_used;
  EXPECT_EQ(core.copy_node_list(hxt::null), hxt::null);
  core.flush_node_list(hxt::null);
  EXPECT_EQ(core.st().var_used, used);
}

TEST_F(Nodes, CopyAndFlushOfAMixedListReturnEveryWord) {
  int32_t const used = core.st().var_used;
  int32_t const dynUsed = core.st().dyn_used;
  int32_t const rule = core.new_rule();
  int32_t const glue = core.new_glue(hxt::fil_glue);
  int32_t const disc = core.new_disc();
  core.pre_break(disc) = core.new_penalty(7);
  int32_t const box = core.new_null_box();
  core.link(rule) = glue;
  core.link(glue) = disc;
  core.link(disc) = box;
  int32_t const copy = core.copy_node_list(rule);
  EXPECT_EQ(core.glue_ref_count(hxt::fil_glue), hxt::null + 1 + 2); // two new references
  core.flush_node_list(copy);
  core.flush_node_list(rule);
  EXPECT_EQ(core.glue_ref_count(hxt::fil_glue), hxt::null + 1);
  EXPECT_EQ(core.st().var_used, used);
  EXPECT_EQ(core.st().dyn_used, dynUsed);
}

// Material nested level inside level, each level owned by a node of the kind that makes it in
// TeX: a box's list, leaders, an insertion, a discretionary's pre-break text (with a kern as
// its post-break text) and a \vadjust. Every level also has a kern after its owner (its width the
// level), so that a copy that lost its place in a list would show; a character is innermost.
int32_t nestedMaterial(HXTexCore& core, int32_t levels) {
  int32_t inner = core.get_avail();
  core.font(inner) = 0;
  core.character(inner) = 'x';
  for (int32_t level = 0; level < levels; ++level) {
    int32_t owner = hxt::null;
    switch (level % 5) {
    case 0:
      owner = core.new_null_box();
      core.list_ptr(owner) = inner;
      break;
    case 1:
      owner = core.new_glue(hxt::zero_glue);
      core.subtype(owner) = hxt::a_leaders;
      core.leader_ptr(owner) = inner;
      break;
    case 2:
      owner = core.get_node(hxt::ins_node_size);
      core.type(owner) = hxt::ins_node;
      core.subtype(owner) = 100;
      core.split_top_ptr(owner) = hxt::zero_glue;
      core.add_glue_ref(hxt::zero_glue);
      core.ins_ptr(owner) = inner;
      break;
    case 3:
      owner = core.new_disc();
      core.pre_break(owner) = inner;
      core.post_break(owner) = core.new_kern(-level);
      break;
    default:
      owner = core.get_node(hxt::small_node_size);
      core.type(owner) = hxt::adjust_node;
      core.subtype(owner) = 0;
      core.adjust_ptr(owner) = inner;
      break;
    }
    core.link(owner) = core.new_kern(level);
    inner = owner;
  }
  return inner;
}

// The lists a node owns, as copy_node_list and flush_node_list follow them.
std::vector<int32_t> ownedLists(HXTexCore& core, int32_t p) {
  if (core.is_char_node(p)) {
    return {};
  }
  switch (core.type(p)) {
  case hxt::hlist_node:
    return {core.list_ptr(p)};
  case hxt::glue_node:
    return {core.leader_ptr(p)};
  case hxt::ins_node:
    return {core.ins_ptr(p)};
  case hxt::disc_node:
    return {core.pre_break(p), core.post_break(p)};
  case hxt::adjust_node:
    return {core.adjust_ptr(p)};
  default:
    return {};
  }
}

// Whether the two lists hold the same material in nodes of their own, compared on a stack of
// list pairs (the material is far too deep for a recursive comparison).
bool sameMaterialInOtherNodes(HXTexCore& core, int32_t original, int32_t copy) {
  std::vector<std::pair<int32_t, int32_t>> pending{{original, copy}};
  while (!pending.empty()) {
    auto [p, q] = pending.back();
    pending.pop_back();
    for (; p != hxt::null || q != hxt::null; p = core.link(p), q = core.link(q)) {
      if (p == hxt::null || q == hxt::null || p == q ||
          core.is_char_node(p) != core.is_char_node(q)) {
        return false;
      }
      if (core.is_char_node(p)) {
        if (core.character(p) != core.character(q)) {
          return false;
        }
        continue;
      }
      if (core.type(p) != core.type(q) || core.subtype(p) != core.subtype(q) ||
          (core.type(p) == hxt::kern_node && core.width(p) != core.width(q))) {
        return false;
      }
      std::vector<int32_t> const from = ownedLists(core, p);
      std::vector<int32_t> const to = ownedLists(core, q);
      for (size_t i = 0; i < from.size(); ++i) {
        pending.emplace_back(from[i], to[i]);
      }
    }
  }
  return true;
}

// Regression: copy_node_list and flush_node_list recursed once per level of nested material, so
// \copy of a box nested 300,000 deep (\setbox in a loop makes one, as do leaders, insertions,
// discretionaries and \vadjust) ended the process on the engine's stack. Both go through any depth
// now: the copy is the same material in new nodes, and freeing both returns every word.
TEST_F(Nodes, MaterialNestedThreeHundredThousandDeepIsCopiedAndFreedOnTheEnginesStack) {
  int32_t const used = core.st().var_used;
  int32_t const dynUsed = core.st().dyn_used;
  int32_t const glueReferences = core.glue_ref_count(hxt::zero_glue);
  hxt::test::runOnEngineStack([&] {
    int32_t const original = nestedMaterial(core, 300000);
    int32_t const materialWords = core.st().var_used - used;
    int32_t const copy = core.copy_node_list(original);
    EXPECT_TRUE(sameMaterialInOtherNodes(core, original, copy));
    EXPECT_EQ(core.st().var_used - used, 2 * materialWords);
    core.flush_node_list(copy);
    core.flush_node_list(original);
  });
  EXPECT_EQ(core.st().var_used, used);
  EXPECT_EQ(core.st().dyn_used, dynUsed);
  EXPECT_EQ(core.glue_ref_count(hxt::zero_glue), glueReferences);
}

TEST_F(Nodes, CopiesShareTokenListsAndSplitGlueByReference) {
  int32_t const used = core.st().var_used;
  int32_t const dynUsed = core.st().dyn_used;
  int32_t const tokens = core.get_avail(); // a stored token list: its reference-count node
  int32_t const mark = core.get_node(hxt::small_node_size);
  core.type(mark) = hxt::mark_node;
  core.subtype(mark) = 0;
  core.mark_ptr(mark) = tokens;
  core.mark_class(mark) = 0;
  int32_t const write = core.newUnlinkedWhatsit(hxt::write_node, hxt::write_node_size);
  core.write_tokens(write) = tokens;
  core.write_stream(write) = 3;
  int32_t const spec = core.new_spec(hxt::zero_glue);
  int32_t const ins = core.get_node(hxt::ins_node_size);
  core.type(ins) = hxt::ins_node;
  core.subtype(ins) = 100;
  core.split_top_ptr(ins) = spec;
  core.ins_ptr(ins) = core.new_kern(3);
  core.link(mark) = write;
  core.link(write) = ins;
  core.link(ins) = hxt::null;
  core.token_ref_count(tokens) = 1; // the mark and the write node

  int32_t const copy = core.copy_node_list(mark);
  EXPECT_EQ(core.token_ref_count(tokens), 3);
  EXPECT_EQ(core.glue_ref_count(spec), 1);
  int32_t const insCopy = core.link(core.link(copy));
  EXPECT_EQ(core.subtype(insCopy), 100);
  EXPECT_EQ(core.split_top_ptr(insCopy), spec);
  EXPECT_NE(core.ins_ptr(insCopy), core.ins_ptr(ins)); // the inserted list is copied
  EXPECT_EQ(core.width(core.ins_ptr(insCopy)), 3);
  EXPECT_EQ(core.write_stream(core.link(copy)), 3);

  core.flush_node_list(copy);
  EXPECT_EQ(core.token_ref_count(tokens), 1);
  EXPECT_EQ(core.glue_ref_count(spec), hxt::null);
  core.flush_node_list(mark); // drops the last references: the glue spec and the token list go too
  EXPECT_EQ(core.st().var_used, used);
  EXPECT_EQ(core.st().dyn_used, dynUsed);
}

TEST_F(Nodes, CharacterMissingFromItsFontIsWarnedAboutAndGivesNull) {
  // No font is loaded, so font 1 has no character at all.
  core.tracing_lost_chars() = 1;
  int32_t const dynUsed = core.st().dyn_used;
  EXPECT_EQ(core.newCharacterNode(1, U'A'), hxt::null);
  EXPECT_EQ(core.st().dyn_used, dynUsed);
  EXPECT_NE(logging.log().find("Missing character: There is no A"), std::string::npos)
      << logging.log();
}

TEST(NodesUnicode, CharacterCodesAboveTheSignedRangeReadBackWhole) {
  hxt::test::LoggingCore logging{true};
  HXTexCore& core = *logging.core;
  hxt::test::setUpInitexMemory(core);
  for (int32_t const code : {0x7FFF, 0x8000, 0xAC00, 0xFFFD, 0xFFFF}) {
    SCOPED_TRACE(code);
    int32_t const c = core.get_avail();
    core.font(c) = 1;
    core.character(c) = static_cast<uint16_t>(code);
    int32_t const lig = core.new_ligature(1, code, hxt::null);
    int32_t const item = core.new_lig_item(code);
    EXPECT_EQ(core.character(c), code);
    EXPECT_EQ(core.character(core.lig_char(lig)), code);
    EXPECT_EQ(core.character(item), code);
    EXPECT_EQ(core.font(core.lig_char(lig)), 1); // the neighbouring field is untouched
    core.link(c) = lig;
    int32_t const copy = core.copy_node_list(c);
    EXPECT_EQ(core.character(copy), code);
    EXPECT_EQ(core.character(core.lig_char(core.link(copy))), code);
    core.flush_node_list(copy);
    core.flush_node_list(c);
    core.free_node(item, hxt::small_node_size);
  }
}

TEST_F(Nodes, SkipParamMakesAPrivateSpecWithOneReference) {
  int32_t const spec = core.new_spec(hxt::zero_glue);
  core.width(spec) = 65536;
  core.glue_par(hxt::baseline_skip_code) = spec;
  int32_t const p = core.new_skip_param(hxt::baseline_skip_code);
  int32_t const made = core.glue_ptr(p);
  EXPECT_NE(made, spec);
  EXPECT_EQ(core.glue_ref_count(made), hxt::null);
  EXPECT_EQ(core.glue_ref_count(spec), hxt::null);
  EXPECT_EQ(core.width(made), 65536);
  EXPECT_EQ(core.subtype(p), hxt::baseline_skip_code + 1);
  EXPECT_EQ(core.st().temp_ptr, made);
}

TEST_F(Nodes, DeleteGlueRefFreesOnlyTheLastReference) {
  int32_t const spec = core.new_spec(hxt::zero_glue);
  int32_t const used = core.st().var_used;
  core.glue_ref_count(spec) = 2;
  core.delete_glue_ref(spec);
  EXPECT_EQ(core.glue_ref_count(spec), 1);
  EXPECT_EQ(core.st().var_used, used);
  core.glue_ref_count(spec) = hxt::null;
  core.delete_glue_ref(spec);
  EXPECT_EQ(core.st().var_used, used - hxt::glue_spec_size);
}

TEST_F(Nodes, DeleteTokenRefFlushesTheListAtTheLastReference) {
  int32_t const head = core.get_avail();
  int32_t const token = core.get_avail();
  core.link(head) = token;
  core.token_ref_count(head) = 1;
  core.delete_token_ref(head);
  EXPECT_EQ(core.token_ref_count(head), hxt::null);
  core.delete_token_ref(head);
  EXPECT_EQ(core.st().avail, head);
  EXPECT_EQ(core.link(token), hxt::null); // the old avail list (empty) follows the list
}

TEST_F(Nodes, NativeWordOfTwoHundredCharactersIsCopiedAndFreedWhole) {
  int32_t const used = core.st().var_used;
  int32_t const word = core.newNativeWordNode(7, 200);
  EXPECT_EQ(core.st().var_used - used, 206);
  EXPECT_EQ(core.type(word), hxt::whatsit_node);
  EXPECT_EQ(core.subtype(word), hxt::native_word_node);
  EXPECT_EQ(core.nativeWordNodeFontIndex(word), 7);
  for (unsigned long i = 0; i < 200; ++i) {
    core.nativeWordNodeChar(word, i) = static_cast<int32_t>(0x4E00 + i);
  }
  core.width(word) = 1000;
  core.height(word) = 700;
  core.depth(word) = 200;
  int32_t const copy = core.copy_node_list(word);
  EXPECT_EQ(core.st().var_used - used, 412);
  EXPECT_EQ(core.nativeWordNodeStringLength(copy), 200);
  EXPECT_EQ(core.nativeWordNodeChar(copy, 199), 0x4E00 + 199);
  EXPECT_EQ(core.width(copy), 1000);
  EXPECT_EQ(core.height(copy), 700);
  EXPECT_EQ(core.depth(copy), 200);
  core.flush_node_list(copy);
  core.flush_node_list(word);
  EXPECT_EQ(core.st().var_used, used);
}

TEST_F(Nodes, TruncatedNativeWordShowsItsPrefixAndFreesItsCapacity) {
  int32_t const used = core.st().var_used;
  int32_t const word = core.newNativeWordNode(1, 10);
  char32_t const text[] = U"ab\u00e9defghij";
  for (unsigned long i = 0; i < 10; ++i) {
    core.nativeWordNodeChar(word, i) = static_cast<int32_t>(text[i]);
  }
  core.nativeWordNodeTruncateToLength(word, 3);
  EXPECT_EQ(core.nativeWordAsString(word), hxc::String("ab\u00e9"));
  core.freeNativeWordNode(word);
  EXPECT_EQ(core.st().var_used, used);
}

TEST_F(Nodes, NativeWordLongerThanItsSixteenBitFieldsEndsTheRun) {
  // Guards against a 40000-character word whose capacity would wrap in its 16-bit field, so
  // that freeing it would return the wrong number of words to the free ring.
  hxc::test::CerrCapture cerr;
  EXPECT_EQ(logging.exitCodeOf([&] { (void)core.newNativeWordNode(1, 40000); }), 1);
  EXPECT_NE(cerr.text().find("newNativeWordNode"), std::string::npos);
}

TEST_F(Nodes, NativeWordWithoutAMeasuringFontKeepsZeroDimensions) {
  hxc::test::CerrCapture cerr;
  int32_t const word = core.newNativeWordNode(4, 1);
  core.nativeWordNodeChar(word, 0) = 'x';
  core.width(word) = 99;
  core.nativeWordSetMetrics(word);
  EXPECT_EQ(core.width(word), 0);
  EXPECT_EQ(core.height(word), 0);
  EXPECT_EQ(core.depth(word), 0);
  EXPECT_NE(cerr.text().find("HXTexCore::nativeWordSetMetrics"), std::string::npos);
}

TEST_F(Nodes, StyleNodeCannotBeCopiedButIsFreedAsThreeWords) {
  int32_t const style = core.get_node(hxt::style_node_size);
  core.type(style) = hxt::style_node;
  core.subtype(style) = hxt::text_style;
  EXPECT_EQ(logging.exitCodeOf([&] { (void)core.copy_node_list(style); }), 1);
  EXPECT_NE(logging.log().find("This can't happen (copying)"), std::string::npos) << logging.log();

  hxt::test::LoggingCore other(false);
  hxt::test::setUpInitexMemory(*other.core);
  other.core->st().statsMode = true;
  int32_t const before = other.core->st().var_used;
  int32_t const node = other.core->get_node(hxt::style_node_size);
  other.core->type(node) = hxt::style_node;
  other.core->flush_node_list(node);
  EXPECT_EQ(other.core->st().var_used, before);
}

TEST_F(Nodes, WhatsitIsAppendedToTheCurrentList) {
  int32_t const head = core.get_avail();
  core.head() = head;
  core.tail() = head;
  int32_t const p = core.new_whatsit(hxt::special_node, hxt::write_node_size);
  EXPECT_EQ(core.link(head), p);
  EXPECT_EQ(core.tail(), p);
  int32_t const q = core.newUnlinkedWhatsit(hxt::close_node, hxt::small_node_size);
  EXPECT_EQ(core.tail(), p);
  EXPECT_EQ(core.subtype(q), hxt::close_node);
}

} // namespace
