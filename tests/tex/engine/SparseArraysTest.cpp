// Tests of e-TeX's sparse arrays (registers above 255 and mark classes): the trees they build in
// main memory, their definitions around groups, and that nothing is left behind.
#include <gtest/gtest.h>

#include "tests/tex/engine/InputTestSupport.h"

namespace hxt::test {
namespace {

class SparseArrays : public ::testing::Test {
protected:
  SparseArrays() {
    // var_used counts the words taken by get_node only in statistics mode.
    st().statsMode = true;
    core().cat_code('{') = left_brace;
    core().cat_code('}') = right_brace;
  }

  ntexstate& st() { return engine.st(); }
  HXTexCore& core() { return *engine.core; }

  // The element of kind t and number n, made when missing.
  int32_t element(int32_t t, int32_t n) {
    core().find_sa_element(t, n, true);
    return st().cur_ptr;
  }

  InputCore engine;
};

TEST_F(SparseArrays, FindSaElementBuildsRootThreeIndexNodesAndAnElement) {
  int32_t const before = st().var_used;
  int32_t const p = element(int_val, 300); // digits 0, 1, 2, 12
  int32_t const root = st().sa_root[int_val];
  ASSERT_NE(root, null);
  int32_t const a = core().saChild(root, 0);
  int32_t const b = core().saChild(a, 1);
  int32_t const c = core().saChild(b, 2);
  EXPECT_EQ(core().saChild(c, 12), p);
  EXPECT_EQ(core().link(p), c);
  EXPECT_EQ(core().sa_index(p), 16 * int_val + 12);
  EXPECT_EQ(core().sa_num(p), 300);
  EXPECT_EQ(core().sa_int(p), 0);
  EXPECT_EQ(core().sa_ref(p), null);
  for (int32_t q : {root, a, b, c}) {
    EXPECT_EQ(core().sa_used(q), 1);
  }
  EXPECT_EQ(st().var_used - before, 4 * index_node_size + word_node_size);

  // Looking again finds the same element and builds nothing; a number that is not there is not
  // made without asking.
  EXPECT_EQ(element(int_val, 300), p);
  core().find_sa_element(int_val, 301, false);
  EXPECT_EQ(st().cur_ptr, null);
  EXPECT_EQ(st().var_used - before, 4 * index_node_size + word_node_size);
}

TEST_F(SparseArrays, ElementsOfEachKindStartWithTheirDefault) {
  struct Case {
    int32_t kind;
    int32_t words;
  };
  for (Case const& k : {Case{int_val, word_node_size}, Case{dimen_val, word_node_size},
                        Case{glue_val, pointer_node_size}, Case{mu_val, pointer_node_size},
                        Case{box_val, pointer_node_size}, Case{tok_val, pointer_node_size},
                        Case{mark_val, mark_class_node_size}}) {
    SCOPED_TRACE(k.kind);
    int32_t const glueRefs = core().glue_ref_count(zero_glue);
    int32_t const before = st().var_used;
    int32_t const p = element(k.kind, 32767); // the largest number: digits 7, 15, 15, 15
    EXPECT_EQ(st().var_used - before, 4 * index_node_size + k.words);
    EXPECT_EQ(core().sa_type(p), k.kind);
    EXPECT_EQ(core().sa_lev(p), level_one);
    if (k.kind == glue_val || k.kind == mu_val) {
      EXPECT_EQ(core().sa_ptr(p), zero_glue);
      EXPECT_EQ(core().glue_ref_count(zero_glue), glueRefs + 1);
    } else if (k.kind == box_val || k.kind == tok_val) {
      EXPECT_EQ(core().sa_ptr(p), null);
    }
    if (k.kind == mark_val) {
      continue; // mark classes are removed by the mark routines, not by references
    }
    // One reference taken and dropped: the element holds its default and goes, with its path.
    core().add_sa_ref(p);
    core().delete_sa_ref(p);
    EXPECT_EQ(st().sa_root[k.kind], null);
    EXPECT_EQ(st().var_used, before);
    EXPECT_EQ(core().glue_ref_count(zero_glue), glueRefs);
  }
}

TEST_F(SparseArrays, DeletingOneElementKeepsTheSharedPathOfAnother) {
  int32_t const before = st().var_used;
  int32_t const kept = element(dimen_val, 300);
  core().sa_w_def(kept, 65536);
  int32_t const gone = element(dimen_val, 301);
  core().sa_w_def(gone, 0);
  // 301 holds its default and nothing refers to it: gone; 300 and its path stay.
  EXPECT_EQ(st().var_used - before, 4 * index_node_size + word_node_size);
  core().find_sa_element(dimen_val, 300, false);
  EXPECT_EQ(st().cur_ptr, kept);
  core().sa_w_def(kept, 0);
  EXPECT_EQ(st().sa_root[dimen_val], null);
  EXPECT_EQ(st().var_used, before);
}

TEST_F(SparseArrays, AReferenceKeepsAnElementWithItsDefaultAlive) {
  // What \countdef\x=300 does: the element stays although it holds 0.
  int32_t const p = element(int_val, 300);
  core().add_sa_ref(p);
  core().sa_w_def(p, 0);
  core().find_sa_element(int_val, 300, false);
  EXPECT_EQ(st().cur_ptr, p);
  EXPECT_EQ(core().sa_ref(p), 1);
}

TEST_F(SparseArrays, LocalDefinitionsInsideAGroupAreUndoneAndLeaveNothingBehind) {
  int32_t const before = st().var_used;
  int32_t const glueRefs = core().glue_ref_count(zero_glue);
  core().new_save_level(simple_group);
  core().sa_w_def(element(int_val, 300), 7);
  core().sa_w_def(element(int_val, 300), 8); // same level: no second save node
  int32_t const spec = core().new_spec(zero_glue);
  core().width(spec) = 65536;
  core().sa_def(element(glue_val, 4000), spec);
  core().unsave();
  EXPECT_EQ(st().sa_root[int_val], null);
  EXPECT_EQ(st().sa_root[glue_val], null);
  EXPECT_EQ(st().sa_chain, null);
  EXPECT_EQ(st().var_used, before);
  EXPECT_EQ(core().glue_ref_count(zero_glue), glueRefs);
}

TEST_F(SparseArrays, GlobalDefinitionInsideAGroupIsRetained) {
  int32_t const p = element(int_val, 301);
  core().new_save_level(simple_group);
  core().sa_w_def(p, 5);
  core().gsa_w_def(p, 9);
  core().unsave();
  core().find_sa_element(int_val, 301, false);
  ASSERT_EQ(st().cur_ptr, p);
  EXPECT_EQ(core().sa_int(p), 9);
  EXPECT_EQ(core().sa_lev(p), level_one);
  EXPECT_EQ(core().sa_ref(p), null);
}

TEST_F(SparseArrays, NestedGroupsRestoreEachLevelsValue) {
  int32_t const p = element(int_val, 1000);
  core().sa_w_def(p, 1);
  core().new_save_level(simple_group);
  core().sa_w_def(p, 2);
  core().new_save_level(simple_group);
  core().sa_w_def(p, 3);
  core().unsave();
  EXPECT_EQ(core().sa_int(p), 2);
  core().unsave();
  EXPECT_EQ(core().sa_int(p), 1);
  EXPECT_EQ(core().sa_ref(p), null);
}

TEST_F(SparseArrays, TracesNameTheRegisterAsPdftexDoes) {
  // The lines pdftex -ini -etex writes for \count300=5 {\count300=8 } and \toks300={abc} with
  // \tracingassigns=1 and \tracingrestores=1.
  core().tracing_assigns() = 1;
  core().tracing_restores() = 1;
  engine.logSinceMark();
  int32_t const p = element(int_val, 300);
  core().sa_w_def(p, 5);
  core().new_save_level(simple_group);
  core().sa_w_def(p, 8);
  core().unsave();
  std::string const log = engine.logSinceMark();
  for (char const* line : {"{changing \\count300=0}", "{into \\count300=5}",
                           "{changing \\count300=5}", "{into \\count300=8}",
                           "{restoring \\count300=5}"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in:\n" << log;
  }
  engine.pushInputText("{abc}");
  static_cast<void>(core().scan_toks(false, false));
  core().sa_def(element(tok_val, 300), st().def_ref);
  std::string const toks = engine.logSinceMark();
  EXPECT_NE(toks.find("{changing \\toks300=}"), std::string::npos) << toks;
  EXPECT_NE(toks.find("{into \\toks300=abc}"), std::string::npos) << toks;
}

} // namespace
} // namespace hxt::test
