// Tests of commit merging, ordering, trimming and simplification: the worked cases, and random
// runs whose simplified form must have the same effect on the text.
#include <gtest/gtest.h>

#include <random>

#include "collab/Commit.h"
#include "tests/collab/CollabTestSupport.h"

namespace zdc {
namespace {

using test::collabMakeCommit;

// Two commits in the order they are applied, and the single commit expected from merging them. The
// second commit's index refers to the text as the first one left it.
struct SimplifyMergeCase {
  Commit first;
  Commit following;
  int64_t index;
  char const* replaced;
  char const* replacement;
};

TEST(CommitSimplify, MergeCases) {
  // The replaced text must be given as it was before both commits. In the fourth case "x" at 2
  // becomes "ab", then "1ab2" at 1 becomes "Z", so the merged commit replaces "1x2" with "Z". In
  // the fifth, "z" comes from the first commit and only "cd" from the original, giving "abcd" to
  // "xyQ".
  SimplifyMergeCase const cases[] = {
      {collabMakeCommit(0, "", "a"), collabMakeCommit(1, "", "b"), 0, "", "ab"},
      {collabMakeCommit(3, "", "c"), collabMakeCommit(1, "ab", "AB"), 1, "ab", "ABc"},
      {collabMakeCommit(0, "", "hello"), collabMakeCommit(3, "lo", "p!"), 0, "", "help!"},
      {collabMakeCommit(2, "x", "ab"), collabMakeCommit(1, "1ab2", "Z"), 1, "1x2", "Z"},
      {collabMakeCommit(0, "ab", "xyz"), collabMakeCommit(2, "zcd", "Q"), 0, "abcd", "xyQ"},
      {collabMakeCommit(3, "c", "CDE"), collabMakeCommit(1, "12C", "Y"), 1, "12c", "YDE"},
      {collabMakeCommit(5, "", "x"), collabMakeCommit(4, "z", ""), 4, "z", "x"},
  };
  for (auto const& each : cases) {
    Commit merged = each.first;
    // Any date but 0 will do: the check below needs to see that merging resets it.
    merged.date = 5;
    merged.firmParentRevision = CommitNumber(2, 0, 0, false);
    Commit following = each.following;
    following.firmRevision = CommitNumber(9, 0, 0, false);
    // Passing false skips the parentage check, which these commits would fail. The merged commit
    // keeps the first one's parent and takes the revision of the following one.
    ASSERT_TRUE(merged.absorbFollowingCommit(following, false)) << each.replacement;
    EXPECT_EQ(merged.replacementIndex, each.index);
    EXPECT_EQ(merged.replacedString, each.replaced);
    EXPECT_EQ(merged.replacementString, each.replacement);
    EXPECT_EQ(merged.date, 0);
    EXPECT_EQ(merged.firmParentRevision, CommitNumber(2, 0, 0, false));
    EXPECT_EQ(merged.firmRevision, CommitNumber(9, 0, 0, false));
    // With parentage checked, unrelated commits do not merge.
    Commit unrelated = each.first;
    EXPECT_FALSE(unrelated.absorbFollowingCommit(each.following, true));
    // A refused merge must leave the commit as it was. Dates are not part of this comparison.
    EXPECT_FALSE(unrelated != each.first);
  }
  // The first commit covers index 0 to 1 and the second starts at 5. The characters between are in
  // neither commit, so no single replacement can be formed.
  Commit apart = collabMakeCommit(0, "", "a");
  EXPECT_FALSE(apart.absorbFollowingCommit(collabMakeCommit(5, "q", "r"), false));
}

TEST(CommitSimplify, OrderingTrimmingAndDropping) {
  std::vector<Commit> run = {collabMakeCommit(5, "", "x"), collabMakeCommit(2, "", "y")};
  EXPECT_TRUE(Commit::orderCommits(run));
  EXPECT_EQ(run[0].replacementIndex, 2);
  // Once "y" is inserted first at 2, everything behind it moves by one, so "x" goes from 5 to 6.
  // In the next run "q" to "r" keeps the length and "x" stays at 5.
  EXPECT_EQ(run[1].replacementIndex, 6);

  run = {collabMakeCommit(5, "", "x"), collabMakeCommit(2, "q", "r")};
  EXPECT_TRUE(Commit::orderCommits(run));
  EXPECT_EQ(run[0].replacementIndex, 2);
  EXPECT_EQ(run[1].replacementIndex, 5);

  // The deletion of index 4 ends exactly where "x" was inserted. Touching commits are not
  // reordered; the last merge case shows them being absorbed into one.
  run = {collabMakeCommit(5, "", "x"), collabMakeCommit(4, "z", "")};
  EXPECT_FALSE(Commit::orderCommits(run));

  Commit trimmed = collabMakeCommit(3, "abcd", "abXd");
  EXPECT_TRUE(trimmed.trimCommit());
  // The common prefix "ab" moves the index from 3 to 5, and the common suffix "d" is cut from both
  // strings.
  EXPECT_EQ(trimmed.replacementIndex, 5);
  EXPECT_EQ(trimmed.replacedString, "c");
  EXPECT_EQ(trimmed.replacementString, "X");

  run = {collabMakeCommit(0, "abc", "abc")};
  Commit::simplifyCommits(run);
  EXPECT_TRUE(run.empty());
  Commit::simplifyCommits(run);
  EXPECT_TRUE(run.empty());
}

// Random runs over a random text, each commit replacing text that is really there: the
// simplified run applied to the text gives the same result.
TEST(CommitSimplify, RandomRunsKeepTheirEffect) {
  std::mt19937 random(20261214);
  for (int round = 0; round < 3000; ++round) {
    std::u32string base = test::collabRandomText(random, 20);
    std::u32string current = base;
    std::vector<Commit> run;
    std::uniform_int_distribution<int> countPick(0, 6);
    int const count = countPick(random);
    for (int i = 0; i < count; ++i) {
      // The upper bound is inclusive, so an index equal to the size appends at the end. The picker
      // is rebuilt for each commit because the text changes length.
      std::uniform_int_distribution<size_t> indexPick(0, current.size());
      size_t const index = indexPick(random);
      std::uniform_int_distribution<size_t> lengthPick(0, std::min<size_t>(4, current.size() - index));
      size_t const length = lengthPick(random);
      std::u32string replacement = test::collabRandomText(random, 4);
      // The replaced text must be cut from current before the replacement below changes it, or the
      // commit would name text that was never there.
      run.push_back(collabMakeCommit(static_cast<int64_t>(index),
                                     test::collabStringFromCodepoints(current.substr(index, length)),
                                     test::collabStringFromCodepoints(replacement)));
      current.replace(index, length, replacement);
    }
    std::vector<Commit> simplified = run;
    Commit::simplifyCommits(simplified);
    ASSERT_LE(simplified.size(), run.size());
    hxc::String text = test::collabStringFromCodepoints(base);
    for (auto const& commit : simplified) {
      EXPECT_FALSE(commit.nullCommit());
      commit.applyToString(text);
    }
    // Only the resulting text is compared, since different runs of commits can have the same
    // effect.
    ASSERT_EQ(text, test::collabStringFromCodepoints(current)) << "round " << round;
  }
}

} // namespace
} // namespace zdc
