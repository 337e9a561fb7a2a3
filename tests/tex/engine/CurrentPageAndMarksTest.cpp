// Tests of the mark classes' tree walk (do_marks): what each action does to a class node, and
// that destroying the marks gives back every word the classes and their token lists took. The
// transcripts of marks on pages are compared with pdftex by the differential inputs.
#include <gtest/gtest.h>

#include "tests/tex/engine/InputTestSupport.h"

namespace hxt::test {
namespace {

class CurrentPageAndMarks : public ::testing::Test {
protected:
  CurrentPageAndMarks() {
    // var_used and dyn_used count the words taken only in statistics mode.
    st().statsMode = true;
  }

  ntexstate& st() { return engine.st(); }
  HXTexCore& core() { return *engine.core; }

  // The class node of mark class n, made when missing.
  int32_t markClass(int32_t n) {
    core().find_sa_element(mark_val, n, true);
    return st().cur_ptr;
  }
  // A mark text of the given length (one reference); 0 makes an empty text.
  int32_t markText(size_t length) {
    return engine.makeList(std::vector<int32_t>(length, (other_char << kTokenCommandShift) + 'x'));
  }

  InputCore engine;
};

TEST_F(CurrentPageAndMarks, DestroyingMarksFreesEveryClassIndexNodeAndTokenList) {
  int32_t const varBefore = st().var_used;
  int32_t const dynBefore = st().dyn_used;
  // Classes spread over the tree (sharing some index nodes), each with all five marks set,
  // several of them sharing one token list as the page builder's marks do.
  for (int32_t n : {1, 2, 17, 300, 4095, 32767}) {
    int32_t const q = markClass(n);
    int32_t const shared = markText(3);
    core().sa_top_mark(q) = shared;
    core().sa_first_mark(q) = shared;
    core().sa_bot_mark(q) = shared;
    core().token_ref_count(shared) += 2;
    core().sa_split_first_mark(q) = markText(2);
    core().sa_split_bot_mark(q) = markText(0);
  }
  ASSERT_GT(st().var_used, varBefore);
  ASSERT_GT(st().dyn_used, dynBefore);
  EXPECT_TRUE(core().do_marks(HXTexCore::destroy_marks, 0, core().sa_mark()));
  core().sa_mark() = null;
  EXPECT_EQ(st().var_used, varBefore);
  EXPECT_EQ(st().dyn_used, dynBefore);
}

TEST_F(CurrentPageAndMarks, EachActionMovesTheMarksOfAClass) {
  int32_t const varBefore = st().var_used;
  int32_t const dynBefore = st().dyn_used;
  int32_t const q = markClass(5);
  int32_t const first = markText(1);
  int32_t const bot = markText(2);
  core().sa_first_mark(q) = first;
  core().sa_bot_mark(q) = bot;
  core().sa_split_first_mark(q) = first;
  core().token_ref_count(first) += 1;
  core().sa_split_bot_mark(q) = bot;
  core().token_ref_count(bot) += 1;

  // vsplit_init forgets the split marks; the class stays while it has a bottom mark.
  EXPECT_FALSE(core().do_marks(HXTexCore::vsplit_init, 0, core().sa_mark()));
  EXPECT_EQ(core().sa_split_first_mark(q), null);
  EXPECT_EQ(core().sa_split_bot_mark(q), null);

  // A new page: the last bottom mark becomes the top one, and the first mark of a page without
  // marks of its own is the top one.
  EXPECT_FALSE(core().do_marks(HXTexCore::fire_up_init, 0, core().sa_mark()));
  EXPECT_EQ(core().sa_top_mark(q), bot);
  EXPECT_EQ(core().sa_first_mark(q), null);
  EXPECT_EQ(core().sa_bot_mark(q), bot);
  EXPECT_FALSE(core().do_marks(HXTexCore::fire_up_done, 0, core().sa_mark()));
  EXPECT_EQ(core().sa_first_mark(q), bot);
  EXPECT_EQ(core().token_ref_count(bot), 2); // top, first and bottom: no count means one

  EXPECT_TRUE(core().do_marks(HXTexCore::destroy_marks, 0, core().sa_mark()));
  core().sa_mark() = null;
  EXPECT_EQ(st().var_used, varBefore);
  EXPECT_EQ(st().dyn_used, dynBefore);
}

TEST_F(CurrentPageAndMarks, AnEmptyBottomMarkIsNoMarkOnTheNextPage) {
  int32_t const varBefore = st().var_used;
  int32_t const dynBefore = st().dyn_used;
  int32_t const q = markClass(9);
  int32_t const empty = markText(0);
  core().sa_first_mark(q) = empty;
  core().sa_bot_mark(q) = empty;
  core().token_ref_count(empty) += 1;
  // The class node and the whole path to it go with the mark.
  EXPECT_TRUE(core().do_marks(HXTexCore::fire_up_init, 0, core().sa_mark()));
  core().sa_mark() = null;
  EXPECT_EQ(st().var_used, varBefore);
  EXPECT_EQ(st().dyn_used, dynBefore);
}

} // namespace
} // namespace hxt::test
